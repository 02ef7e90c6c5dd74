// The query window: the MDI child frame of one query of the workspace. For now the framework's
// child frame; its query, splitter panes and commands are to come.
#pragma once

#include "platform/qt/MDIChildWnd.h"

class CLXFrame : public CMDIChildWnd {
    Q_OBJECT

public:
    explicit CLXFrame(QWidget* pParent = nullptr);
};
