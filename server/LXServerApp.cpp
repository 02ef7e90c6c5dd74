/*
 * Runs the server's life on its main thread, hosted by a service thread or by a window, from start
 * to stop, restart or reboot. Control arrives as posted thread messages: OnMainStart goes through
 * StartSteps, and a step that fails posts MSG_MAIN_STOP with an event id and returns FALSE,
 * leaving OnMainStop to undo what was already made. The state, the start and stop events, the
 * worker objects and the thread manager live in gbls, shared with the other threads. The registry
 * value "Exit code" carries the outcome of one run to the next start.
 */
#include "server/LXServerApp.h"

#include "core/MasterSelectors.h"
#include "core/ServerConfig.h"
#include "platform/base/AnsiCompare.h"
#include "platform/com/ComBinding.h"
#include "platform/base/ComputerName.h"
#include "platform/base/ConsoleText.h"
#include "platform/threads/CriticalSection.h"
#include "platform/objects/EventObject.h"
#include "platform/objects/KernelObject.h"
#include "platform/base/MemoryException.h"
#include "platform/base/OSVersion.h"
#include "platform/files/Process.h"
#include "platform/registry/RegistryHelpers.h"
#include "platform/files/ServerHelpers.h"
#include "platform/service/ServiceControl.h"
#include "platform/base/TextConvert.h"
#include "platform/threads/ThreadObject.h"
#include "platform/base/Utf16.h"
#include "platform/objects/Wait.h"
#include "platform/base/WinError.h"
#include "platform/windows/WindowHost.h"
#include "server/9xWnd.h"
#include "server/ConnectionThread.h"
#include "server/DistThread.h"
#include "server/EventReport.h"
#include "server/ForwarderThread.h"
#include "server/Globals.h"
#include "server/HandlerThread.h"
#include "server/IPCBlock.h"
#include "server/IPCBuffer.h"
#include "server/LibThread.h"
#include "server/MaintThread.h"
#include "server/MessageTable.h"
#include "server/RegistryNames.h"
#include "server/Service.h"
#include "server/ServiceMsgTexts.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Wait hint sent with SERVICE_STOP_PENDING, in milliseconds: 30 seconds.
constexpr DWORD STOP_WAIT_HINT = 30000;

// The previous run's "Exit code" bits, in the order of their events at the next start.
constexpr struct {
    DWORD dwBit;
    // Not used for EXIT_CACHE_NOT_SAVED, whose event TakeOverExitCode gets from
    // CacheNotSavedEvent.
    DWORD dwEvent;
} kExitBitEvents[] = {
    {EXIT_STOP_INCOMPLETE, EVT_STOP_INCOMPLETE},
    {EXIT_THREADS_TERMINATED, EVT_THREADS_TERMINATED},
    {EXIT_CACHE_NOT_SAVED, EVT_CACHE_LKG_TRIED},
    {EXIT_CACHE_SAVED_LKG, EVT_CACHE_SAVED_LKG},
    {EXIT_CACHE_LOST, EVT_CACHE_LOST},
    {EXIT_CACHE_MEMORY, EVT_CACHE_MEMORY},
    {EXIT_RUNNING, EVT_TERMINATED_ABNORMALLY},
};

// Stop with the event: report it (with the error), ask the main thread to stop.
void StopWith(DWORD dwId, LONG lError)
{
    ReportServiceEvent(dwId, lError, 0, nullptr);
    // The id travels as lParam: OnMainStop marks the run as failed when it is not 0 and gives it
    // to the service manager as the service's own exit code.
    gbls.PostMainMessage(MSG_MAIN_STOP, 0, static_cast<LPARAM>(dwId));
}

// Makes a framework worker held, keeps it in rpSlot, registers it with the thread manager and
// lets it run. One that cannot be made is deleted, stops the start with EVT_THREAD_START and is never
// registered.
template <class TThread, class TSlot>
BOOL StartWorker(TThread* pThread, TSlot*& rpSlot)
{
    // Suspended, so that the slot and the thread manager hold the thread before it runs its first
    // instruction.
    if (!pThread->CreateThread(CREATE_SUSPENDED)) {
        // Read before the delete, which may change the last error.
        const DWORD dwError = GetLastError();
        delete pThread;
        StopWith(EVT_THREAD_START, static_cast<LONG>(dwError));
        return FALSE;
    }
    rpSlot = pThread;
    gbls.m_thdmgr.Add(pThread->m_hThread);
    pThread->ResumeThread();
    return TRUE;
}

// Event EVT_CANNOT_START written straight to the event log, its one insert the system text of the
// error.
void ReportCannotStart(DWORD dwError)
{
    const WORD wCategory = EventCategory(EVT_CANNOT_START);
    if (g_osv.IsNT()) {
        WCHAR szError[260];
        GetSystemErrorText(dwError, szError, 260, u"Unknown Windows error.");
        LPCWSTR apsz[] = {szError};
        ReportEventNT(EVT_CANNOT_START, wCategory, 1, apsz);
    } else {
        char szError[260];
        GetSystemErrorText(dwError, szError, 260, "Unknown Windows error.");
        LPCSTR apsz[] = {szError};
        Log9xEvent(EVT_CANNOT_START, wCategory, 1, apsz);
    }
}

// Starts the command line (8-bit) without handle inheritance and closes the handles. FALSE
// with the last error.
BOOL StartProgram(std::string strCmdLine, DWORD dwCreationFlags)
{
    // CreateProcess takes a writable command line, hence the string by value and its data().
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, strCmdLine.data(), nullptr, nullptr, FALSE, dwCreationFlags, nullptr, nullptr, &si,
                        &pi))
        return FALSE;
    // Closing the handles does not end the new program; it only gives up this process's references
    // to it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return TRUE;
}

// Does nothing while there is no maintenance thread, so pause, continue and stop may call it after
// a start that failed early.
void PostToMaint(UINT message)
{
    if (gbls.m_pMaintThread)
        gbls.m_pMaintThread->PostThreadMessage(message, 0, 0);
}

// Whether the thread of the object has ended (or never ran).
BOOL HasEnded(const CWinThread* pThread)
{
    // A wait of 0 ms only polls: a thread's handle is signalled once the thread has ended.
    return !pThread->m_hThread || WaitForSingleObject(pThread->m_hThread, 0) == WAIT_OBJECT_0;
}

// Deletes, last first, the members of the list whose thread has ended; a member still
// running was abandoned and keeps its object.
void DeleteEndedMembers(CLXPtrArray<CRequestThread>& aprt)
{
    // Counts down without going below 0 in the unsigned index: 3 members are visited as 2, 1, 0,
    // and an empty list not at all. Removing member i leaves the lower indexes, still to be
    // visited, as they were.
    for (ULONG i = aprt.GetSize(); i-- > 0;) {
        CRequestThread* prt = aprt[i];
        if (HasEnded(prt)) {
            aprt.RemoveAt(i);
            delete prt;
        }
    }
}

} // namespace

// The message loop dispatches these one after the other on the main thread, so a stop that is
// posted during the start runs only after OnMainStart has returned.
BEGIN_MESSAGE_MAP(CLXServerApp, CWinApp)
    ON_THREAD_MESSAGE(MSG_MAIN_START, OnMainStart)
    ON_THREAD_MESSAGE(MSG_MAIN_PAUSE, OnMainPause)
    ON_THREAD_MESSAGE(MSG_MAIN_CONTINUE, OnMainContinue)
    ON_THREAD_MESSAGE(MSG_MAIN_STOP, OnMainStop)
    ON_THREAD_MESSAGE(MSG_MAIN_RESTART, OnMainRestart)
    ON_THREAD_MESSAGE(MSG_MAIN_REBOOT, OnMainReboot)
END_MESSAGE_MAP()

CLXServerApp::CLXServerApp()
{
    gbls.m_pMainThread = this;
}

// --- the hosts -------------------------------------------------------------------------------

BOOL CLXServerApp::InitInstance()
{
    g_pMasterSelectorArray = nullptr;
    // A crash report for the whole run. The 9x log is written directly, so the report that
    // the filter prepares at installation would land in it: no filter there.
    if (g_osv.IsNT())
        SetUnhandledExceptionFilter(&ServerExceptionFilter);
    // ExitInstance takes the registration back with 0.
    gbls.m_blServiceProcess = CallRegisterServiceProcess(1) ? TRUE : FALSE;
    if (!gbls.m_blServiceProcess)
        ReportServiceEvent(EVT_NO_SERVICE_PROCESS, 0, 0, nullptr);

    // Holds the window only while this function owns it. The catch block deletes what is left
    // here, so the pointer is cleared once m_pMainWnd has the window.
    C9xWnd* pWnd = nullptr;
    try {
        // On NT the argument "/Simulate" selects the windowed server; before NT it is always
        // windowed. ScheduleNewInstance passes the argument so that a restarted instance is
        // windowed again.
        if (g_osv.IsNT() && StrICmp(m_lpCmdLine, "/Simulate") != 0) {
            gbls.m_blWindowed = FALSE;
            CWinThread* pThread = AfxBeginThread(&ServiceThreadProc, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
            if (!pThread)
                AfxThrowMemoryException();
            // The framework's thread object may delete itself and close its handle when the thread
            // ends, so OnMainStop needs a handle of its own to wait on. It is copied while the
            // thread is still suspended. Without the copy the stop skips that wait.
            if (!DuplicateHandle(GetCurrentProcess(), pThread->m_hThread, GetCurrentProcess(), &gbls.m_hServiceThread,
                                 0, FALSE, DUPLICATE_SAME_ACCESS))
                gbls.m_hServiceThread = nullptr;
            pThread->ResumeThread();
            return TRUE;
        }
        gbls.m_blWindowed = TRUE;
        // The signals that control the service pause and continue the windowed server too.
        CWindowHost::Instance().SetControlHandler(&WindowedCtrlHandler);
        pWnd = new C9xWnd;
        if (!pWnd->Create()) {
            // Taken at once, before another call can replace the last error.
            const DWORD dwError = GetLastError();
            if (dwError == ERROR_ALREADY_EXISTS)
                WriteConsoleLine(STD_ERROR_HANDLE, std::string("LXServer: a window ") + LX_SERVER_WND_CLASS +
                                                       " exists already: another windowed server runs");
            else {
                char szError[260];
                GetSystemErrorText(dwError, szError, sizeof szError, "Unknown Windows error.");
                WriteConsoleLine(STD_ERROR_HANDLE, std::string("LXServer: the window ") + LX_SERVER_WND_CLASS +
                                                       " cannot be made: " + szError);
            }
            AfxThrowMemoryException();
        }
        m_pMainWnd = pWnd;
        gbls.m_hwndMain = pWnd->GetSafeHwnd();
        pWnd = nullptr;
        // Posted, not called: the start runs from the message loop, after InitInstance has
        // returned TRUE.
        gbls.PostMainMessage(MSG_MAIN_START, 0, 0);
        return TRUE;
    } catch (const std::bad_alloc&) {
        delete pWnd;
        ReportServiceEvent(EVT_NO_MEMORY_ABORT, 0, 0, nullptr);
        return FALSE;
    }
}

int CLXServerApp::ExitInstance()
{
    // Set only by ScheduleNewInstance. The new process is started this late because the stop has
    // by now closed the listener and released the IPC buffer, which the new instance opens for
    // itself.
    if (!m_strNewInstanceCmdLine.empty()) {
        const std::string strCmdLine = std::move(m_strNewInstanceCmdLine);
        // A string that was moved from has an unspecified value, so it is emptied explicitly.
        m_strNewInstanceCmdLine.clear();
        if (!StartProgram(strCmdLine, 0))
            ReportCannotStart(GetLastError());
    }
    m_strLKGCacheFile.clear();
    CallRegisterServiceProcess(0);
    SetUnhandledExceptionFilter(nullptr);
    const int nExitCode = CWinApp::ExitInstance();
    // A failed run reports EXIT_STATUS_FAILURE whatever code came with WM_QUIT.
    return m_blFailed ? EXIT_STATUS_FAILURE : nExitCode;
}

// --- start -----------------------------------------------------------------------------------

void CLXServerApp::OnMainStart(WPARAM, LPARAM)
{
    // A second start would open what the first one holds (a listener on the same port, new
    // stop and start events that the running workers never see) and stop the server.
    if (gbls.IsStopped() || m_blStartBegun)
        return;
    // Set before the steps and never cleared here, so a start that failed is not tried again by a
    // second message.
    m_blStartBegun = TRUE;
    try {
        if (!StartSteps())
            m_blFailed = TRUE;
    } catch (const std::bad_alloc&) {
        // A memory exception comes straight out of a step, so the stop is posted here; OnMainStop
        // then frees what the finished steps had made.
        m_blFailed = TRUE;
        StopWith(EVT_NO_MEMORY_ABORT, 0);
    }
}

// Takes the steps in the order of their needs. On FALSE nothing is undone here: what a step made
// is kept in gbls or a member, where OnMainStop and FreeRunObjects find it and pass over what is
// still null.
BOOL CLXServerApp::StartSteps()
{
    if (!gbls.m_blWindowed) {
        // Needed before a service status can be reported. The windowed server leaves the handle
        // null, and OnMainStop then reports no SERVICE_STOPPED.
        gbls.m_hServiceStatus = RegisterServiceCtrlHandlerW(u"", &ServiceCtrlHandler);
        if (!gbls.m_hServiceStatus) {
            StopWith(EVT_REGISTER_HANDLER, static_cast<LONG>(GetLastError()));
            return FALSE;
        }
    }
    gbls.SetStatus(SERVICE_START_PENDING);

    // Both are manual-reset events, not signalled at first: one SetEvent releases all the threads
    // that wait and stays in force until a ResetEvent.
    gbls.m_hevtStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // The second event is tried only after the first succeeded, so the last error read below
    // belongs to the creation that failed.
    if (gbls.m_hevtStop)
        gbls.m_hevtStart = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!gbls.m_hevtStop || !gbls.m_hevtStart) {
        StopWith(EVT_CREATE_EVENTS, static_cast<LONG>(GetLastError()));
        return FALSE;
    }

    const HRESULT hr = InitializeCOM(COINIT_MULTITHREADED);
    if (FAILED(hr)) {
        StopWith(EVT_COM_INIT, hr);
        return FALSE;
    }
    // Remembered so that FreeRunObjects balances the initialization exactly once.
    m_blCOMInitialized = TRUE;

    if (!g_ipcbuf.Open()) {
        // The buffer reported why; its event is the stop's, so that the service's end tells a
        // failure too.
        DWORD dwEventId = 0;
        std::u16string strText;
        // With no event on record the stop carries 0, which OnMainStop does not take for a
        // failure; the FALSE returned below makes OnMainStart set m_blFailed instead.
        if (!GetLastErrorEvent(&dwEventId, &strText))
            dwEventId = 0;
        gbls.PostMainMessage(MSG_MAIN_STOP, 0, static_cast<LPARAM>(dwEventId));
        return FALSE;
    }
    ReadLastKnownGood();
    if (!LoadConfig())
        return FALSE;
    // Set before the listener opens, so that the first connection already finds its start
    // function.
    gbls.m_sockListen.m_pfnStartConnection = &CConnectionThread::StartConnection;
    if (!OpenListener())
        return FALSE;

    // From here on OnMainStop also runs StopWorkers, and with it SaveCache. A stop while the state
    // is still SERVER_START_PENDING skips both, as no worker was started and no cache loaded.
    gbls.SetState(SERVER_RUNNING);
    gbls.SetStatus(SERVICE_RUNNING);

    // Read before the value is overwritten for this run; LoadCache below needs the bits of the
    // previous one.
    const DWORD dwPrevExitCode = TakeOverExitCode();
    SetMachineName();
    gbls.m_dwlBaseMemory = g_osv.IsNT() ? GetPrivateMemoryNT() : GetPrivateMemory9x();
    if (g_osv.IsNT()) {
        // Held in 64 bits because of the product: from 613566757 bytes on, 7 times the size no
        // longer fits in 32 bits. An average of 10000000 gives a minimum of 7000000 and a maximum
        // of 10000000 plus the base memory. A refusal is only reported and the start goes on.
        const DWORDLONG dwlAvg = gbls.m_pConfig->m_ulAvgMemSize;
        if (!SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(dwlAvg * 7 / 10),
                                      static_cast<SIZE_T>(dwlAvg + gbls.m_dwlBaseMemory)))
            ReportServiceEvent(EVT_WORKING_SET, static_cast<LONG>(GetLastError()), 0, nullptr);
    }
    LoadCache(dwPrevExitCode);
    ValidateConfig();
    DeleteStaleHandlerKeys();
    PickUpPreviousIPCBuffer();

    if (!StartWorkers())
        return FALSE;
    // The distribution thread sets this event when it runs. The handlers and forwarders are
    // started only after that.
    const DWORD dwWait = WaitForSingleObject(gbls.m_hevtStart, THREAD_START_TIME);
    if (dwWait != WAIT_OBJECT_0) {
        StopWith(dwWait == WAIT_TIMEOUT ? EVT_THREAD_START : EVT_THREAD_START_WAIT, static_cast<LONG>(GetLastError()));
        return FALSE;
    }
    StartRequestThreads();
    gbls.PostDistMessage(MSG_DIST_UPDATE_IDX, 0, 0);
    return TRUE;
}

// Reports how the previous run ended and returns its bits. Several may be set:
// EXIT_THREADS_TERMINATED with EXIT_CACHE_LOST gives two events, in the table's order. An
// unreadable value counts as 0.
DWORD CLXServerApp::TakeOverExitCode()
{
    DWORD dwPrev = 0;
    if (GetRegValue(&dwPrev, HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_EXIT_CODE) == ERROR_SUCCESS) {
        for (const auto& bit : kExitBitEvents)
            if (dwPrev & bit.dwBit)
                ReportServiceEvent(bit.dwBit == EXIT_CACHE_NOT_SAVED ? CacheNotSavedEvent(dwPrev) : bit.dwEvent, 0, 0,
                                   nullptr);
    } else {
        dwPrev = 0;
        ReportServiceEvent(EVT_REGISTRY_ENTRY, 0, 0, "Exit code");
    }
    // Stays in the registry while the server runs. OnMainStop replaces it, so a process that dies
    // before its stop leaves EXIT_RUNNING, and the next start reports EVT_TERMINATED_ABNORMALLY.
    SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_EXIT_CODE, EXIT_RUNNING, TRUE);
    return dwPrev;
}

// The configured server name comes before the computer's own. When neither can be had the name is
// left empty, and the start goes on.
void CLXServerApp::SetMachineName()
{
    constexpr size_t cchMachine = sizeof gbls.m_szMachine / sizeof gbls.m_szMachine[0];
    gbls.m_szMachine[0] = 0;
    const CLXString& lxsName = gbls.m_pConfig->m_lxsServerName;
    if (!lxsName.View().empty()) {
        // Cut to one unit less than the buffer, which leaves room for the NUL.
        const std::u16string_view name = lxsName.View().substr(0, cchMachine - 1);
        std::copy(name.begin(), name.end(), gbls.m_szMachine);
        gbls.m_szMachine[name.size()] = 0;
        return;
    }
    DWORD cch = MAX_COMPUTERNAME_LENGTH + 1;
    if (g_osv.IsNT()) {
        if (!GetComputerNameW(gbls.m_szMachine, &cch))
            gbls.m_szMachine[0] = 0;
    } else {
        // Before NT the name comes in the ANSI code page and is converted; a failed conversion
        // also leaves the name empty.
        char szName[MAX_COMPUTERNAME_LENGTH + 1] = {};
        if (!GetComputerNameA(szName, &cch) || !MTOW(gbls.m_szMachine, szName, static_cast<int>(cchMachine), CP_ACP))
            gbls.m_szMachine[0] = 0;
    }
    gbls.m_szMachine[cchMachine - 1] = 0;
}

// Starts the maintenance thread, the two IPC readers and last the distribution thread. After a
// failure the workers already started keep running until OnMainStop, whose StopWorkers ends them.
BOOL CLXServerApp::StartWorkers()
{
    if (!StartWorker(new CMaintThread(gbls.m_pConfig->m_ulAvgMemSize), gbls.m_pMaintThread))
        return FALSE;

    // The IPC readers: the low-memory one at normal priority (it raises itself), the other idle.
    const struct {
        // Handed to LibThreadProc as its parameter: both readers run the same code and differ only
        // in the event and the first priority.
        HANDLE hEvent;
        int nPriority;
    } readers[] = {{g_ipcbuf.m_hevtLowMem, THREAD_PRIORITY_NORMAL}, {g_ipcbuf.m_hevtNewMsgs, THREAD_PRIORITY_IDLE}};
    for (const auto& reader : readers) {
        HANDLE hThread = ::CreateThread(nullptr, 0, &LibThreadProc, reader.hEvent, CREATE_SUSPENDED, nullptr);
        if (!hThread) {
            StopWith(EVT_THREAD_START, static_cast<LONG>(GetLastError()));
            return FALSE;
        }
        ::SetThreadPriority(hThread, reader.nPriority);
        // When registering fails the thread is still resumed, since a suspended one could never
        // run to its end. The exception goes on to OnMainStart, which posts the stop.
        try {
            gbls.m_thdmgr.Add(hThread);
        } catch (const std::bad_alloc&) {
            ::ResumeThread(hThread);
            CloseHandle(hThread);
            throw;
        }
        ::ResumeThread(hThread);
        CloseHandle(hThread);
    }

    // The distribution thread; it sets the start event when it runs.
    return StartWorker(new CDistThread(gbls.m_szMachine), gbls.m_pDistThread);
}

void CLXServerApp::StartRequestThreads()
{
    CServerConfig& config = *gbls.m_pConfig;
    // Without DCOM no handler is started and a service message says so; the forwarders start all
    // the same.
    if (config.m_apHandlers.GetSize() != 0 && !IsDCOMAvailable()) {
        gbls.AddServiceMsg(u"", SM_NO_DCOM, GetServiceMsgText(SM_NO_DCOM));
    } else {
        for (CMessageHandlerConfig* pCfg : config.m_apHandlers)
            (new CHandlerThread(pCfg))->Start();
    }
    for (CForwarderConfig* pCfg : config.m_apForwarders)
        (new CForwarderThread(pCfg))->Start();
}

// --- pause and continue ----------------------------------------------------------------------

void CLXServerApp::OnMainPause(WPARAM, LPARAM lParam)
{
    // A nonzero lParam means a pause for lack of memory, 0 one that was asked for. The asked one
    // is stronger: it turns SERVER_SUSPENDED into SERVER_PAUSED and stops the memory timer, while
    // a memory pause leaves SERVER_PAUSED alone. So a later memory continue, which needs
    // SERVER_SUSPENDED, cannot lift a pause that somebody asked for.
    const BOOL blMemory = lParam != 0;
    const LONG lState = gbls.GetState();
    if (lState == SERVER_STOPPED || (blMemory && (lState == SERVER_PAUSED || lState == SERVER_SUSPENDED)))
        return;
    if (!blMemory) {
        if (lState == SERVER_SUSPENDED)
            PostToMaint(MSG_MAINT_STOP_TIMER);
        gbls.SetStatus(SERVICE_PAUSE_PENDING);
    }
    // Null when the pause comes before StartSteps has made the event, or after it could not.
    if (gbls.m_hevtStart)
        ResetEvent(gbls.m_hevtStart);
    gbls.SetState(blMemory ? SERVER_SUSPENDED : SERVER_PAUSED);
    gbls.PostDistMessage(MSG_DIST_UPDATE_IDX, 0, 0);
    if (blMemory) {
        PostToMaint(MSG_MAINT_START_TIMER);
        ReportServiceEvent(EVT_MEMORY_SUSPENDED, 0, gbls.m_pConfig ? gbls.m_pConfig->m_ulMaxMemSize : 0, nullptr);
    } else {
        gbls.SetStatus(SERVICE_PAUSED);
    }
    gbls.m_rtl.PostToForwarders(MSG_RT_RESET, 0, 0);
}

void CLXServerApp::OnMainContinue(WPARAM, LPARAM lParam)
{
    // Nonzero when memory is available again, which lifts SERVER_SUSPENDED only; a continue that
    // was asked for lifts either kind of pause.
    const BOOL blMemory = lParam != 0;
    const LONG lState = gbls.GetState();
    if (lState == SERVER_STOPPED || (blMemory && lState != SERVER_SUSPENDED))
        return;
    if (!blMemory)
        gbls.SetStatus(SERVICE_CONTINUE_PENDING);
    // The state changes before the event is set, so that threads released by the event already
    // find SERVER_RUNNING.
    gbls.SetState(SERVER_RUNNING);
    if (gbls.m_hevtStart)
        SetEvent(gbls.m_hevtStart);
    if (blMemory) {
        PostToMaint(MSG_MAINT_STOP_TIMER);
        ReportServiceEvent(EVT_MEMORY_RESUMED, 0, 0, nullptr);
    } else {
        gbls.SetStatus(SERVICE_RUNNING);
    }
    gbls.m_rtl.PostToForwarders(MSG_RT_CONNECT, 0, 0);
}

// --- stop ------------------------------------------------------------------------------------

void CLXServerApp::OnMainStop(WPARAM wParam, LPARAM lParam)
{
    // Set by OnMainRestart, which posts WM_QUIT itself once the new start is arranged.
    const BOOL blNoQuit = wParam != 0;
    const DWORD dwExitCode = static_cast<DWORD>(lParam);
    // Several failures may each have posted a stop. The first one does the work and its event id
    // counts; the later ones end here.
    if (gbls.IsStopped())
        return;
    if (dwExitCode != 0)
        m_blFailed = TRUE;
    if (m_blFailed && gbls.m_blWindowed)
        TellWhyStopped(dwExitCode);
    // Written first and replaced by the real bits after the workers have stopped. A process killed
    // in between leaves it, and the next start reports EVT_STOP_INCOMPLETE.
    SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_EXIT_CODE, EXIT_STOP_INCOMPLETE, TRUE);
    DWORD dwBits = 0;
    gbls.SetStatus(SERVICE_STOP_PENDING, 0, 0, STOP_WAIT_HINT);
    // Closed before the workers are told to stop, so that no new connection comes in meanwhile.
    gbls.m_sockListen.Close();

    // SetState returns the state before. The new state is set before the stop event, so threads
    // that the event wakes find the server stopped.
    const BOOL blWasRunning = gbls.SetState(SERVER_STOPPED) != SERVER_START_PENDING;
    if (gbls.m_hevtStop)
        SetEvent(gbls.m_hevtStop);
    BOOL blThreadsLeft = FALSE;
    if (blWasRunning) {
        dwBits |= StopWorkers();
        // Threads that outlasted the wait may still read the configuration; FreeRunObjects then
        // keeps it.
        blThreadsLeft = gbls.m_thdmgr.GetCount() != 0;
    }
    SetRegValue(HKEY_LOCAL_MACHINE, STR_BASE_KEY, STR_EXIT_CODE, dwBits, FALSE);

    // An event id is reported as a service-specific error; with id 0 both codes are 0, a normal
    // end.
    if (gbls.m_hServiceStatus)
        gbls.SetStatus(SERVICE_STOPPED, dwExitCode ? ERROR_SERVICE_SPECIFIC_ERROR : 0, dwExitCode);

    FreeRunObjects(blThreadsLeft);
    g_ipcbuf.Uninitialize(0, 0);

    if (gbls.m_hServiceThread) {
        // The wait has no time limit and must follow the SERVICE_STOPPED report above, since a
        // service's control dispatcher returns only after that.
        WaitForSingleObject(gbls.m_hServiceThread, INFINITE);
        CloseHandle(gbls.m_hServiceThread);
        gbls.m_hServiceThread = nullptr;
    }
    if (!blNoQuit)
        gbls.PostMainMessage(WM_QUIT, 0, 0);
}

void CLXServerApp::TellWhyStopped(DWORD dwEventId)
{
    // The stop goes on without the line when there is no memory for it.
    try {
        DWORD dwLastId = 0;
        std::u16string strText;
        std::string strLine = "LXServer: ";
        char szId[16];
        // The recorded text is used only when it belongs to this stop: its id matches, or the stop
        // came without one. Otherwise the line would name a wrong cause, so it gives just the id.
        if (GetLastErrorEvent(&dwLastId, &strText) && (dwEventId == 0 || dwLastId == dwEventId) && !strText.empty()) {
            std::snprintf(szId, sizeof szId, "0x%08X", dwLastId);
            strLine += Utf16ToUtf8(strText) + " (event " + szId + ")";
        } else if (dwEventId != 0) {
            std::snprintf(szId, sizeof szId, "0x%08X", dwEventId);
            strLine += std::string("the server stopped for event ") + szId + " (the event log has its report)";
        } else {
            strLine += "the server could not start (the event log has the report)";
        }
        WriteConsoleLine(STD_ERROR_HANDLE, strLine);
    } catch (const std::bad_alloc&) {
    }
}

DWORD CLXServerApp::StopWorkers()
{
    DWORD dwBits = 0;
    // All the groups are told before the one wait, so they wind down side by side within a single
    // THREAD_STOP_TIME.
    PostToMaint(MSG_DIST_STOP);
    gbls.PostDistMessage(MSG_DIST_STOP, 0, 0);
    gbls.m_rtl.PostToAll(MSG_DIST_STOP, 0, 0);
    if (!gbls.m_thdmgr.WaitOnThreads(THREAD_STOP_TIME))
        dwBits |= EXIT_THREADS_TERMINATED;
    {
        // Code that holds several of these locks at once must take them in this order, or two
        // threads could block each other for good.
        CCriticalSectionLock lockBlocks(gbls.m_csIPCBlocks);
        CCriticalSectionLock lockCache(gbls.m_csCache);
        CCriticalSectionLock lockDelivery(gbls.m_rtl.m_csDelivery);
        CCriticalSectionLock lockForwarders(gbls.m_rtl.m_csForwarders);
        // Threads cannot be ended from outside: those still running are abandoned, and
        // their objects stay.
        gbls.m_thdmgr.TerminateAll();
        DeleteEndedMembers(gbls.m_rtl.m_aprtDelivery);
        DeleteEndedMembers(gbls.m_rtl.m_aprtForwarders);
    }
    // Runs after the four locks are released, and adds its own bits to those set above.
    SaveCache(&dwBits);
    return dwBits;
}

// Also serves a start that stopped halfway, where some of these are still null. blThreadsLeft
// tells that abandoned threads exist, and then the configuration is deliberately kept.
void CLXServerApp::FreeRunObjects(BOOL blThreadsLeft)
{
    for (HANDLE* ph : {&gbls.m_hevtStart, &gbls.m_hevtStop}) {
        if (*ph) {
            CloseHandle(*ph);
            *ph = nullptr;
        }
    }
    if (m_blCOMInitialized) {
        CallCoUninitialize();
        m_blCOMInitialized = FALSE;
    }
    // An abandoned thread may still use its object, and the configuration it was made from.
    if (gbls.m_pMaintThread && HasEnded(gbls.m_pMaintThread)) {
        delete gbls.m_pMaintThread;
        gbls.m_pMaintThread = nullptr;
    }
    if (gbls.m_pDistThread && HasEnded(gbls.m_pDistThread)) {
        CDistThread* pDist = gbls.m_pDistThread;
        // The slot is cleared before the delete, so that whoever looks in gbls meanwhile finds
        // null and not an object half destroyed.
        gbls.m_pDistThread = nullptr;
        delete pDist;
    }
    if (!blThreadsLeft) {
        delete gbls.m_pConfig;
        gbls.m_pConfig = nullptr;
    }
    {
        CCriticalSectionLock lock(gbls.m_csIPCBlocks);
        for (CIPCBlock* pBlock : gbls.m_apIPCBlocks)
            delete pBlock;
        gbls.m_apIPCBlocks.RemoveAll();
    }
    {
        CCriticalSectionLock lock(gbls.m_csPending);
        for (CLXRefArray<CLogMsg>* paplm : gbls.m_apaplmPending)
            delete paplm;
        gbls.m_apaplmPending.RemoveAll();
    }
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        // Counted first, because the size is 0 after RemoveAll.
        gbls.m_ullRemoved += gbls.m_aplm.GetSize();
        gbls.m_aplm.RemoveAll();
    }
}

// --- restart and reboot ----------------------------------------------------------------------

std::string CLXServerApp::GetProgramFolder()
{
    char szPath[4096];
    if (GetModulePath(szPath, sizeof szPath) == 0)
        return {};
    std::string strPath = szPath;
    // Keeps the last slash: "/opt/lx/server" becomes "/opt/lx/". Without a slash rfind gives npos,
    // npos + 1 is 0 and the whole text is erased, which the callers treat as a failure.
    strPath.erase(strPath.rfind('/') + 1);
    return strPath;
}

void CLXServerApp::OnMainRestart(WPARAM, LPARAM)
{
    // TRUE holds back WM_QUIT: the new command line must be stored before ExitInstance looks for
    // it.
    OnMainStop(TRUE, 0);
    if (gbls.m_blWindowed)
        ScheduleNewInstance();
    else
        RestartService();
    gbls.PostMainMessage(WM_QUIT, 0, 0);
}

void CLXServerApp::ScheduleNewInstance()
{
    char szPath[261] = {};
    // One less than the array, so the NUL below has room even after a value that fills all 260
    // bytes.
    DWORD cb = 260;
    const LONG l = GetRegValue(szPath, HKEY_LOCAL_MACHINE, STR_BASE_KEY_A, STR_MESSAGE_SERVER_PATH_A, &cb);
    if (l != ERROR_SUCCESS) {
        ReportCannotStart(static_cast<DWORD>(l));
        return;
    }
    // Registry text may come without its NUL. A value of 20 bytes gets one at index 20, and the
    // index never passes 260.
    szPath[std::min<DWORD>(cb, 260)] = 0;
    m_strNewInstanceCmdLine = std::string("\"") + szPath + "\" /Simulate";
}

void CLXServerApp::RestartService()
{
    // The control program inherits this handle and waits on it for this process to end.
    HANDLE hSelf = OpenProcess(SYNCHRONIZE, TRUE, GetCurrentProcessId());
    // The TRUE above makes the handle inheritable; without a handle no restart is attempted, and
    // the server stays stopped.
    if (!hSelf) {
        ReportServiceEvent(EVT_CANNOT_START, static_cast<LONG>(GetLastError()), 0, nullptr);
        return;
    }
    const std::string strFolder = GetProgramFolder();
    if (strFolder.empty()) {
        // Saved before CloseHandle can change it.
        const DWORD dwError = GetLastError();
        CloseHandle(hSelf);
        ReportServiceEvent(EVT_CANNOT_START, static_cast<LONG>(dwError), 0, nullptr);
        return;
    }
    // The handle goes as a decimal number, 0x1A4 as 420. An inherited handle has the same value in
    // the child, so the number is valid there too.
    std::u16string strCmdLine = u"\"" + Utf8ToUtf16(strFolder) + Utf8ToUtf16(LX_CONTROL_PROGRAM) + u"\" /r \"" +
                                LX_SERVICE_NAME + u"\" " +
                                Utf8ToUtf16(std::to_string(reinterpret_cast<uintptr_t>(hSelf)));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Handles are inherited here, unlike in StartProgram, which is why that helper does not serve.
    if (CreateProcessW(nullptr, strCmdLine.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                       &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        ReportServiceEvent(EVT_CANNOT_START, static_cast<LONG>(GetLastError()), 0, nullptr);
    }
    // Closes only this process's handle; the one the control program inherited stays open.
    CloseHandle(hSelf);
}

void CLXServerApp::OnMainReboot(WPARAM, LPARAM)
{
    // Only starts the control program with "/b"; nothing here stops the server. A failure becomes
    // a service message with the system's error.
    const std::string strFolder = GetProgramFolder();
    if (strFolder.empty() ||
        !StartProgram("\"" + strFolder + LX_CONTROL_PROGRAM + "\" /b", NORMAL_PRIORITY_CLASS))
        gbls.AddWinErrorServiceMsg(u"", SM_REBOOT_FAILED, GetServiceMsgText(SM_REBOOT_FAILED), GetLastError());
}
