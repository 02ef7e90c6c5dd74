// Records handed to the writer that holds the IPC buffer's mutex (docs/ipc.md, section 4.2).
//
// A writer that finds the mutex taken puts its records into its own slot of the hand-off
// file and waits a little; the writer that holds the mutex appends the records of every
// waiting slot behind its own, under the same taking of the mutex, and says in each slot how
// many it stored. With several processes logging one message at a time, one taking of the
// mutex then stores the messages of all the writers that wait: the lock and the header's line
// move between processors once for all of them instead of once for each.
//
// The file is <named-object folder>/<encoded mutex name>.handoff, 4096 bytes of header and 64
// slots of 1024 bytes. A slot belongs to the open file description that holds a write lock
// (fcntl F_OFD_SETLK) on its first byte, so it is free again when its owner closes the file or
// ends. Its state word, ulState, holds a generation in bits 2 - 31 and the state in bits 0 - 1:
//   free  - nothing published; the owner may fill the slot
//   ready - published: the records are in the slot, its bit is set in the ready word
//   taken - a holder of the mutex is appending them (only a holder moves ready to taken)
//   done  - the holder stored cStored records; the owner reads the count and frees the slot
// The owner moves done and ready back to free with the next generation, so that a holder that
// took the slot in an earlier generation can never change it again.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>

class CMutexObject;

class CHandOff {
public:
    static constexpr size_t kSlots = 64;
    static constexpr size_t kSlotSize = 1024;
    static constexpr size_t kMostRecords = 24;
    static constexpr size_t kMostBytes = 960;
    static constexpr size_t kHeaderSize = 4096;
    static constexpr size_t kFileSize = kHeaderSize + kSlots * kSlotSize;
    static constexpr std::uint32_t kTag = 0x4F48584C; // "LXHO", layout 1
    static constexpr size_t kReadyOffset = 0x40;

    enum : std::uint32_t { kFree = 0, kReady = 1, kTaken = 2, kDone = 3 };

    struct SLOT {
        std::uint32_t ulState;
        std::uint32_t cRecords;                // 1 - kMostRecords
        std::uint32_t cbRecords;               // at most kMostBytes
        std::uint32_t cStored;                 // written by the holder before done
        std::uint16_t acbEnds[kMostRecords];   // where each record ends, in the bytes
        BYTE abRecords[kMostBytes];
    };
    static_assert(sizeof(SLOT) == kSlotSize);

    CHandOff() = default;
    CHandOff(const CHandOff&) = delete;
    CHandOff& operator=(const CHandOff&) = delete;
    ~CHandOff() { Close(); }

    // Opens (or makes) the hand-off file of the mutex named pszMutex and claims a free slot;
    // mutex is that mutex, taken (up to dwTimeout ms) only to free a slot that a holder which
    // died left taken. FALSE when the file cannot be used or no slot is free: the writer then
    // takes the mutex for every store, as a writer without a hand-off does.
    bool Open(LPCWSTR pszMutex, CMutexObject& mutex, DWORD dwTimeout);
    void Close();
    // Open, and the slot still this process's: a child made by fork() shares its parent's
    // lock and must not publish into its slot (it may still serve others).
    bool CanPublish() const;

    // The waiter's side. Publish puts the records (cRecords, ending at acbEnds, relative to pb)
    // into the slot; FALSE when they do not suit a slot (too many, too long, or an empty
    // record) or the slot cannot be used, and nothing is published.
    bool Publish(const BYTE* pb, const size_t* acbEnds, size_t cRecords);
    // TRUE when a holder has stored the published records, with *pcStored the count of the
    // first of them that it stored (fewer when the buffer had no room); the slot is free.
    bool Served(size_t* pcStored);
    // With the mutex taken by the caller: the count a holder stored, or 0 when none did (the
    // records are withdrawn; also when a holder died while appending them: whether it stored
    // them is not known, and they are stored again rather than lost). The slot is free.
    size_t SettleHolding();
    // The wait for the mutex failed: the records withdrawn (0) or the count a holder stored.
    // A holder that is appending them just then may still read the slot: it is not used
    // again by this object.
    size_t SettleNotHolding();

    // The holder's side, with the mutex held. TakeWaiting moves the ready slots to taken and
    // gives their indices; Records gives a taken slot's records and copies their ends into
    // acbEnds (kMostRecords), checked against the slot's bounds (null for a slot whose counts
    // do not hold together; the bytes may still change while they are read, the ends and
    // counts used cannot); and Finish writes how many of them were stored and hands the slot
    // back to its owner.
    size_t TakeWaiting(std::uint32_t* aiSlots);
    const BYTE* Records(std::uint32_t iSlot, std::uint16_t* acbEnds, size_t* pcRecords) const;
    void Finish(std::uint32_t iSlot, size_t cStored);

private:
    SLOT& Slot(std::uint32_t i) const { return reinterpret_cast<SLOT*>(m_pbFile + kHeaderSize)[i]; }
    // Frees the own slot with the next generation.
    void NextGeneration();

    BYTE* m_pbFile = nullptr;
    int m_fd = -1;
    std::uint32_t m_iSlot = 0;
    std::uint32_t m_ulGeneration = 0;
    unsigned m_uFork = 0;          // the fork generation the slot was claimed in
    bool m_bBroken = false;        // the slot may still be read by a holder: not used again
    size_t m_cPublished = 0;       // the records of the last publication
    std::uint32_t m_aulTaken[kSlots] = {}; // the state each slot was taken in
};

// A number that changes in a child made by fork() (0: a fork cannot be told), for
// CHandOff::CanPublish.
unsigned CurrentForkGeneration();
