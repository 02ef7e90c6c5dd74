/*
 * Builds the controls for the current configuration's name, description and restart choice, and
 * moves the values between controls, members and configuration. Loading goes from the
 * configuration through m_strName, m_strDescription and m_iRestart to the controls; saving goes
 * back the same way, with the name checked before anything is stored. The editor is asked for its
 * current configuration at each exchange. Button clicks, check changes and ticks of the status
 * timer are only passed on to the upload handlers.
 */
#include "viewer/ConfigGeneralPage.h"

#include "core/ServerConfig.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "viewer/ConfigDlg.h"
#include "viewer/QueryNameRule.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

QString ToQString(const CLXString& lxs)
{
    return QString::fromStdU16String(std::u16string(lxs.View()));
}

CLXString ToLXString(const QString& str)
{
    const std::u16string s = str.toStdU16String();
    return CLXString(std::u16string_view(s));
}

// The width of the name and description fields, in characters.
constexpr int kTextFieldChars = 28;

// The part of m_ulRestart that saving clears and sets again.
constexpr ULONG kRestartBits = CONFIG_RESTART_SERVER | CONFIG_REBOOT_MACHINE;

} // namespace

CConfigGeneralPage::CConfigGeneralPage(CConfigDlg* pDlg)
    : CConfigPage(pDlg)
    , m_listConnections(this)
{
    RegisterQueryNameStrings();
    setObjectName(QStringLiteral("IDD_CONFIG_GENERAL"));

    m_pName = new CEdit(this);
    m_pName->setObjectName(QStringLiteral("IDC_CONFIG_NAME"));
    m_pDescription = new CEdit(this);
    m_pDescription->setObjectName(QStringLiteral("IDC_CONFIG_DESCRIPTION"));

    // Measured in the page's own font, so the minimum width follows the font size.
    const int cxText = fontMetrics().horizontalAdvance(QString(kTextFieldChars, QChar(u'x')));
    m_pName->setMinimumWidth(cxText);
    m_pDescription->setMinimumWidth(cxText);

    // The mnemonics leave the editor's own (its buttons, list and tabs) alone.
    auto* pRestartBox = new QGroupBox(QStringLiteral("When the upload ends"), this);
    m_pRestart = new QButtonGroup(this);
    const char* const apszRestart[] = {"Don't restar&t", "&Restart message server", "Re&boot machine"};
    const char* const apszRestartIds[] = {"IDC_CONFIG_NO_RESTART", "IDC_CONFIG_RESTART_SERVER", "IDC_CONFIG_REBOOT"};
    auto* pRestartLayout = new QVBoxLayout(pRestartBox);
    for (int i = 0; i < 3; ++i) {
        m_apRestart[i] = new QRadioButton(QString::fromUtf8(apszRestart[i]), pRestartBox);
        m_apRestart[i]->setObjectName(QLatin1String(apszRestartIds[i]));
        // The group id is the array index and must equal the CONFIG_RESTART_CHOICE_ value: 0 none,
        // 1 server, 2 reboot. The text and name arrays above have to keep this order too.
        m_pRestart->addButton(m_apRestart[i], i);
        pRestartLayout->addWidget(m_apRestart[i]);
    }

    // The list is a member, not a heap object. It is destroyed before the QWidget base and takes
    // itself off the parent's child list then, so Qt does not delete it a second time.
    m_listConnections.setObjectName(QStringLiteral("IDC_CONFIG_CONNECTIONS"));
    m_pUpload = new QPushButton(QStringLiteral("&Upload"), this);
    m_pUpload->setObjectName(QStringLiteral("IDC_CONFIG_UPLOAD"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one while the user is typing in a field.
    m_pUpload->setAutoDefault(false);
    m_pSaveAs = new QPushButton(QStringLiteral("Sa&ve as..."), this);
    m_pSaveAs->setObjectName(QStringLiteral("IDC_CONFIG_SAVE_AS"));
    m_pSaveAs->setAutoDefault(false);

    auto* pNameLabel = new QLabel(QStringLiteral("N&ame:"), this);
    pNameLabel->setBuddy(m_pName);
    auto* pDescriptionLabel = new QLabel(QStringLiteral("&Description:"), this);
    pDescriptionLabel->setBuddy(m_pDescription);
    auto* pConnectionsLabel = new QLabel(QStringLiteral("U&pload to:"), this);
    pConnectionsLabel->setBuddy(&m_listConnections);

    auto* pButtons = new QVBoxLayout;
    pButtons->addWidget(m_pUpload);
    pButtons->addWidget(m_pSaveAs);
    pButtons->addStretch(1);

    auto* pLayout = new QGridLayout(this);
    pLayout->addWidget(pNameLabel, 0, 0);
    pLayout->addWidget(m_pName, 0, 1, 1, 2);
    pLayout->addWidget(pDescriptionLabel, 1, 0);
    pLayout->addWidget(m_pDescription, 1, 1, 1, 2);
    pLayout->addWidget(pRestartBox, 2, 0, 1, 3);
    pLayout->addWidget(pConnectionsLabel, 3, 0, 1, 3);
    pLayout->addWidget(&m_listConnections, 4, 0, 1, 2);
    pLayout->addLayout(pButtons, 4, 2);
    pLayout->setRowStretch(4, 1);
    pLayout->setColumnStretch(1, 1);

    // Qt's own tab order is the order of creation, in which the connection list, built in the
    // initialiser list, would come before the name.
    setTabOrder(m_pName, m_pDescription);
    setTabOrder(m_pDescription, m_apRestart[0]);
    setTabOrder(m_apRestart[0], m_apRestart[1]);
    setTabOrder(m_apRestart[1], m_apRestart[2]);
    setTabOrder(m_apRestart[2], &m_listConnections);
    setTabOrder(&m_listConnections, m_pUpload);
    setTabOrder(m_pUpload, m_pSaveAs);

    connect(m_pUpload, &QPushButton::clicked, this, [this] { OnUpload(); });
    connect(m_pSaveAs, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(&m_listConnections, &CLXListCtrl::CheckChanged, this, [this](const NMLXCHECK& nm) { OnCheckChanged(nm); });
}

CConfigGeneralPage::~CConfigGeneralPage()
{
    // The destructor's body runs before the members go, so the upload array is still there to be
    // emptied.
    OnDestroy();
}

QRadioButton* CConfigGeneralPage::RestartButton(int iChoice) const
{
    // An index out of range gives nullptr, as for the -1 that m_iRestart starts with.
    return iChoice >= 0 && iChoice < 3 ? m_apRestart[iChoice] : nullptr;
}

BOOL CConfigGeneralPage::OnInitPage()
{
    if (!CConfigPage::OnInitPage())
        return FALSE;
    return SetupConnectionList();
}

void CConfigGeneralPage::SetTabFocus()
{
    m_pName->setFocus(Qt::TabFocusReason);
    // Selects the whole name, so that typing replaces it.
    m_pName->SetSel(0, -1);
}

BOOL CConfigGeneralPage::PreTranslateMessage(QKeyEvent* pMsg)
{
    if (m_pDlg != nullptr && m_pDlg->HandleTabKeys(pMsg))
        return TRUE;
    return CConfigPage::PreTranslateMessage(pMsg);
}

void CConfigGeneralPage::showEvent(QShowEvent* pEvent)
{
    CConfigPage::showEvent(pEvent);
    if (!m_bColumnsSized) {
        m_bColumnsSized = true;
        SizeConnectionColumns();
    }
}

void CConfigGeneralPage::timerEvent(QTimerEvent* pEvent)
{
    // Other timers of this object belong to the base. The test for 0 keeps "no timer" from
    // matching an event.
    if (m_nTimer != 0 && pEvent->timerId() == static_cast<int>(m_nTimer)) {
        OnTimer(m_nTimer);
        return;
    }
    CConfigPage::timerEvent(pEvent);
}

void CConfigGeneralPage::DoDataExchange(CDataExchange* pDX)
{
    CServerConfig* pConfig = m_pDlg != nullptr ? m_pDlg->Current() : nullptr;
    // When loading, the members must be filled before the DDX calls, which copy them to the
    // controls. When saving, the DDX calls fill the members first and the configuration is written
    // at the end.
    if (pConfig != nullptr && !pDX->m_bSaveAndValidate) {
        ShowConnectionRows();
        m_strName = ToQString(pConfig->m_lxsName);
        m_strDescription = ToQString(pConfig->m_lxsDescription);
        // Reboot is tested first, so a word with both bits set shows as Reboot, and the next save
        // leaves only that bit of the two.
        if ((pConfig->m_ulRestart & CONFIG_REBOOT_MACHINE) != 0)
            m_iRestart = CONFIG_RESTART_CHOICE_REBOOT;
        else if ((pConfig->m_ulRestart & CONFIG_RESTART_SERVER) != 0)
            m_iRestart = CONFIG_RESTART_CHOICE_SERVER;
        else
            m_iRestart = CONFIG_RESTART_CHOICE_NONE;
    }
    DDX_Text(pDX, m_pDescription, m_strDescription);
    DDX_Radio(pDX, m_pRestart, m_iRestart);
    if (pConfig == nullptr)
        return;

    DDX_Text(pDX, m_pName, m_strName);
    if (pDX->m_bSaveAndValidate)
        ValidateName(pDX);

    // Reached only when the name has passed; a refused name leaves the description and the restart
    // word as they were.
    if (pDX->m_bSaveAndValidate) {
        pConfig->m_lxsDescription = ToLXString(m_strDescription);
        // With a word of 7, clearing bits 0 and 1 leaves 4; the choice then adds one of the two
        // bits or neither, and bit 2 survives.
        pConfig->m_ulRestart &= ~kRestartBits;
        if (m_iRestart == CONFIG_RESTART_CHOICE_REBOOT)
            pConfig->m_ulRestart |= CONFIG_REBOOT_MACHINE;
        else if (m_iRestart == CONFIG_RESTART_CHOICE_SERVER)
            pConfig->m_ulRestart |= CONFIG_RESTART_SERVER;
    }
}

// The refusals count on Fail not returning, as in MFC, where it throws: no return follows it, and
// the rename below must not run for a bad name.
void CConfigGeneralPage::ValidateName(CDataExchange* pDX)
{
    CServerConfig* pConfig = m_pDlg->Current();
    const std::u16string strName = m_strName.toStdU16String();
    // An unchanged name skips the checks below, so the other fields can be saved whatever the list
    // holds.
    if (pConfig->m_lxsName.View() == strName)
        return;
    // Names the control that gets the focus back if Fail is called.
    pDX->PrepareEditCtrl(m_pName);
    if (strName.empty()) {
        AfxMessageBox(IDP_OBJECT_NAME_REQUIRED, MB_ICONERROR);
        pDX->Fail();
    }
    CLXListCtrl& list = m_pDlg->m_listConfigs;
    int iRow = -1;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        const auto* pRowConfig = reinterpret_cast<const CServerConfig*>(list.GetItemData(i));
        if (pRowConfig == pConfig)
            iRow = i;
        // The configuration's own row is compared as well. That works because its text is still
        // the old name, which differs from the new one by the test at the top.
        if (list.GetItemText(i, 0) == m_strName) {
            AfxMessageBox(IDP_OBJECT_NAME_NOT_UNIQUE, MB_ICONERROR);
            pDX->Fail();
        }
    }
    // The rename waits until the whole list has been searched. A configuration without a row keeps
    // iRow at -1 and is renamed all the same.
    if (iRow >= 0) {
        list.SetItemText(iRow, m_strName);
        list.RedrawItems(iRow, iRow);
    }
    pConfig->m_lxsName = ToLXString(m_strName);
}
