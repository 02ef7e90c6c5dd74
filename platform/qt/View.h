// The framework's view: a widget that shows (part of) one document, inside a child frame
// (CMDIChildWnd). The document lists its views; a view leaves its document when it is
// destroyed. Commands reach the view first in its frame, and go on to its document (and the
// document's template). Use on the UI thread.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/CmdTarget.h"

#include <QWidget>

class CDocument;
class CMDIChildWnd;

class CView : public QWidget, public CCmdTarget {
    Q_OBJECT

public:
    explicit CView(QWidget* pParent = nullptr);
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The child frame the view is shown in; nullptr before it is placed in one.
    CMDIChildWnd* GetParentFrame() const;

    // Once, when the frame first shows the view: OnUpdate with no sender and no hint.
    virtual void OnInitialUpdate();
    // The document changed (UpdateAllViews): the base repaints the view.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, void* pHint);

    // The view's own table, then its document's routing.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};
