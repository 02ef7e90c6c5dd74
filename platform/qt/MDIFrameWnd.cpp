/*
 * Runs the main window around a QMdiArea: it picks the menu, keys and title for the active child,
 * keeps the Window menu's list and passes closing and dropped files to the application. Activation
 * changes arrive through OnSubWindowActivated and destroyed children through OnChildDestroyed;
 * both end in OnUpdateFrameMenu and OnUpdateFrameTitle, which read the state afresh from
 * MDIGetActive. GetChildFrames gives the creation order shared by the Window menu, its command ids
 * and the More Windows list, so a change to that order must hold for all three.
 */
#include "platform/qt/MDIFrameWnd.h"

#include "platform/qt/CmdUI.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Document.h"
#include "platform/qt/DocumentStrings.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WinApp.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QAction>
#include <QMdiArea>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace {

// The property that marks the Window menu's list items.
const char* const kWindowListMark = "lxWindowList";

// The local files among the dropped data, in their order.
QStringList LocalFiles(const QMimeData* pData)
{
    QStringList astrPaths;
    if (pData == nullptr || !pData->hasUrls())
        return astrPaths;
    for (const QUrl& url : pData->urls()) {
        if (url.isLocalFile())
            astrPaths.append(url.toLocalFile());
    }
    return astrPaths;
}

} // namespace

CMDIFrameWnd::CMDIFrameWnd(QWidget* pParent)
    : CFrameWnd(pParent),
      m_pMdiArea(new QMdiArea(this))
{
    RegisterFrameworkStrings();
    RegisterDocumentStrings();
    setCentralWidget(m_pMdiArea);
    setAcceptDrops(true);
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMDIFrameWnd::OnSubWindowActivated);

    OnCommand(ID_WINDOW_NEW, [this] { OnWindowNew(); });
    OnCommand(ID_WINDOW_CASCADE, [this] { MDICascade(); });
    OnCommand(ID_WINDOW_TILE_HORZ, [this] { MDITile(TRUE); });
    OnCommand(ID_WINDOW_TILE_VERT, [this] { MDITile(FALSE); });
    OnCommand(ID_WINDOW_ARRANGE, [this] { MDIIconArrange(); });
    const auto enableWithChild = [this](CCmdUI* pCmdUI) { pCmdUI->Enable(MDIGetActive() != nullptr); };
    for (UINT nID : {ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, ID_WINDOW_ARRANGE})
        OnUpdate(nID, enableWithChild);
    // The range covers nine ids. An id is turned back into an index of the current children, so
    // the first id plus 2 activates the third; an index past the end, when children have gone
    // since the menu was filled, does nothing.
    OnCommandRange(AFX_IDM_FIRST_MDICHILD, AFX_IDM_MORE_WINDOWS - 1, [this](UINT nID) {
        const std::vector<CMDIChildWnd*> children = GetChildFrames();
        const size_t nIndex = nID - AFX_IDM_FIRST_MDICHILD;
        if (nIndex < children.size())
            MDIActivate(children[nIndex]);
    });
    OnCommand(AFX_IDM_MORE_WINDOWS, [this] { OnMoreWindows(); });
}

CMDIFrameWnd::~CMDIFrameWnd()
{
    // The children go first, while the frame they report to is whole.
    disconnect(m_pMdiArea, nullptr, this, nullptr);
    // subWindowList returns a copy, so deleting the windows does not disturb the loop.
    for (QMdiSubWindow* pWindow : m_pMdiArea->subWindowList())
        delete pWindow;
    // The members are destroyed after this body; the menu is taken off the frame before
    // m_menuDefault deletes its own.
    SetMenu(nullptr);
}

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource)
{
    if (m_bLoaded)
        return FALSE;
    m_bLoaded = true;
    m_nIDResource = nIDResource;
    if (FindMenuResource(nIDResource) != nullptr)
        m_menuDefault.LoadMenu(nIDResource);
    else
        m_menuDefault.CreatePopupMenu();
    // Noted only when the keys were loaded; OnUpdateFrameMenu compares against it to skip a
    // reload.
    if (LoadAccelTable(nIDResource))
        m_nIDAccelerators = nIDResource;
    OnUpdateFrameMenu(nullptr);
    OnUpdateFrameTitle(TRUE);
    return TRUE;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const
{
    // currentSubWindow, unlike activeSubWindow, keeps its answer while the application is in the
    // background, so menu and title do not fall back to the default then.
    auto* pChild = dynamic_cast<CMDIChildWnd*>(m_pMdiArea->currentSubWindow());
    if (pChild != nullptr && pChild->IsDestroyed())
        pChild = nullptr;
    if (pbMaximized != nullptr)
        *pbMaximized = pChild != nullptr && pChild->isMaximized() ? TRUE : FALSE;
    return pChild;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const
{
    std::vector<CMDIChildWnd*> children;
    for (QMdiSubWindow* pWindow : m_pMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        auto* pChild = dynamic_cast<CMDIChildWnd*>(pWindow);
        if (pChild != nullptr && !pChild->IsDestroyed() && pChild->GetActiveView() != nullptr)
            children.push_back(pChild);
    }
    return children;
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* pChild)
{
    if (pChild == nullptr || pChild->IsDestroyed())
        return;
    // A minimised child is restored and a hidden one shown first, since activating alone would
    // leave it out of sight.
    if (pChild->isMinimized())
        pChild->showNormal();
    else if (!pChild->isVisible())
        pChild->show();
    m_pMdiArea->setActiveSubWindow(pChild);
}

void CMDIFrameWnd::MDIMaximize(CMDIChildWnd* pChild)
{
    if (pChild != nullptr)
        pChild->MDIMaximize();
}

void CMDIFrameWnd::MDIRestore(CMDIChildWnd* pChild)
{
    if (pChild != nullptr)
        pChild->MDIRestore();
}

void CMDIFrameWnd::MDINext()
{
    m_pMdiArea->activateNextSubWindow();
}

void CMDIFrameWnd::MDICascade()
{
    m_pMdiArea->cascadeSubWindows();
}

void CMDIFrameWnd::MDITile(BOOL bHorizontal)
{
    std::vector<CMDIChildWnd*> tiles;
    for (CMDIChildWnd* pChild : GetChildFrames()) {
        if (pChild->isVisible() && !pChild->isMinimized())
            tiles.push_back(pChild);
    }
    if (tiles.empty())
        return;
    const QRect area = m_pMdiArea->viewport()->rect();
    const int nCount = static_cast<int>(tiles.size());
    for (int i = 0; i < nCount; ++i) {
        CMDIChildWnd* pChild = tiles[static_cast<size_t>(i)];
        // A maximised child is made normal first, so that the tile's geometry applies to it.
        if (pChild->isMaximized())
            pChild->showNormal();
        QRect tile;
        if (bHorizontal) {
            // Each edge is computed from the whole size, not by adding up a rounded tile height,
            // so no pixels are lost: a height of 100 for three children gives tops 0, 33 and 66
            // and heights 33, 33 and 34.
            const int nTop = area.height() * i / nCount;
            tile = QRect(0, nTop, area.width(), area.height() * (i + 1) / nCount - nTop);
        } else {
            const int nLeft = area.width() * i / nCount;
            tile = QRect(nLeft, 0, area.width() * (i + 1) / nCount - nLeft, area.height());
        }
        pChild->setGeometry(tile);
    }
}

void CMDIFrameWnd::MDIIconArrange()
{
    const QRect area = m_pMdiArea->viewport()->rect();
    int x = 0;
    int y = area.bottom() + 1;
    int nRowHeight = 0;
    for (CMDIChildWnd* pChild : GetChildFrames()) {
        if (!pChild->isMinimized())
            continue;
        const QSize size = pChild->size();
        // A full row moves y up by its height. In an area 500 wide and 400 high, icons of 200 by
        // 30 go to (0, 370) and (200, 370); the third would end at 600 and goes to (0, 340). The
        // test on x lets an icon wider than the area still have a row of its own.
        if (x > 0 && x + size.width() > area.width()) {
            y -= nRowHeight;
            x = 0;
            nRowHeight = 0;
        }
        if (nRowHeight == 0)
            nRowHeight = size.height();
        pChild->move(x, y - nRowHeight);
        x += size.width();
    }
}

void CMDIFrameWnd::MDISetMenu(QMenu* pFrameMenu)
{
    if (pFrameMenu != nullptr && pFrameMenu != GetMenu())
        SetMenu(pFrameMenu);
}

void CMDIFrameWnd::OnUpdateFrameMenu(QMenu* pMenuAlt)
{
    QMenu* pMenu = nullptr;
    UINT nIDAccelerators = m_nIDResource;
    if (CMDIChildWnd* pChild = MDIGetActive()) {
        CDocument* pDocument = pChild->GetActiveDocument();
        CDocTemplate* pTemplate = pDocument != nullptr ? pDocument->GetDocTemplate() : nullptr;
        // The template's menu and its resource id are taken together, so the keys match the menu
        // shown; without a shared menu the keys asked for are those of the frame's own resource.
        if (pTemplate != nullptr && pTemplate->m_hMenuShared != nullptr) {
            pMenu = pTemplate->m_hMenuShared;
            nIDAccelerators = pTemplate->GetResourceId();
        }
    }
    if (pMenu == nullptr)
        pMenu = pMenuAlt != nullptr ? pMenuAlt : GetDefaultMenu();
    MDISetMenu(pMenu);
    // The keys of the menu's resource, when it has its own.
    if (nIDAccelerators != m_nIDAccelerators && FindAcceleratorResource(nIDAccelerators) != nullptr) {
        // Keys are swapped only when the resource differs and has some; a resource without any
        // leaves the previous keys installed.
        m_nIDAccelerators = nIDAccelerators;
        LoadAccelTable(nIDAccelerators);
    }
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    QString strTitle = LoadQString(AFX_IDS_APP_TITLE);
    if (strTitle.isEmpty())
        strTitle = QCoreApplication::applicationName();
    // An application title "Viewer" with a document "a.log" gives "Viewer - a.log"; a document
    // with an empty title adds nothing. The frame number of the child is not part of it.
    if (bAddToTitle) {
        CMDIChildWnd* pChild = MDIGetActive();
        CDocument* pDocument = pChild != nullptr ? pChild->GetActiveDocument() : nullptr;
        if (pDocument != nullptr && !pDocument->GetTitle().isEmpty())
            strTitle += QStringLiteral(" - ") + pDocument->GetTitle();
    }
    setWindowTitle(strTitle);
}

CCmdTarget* CMDIFrameWnd::GetActiveCmdTarget() const
{
    return MDIGetActive();
}

void CMDIFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu)
{
    CFrameWnd::OnInitMenuPopup(pPopupMenu);
    if (pPopupMenu != nullptr && pPopupMenu->GetSafeQMenu() != nullptr && pPopupMenu->GetSafeQMenu() == GetWindowMenuPopup())
        UpdateWindowList(pPopupMenu);
}

QMenu* CMDIFrameWnd::GetWindowMenuPopup() const
{
    // From the last popup of the menu bar on: the first that holds a window command.
    CMenu bar(GetMenu());
    if (bar.GetSafeQMenu() == nullptr)
        return nullptr;
    for (int nPos = static_cast<int>(bar.GetMenuItemCount()) - 1; nPos >= 0; --nPos) {
        CMenu popup = bar.GetSubMenu(nPos);
        if (popup.GetSafeQMenu() == nullptr)
            continue;
        for (UINT i = 0; i < popup.GetMenuItemCount(); ++i) {
            const UINT nID = popup.GetMenuItemID(static_cast<int>(i));
            // Only a popup's direct items count. For a nested popup GetMenuItemID returns -1, as a
            // UINT far above the range, so it never matches.
            if (nID >= AFX_IDM_WINDOW_FIRST && nID <= AFX_IDM_WINDOW_LAST)
                return popup.GetSafeQMenu();
        }
    }
    return nullptr;
}

void CMDIFrameWnd::OnIdleUpdateCmdUI()
{
    CFrameWnd::OnIdleUpdateCmdUI();
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && pApp->m_pMainWnd == this)
        pApp->OnIdle(0);
}

void CMDIFrameWnd::UpdateWindowList(CMenu* pWindowMenu)
{
    // The previous list (its items carry a mark) goes first.
    for (int i = static_cast<int>(pWindowMenu->GetMenuItemCount()) - 1; i >= 0; --i) {
        // The loop runs from the end, because each deletion shifts the items behind it.
        const QAction* pAction = pWindowMenu->GetMenuAction(static_cast<UINT>(i), MF_BYPOSITION);
        if (pAction != nullptr && pAction->property(kWindowListMark).toBool())
            pWindowMenu->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
    }
    const std::vector<CMDIChildWnd*> children = GetChildFrames();
    if (children.empty())
        return;
    const auto append = [pWindowMenu](UINT nFlags, UINT nID, const QString& strText) {
        pWindowMenu->AppendMenu(nFlags, nID, strText);
        // The new item is the last one; the mark lets the next call find and delete it, the
        // separator included.
        if (QAction* pAction = pWindowMenu->GetMenuAction(pWindowMenu->GetMenuItemCount() - 1, MF_BYPOSITION))
            pAction->setProperty(kWindowListMark, true);
    };
    append(MF_SEPARATOR, 0, QString());
    const CMDIChildWnd* pActive = MDIGetActive();
    const size_t nListed = std::min(children.size(), static_cast<size_t>(AFX_MDI_WINDOW_LIST_MAX));
    for (size_t i = 0; i < nListed; ++i) {
        QString strTitle = children[i]->windowTitle();
        // A single ampersand would mark a shortcut letter: "R&D" has to be passed as "R&&D" to
        // show as "R&D".
        strTitle.replace(u'&', QStringLiteral("&&"));
        // Index 0 becomes "&1 title" with the first child id, which the handler in the constructor
        // maps back to index 0.
        append(MF_STRING | (children[i] == pActive ? MF_CHECKED : MF_UNCHECKED), AFX_IDM_FIRST_MDICHILD + static_cast<UINT>(i),
               u'&' + QString::number(i + 1) + u' ' + strTitle);
    }
    if (children.size() > nListed)
        append(MF_STRING, AFX_IDM_MORE_WINDOWS, LoadQString(AFX_IDS_MORE_WINDOWS));
}

void CMDIFrameWnd::OnMoreWindows()
{
    const std::vector<CMDIChildWnd*> children = GetChildFrames();
    if (children.empty())
        return;
    // Numbered as in the menu, so that windows with the same title stay apart.
    QStringList astrEntries;
    int nCurrent = 0;
    const CMDIChildWnd* pActive = MDIGetActive();
    for (size_t i = 0; i < children.size(); ++i) {
        astrEntries.append(QString::number(i + 1) + u' ' + children[i]->windowTitle());
        if (children[i] == pActive)
            nCurrent = static_cast<int>(i);
    }
    bool bChosen = false;
    const QString strChosen = QInputDialog::getItem(this, LoadQString(AFX_IDS_SELECT_WINDOW), QString(), astrEntries,
                                                    nCurrent, false, &bChosen);
    // The leading number makes each text unique, so the position of the text is the position of
    // the child.
    const qsizetype nIndex = astrEntries.indexOf(strChosen);
    if (!bChosen || nIndex < 0)
        return;
    // The window may have gone while the list was up.
    CMDIChildWnd* pChosen = children[static_cast<size_t>(nIndex)];
    // The dialog ran an event loop, in which children may have been deleted. The pointer is only
    // compared until a fresh list shows that it still stands for a live child.
    const std::vector<CMDIChildWnd*> now = GetChildFrames();
    if (std::find(now.begin(), now.end(), pChosen) != now.end())
        MDIActivate(pChosen);
}

void CMDIFrameWnd::OnWindowNew()
{
    CMDIChildWnd* pActive = MDIGetActive();
    CDocument* pDocument = pActive != nullptr ? pActive->GetActiveDocument() : nullptr;
    CDocTemplate* pTemplate = pDocument != nullptr ? pDocument->GetDocTemplate() : nullptr;
    // Each missing link (no active child, no document, no template) ends in a null frame and so in
    // the one failure message. A frame made here proves that pTemplate is not null below.
    CMDIChildWnd* pFrame = pTemplate != nullptr ? pTemplate->CreateNewFrame(pDocument, pActive) : nullptr;
    if (pFrame == nullptr) {
        AfxMessageBox(AFX_IDP_COMMAND_FAILURE);
        return;
    }
    pTemplate->InitialUpdateFrame(pFrame, pDocument);
}

BOOL CMDIFrameWnd::OnClose()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr || pApp->m_pMainWnd != this)
        return TRUE;
    // The asking is finished before any closing starts, so a refusal leaves the documents open.
    if (!pApp->SaveAllModified())
        return FALSE;
    pApp->CloseAllDocuments(FALSE);
    return TRUE;
}

BOOL CMDIFrameWnd::OnQueryEndSession()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr || pApp->m_pMainWnd != this)
        return TRUE;
    // Only asks; nothing is closed yet, as the session may still go on. Closing waits for
    // OnEndSession.
    return pApp->SaveAllModified();
}

void CMDIFrameWnd::OnEndSession(BOOL bEnding)
{
    CWinApp* pApp = AfxGetApp();
    if (bEnding && pApp != nullptr && pApp->m_pMainWnd == this)
        pApp->CloseAllDocuments(TRUE);
}

void CMDIFrameWnd::OnDropFiles(const QStringList& astrPaths)
{
    activateWindow();
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return;
    for (const QString& strPath : astrPaths)
        pApp->OpenDocumentFile(strPath);
}

void CMDIFrameWnd::OnChildDestroyed(CMDIChildWnd* pChild)
{
    // When no live child is active any more (hiding the destroyed one may already have taken
    // the activation away), the one active before it becomes the active one, or none is.
    auto* pCurrent = dynamic_cast<CMDIChildWnd*>(m_pMdiArea->currentSubWindow());
    if (pCurrent == nullptr || pCurrent == pChild || pCurrent->IsDestroyed()) {
        QMdiSubWindow* pNext = nullptr;
        const QList<QMdiSubWindow*> history = m_pMdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        // The history lists the latest activation last, so the search runs backwards and takes the
        // first visible live child.
        for (auto it = history.rbegin(); it != history.rend() && pNext == nullptr; ++it) {
            auto* pOther = dynamic_cast<CMDIChildWnd*>(*it);
            if (pOther != nullptr && pOther != pChild && !pOther->IsDestroyed() && pOther->isVisible())
                pNext = pOther;
        }
        m_pMdiArea->setActiveSubWindow(pNext);
    }
    // Called directly as well, because no activation signal comes when the current child did not
    // change.
    OnUpdateFrameMenu(nullptr);
    OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::closeEvent(QCloseEvent* pEvent)
{
    if (OnClose())
        pEvent->accept();
    else
        pEvent->ignore();
}

void CMDIFrameWnd::dragEnterEvent(QDragEnterEvent* pEvent)
{
    if (!LocalFiles(pEvent->mimeData()).isEmpty())
        pEvent->acceptProposedAction();
}

void CMDIFrameWnd::dropEvent(QDropEvent* pEvent)
{
    const QStringList astrPaths = LocalFiles(pEvent->mimeData());
    if (astrPaths.isEmpty())
        return;
    pEvent->acceptProposedAction();
    OnDropFiles(astrPaths);
}

void CMDIFrameWnd::OnSubWindowActivated(QMdiSubWindow*)
{
    // The argument is not used: the signal also comes with null when the application goes to the
    // background, while MDIGetActive still names the child.
    OnUpdateFrameMenu(nullptr);
    OnUpdateFrameTitle(TRUE);
}
