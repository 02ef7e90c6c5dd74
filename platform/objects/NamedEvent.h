// Named auto-reset events, shared by every process that opens the name (NamedObject.h).
// For a name encoded as E:
//   <folder>/E.event        a FIFO: setting the event writes one byte without blocking (a
//                           full FIFO is an event already set); the wait that wins it reads
//                           every byte there, so signals do not add up
//   <folder>/E.event.users  the users' shared locks (the lifetime rule)
// A signal with no waiter stays in the FIFO while any process has the event open; once the
// last user has closed it, the event is gone, and its next first user starts it afresh.
#pragma once

#include "platform/objects/EventObject.h"
#include "platform/objects/NamedObject.h"

#include <string>

class CNamedEventObject : public CEventBase {
public:
    // The object of the named event at strPath (GetNamedObjectPath), with this process among
    // its users; *pbFirst tells whether it was the first, which then sets it when
    // bInitialState. Null with the last error on failure.
    static std::shared_ptr<CNamedEventObject> Open(const std::string& strPath, bool bInitialState, bool* pbFirst);
    ~CNamedEventObject() override;

    void Set() override;
    void Reset() override { Drain(); }

    int WaitFd() const override { return m_fdFifo.Get(); }
    bool TryAcquire() override { return Drain(); }
    bool IsConsumedByWait() const override { return true; }

private:
    explicit CNamedEventObject(std::string strPath) : m_strPath(std::move(strPath)) {}
    // Reads every byte the FIFO holds; TRUE when there was one.
    bool Drain();

    const std::string m_strPath;
    CUniqueFd m_fdFifo;
    CNamedObjectUsers m_users;
};

// CreateEvent's named auto-reset event (EventObject.h): a handle with the last error
// ERROR_ALREADY_EXISTS or 0, or null with the last error.
HANDLE CreateNamedEvent(LPCWSTR pszName, bool bInitialState);
