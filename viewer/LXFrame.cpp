#include "viewer/LXFrame.h"

CLXFrame::CLXFrame(QWidget* pParent)
    : CMDIChildWnd(pParent)
{
}
