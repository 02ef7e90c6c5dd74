// The query window: the MDI child frame of one query of the workspace. For now the framework's
// child frame with the link to its query; its splitter panes and commands are to come.
#pragma once

#include "platform/qt/MDIChildWnd.h"

class CLXQuery;

class CLXFrame : public CMDIChildWnd {
    Q_OBJECT

public:
    explicit CLXFrame(QWidget* pParent = nullptr);

    // The query shown in this window (the workspace owns it); nullptr until one is linked.
    CLXQuery* m_pQuery = nullptr;
};
