#include "core/XErrors.h"
#include "server/EventReport.h"
#include "server/Globals.h"

#include <new>
#include <unistd.h>

void CListenSocket::OnAccept(int /*nErrorCode*/)
{
    CAsyncSocket sockAccepted;
    if (!Accept(sockAccepted)) {
        const int nError = WSAGetLastError();
        gbls.AddSocketErrorServiceMsg(XERR_ACCEPT, static_cast<DWORD>(nError), u"");
        ReportServiceEvent(0xC0000191, 0, static_cast<DWORD>(nError), nullptr);
        return;
    }
    const SOCKET hSocket = sockAccepted.Detach();
    if (!m_pfnStartConnection) {
        close(hSocket);
        return;
    }
    try {
        m_pfnStartConnection(hSocket);
    } catch (const std::bad_alloc&) {
        gbls.ReportOutOfMemory(0xC00001F9, SMT_RT_FAIL);
    }
}
