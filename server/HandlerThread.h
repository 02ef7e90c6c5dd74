// CHandlerThread: the request thread that feeds one configured message handler.
// Placeholder: the thread ends as soon as it starts.
#pragma once

#include "server/DeliveryThread.h"

class CMessageHandlerConfig;

class CHandlerThread : public CDeliveryThread {
public:
    // pCfg: the handler's entry of gbls.m_pConfig->m_apHandlers.
    explicit CHandlerThread(CMessageHandlerConfig* pCfg);

    BOOL InitInstance() override;
    void CancelBlocking() override {}
    BOOL SendPosition() override { return TRUE; }
    ULONG SendMessages() override { return 0; }
    BOOL SendPositionIfIdle() override { return TRUE; }

    CMessageHandlerConfig* m_pCfg;
};
