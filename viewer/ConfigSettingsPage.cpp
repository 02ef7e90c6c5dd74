/*
 * Shows nine server settings as labelled edits and moves them to and from the editor's current
 * configuration. The page's own members stand between the two: a load copies configuration to
 * members and members to edits, while a save reads and checks the edits into the members and
 * writes the configuration at the very end. The configuration is asked for anew at each exchange,
 * so the page keeps no pointer to one that may since have been deleted.
 */
#include "viewer/ConfigSettingsPage.h"

#include "core/ServerConfig.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "viewer/ConfigDlg.h"
#include "viewer/DialogHelpers.h"

#include <QGridLayout>
#include <QLabel>

namespace {

QString ToQString(const CLXString& lxs)
{
    return QString::fromStdU16String(std::u16string(lxs.View()));
}

CLXString ToLXString(const QString& str)
{
    const std::u16string s = str.toStdU16String();
    // The view points into s, so s has to stay alive until the CLXString has been built.
    return CLXString(std::u16string_view(s));
}

// A whole number of the page, then its range.
void ExchangeNumber(CDataExchange* pDX, CEdit* pEdit, DWORD& rdwValue, DWORD dwMin, DWORD dwMax)
{
    DDX_Text(pDX, pEdit, rdwValue);
    // The check is not told which edit it belongs to, so it must directly follow that edit's
    // exchange for a refusal to put the focus in the right field. Both limits are allowed values:
    // a port of 65535 passes, 65536 is refused.
    DDV_MinMaxDWord(pDX, rdwValue, dwMin, dwMax);
}

} // namespace

CConfigSettingsPage::CConfigSettingsPage(CConfigDlg* pDlg)
    : CConfigPage(pDlg)
{
    setObjectName(QStringLiteral("IDD_CONFIG_SETTINGS"));

    auto makeEdit = [this](const char* pszName) {
        auto* pEdit = new CEdit(this);
        pEdit->setObjectName(QLatin1String(pszName));
        return pEdit;
    };
    m_pServerName = makeEdit("IDC_CONFIG_SERVER_NAME");
    m_pIPAddress = makeEdit("IDC_CONFIG_IP_ADDRESS");
    m_pPort = makeEdit("IDC_CONFIG_PORT");
    m_pCacheDir = makeEdit("IDC_CONFIG_CACHE_DIR");
    m_pIPCDir = makeEdit("IDC_CONFIG_IPC_DIR");
    m_pAvgMem = makeEdit("IDC_CONFIG_AVG_MEM");
    m_pMaxMem = makeEdit("IDC_CONFIG_MAX_MEM");
    m_pIPCSize = makeEdit("IDC_CONFIG_IPC_SIZE");
    m_pStreamSize = makeEdit("IDC_CONFIG_STREAM_SIZE");

    // The fields in the order of their labels' rows, which is also the tab order.
    struct Row {
        const char* pszLabel;
        CEdit* pEdit;
    };
    // The edits were created in a different order, so this table alone decides where a field
    // appears and when Tab reaches it.
    const Row aRows[] = {
        {"Server n&ame*:", m_pServerName},
        {"&IP address*:", m_pIPAddress},
        {"&Port:", m_pPort},
        {"Server cac&he directory*:", m_pCacheDir},
        {"IPC &buffer directory*:", m_pIPCDir},
        {"IPC buffer si&ze (bytes):", m_pIPCSize},
        {"Average ser&ver mem (bytes):", m_pAvgMem},
        {"Max se&rver mem (bytes):", m_pMaxMem},
        {"Max &TCP/IP stream size (bytes):", m_pStreamSize},
    };
    auto* pLayout = new QGridLayout(this);
    int iRow = 0;
    QWidget* pPrevious = nullptr;
    for (const Row& row : aRows) {
        auto* pLabel = new QLabel(QString::fromUtf8(row.pszLabel), this);
        // The & shortcut of a label works through its buddy: Alt+A in "Server n&ame" moves the
        // focus to the server name edit.
        pLabel->setBuddy(row.pEdit);
        pLayout->addWidget(pLabel, iRow, 0);
        pLayout->addWidget(row.pEdit, iRow, 1);
        // Links each edit behind the one before it; the first has no predecessor. This puts the
        // IPC buffer size right after its directory, although it was created later.
        if (pPrevious != nullptr)
            setTabOrder(pPrevious, row.pEdit);
        pPrevious = row.pEdit;
        ++iRow;
    }
    auto* pNote = new QLabel(QStringLiteral("* Leave blank to use the operating system/installation defaults."), this);
    pNote->setWordWrap(true);
    // After the nine fields iRow is 9, so the note fills row 9 across both columns, and the empty
    // row 10 takes up the spare height.
    pLayout->addWidget(pNote, iRow, 0, 1, 2);
    pLayout->setRowStretch(iRow + 1, 1);
    pLayout->setColumnStretch(1, 1);
}

CConfigSettingsPage::~CConfigSettingsPage() = default;

BOOL CConfigSettingsPage::OnInitPage()
{
    if (!CConfigPage::OnInitPage())
        return FALSE;
    // DoDataExchange does not check the name's length, so the limit on the edit is what enforces
    // it.
    m_pServerName->LimitText(CONFIG_SERVER_NAME_MAX);
    return TRUE;
}

void CConfigSettingsPage::SetTabFocus()
{
    m_pServerName->setFocus(Qt::TabFocusReason);
    m_pServerName->SetSel(0, -1);
}

BOOL CConfigSettingsPage::PreTranslateMessage(QKeyEvent* pMsg)
{
    if (m_pDlg != nullptr && m_pDlg->HandleTabKeys(pMsg))
        return TRUE;
    return CConfigPage::PreTranslateMessage(pMsg);
}

void CConfigSettingsPage::DoDataExchange(CDataExchange* pDX)
{
    CServerConfig* pConfig = m_pDlg != nullptr ? m_pDlg->Current() : nullptr;
    // A save must skip this copy, and without a configuration there is nothing to copy, so the
    // members then keep their values.
    if (pConfig != nullptr && !pDX->m_bSaveAndValidate) {
        m_ulAvgMemSize = pConfig->m_ulAvgMemSize;
        m_strCacheDir = ToQString(pConfig->m_lxsCacheDir);
        m_strIPAddress = ToQString(pConfig->m_lxsIPAddress);
        m_strServerName = ToQString(pConfig->m_lxsServerName);
        m_ulMaxMemSize = pConfig->m_ulMaxMemSize;
        m_ulPort = pConfig->m_ulPort;
        m_ulStreamSize = pConfig->m_ulStreamSize;
        m_ulIPCBufferSize = pConfig->m_ulIPCBufferSize;
        m_strIPCDir = ToQString(pConfig->m_lxsIPCDir);
    }
    // These two come before the null test because they take any text and so have no check that
    // could refuse.
    DDX_Text(pDX, m_pIPAddress, m_strIPAddress);
    DDX_Text(pDX, m_pServerName, m_strServerName);
    // Without a configuration the numbers may still be 0, which is below each minimum, and a save
    // would be refused although there is nothing to store.
    if (pConfig == nullptr)
        return;

    DDX_Text(pDX, m_pIPCDir, m_strIPCDir);
    DDV_Directory(pDX, m_strIPCDir);
    DDX_Text(pDX, m_pCacheDir, m_strCacheDir);
    DDV_Directory(pDX, m_strCacheDir);
    ExchangeNumber(pDX, m_pAvgMem, m_ulAvgMemSize, CONFIG_AVG_MEM_MIN, CONFIG_AVG_MEM_MAX);
    ExchangeNumber(pDX, m_pIPCSize, m_ulIPCBufferSize, CONFIG_IPC_SIZE_MIN, CONFIG_IPC_SIZE_MAX);
    ExchangeNumber(pDX, m_pMaxMem, m_ulMaxMemSize, CONFIG_MAX_MEM_MIN, CONFIG_MAX_MEM_MAX);
    ExchangeNumber(pDX, m_pPort, m_ulPort, CONFIG_PORT_MIN, CONFIG_PORT_MAX);
    ExchangeNumber(pDX, m_pStreamSize, m_ulStreamSize, CONFIG_STREAM_SIZE_MIN, CONFIG_STREAM_SIZE_MAX);

    // A refusal above ends the exchange before this point, so the configuration is changed as a
    // whole or not at all. With a port of 70000, for example, the average memory has already been
    // read, but it stays in the page's member and the configuration keeps its old value.
    if (pDX->m_bSaveAndValidate) {
        pConfig->m_ulAvgMemSize = m_ulAvgMemSize;
        pConfig->m_ulIPCBufferSize = m_ulIPCBufferSize;
        pConfig->m_ulMaxMemSize = m_ulMaxMemSize;
        pConfig->m_ulPort = m_ulPort;
        pConfig->m_ulStreamSize = m_ulStreamSize;
        pConfig->m_lxsCacheDir = ToLXString(m_strCacheDir);
        pConfig->m_lxsIPCDir = ToLXString(m_strIPCDir);
        pConfig->m_lxsIPAddress = ToLXString(m_strIPAddress);
        pConfig->m_lxsServerName = ToLXString(m_strServerName);
    }
}
