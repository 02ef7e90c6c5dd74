#include "server/ForwarderThread.h"

CForwarderThread::CForwarderThread(CForwarderConfig* pCfg) : m_pCfg(pCfg) { m_iType = RT_TYPE_FORWARDER; }

BOOL CForwarderThread::InitInstance()
{
    CRequestThread::InitInstance();
    return FALSE;
}
