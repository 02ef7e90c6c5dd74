#include "viewer/LXView.h"

CLXView::CLXView(QWidget* pParent)
    : CView(pParent)
{
}
