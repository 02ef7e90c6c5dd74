// The message list of a query window. For now the framework's view, empty; its list of
// messages is to come.
#pragma once

#include "platform/qt/View.h"

class CLXView : public CView {
    Q_OBJECT

public:
    explicit CLXView(QWidget* pParent = nullptr);
};
