// CForwarderThread: the request thread that pulls the messages of one configured forwarder's
// server. Placeholder: the thread ends as soon as it starts.
#pragma once

#include "server/RequestThread.h"

class CForwarderConfig;

class CForwarderThread : public CRequestThread {
public:
    // pCfg: the forwarder's entry of gbls.m_pConfig->m_apForwarders.
    explicit CForwarderThread(CForwarderConfig* pCfg);

    BOOL InitInstance() override;
    void CancelBlocking() override {}

    CForwarderConfig* m_pCfg;
};
