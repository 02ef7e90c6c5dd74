// Named auto-reset events, shared by every process that opens the name (NamedObject.h).
// For a name encoded as E:
//   <folder>/E.event        a FIFO that wakes a waiter sleeping in poll
//   <folder>/E.event.state  mapped by every user (CNamedEventFile below): a header and the
//                           state word, whose bit 0 is "signalled" and whose higher bits count
//                           the waits that sleep on the FIFO (2 each)
//   <folder>/E.event.users  the users' shared locks (the lifetime rule)
// Setting the event sets bit 0 with one atomic operation (none when it is set already) and
// writes a byte to the FIFO only when it made the event signalled while a wait sleeps; the
// wait that clears bit 0 wins the signal, so signals do not add up and one signal wakes one
// waiter. A wait counts itself before it sleeps and looks at the word once more before poll
// (KernelObject.h), so no signal is lost between its look and its sleep. A wait does not spin
// on the event before it sleeps: the server's reader, once woken, takes everything that came
// while it slept, and fewer, larger passes cost less than the FIFO writes a spin would save. A signal with no
// waiter stays in the word while any process has the event open; once the last user has
// closed it, the event is gone, and its next first user starts it afresh.
#pragma once

#include "platform/objects/EventObject.h"
#include "platform/objects/NamedObject.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The layout of a named event's state file (docs/ipc.md, section 2.3).
struct CNamedEventFile {
    static constexpr std::uint32_t kMagic = 0x5645584C; // "LXEV"
    static constexpr std::uint32_t kVersion = 2;
    static constexpr std::uint32_t kSignalled = 1;      // bit 0 of the state word
    static constexpr std::uint32_t kSleeper = 2;        // one sleeping wait in the count above it
    static constexpr std::size_t kFileSize = 4096;

    std::uint32_t ulMagic;   // 0x00 kMagic, written last by the first user
    std::uint32_t ulVersion; // 0x04 kVersion
    std::uint32_t ulState;   // 0x08 kSignalled | sleepers * kSleeper
};

class CNamedEventObject : public CEventBase {
public:
    // The object of the named event at strPath (GetNamedObjectPath), with this process among
    // its users; *pbFirst tells whether it was the first, which then sets it when
    // bInitialState. Null with the last error on failure; ERROR_BAD_FORMAT when the state
    // file is not of this layout (a program of an older protocol uses the name).
    static std::shared_ptr<CNamedEventObject> Open(const std::string& strPath, bool bInitialState, bool* pbFirst);
    ~CNamedEventObject() override;

    void Set() override;
    void Reset() override;

    int WaitFd() const override { return m_fdFifo.Get(); }
    bool TryAcquire() override;
    bool IsConsumedByWait() const override { return true; }
    bool AnnounceSleeper() override;
    void WithdrawSleeper() override;

private:
    explicit CNamedEventObject(std::string strPath) : m_strPath(std::move(strPath)) {}
    bool MapState(bool bFirst);
    // Reads every byte the FIFO holds.
    void Drain();

    const std::string m_strPath;
    CUniqueFd m_fdFifo;
    CUniqueFd m_fdState;
    CNamedEventFile* m_pFile = nullptr;
    CNamedObjectUsers m_users;
};

// CreateEvent's named auto-reset event (EventObject.h): a handle with the last error
// ERROR_ALREADY_EXISTS or 0, or null with the last error.
HANDLE CreateNamedEvent(LPCWSTR pszName, bool bInitialState);
