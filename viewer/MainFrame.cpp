/*
 * Runs the main window as the link between the application object, the open workspace and the
 * active query window. It keeps no pointer to any of these: small lookups fetch them at each use
 * and give nullptr when there is none, which each caller handles. Commands, prompts and pane texts
 * are worked out from that current state. The window's rectangle comes from the application when
 * the frame is loaded and goes back to it once, on an accepted close or at the latest in the
 * destructor.
 */
#include "viewer/MainFrame.h"

#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/ScreenWorkArea.h"
#include "viewer/HelpPages.h"
#include "viewer/ConfigUpload.h"
#include "viewer/LXConnection.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrameStrings.h"
#include "viewer/PreferencesDlg.h"
#include "viewer/ViewerCommandIds.h"
#include "viewer/ViewerIcons.h"
#include "viewer/ViewerStrings.h"
#include "viewer/WorkspaceStrings.h"

#include <QGuiApplication>
#include <QScreen>

#include <iterator>
#include <optional>

namespace {

// A string of the table with one number or one text put in (the text as data, never as a
// format).
QString FormatNumber(UINT nID, long long nValue)
{
    // Only the placeholder is replaced: "W %d" with 12 gives "W 12".
    return LoadQString(nID).replace(QStringLiteral("%d"), QString::number(nValue));
}

QString FormatName(UINT nID, const QString& strName)
{
    // The inserted text is not searched again, so a name that itself contains "%s" appears as it
    // is.
    return LoadQString(nID).replace(QStringLiteral("%s"), strName);
}

// One axis of the placement rule: [rlLow, rlHigh) against [lWorkLow, lWorkHigh).
void FitAxis(LONG& rlLow, LONG& rlHigh, LONG lWorkLow, LONG lWorkHigh)
{
    // A range that fits can stick out at one end at most, so one shift is enough. Against a work
    // area of 0 to 1000, 900 to 1100 moves by -100 to 800 to 1000, and -50 to 150 moves by 50 to 0
    // to 200. A range 1200 long does not fit and becomes 10 to 990.
    if (rlHigh - rlLow <= lWorkHigh - lWorkLow) {
        LONG lShift = 0;
        if (rlLow < lWorkLow)
            lShift = lWorkLow - rlLow;
        else if (rlHigh > lWorkHigh)
            lShift = lWorkHigh - rlHigh;
        rlLow += lShift;
        rlHigh += lShift;
    } else {
        rlLow = lWorkLow + LX_WORK_AREA_MARGIN;
        rlHigh = lWorkHigh - LX_WORK_AREA_MARGIN;
    }
}

// The order here is the order of the panes. The separator at index 0 is the message pane, which is
// why LoadFrame sets widths from index 1 on.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_WORKSPACE, ID_INDICATOR_QUERY, ID_INDICATOR_LINE,
                            ID_INDICATOR_CONNECTION};

} // namespace

CMainFrame::CMainFrame(QWidget* pParent)
    : CMDIFrameWnd(pParent)
{
    // The strings must be registered before the title is read from the table.
    RegisterWorkspaceStrings();
    RegisterMainFrameStrings();
    setWindowTitle(LoadQString(AFX_IDS_APP_TITLE));
    // Without a place of its own the window takes the desktop's default one: two thirds of the
    // screen's work area (not the few pixels that its empty contents ask for).
    if (const QScreen* pScreen = QGuiApplication::primaryScreen())
        resize(pScreen->availableGeometry().size() * 2 / 3);
    // Help Topics and the help key open the support page.
    OnCommand(ID_HELP_FINDER, [] { CHelpPages::OpenSupportPage(); });
    OnCommand(ID_HELP, [] { CHelpPages::OpenSupportPage(); });
    // The view toggles repaint the lists with the new preference.
    OnCommand(ID_VIEW_ICONS, [] {
        // The flag lives in the application, so the menu's check mark and the toggle work on the
        // same value.
        if (CLXViewerApp* pApp = App()) {
            pApp->m_bShowIcons = pApp->m_bShowIcons ? FALSE : TRUE;
            pApp->RedrawViews();
        }
    });
    OnUpdate(ID_VIEW_ICONS, [](CCmdUI* pCmdUI) {
        const CLXViewerApp* pApp = App();
        pCmdUI->SetCheck(pApp != nullptr && pApp->m_bShowIcons ? 1 : 0);
    });
    OnCommand(ID_VIEW_GRID_LINES, [] {
        if (CLXViewerApp* pApp = App()) {
            pApp->m_bGridLines = pApp->m_bGridLines ? FALSE : TRUE;
            pApp->RedrawViews();
        }
    });
    OnUpdate(ID_VIEW_GRID_LINES, [](CCmdUI* pCmdUI) {
        const CLXViewerApp* pApp = App();
        pCmdUI->SetCheck(pApp != nullptr && pApp->m_bGridLines ? 1 : 0);
    });
    OnCommand(ID_VIEW_OPTIONS, [this] { OnViewOptions(); });
    OnUpdate(ID_INDICATOR_WORKSPACE, [this](CCmdUI* pCmdUI) { OnUpdateWorkspacePane(pCmdUI); });
    OnUpdate(ID_INDICATOR_QUERY, [this](CCmdUI* pCmdUI) { OnUpdateQueryPane(pCmdUI); });
    OnUpdate(ID_INDICATOR_LINE, [this](CCmdUI* pCmdUI) { OnUpdateLinePane(pCmdUI); });
    OnUpdate(ID_INDICATOR_CONNECTION, [this](CCmdUI* pCmdUI) { OnUpdateConnectionPane(pCmdUI); });
}

CMainFrame::~CMainFrame()
{
    // Covers a window that goes without an accepted close; after one, m_bPlacementSaved makes this
    // call do nothing. It has to run here, while the widget can still tell its geometry.
    SavePlacement();
}

CLXViewerApp* CMainFrame::App()
{
    // Gives nullptr also when the application object is of another type, so callers must check the
    // result.
    return dynamic_cast<CLXViewerApp*>(AfxGetApp());
}

CLXDoc* CMainFrame::Workspace()
{
    const CLXViewerApp* pApp = App();
    return pApp != nullptr ? pApp->GetDocument() : nullptr;
}

CLXFrame* CMainFrame::ActiveQueryFrame() const
{
    // An active child that is not a query window counts as none.
    return dynamic_cast<CLXFrame*>(MDIGetActive());
}

CLXView* CMainFrame::ActivePane() const
{
    CLXFrame* pFrame = ActiveQueryFrame();
    return pFrame != nullptr ? pFrame->GetActivePane() : nullptr;
}

BOOL CMainFrame::LoadFrame(UINT nIDResource)
{
    if (!CMDIFrameWnd::LoadFrame(nIDResource))
        return FALSE;
    PreCreateWindow();
    m_pwndToolBar = new CToolBar(this);
    if (!m_pwndToolBar->Create(this, AFX_IDW_TOOLBAR, Qt::TopToolBarArea) || !m_pwndToolBar->LoadToolBar(nIDResource))
        return FALSE;
    m_pwndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_pwndStatusBar = new CStatusBar(this);
    if (!m_pwndStatusBar->Create(this) ||
        !m_pwndStatusBar->SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
        return FALSE;
    for (int nIndex = 1; nIndex < m_pwndStatusBar->GetCount(); ++nIndex) {
        UINT nID = 0;
        UINT nStyle = 0;
        int cxWidth = 0;
        // The id and the style are read first and written back unchanged, as only the width is to
        // be set.
        m_pwndStatusBar->GetPaneInfo(nIndex, nID, nStyle, cxWidth);
        m_pwndStatusBar->SetPaneInfo(nIndex, nID, nStyle,
                                     nID == ID_INDICATOR_CONNECTION ? LX_PANE_WIDTH_CONNECTION : LX_PANE_WIDTH_COUNT);
    }
    return TRUE;
}

RECT CMainFrame::FitToWorkArea(const RECT& rcSaved, const RECT& rcWorkArea)
{
    RECT rc = rcSaved;
    // The axes are fitted separately: a window too wide but not too high spans the work area
    // across and keeps its height.
    FitAxis(rc.left, rc.right, rcWorkArea.left, rcWorkArea.right);
    FitAxis(rc.top, rc.bottom, rcWorkArea.top, rcWorkArea.bottom);
    return rc;
}

void CMainFrame::PreCreateWindow()
{
    CLXViewerApp* pApp = App();
    if (pApp == nullptr || pApp->m_rcMain.left == -1)
        return;
    const std::optional<RECT> rcWorkArea = GetScreenWorkArea();
    if (!rcWorkArea)
        return;
    const RECT rc = FitToWorkArea(pApp->m_rcMain, *rcWorkArea);
    // The application gets the fitted rectangle too, so it holds what the window was really given.
    pApp->m_rcMain = rc;
    setGeometry(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

void CMainFrame::SavePlacement()
{
    CLXViewerApp* pApp = App();
    // Only the application's main window may write the placement, and only once; another frame of
    // this class leaves it alone.
    if (m_bPlacementSaved || pApp == nullptr || pApp->m_pMainWnd.data() != static_cast<QWidget*>(this))
        return;
    m_bPlacementSaved = true;
    // A maximised or minimised window gives its normal rectangle, so the maximised size is not
    // remembered as the normal one.
    const QRect rcNormal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    // RECT's right and bottom lie one past the last pixel, while QRect::right() is left + width -
    // 1. With left 100 and width 800 this stores 900, not 899, so the width survives saving and
    // loading.
    if (rcNormal.isValid())
        pApp->m_rcMain = RECT{rcNormal.left(), rcNormal.top(), rcNormal.left() + rcNormal.width(),
                              rcNormal.top() + rcNormal.height()};
    pApp->m_bMaximized = isMaximized() ? TRUE : FALSE;
}

void CMainFrame::SetDefaultMenu(QMenu* pMenu)
{
    m_pDefaultMenu = pMenu;
    // Applies the choice at once. Without an open workspace the menu just set is dropped again
    // there.
    OnUpdateFrameMenu(nullptr);
}

void CMainFrame::OnUpdateFrameMenu(QMenu* pMenuAlt)
{
    const CLXViewerApp* pApp = App();
    const CLXDoc* pDoc = Workspace();
    // The default menu lasts only as long as a workspace is open, so it does not carry over to a
    // later one.
    if (pDoc == nullptr)
        m_pDefaultMenu = nullptr;
    QMenu* pMenuShared = nullptr;
    if (pDoc != nullptr && pApp != nullptr && pApp->GetDocTemplate() != nullptr)
        pMenuShared = pApp->GetDocTemplate()->m_hMenuShared;
    QMenu* pMenu = pMenuAlt;
    // A null result is passed on as it is, and the choice is then the base class's.
    if (pMenu == nullptr)
        pMenu = m_pDefaultMenu != nullptr ? m_pDefaultMenu.data() : pMenuShared;
    // Has to come before the key check, because GetMenu() must return the menu installed now.
    CMDIFrameWnd::OnUpdateFrameMenu(pMenu);
    // Without a child the framework keeps the frame's keys: the workspace's menu brings its own.
    const bool bWorkspaceKeys = MDIGetActive() == nullptr && pMenuShared != nullptr && GetMenu() == pMenuShared;
    // The keys are loaded only on a change. While a child is active the mark is cleared without
    // loading anything here, so when the last child goes, the workspace's menu counts as a change
    // and its keys are loaded again.
    if (MDIGetActive() == nullptr && bWorkspaceKeys != m_bWorkspaceKeys)
        LoadAccelTable(bWorkspaceKeys ? IDR_LXTYPE : IDR_MAINFRAME);
    m_bWorkspaceKeys = bWorkspaceKeys;
}

void CMainFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    // The base class sets its title first; the workspace's title, when there is one, then replaces
    // all of it.
    CMDIFrameWnd::OnUpdateFrameTitle(bAddToTitle);
    if (!bAddToTitle)
        return;
    const CLXDoc* pDoc = Workspace();
    if (pDoc == nullptr || pDoc->GetTitle().isEmpty())
        return;
    QString strTitle = LoadQString(AFX_IDS_APP_TITLE);
    if (strTitle.isEmpty())
        strTitle = QCoreApplication::applicationName();
    setWindowTitle(strTitle + QStringLiteral(" - ") + pDoc->GetTitle());
}

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra)
{
    // Only the update code is taken here. A chosen Fields item arrives with another code and takes
    // the normal route below.
    if (nCode == CN_UPDATE_COMMAND_UI && nID >= ID_QUERY_FIELD_FIRST && nID <= ID_QUERY_FIELD_LAST) {
        OnUpdateQueryField(static_cast<CCmdUI*>(pExtra));
        return TRUE;
    }
    if (MDIGetActive() == nullptr) {
        if (CLXDoc* pDoc = Workspace(); pDoc != nullptr && pDoc->OnCmdMsg(nID, nCode, pExtra))
            return TRUE;
    }
    return CMDIFrameWnd::OnCmdMsg(nID, nCode, pExtra);
}

void CMainFrame::OnUpdateQueryField(CCmdUI* pCmdUI)
{
    if (pCmdUI == nullptr)
        return;
    CLXFrame* pFrame = ActiveQueryFrame();
    if (pCmdUI->m_pSubMenu != nullptr) {
        // The "&Fields" popup item itself, by position.
        pCmdUI->Enable(pFrame != nullptr ? TRUE : FALSE);
        return;
    }
    if (pFrame != nullptr)
        pFrame->OnUpdateQueryField(pCmdUI);
    else
        pCmdUI->Enable(FALSE);
}

void CMainFrame::GetMessageString(UINT nID, QString& rMessage) const
{
    // Cleared first, so each early return without a text leaves an empty prompt and not the
    // previous one.
    rMessage.clear();
    if (nID == AFX_IDS_IDLEMESSAGE)
        return;
    if (nID >= ID_QUERY_SAVED_FIRST && nID <= ID_QUERY_SAVED_LAST) {
        const CLXDoc* pDoc = Workspace();
        if (pDoc == nullptr || pDoc->m_aQueries.GetSize() == 0) {
            rMessage = LoadQString(IDS_NO_QUERIES);
            return;
        }
        // The distance from the first id is the index: ID_QUERY_SAVED_FIRST + 2 means the third
        // query. An id past the end of the list gets an empty prompt.
        const ULONG nIndex = nID - ID_QUERY_SAVED_FIRST;
        if (nIndex < pDoc->m_aQueries.GetSize()) {
            const CLXQuery* pQuery = pDoc->m_aQueries[nIndex];
            // A query with a frame already has its window, so choosing it activates that window
            // instead of opening one.
            rMessage = FormatName(pQuery->m_pFrame != nullptr ? IDS_ACTIVATE_QUERY : IDS_OPEN_QUERY,
                                  ToQString(pQuery->m_strName));
        }
        return;
    }
    if (nID >= ID_CONNECT_SAVED_FIRST && nID <= ID_CONNECT_SAVED_LAST) {
        const CLXDoc* pDoc = Workspace();
        if (pDoc == nullptr || pDoc->m_aConnections.GetSize() == 0) {
            rMessage = LoadQString(IDS_NO_CONNECTIONS);
            return;
        }
        const ULONG nIndex = nID - ID_CONNECT_SAVED_FIRST;
        if (nIndex < pDoc->m_aConnections.GetSize()) {
            const CLXConnection* pConnection = pDoc->m_aConnections[nIndex];
            // The prompt tells what choosing the item would do, so a connected one is offered for
            // disconnecting.
            rMessage = FormatName(pConnection->IsConnected() ? IDS_DISCONNECT_FROM : IDS_CONNECT_TO,
                                  ToQString(pConnection->m_strName));
        }
        return;
    }
    if (nID >= ID_QUERY_FIELD_FIRST && nID <= ID_QUERY_FIELD_LAST) {
        const CLXFrame* pFrame = ActiveQueryFrame();
        // The menu position is turned into a field number, negative for none. That number is both
        // the index into m_aFields and the string id of the field's name.
        const int nField = CLXQuery::GetMenuField(static_cast<int>(nID - ID_QUERY_FIELD_FIRST));
        if (pFrame == nullptr || pFrame->m_pQuery == nullptr || nField < 0)
            return;
        const BOOL bShown = pFrame->m_pQuery->m_aFields[static_cast<size_t>(nField)].IsHidden() ? FALSE : TRUE;
        rMessage = FormatName(bShown ? IDS_HIDE_FIELD : IDS_DISPLAY_FIELD, LoadQString(static_cast<UINT>(nField)));
        return;
    }
    CMDIFrameWnd::GetMessageString(nID, rMessage);
}

void CMainFrame::OnUpdateWorkspacePane(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    const CLXDoc* pDoc = Workspace();
    // The pane's id is also the id of its format string; the query, line and connection panes work
    // the same way.
    pCmdUI->SetText(pDoc != nullptr ? FormatNumber(ID_INDICATOR_WORKSPACE, pDoc->m_aplmMessages.GetSize())
                                    : LoadQString(IDS_NO_WORKSPACE));
}

void CMainFrame::OnUpdateQueryPane(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    const CLXView* pView = ActivePane();
    pCmdUI->SetText(pView != nullptr ? FormatNumber(ID_INDICATOR_QUERY, pView->GetItemCount()) : QString());
}

void CMainFrame::OnUpdateLinePane(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    const CLXView* pView = ActivePane();
    const int nFocused = pView != nullptr ? pView->GetFocusedItem() : -1;
    // Rows count from 0 but are shown from 1, so row 0 gives "L 1". Adding 1LL makes the sum a
    // long long, which cannot overflow an int.
    pCmdUI->SetText(nFocused >= 0 ? FormatNumber(ID_INDICATOR_LINE, nFocused + 1LL) : QString());
}

void CMainFrame::OnUpdateConnectionPane(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    const CLXDoc* pDoc = Workspace();
    if (pDoc == nullptr) {
        pCmdUI->SetText(QString());
        return;
    }
    int nConnected = 0;
    const CLXConnection* pConnected = nullptr;
    // The loop ends with pConnected at the last connected entry. It is used only when the count is
    // exactly 1, where it can be no other; three connections give the count instead.
    for (ULONG i = 0; i < pDoc->m_aConnections.GetSize(); i++) {
        if (pDoc->m_aConnections[i]->IsConnected()) {
            ++nConnected;
            pConnected = pDoc->m_aConnections[i];
        }
    }
    if (nConnected >= 2)
        pCmdUI->SetText(FormatNumber(IDS_CONNECTION_COUNT, nConnected));
    else if (nConnected == 1)
        pCmdUI->SetText(FormatName(ID_INDICATOR_CONNECTION, ToQString(pConnected->m_strName)));
    else
        pCmdUI->SetText(LoadQString(IDS_NOT_CONNECTED));
}

BOOL CMainFrame::OnClose()
{
    CLXViewerApp* pApp = App();
    // A frame that is not the main window closes without touching the connections or the
    // remembered workspace.
    if (pApp == nullptr || pApp->m_pMainWnd.data() != static_cast<QWidget*>(this))
        return CMDIFrameWnd::OnClose();
    CLXDoc* pDoc = pApp->GetDocument();
    if (pDoc != nullptr) {
        pDoc->CloseConnections();
        pDoc->m_bAppClosing = TRUE;
    }
    // The path is taken before the framework's close, after which the workspace may no longer be
    // open. With the preference off, or no workspace, an earlier path is forgotten.
    if (pDoc != nullptr && pApp->m_bLoadLastWorkspace)
        pApp->m_strLastWorkspace = ToU16String(pDoc->GetPathName());
    else
        pApp->m_strLastWorkspace.clear();
    if (!CMDIFrameWnd::OnClose())
        return FALSE;
    // Saved only after the close was accepted. The first save is the one that counts, so saving
    // before a refused close would lose later moves of the window.
    SavePlacement();
    return TRUE;
}

BOOL CMainFrame::OnQueryEndSession()
{
    // Set before the framework's handling, so the workspace already knows the reason for whatever
    // that handling asks of it.
    if (CLXDoc* pDoc = Workspace())
        pDoc->m_bEndSession = TRUE;
    return CMDIFrameWnd::OnQueryEndSession();
}

void CMainFrame::OnEndSession(BOOL bEnding)
{
    if (CLXDoc* pDoc = Workspace())
        pDoc->m_bEndSession = bEnding;
    CMDIFrameWnd::OnEndSession(bEnding);
}

void CMainFrame::OnNotice(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // Other notices are ignored.
    if (nMsg == WM_LX_CONNECTION_END)
        OnConnectionEnd(wParam, lParam);
    else if (nMsg == WM_LX_MESSAGES_LOST)
        AfxMessageBox(IDP_MESSAGES_LOST, MB_OK | MB_ICONERROR);
}

void CMainFrame::OnConnectionEnd(WPARAM wParam, LPARAM lParam)
{
    // A configuration upload's end: its socket goes. An upload deleted since the notice was
    // posted (its editor closed) names none.
    if (wParam == LX_END_UPLOAD) {
        if (CConfigUpload* pUpload = CConfigUpload::FromId(lParam))
            pUpload->CloseSocket();
        return;
    }
    if (wParam != LX_END_CONNECTION)
        return;
    CLXDoc* pDoc = Workspace();
    if (pDoc == nullptr)
        return;
    // A socket deleted or replaced since the notice was posted names no connection.
    CLXConnection* pConnection = CLXConnection::FromSocketId(pDoc->m_aConnections, lParam);
    if (pConnection == nullptr)
        return;
    pConnection->Disconnect(TRUE);
    const CLXViewerApp* pApp = App();
    // With re-connecting on, the lost connection also marks the workspace as modified; with it off
    // that flag is left as it was.
    if (pApp != nullptr && pApp->m_bReconnect)
        pDoc->SetModifiedFlag(TRUE);
}

void CMainFrame::OnViewOptions()
{
    CPreferencesDlg dlg(this);
    // Blocks until the dialog is closed. Its result is not used, so nothing is applied here
    // afterwards.
    dlg.DoModal();
}
