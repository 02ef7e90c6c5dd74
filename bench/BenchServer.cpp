// lxbenchserver: the main road of the message server as a program of its own, for the
// benchmark. It assembles what the server's start assembles for the road, from the same
// sandbox root and the same configuration file:
//
//   the configuration ("Config path" and its file), the IPC buffer, both IPC reader threads,
//   the maintenance thread, the distribution thread, the listening socket on the main thread
//   and a connection thread for every accepted connection.
//
// There is no service host, no cache file, no message handler and no forwarder. SIGTERM or
// SIGINT stops it. Usage (LEXVAN_ROOT set, the registry and configuration file prepared, as
// lxroadbench does):
//
//   lxbenchserver [/Simulate]
//
// The argument is accepted and ignored, so that the driver starts this program and the real
// server the same way.
#include "core/ServerConfig.h"
#include "platform/ComputerName.h"
#include "platform/EventObject.h"
#include "platform/MemoryException.h"
#include "platform/ServerHelpers.h"
#include "platform/ThreadObject.h"
#include "platform/Wait.h"
#include "platform/WinThread.h"
#include "server/ConnectionThread.h"
#include "server/DistThread.h"
#include "server/Globals.h"
#include "server/IPCBuffer.h"
#include "server/LXServerCore.h"
#include "server/LibThread.h"
#include "server/MaintThread.h"

#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// The main thread: it owns the listening socket, whose accepts it dispatches, and ends on
// WM_QUIT (posted when a stop signal arrives).
class CBenchMain : public CWinThread {
public:
    explicit CBenchMain(CLXServerCore& core) : m_core(core) { m_bAutoDelete = FALSE; }

    BOOL InitInstance() override
    {
        gbls.m_sockListen.m_pfnStartConnection = &CConnectionThread::StartConnection;
        return m_core.OpenListener();
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // The memory watch asks the main thread to suspend the server; the bench only says so.
        if (pMsg->message == MSG_MAIN_PAUSE || pMsg->message == MSG_MAIN_CONTINUE || pMsg->message == MSG_MAIN_STOP) {
            std::fprintf(stderr, "lxbenchserver: main-thread message %#x (lParam %#lx)\n", pMsg->message,
                         static_cast<unsigned long>(pMsg->lParam));
            return TRUE;
        }
        return CWinThread::PreTranslateMessage(pMsg);
    }

private:
    CLXServerCore& m_core;
};

HANDLE StartReader(HANDLE hevt, int nPriority)
{
    HANDLE h = CreateThread(nullptr, 0, &LibThreadProc, hevt, CREATE_SUSPENDED, nullptr);
    if (h) {
        SetThreadPriority(h, nPriority);
        ResumeThread(h);
    }
    return h;
}

int Fail(const char* pszWhat)
{
    std::fprintf(stderr, "lxbenchserver: %s\n", pszWhat);
    return 1;
}

} // namespace

int main(int /*argc*/, char** /*argv*/)
{
    // The stop signals are taken by one thread of their own.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    InstallMemoryExceptionHandler();
    DWORD cch = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(gbls.m_szMachine, &cch))
        gbls.m_szMachine[0] = 0;
    gbls.m_dwlBaseMemory = GetPrivateMemoryNT();

    CLXServerCore core;
    core.ReadLastKnownGood();
    if (!core.LoadConfig())
        return Fail("the configuration could not be loaded (see the event log)");
    core.ValidateConfig();
    if (!g_ipcbuf.Open())
        return Fail("the IPC buffer could not be opened (see the event log)");

    gbls.m_hevtStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    gbls.m_hevtStart = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    auto* pMaint = new CMaintThread(gbls.m_pConfig->m_ulAvgMemSize);
    gbls.m_pMaintThread = pMaint;
    if (!pMaint->CreateThread())
        return Fail("no maintenance thread");
    HANDLE ahReaders[] = {StartReader(g_ipcbuf.m_hevtLowMem, THREAD_PRIORITY_NORMAL),
                          StartReader(g_ipcbuf.m_hevtNewMsgs, THREAD_PRIORITY_IDLE)};
    auto* pDist = new CDistThread(gbls.m_szMachine);
    gbls.m_pDistThread = pDist;
    if (!pDist->CreateThread() || WaitForSingleObject(gbls.m_hevtStart, 30000) != WAIT_OBJECT_0)
        return Fail("no distribution thread");
    gbls.SetState(SERVER_RUNNING);

    CBenchMain main(core);
    gbls.m_pMainThread = &main;
    std::thread([&main, sigs] {
        // SIGUSR1 prints the allocator's figures (for looking into the memory figure).
        for (int sig = 0; sigwait(&sigs, &sig) == 0 && sig == SIGUSR1;)
            malloc_stats();
        main.PostThreadMessage(WM_QUIT, 0, 0);
    }).detach();
    const int nExit = main.RunOnCallingThread();

    // The stop, as far as the road goes: no new data, every worker told, then their end.
    gbls.SetState(SERVER_STOPPED);
    SetEvent(gbls.m_hevtStop);
    gbls.m_sockListen.Close();
    {
        CCriticalSectionLock lock(gbls.m_rtl.m_csDelivery);
        for (CRequestThread* prt : gbls.m_rtl.m_aprtDelivery)
            prt->PostThreadMessage(MSG_DIST_STOP, 0, 0);
    }
    pMaint->PostThreadMessage(MSG_DIST_STOP, 0, 0);
    pDist->PostThreadMessage(MSG_DIST_STOP, 0, 0);
    gbls.m_thdmgr.WaitOnThreads(10000);
    for (HANDLE h : {pMaint->m_hThread, pDist->m_hThread, ahReaders[0], ahReaders[1]})
        if (h)
            WaitForSingleObject(h, 10000);
    std::fflush(nullptr);
    // The cache and the threads' objects go with the process.
    _exit(nExit == 0 ? 0 : 1);
}
