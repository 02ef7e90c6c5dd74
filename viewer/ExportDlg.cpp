/*
 * Offers the workspace's open query windows in a combo box and writes the chosen one's messages to
 * a text file as tab-separated lines. Each entry carries its window's pointer as item data;
 * DoDataExchange turns the selected one into m_pFrame, and OnOK looks it up in the workspace again
 * before using it. ExportWindow is static and needs nothing from the dialog: it takes the column
 * order from DisplayedFields and replaces the target only in its final Commit.
 */
#include "viewer/ExportDlg.h"

#include "core/LogMsg.h"
#include "platform/base/TextConvert.h"
#include "platform/files/ReplacementWriter.h"
#include "platform/qt/ComboBox.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/MDIFrameWnd.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/WaitCursor.h"
#include "platform/qt/WinApp.h"
#include "viewer/ExportStrings.h"
#include "viewer/FieldInfo.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/MessageListModel.h"
#include "viewer/QueryNameRule.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <string_view>
#include <vector>

namespace {

constexpr const char* kTitle = "Export Log Messages";
constexpr const char* kDefaultExtension = "txt";
// Pairs of label and pattern separated by bars, with two bars ending the list.
constexpr const char* kFileFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr std::string_view kCellSeparator = "\t";
constexpr std::string_view kLineEnd = "\r\n";

// Gives nullptr when there is no main window, no active child window, or an active child that is
// not a CLXFrame.
CLXFrame* ActiveQueryFrame()
{
    CMDIFrameWnd* pMainFrame = AfxGetMainMDIFrame();
    return pMainFrame != nullptr ? dynamic_cast<CLXFrame*>(pMainFrame->MDIGetActive()) : nullptr;
}

// The fields shown, by display position: 0, 1, 2, ... up to the first position no field has.
std::vector<int> DisplayedFields(const CLXQuery& query)
{
    std::vector<int> anFields;
    // Searching by position puts the result in column order: if field 5 has position 0 and field 2
    // has position 1, it is {5, 2}. Hidden fields hold FIELD_COUNT as their position, which this
    // loop does not reach.
    for (int nPosition = 0; nPosition < FIELD_COUNT; nPosition++) {
        int nFound = -1;
        for (int nField = 0; nField < FIELD_COUNT && nFound < 0; nField++) {
            if (query.m_aFields[static_cast<size_t>(nField)].bPosition == nPosition)
                nFound = nField;
        }
        if (nFound < 0)
            break;
        anFields.push_back(nFound);
    }
    return anFields;
}

} // namespace

CExportDlg::CExportDlg(QWidget* pParent, CLXDoc* pWorkspace)
    : CLXDialog(pParent)
    , m_pWorkspace(pWorkspace != nullptr ? pWorkspace : GetActiveWorkspace())
{
    RegisterExportStrings();
    setObjectName(QStringLiteral("IDD_EXPORT"));
    setWindowTitle(QString::fromLatin1(kTitle));

    m_pQueries = new CComboBox(this, CBS_DROPDOWNLIST | CBS_SORT);
    m_pQueries->setObjectName(QStringLiteral("IDC_EXPORT_QUERY"));
    m_pFile = new CEdit(this);
    m_pFile->setObjectName(QStringLiteral("IDC_EXPORT_FILE"));
    m_pBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    m_pBrowse->setObjectName(QStringLiteral("IDC_EXPORT_BROWSE"));
    // Keeps OK the default button while Browse has the focus.
    m_pBrowse->setAutoDefault(false);
    connect(m_pBrowse, &QPushButton::clicked, this, &CExportDlg::OnBrowse);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOK = pButtons->button(QDialogButtonBox::Ok);
    m_pOK->setObjectName(QStringLiteral("IDOK"));
    m_pOK->setDefault(true);
    m_pCancel = pButtons->button(QDialogButtonBox::Cancel);
    m_pCancel->setObjectName(QStringLiteral("IDCANCEL"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &CExportDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CExportDlg::reject);

    auto* pQueryLabel = new QLabel(QStringLiteral("&Query:"), this);
    pQueryLabel->setBuddy(m_pQueries);
    auto* pFileLabel = new QLabel(QStringLiteral("&File:"), this);
    pFileLabel->setBuddy(m_pFile);
    auto* pGrid = new QGridLayout;
    pGrid->addWidget(pQueryLabel, 0, 0);
    pGrid->addWidget(m_pQueries, 0, 1, 1, 2);
    pGrid->addWidget(pFileLabel, 1, 0);
    pGrid->addWidget(m_pFile, 1, 1);
    pGrid->addWidget(m_pBrowse, 1, 2);
    pGrid->setColumnStretch(1, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addWidget(pButtons);
    setMinimumWidth(420);
    setTabOrder(m_pQueries, m_pFile);
    setTabOrder(m_pFile, m_pBrowse);
    setTabOrder(m_pBrowse, m_pOK);
    setTabOrder(m_pOK, m_pCancel);
}

void CExportDlg::OnInitDialog()
{
    CLXDialog::OnInitDialog();
    CLXFrame* pActive = ActiveQueryFrame();
    if (m_pWorkspace != nullptr) {
        for (CLXQuery* pQuery : m_pWorkspace->m_aQueries) {
            CLXFrame* pFrame = pQuery->m_pFrame;
            // A query without a window, or with one being destroyed, has nothing to export and
            // gets no entry.
            if (pFrame == nullptr || pFrame->IsDestroyed())
                continue;
            // The box sorts its entries, so the pointer must go to the index AddString returns,
            // not to the end of the list.
            const int nIndex = m_pQueries->AddString(QString::fromStdU16String(pQuery->m_strName));
            if (nIndex >= 0)
                m_pQueries->SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pFrame));
        }
    }
    // The active window's entry, found by the window: names need not be unique.
    for (int nIndex = 0; nIndex < m_pQueries->GetCount(); nIndex++) {
        if (pActive != nullptr && m_pQueries->GetItemData(nIndex) == reinterpret_cast<DWORD_PTR>(pActive))
            m_pQueries->SetCurSel(nIndex);
    }
    m_pQueries->setFocus();
}

void CExportDlg::DoDataExchange(CDataExchange* pDX)
{
    CLXDialog::DoDataExchange(pDX);
    DDX_Text(pDX, m_pFile, m_strFileName);
    // The selection is only read, when data are saved. With nothing selected m_pFrame becomes
    // nullptr, which OnOK treats as a window that is not open.
    if (pDX->m_bSaveAndValidate) {
        const int nIndex = m_pQueries->GetCurSel();
        m_pFrame = nIndex >= 0 ? reinterpret_cast<CLXFrame*>(m_pQueries->GetItemData(nIndex)) : nullptr;
    }
}

void CExportDlg::OnBrowse()
{
    // Takes over a name already typed, so the file dialog starts from it; the UpdateData(FALSE) at
    // the end shows the chosen path.
    if (!UpdateData(TRUE))
        return;
    CFileDialog dialog(FALSE, QString::fromLatin1(kDefaultExtension), m_strFileName,
                       OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, QString::fromLatin1(kFileFilter), this);
    if (dialog.DoModal() != IDOK)
        return;
    m_strFileName = dialog.GetPathName();
    UpdateData(FALSE);
}

void CExportDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // The window must still be one of the workspace's (the box was filled when it opened).
    bool bOpen = false;
    // The pointers are compared first, and m_pFrame is followed only once a listed query is found
    // to hold the same one. A window closed in the meantime therefore fails the test without being
    // touched.
    if (m_pFrame != nullptr && m_pWorkspace != nullptr) {
        for (const CLXQuery* pQuery : m_pWorkspace->m_aQueries)
            bOpen = bOpen || (pQuery->m_pFrame == m_pFrame && !m_pFrame->IsDestroyed());
    }
    BOOL bExported = FALSE;
    if (bOpen) {
        // Running out of memory ends as an ordinary failed export, with the message below, and
        // does not leave the handler as an exception.
        try {
            bExported = ExportWindow(m_pFrame, m_strFileName);
        } catch (const std::bad_alloc&) {
            bExported = FALSE;
        }
    }
    // No selection, a closed window and a failed write all end here with the same message.
    if (!bExported) {
        AfxMessageBox(IDP_EXPORT_CANNOT_OPEN_FILE, MB_OK | MB_ICONSTOP);
        m_pFile->setFocus();
        return;
    }
    EndDialog(IDOK);
}

BOOL CExportDlg::ExportWindow(CLXFrame* pFrame, const QString& strPath)
{
    CReplacementWriter file;
    // The empty path is tested first, so no file is created for it.
    if (strPath.isEmpty() || !file.Create(QFile::encodeName(strPath).toStdString()))
        return FALSE;
    CWaitCursor wait;
    const CLXQuery* pQuery = pFrame->m_pQuery;
    const std::vector<int> anFields = pQuery != nullptr ? DisplayedFields(*pQuery) : std::vector<int>();
    // Without a query or a displayed field no line is written, but the empty file is still
    // committed.
    if (!anFields.empty()) {
        const CMessageListModel* pModel = pFrame->GetModel();
        // One buffer serves all cells, so each text is converted and appended before the next
        // GetCellText call.
        WCHAR szBuffer[FIELD_TEXT_CCH];
        std::string strLine;
        for (ULONG i = 0; i < pFrame->m_aplm.GetSize(); i++) {
            const CLogMsg* plm = pFrame->m_aplm[i];
            strLine.clear();
            for (size_t n = 0; n < anFields.size(); n++) {
                strLine += WTOM(std::u16string_view(pModel->GetCellText(plm, anFields[n], szBuffer)));
                // With three fields n runs from 0 to 2: a tab follows cells 0 and 1, and CR LF
                // follows cell 2.
                strLine += n + 1 < anFields.size() ? kCellSeparator : kLineEnd;
            }
            // The result is not looked at here; whether the file is whole is decided by Commit.
            file.Write(strLine);
        }
    }
    return file.Commit();
}
