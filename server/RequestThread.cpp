#include "server/RequestThread.h"

#include "server/Globals.h"

CRequestThread::~CRequestThread()
{
    gbls.m_rtl.Remove(this);
}

void CRequestThread::SetActive(BOOL blActive)
{
    gbls.m_rtl.SetActive(this, blActive);
}
