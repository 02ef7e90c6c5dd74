// The upload part of the configuration editor's General page: the workspace's connections
// with check boxes and a status column, Upload (one upload of the current configuration per
// chosen connection), "Sa&ve as..." (the ".lxc" file) and the status timer.
#include "viewer/ConfigGeneralPage.h"

#include "core/ServerConfig.h"
#include "platform/base/Guid.h"
#include "platform/base/StringResource.h"
#include "platform/files/File.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/ListCtrlCodes.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WaitCursor.h"
#include "viewer/ConfigDlg.h"
#include "viewer/ConfigFileWriter.h"
#include "viewer/ConfigUploadStrings.h"
#include "viewer/ConfigUploadText.h"
#include "viewer/ConnectDlgStrings.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/WorkspaceFileReport.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include <new>

namespace {

// The check states of the connection rows.
constexpr int kNotChosen = 0;
// Ticked for the next upload: the one state that enables Upload and that OnUpload acts on.
constexpr int kChosen = 1;
// Set by the code for a row that has an upload of the current configuration; it does not count as
// chosen.
constexpr int kUploaded = 2;

QString LXText(const CLXString& lxs)
{
    return QString::fromStdU16String(std::u16string(lxs.View()));
}

} // namespace

// The connection of a row: the rows are the workspace's connections in its order, and the
// workspace cannot change them while the editor is open (a row keeps its connection, whatever
// its name becomes).
static CLXConnection* RowConnection(const CConfigDlg* pDlg, int iRow)
{
    const CLXDoc* pDoc = pDlg != nullptr ? pDlg->GetDocument() : nullptr;
    // OnUpload passes over a row for which this gives nullptr.
    if (pDoc == nullptr || iRow < 0 || static_cast<ULONG>(iRow) >= pDoc->m_aConnections.GetSize())
        return nullptr;
    return pDoc->m_aConnections[static_cast<ULONG>(iRow)];
}

QString CConfigGeneralPage::StatusText(const CConfigUpload* pcu)
{
    return UploadStatusText(pcu);
}

// Gathers the names of the handlers and then of the forwarders whose cookie reset text is not
// empty, each on its own line after a tab, and appends them to the question. A handler A and a
// forwarder B give "\tA\n\tB\n". OnUpload and OnSaveAs call it after UpdateData, so the names
// include the edits just made.
BOOL CConfigGeneralPage::ConfirmCookieResets()
{
    RegisterConfigUploadStrings();
    const CServerConfig* pConfig = m_pDlg != nullptr ? m_pDlg->Current() : nullptr;
    if (pConfig == nullptr)
        return TRUE;
    QString strNames;
    for (ULONG i = 0; i < pConfig->m_apHandlers.GetSize(); i++) {
        const CMessageHandlerConfig* pHandler = pConfig->m_apHandlers[i];
        if (pHandler != nullptr && !pHandler->m_lxsCookieReset.View().empty())
            strNames += QLatin1Char('\t') + LXText(pHandler->m_lxsName) + QLatin1Char('\n');
    }
    for (ULONG i = 0; i < pConfig->m_apForwarders.GetSize(); i++) {
        const CForwarderConfig* pForwarder = pConfig->m_apForwarders[i];
        if (pForwarder != nullptr && !pForwarder->m_lxsCookieReset.View().empty())
            strNames += QLatin1Char('\t') + LXText(pForwarder->m_lxsName) + QLatin1Char('\n');
    }
    if (strNames.isEmpty())
        return TRUE;
    return AfxMessageBox(LoadQString(IDP_CONFIRM_COOKIE_RESETS) + strNames, MB_OKCANCEL | MB_ICONQUESTION,
                         IDP_CONFIRM_COOKIE_RESETS) == IDOK;
}

void CConfigGeneralPage::SizeConnectionColumns()
{
    const int cxClient = m_listConnections.viewport()->width();
    // With a client width of 302 and a scroll bar of 16, the first column gets 100 and the second
    // 302 - 100 - 16 - 2 = 184.
    const int cxFirst = cxClient / 3;
    const int cxScroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_listConnections.SetColumnWidth(0, cxFirst);
    // A list that has no real size yet can make the difference negative: 20 wide with a scroll bar
    // of 16 gives 20 - 6 - 16 - 2 = -4, which becomes 0.
    m_listConnections.SetColumnWidth(1, std::max(0, cxClient - cxFirst - cxScroll - 2));
    // In a Windows list view this value makes the last column fill the width that is left.
    m_listConnections.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
}

BOOL CConfigGeneralPage::SetupConnectionList()
{
    RegisterConfigUploadStrings();
    RegisterConnectDlgStrings();
    // Qt picks the timer's id itself and returns 0 when it cannot start one, so the id must be
    // kept for timerEvent and killTimer.
    m_nTimer = static_cast<UINT>(startTimer(CONFIG_STATUS_TIMER_MS));
    if (m_nTimer == 0) {
        AfxMessageBox(IDP_CONN_SYSTEM_ERROR, MB_ICONERROR);
        if (m_pDlg != nullptr)
            m_pDlg->EndDialog(IDCANCEL);
        return FALSE;
    }
    m_listConnections.Setup(nullptr, LXLVS_CHECKS, QString(), BS_AUTOCHECKBOX);
    m_listConnections.InsertColumn(0, LoadQString(IDS_UPLOAD_CONNECTION), LVCFMT_LEFT, 0);
    m_listConnections.InsertColumn(1, LoadQString(IDS_UPLOAD_STATUS), LVCFMT_LEFT, 0);
    // A first estimate, as the layout may not have run; showEvent sizes the columns again.
    SizeConnectionColumns();
    const CLXDoc* pDoc = m_pDlg != nullptr ? m_pDlg->GetDocument() : nullptr;
    const ULONG cConnections = pDoc != nullptr ? pDoc->m_aConnections.GetSize() : 0;
    for (ULONG i = 0; i < cConnections; i++) {
        const CLXConnection* pConnection = pDoc->m_aConnections[i];
        // Row i must be connection i of the document, because RowConnection uses the row number as
        // the index. Sorting the rows or leaving one out would send uploads to the wrong
        // connection.
        if (m_listConnections.InsertItem(static_cast<int>(i), ToQString(pConnection->m_strName), 0) < 0) {
            AfxMessageBox(IDP_CONN_LIST_ERROR, MB_ICONERROR);
            // m_pDlg cannot be null here: without it there is no document, and the loop has no
            // rows to add.
            m_pDlg->EndDialog(IDCANCEL);
            return FALSE;
        }
    }
    if (m_listConnections.GetItemCount() > 0)
        m_listConnections.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    EnableUploadButtons();
    return TRUE;
}

void CConfigGeneralPage::ShowConnectionRows()
{
    const CServerConfig* pConfig = m_pDlg != nullptr ? m_pDlg->Current() : nullptr;
    for (int i = 0; i < m_listConnections.GetItemCount(); i++) {
        // The rows are looked up afresh for the current configuration. A tick that was not yet
        // uploaded is therefore lost when the page loads again.
        CConfigUpload* pUpload = m_acc.FindUpload(pConfig, RowConnection(m_pDlg, i));
        // The row only borrows the pointer; m_acc owns the upload.
        m_listConnections.SetItemData(i, reinterpret_cast<DWORD_PTR>(pUpload));
        m_listConnections.SetCheck(i, pUpload != nullptr ? kUploaded : kNotChosen);
        m_listConnections.SetItemText(i, 1, StatusText(pUpload));
    }
    EnableUploadButtons();
}

void CConfigGeneralPage::EnableUploadButtons()
{
    bool bChosen = false;
    for (int i = 0; i < m_listConnections.GetItemCount() && !bChosen; i++)
        bChosen = m_listConnections.GetCheck(i) == kChosen;
    // Disabling a button that has the focus makes Qt pass the focus to another widget, so it goes
    // to the list first.
    if (!bChosen && m_pUpload->hasFocus())
        m_listConnections.setFocus();
    m_pUpload->setEnabled(bChosen);
    m_pSaveAs->setEnabled(m_pDlg != nullptr && m_pDlg->Current() != nullptr);
}

void CConfigGeneralPage::OnCheckChanged(const NMLXCHECK& /*nm*/)
{
    EnableUploadButtons();
}

void CConfigGeneralPage::OnTimer(UINT_PTR /*nIDEvent*/)
{
    // A hidden page is not refreshed; the first tick after it is shown again, within about a
    // second, brings the texts up to date.
    if (m_pDlg == nullptr || m_pDlg->Current() == nullptr || !isVisible())
        return;
    for (int i = 0; i < m_listConnections.GetItemCount(); i++) {
        const auto* pUpload = reinterpret_cast<const CConfigUpload*>(m_listConnections.GetItemData(i));
        if (pUpload == nullptr)
            continue;
        const QString strText = StatusText(pUpload);
        // Unchanged texts are left alone, so the list is not redrawn on every tick.
        if (m_listConnections.GetItemText(i, 1) != strText)
            m_listConnections.SetItemText(i, 1, strText);
    }
}

void CConfigGeneralPage::OnUpload()
{
    CServerConfig* pConfig = m_pDlg != nullptr ? m_pDlg->Current() : nullptr;
    // The order matters: UpdateData stores the edits first, so that the question and the upload
    // both use them. A refused name or Cancel ends here with nothing started.
    if (pConfig == nullptr || !UpdateData(TRUE) || !ConfirmCookieResets())
        return;
    {
        CWaitCursor wait;
        for (int i = 0; i < m_listConnections.GetItemCount(); i++) {
            if (m_listConnections.GetCheck(i) != kChosen)
                continue;
            CLXConnection* pConnection = RowConnection(m_pDlg, i);
            // Keeps it to one upload for each pair of configuration and connection.
            if (pConnection == nullptr || m_acc.FindUpload(pConfig, pConnection) != nullptr)
                continue;
            CConfigUpload* pUpload = nullptr;
            try {
                pUpload = new CConfigUpload(pConnection, pConfig);
                m_acc.Add(pUpload);
            } catch (const std::bad_alloc&) {
                // If Add failed, the array does not own the upload and it is freed here; if new
                // failed, the pointer is still null and delete does nothing. Uploads started for
                // earlier rows go on.
                delete pUpload;
                AfxMessageBox(AFX_IDS_MEMORY_EXCEPTION, MB_OK | MB_ICONERROR);
                break;
            }
            // The row is marked and updated before Start, which can block while it connects, so
            // the user sees which row is being worked on.
            m_listConnections.SetItemData(i, reinterpret_cast<DWORD_PTR>(pUpload));
            m_listConnections.SetCheck(i, kUploaded);
            m_listConnections.Update(i);
            pUpload->Start();
        }
    }
    if (m_pUpload->hasFocus())
        m_listConnections.setFocus();
    m_pUpload->setEnabled(false);
}

void CConfigGeneralPage::OnSaveAs()
{
    RegisterConfigUploadStrings();
    CServerConfig* pConfig = m_pDlg != nullptr ? m_pDlg->Current() : nullptr;
    // As for an upload, the edits are stored and the cookie resets confirmed before the file
    // dialog opens.
    if (pConfig == nullptr || !UpdateData(TRUE) || !ConfirmCookieResets())
        return;
    // The configuration's name is the suggested file name: "Main" gives "Main.lxc".
    CFileDialog dlg(FALSE, QStringLiteral("lxc"), LXText(pConfig->m_lxsName) + QStringLiteral(".lxc"),
                    OFN_READONLY | OFN_OVERWRITEPROMPT, LoadQString(IDS_CONFIG_FILE_FILTER), this);
    if (dlg.DoModal() != IDOK)
        return;
    const QString strPath = dlg.GetPathName();
    try {
        // The stamp is written with the configuration, so the new one has to be set before the
        // write. It stays in the configuration even if the write then fails.
        CoCreateGuid(&pConfig->m_guidStamp);
        const DWORD dwError = WriteConfigFile(strPath.toStdString(), *pConfig, dlg.GetReadOnlyPref());
        if (dwError != 0) {
            const LONG lError = static_cast<LONG>(dwError);
            // The Windows error is turned into a file exception, so the failure is reported the
            // way workspace files report theirs.
            CWorkspaceFileReport::FileException(
                CFileException(CFileException::OsErrorToException(lError), lError, strPath.toStdString()), strPath,
                AFX_IDP_FAILED_TO_SAVE_DOC);
        }
    } catch (const std::bad_alloc&) {
        AfxMessageBox(AFX_IDS_MEMORY_EXCEPTION, MB_OK | MB_ICONERROR);
    }
}

void CConfigGeneralPage::OnDestroy()
{
    // The timer goes before the uploads, since OnTimer reads them through the rows' item data. The
    // rows are not cleared, so that data must not be used after this.
    if (m_nTimer != 0)
        killTimer(static_cast<int>(m_nTimer));
    m_nTimer = 0;
    m_acc.DeleteAll();
}

BOOL CConfigGeneralPage::HasUnfinishedWork() const
{
    for (ULONG i = 0; i < m_acc.GetSize(); i++) {
        const CConfigUpload* pUpload = m_acc[i];
        // Only an upload that is connected and has no result yet counts; one that has its result
        // does not hold up the closing of the editor.
        if (pUpload != nullptr && !pUpload->HasResult() && pUpload->m_lStatus == LX_UPLOAD_CONNECTED)
            return TRUE;
    }
    return FALSE;
}

void CConfigGeneralPage::CancelBlockingCalls()
{
    // The connects and sends of an upload block only inside Upload; what is left to end when
    // the editor closes are the conversations under way, whose sockets go now.
    for (ULONG i = 0; i < m_acc.GetSize(); i++) {
        // Only the socket goes. The upload object stays in m_acc until OnDestroy, so the rows that
        // point to it remain valid.
        if (CConfigUpload* pUpload = m_acc[i]; pUpload != nullptr && pUpload->m_pxsock != nullptr)
            pUpload->CloseSocket();
    }
}

void CConfigGeneralPage::OnDeletingConfig(const CServerConfig* pConfig)
{
    // Must come before the loop, which finds the uploads of the deleted configuration by their
    // m_pConfig being null.
    m_acc.DetachConfig(pConfig);
    for (int i = 0; i < m_listConnections.GetItemCount(); i++) {
        const auto* pUpload = reinterpret_cast<const CConfigUpload*>(m_listConnections.GetItemData(i));
        // The row lets go of the upload, so OnTimer no longer refreshes it; the upload itself is
        // not deleted here.
        if (pUpload != nullptr && pUpload->m_pConfig == nullptr)
            m_listConnections.SetItemData(i, 0);
    }
}
