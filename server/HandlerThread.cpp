#include "server/HandlerThread.h"

CHandlerThread::CHandlerThread(CMessageHandlerConfig* pCfg) : m_pCfg(pCfg) { m_iType = RT_TYPE_HANDLER; }

BOOL CHandlerThread::InitInstance()
{
    CRequestThread::InitInstance();
    return FALSE;
}
