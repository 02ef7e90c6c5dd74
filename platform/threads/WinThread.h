// The framework's thread object: a thread with a message queue that exists from the
// object's construction (so posts made before the thread runs are kept), its InitInstance /
// Run / ExitInstance, a PreTranslateMessage step, and dispatch of thread messages through a
// per-class message map:
//
//     class CDistThread : public CWinThread {
//         ...
//         void OnNewData(WPARAM wParam, LPARAM lParam);
//         DECLARE_MESSAGE_MAP()
//     };
//     BEGIN_MESSAGE_MAP(CDistThread, CWinThread)
//         ON_THREAD_MESSAGE(MSG_DIST_NEW_DATA, OnNewData)
//     END_MESSAGE_MAP()
//
// A message goes to the first entry for it, looking through the class's own map in the order
// of its entries and then through the base classes' maps. DECLARE_MESSAGE_MAP leaves the
// class declaration in protected access.
//
// A thread that misses a deadline cannot be ended from outside; it is abandoned, and its
// object must then not be deleted.
#pragma once

#include "platform/threads/MessageQueue.h"
#include "platform/threads/ThreadObject.h"

#include <memory>

class CWinThread;
using THREAD_MSG_HANDLER = void (CWinThread::*)(WPARAM, LPARAM);

struct THREAD_MSGMAP_ENTRY {
    UINT nMessage;
    THREAD_MSG_HANDLER pfn;  // null ends the entries
};

struct THREAD_MSGMAP {
    const THREAD_MSGMAP* (*pfnGetBaseMap)();  // null for the root
    const THREAD_MSGMAP_ENTRY* lpEntries;
};

using AFX_THREADPROC = UINT (*)(LPVOID);

class CWinThread {
public:
    // A thread object whose thread runs InitInstance, then Run when it succeeded, else
    // ExitInstance; the result is the exit code.
    CWinThread();
    // A worker: the thread runs pfnThreadProc(pParam), whose result is the exit code.
    CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;
    // Closes m_hThread. An object is deleted only once its thread has ended (or never ran).
    virtual ~CWinThread();

    // Starts the thread (held when dwCreateFlags holds CREATE_SUSPENDED, until ResumeThread);
    // m_hThread and m_nThreadID are set on success. FALSE with the last error when no thread
    // can be made, or when this object already has one.
    BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
    DWORD ResumeThread();
    int GetThreadPriority();
    BOOL SetThreadPriority(int nPriority);
    // Posts to this object's queue, from any thread, also before the thread was created.
    // FALSE with ERROR_INVALID_THREAD_ID once the thread has ended.
    BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    operator HANDLE() const { return m_hThread; }

    virtual BOOL InitInstance();
    // The message loop: PumpMessage until WM_QUIT, then ExitInstance's result.
    virtual int Run();
    // Dispatches a thread message (hwnd NULL) through the message map; TRUE when taken.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // One GetMessage; PreTranslateMessage, and when that does not take it TranslateMessage
    // and DispatchMessage. FALSE on WM_QUIT.
    virtual BOOL PumpMessage();
    // The default returns the WM_QUIT exit code (m_msgCur.wParam).
    virtual int ExitInstance();
    // Deletes the object when m_bAutoDelete; called on the thread after its last step.
    virtual void Delete();

    // Looks a message up in the message maps and calls its handler; TRUE when one took it.
    BOOL DispatchThreadMessage(MSG* pMsg);

    // Runs InitInstance / Run / ExitInstance on the calling thread (an application's main
    // thread) and returns the exit code; the object is not deleted. Posts made to the object
    // before are moved to the thread's queue, and later ones forwarded there.
    int RunOnCallingThread();

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;
    MSG m_msgCur{};
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

protected:
    static const THREAD_MSGMAP* GetThisMessageMap();
    virtual const THREAD_MSGMAP* GetMessageMap() const;

private:
    DWORD ThreadMain();

    std::shared_ptr<CMessageQueue> m_pQueue;
};

// Starts a worker thread object running pfnThreadProc(pParam); it deletes itself when its
// thread ends (m_bAutoDelete). Null with the last error when no thread can be made.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
// The thread object whose thread is calling, or null on another thread.
CWinThread* AfxGetThread();

#define DECLARE_MESSAGE_MAP()                                       \
protected:                                                          \
    static const THREAD_MSGMAP* GetThisMessageMap();                \
    const THREAD_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
    const THREAD_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const THREAD_MSGMAP* theClass::GetThisMessageMap()                                     \
    {                                                                                      \
        using ThisClass [[maybe_unused]] = theClass;                                       \
        using TheBaseClass = baseClass;                                                    \
        static const THREAD_MSGMAP_ENTRY s_entries[] = {

#define ON_THREAD_MESSAGE(message, memberFxn) \
            {static_cast<UINT>(message), static_cast<THREAD_MSG_HANDLER>(&ThisClass::memberFxn)},

#define END_MESSAGE_MAP()                                                            \
            {0, nullptr}};                                                           \
        static const THREAD_MSGMAP s_map = {&TheBaseClass::GetThisMessageMap, s_entries}; \
        return &s_map;                                                               \
    }
