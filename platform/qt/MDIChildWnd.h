// The framework's MDI child frame: the frame of one view of a document, a QMdiSubWindow in the
// main frame's MDI area (CMDIFrameWnd). Its title is the document's title, followed by ":n"
// when the document has several frames (n the frame's number, from 1). Commands reach the
// child's view first (and through it the document and its template), then the child's own
// table; the MDI frame routes to the active child before it tries its own table.
//
// Closing (the title bar's close, Ctrl+F4, close()) asks OnClose: the document may refuse
// (CanCloseFrame); the last frame of a document that deletes itself closes the document;
// otherwise the frame alone is destroyed. A destroyed frame leaves its document at once, is
// hidden, and is deleted when the event loop next runs (never inside its own handler).
// Use on the UI thread.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/CmdTarget.h"

#include <QMdiSubWindow>

#include <functional>

class CDocTemplate;
class CDocument;
class CMDIFrameWnd;
class CView;

class CMDIChildWnd : public QMdiSubWindow, public CCmdTarget {
    Q_OBJECT

public:
    using ViewFactory = std::function<CView*()>;

    explicit CMDIChildWnd(QWidget* pParent = nullptr);
    ~CMDIChildWnd() override;

    // Makes the frame: its view from the factory, given to the document, and the frame added
    // to the MDI frame's area (pParentFrame; nullptr: the application's main window), still
    // hidden. FALSE when there is no MDI frame, no view could be made, or the frame was made
    // already.
    virtual BOOL LoadFrame(UINT nIDResource, CDocument* pDocument, const ViewFactory& createView,
                           CMDIFrameWnd* pParentFrame = nullptr);
    // The framework's first showing: every view's OnInitialUpdate, then, with bMakeVisible,
    // the frame activated (maximised when the active child is).
    virtual void InitialUpdateFrame(CDocument* pDocument, BOOL bMakeVisible);
    // Shows the frame and makes it the active child.
    virtual void ActivateFrame();
    // The title from the document (bAddToTitle) and the frame's number.
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);

    CView* GetActiveView() const { return m_pView; }
    CDocument* GetActiveDocument() const;
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    UINT GetResourceId() const { return m_nIDResource; }

    // The framework's child calls: activate, maximise, restore, destroy.
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    void MDIDestroy() { DestroyWindow(); }
    // Leaves the document, hides the frame and deletes it once the event loop runs; a second
    // call does nothing. IsDestroyed tells that it happened.
    void DestroyWindow();
    bool IsDestroyed() const { return m_bDestroyed; }

    // The view, then the frame's own table.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

    // The frame's number among its document's frames (0: the only one).
    int m_nWindow = 0;

protected:
    // A request to close the frame (see above).
    virtual void OnClose();
    void closeEvent(QCloseEvent* pEvent) override;

private:
    CView* m_pView = nullptr;
    CMDIFrameWnd* m_pMDIFrame = nullptr;
    UINT m_nIDResource = 0;
    bool m_bDestroyed = false;
};
