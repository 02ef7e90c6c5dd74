// CForwardedBatchQueue: reads the batches a forwarder receives and hands their messages on, in
// the order they came, on a thread of its own at normal priority, so that the forwarder (at idle
// priority) goes on receiving, unscrambling and checking the next batch meanwhile. Add checks a
// batch on the caller's thread, with every failure of CForwardedBatchReader::Read there, and
// takes its body into one of SLOTS slots (the stream gets the slot's last buffer in its place,
// so that the buffers are kept for the next batches and no body is copied); the
// queue's thread makes the messages and gives them to the hand-on function, one array a batch
// (a batch without messages is handed on as an empty array); a large batch's strings and
// messages are made in parts, on a few helpers of the thread together with it (which begin the
// strings of the batch queued next while the messages of one are made). When all slots
// wait, Add waits for the oldest to be handed on. The position of the last batch handed on is what the forwarder
// stores as its cookie, so that a restart never passes over a batch that was received but not
// yet handed on.
//
// When memory runs out making or handing on a batch, that batch and the ones queued after it
// are dropped and the position stays at the batch before: Failed says so until Reset, and the
// forwarder starts its connection over from there.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "server/ForwardedBatchReader.h"

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CParallelRuns;
class CXStream;

class CForwardedBatchQueue {
public:
    using HANDON = std::function<void(std::unique_ptr<CLXRefArray<CLogMsg>>)>;
    static constexpr size_t SLOTS = 4;

    explicit CForwardedBatchQueue(HANDON fnHandOn);
    CForwardedBatchQueue(const CForwardedBatchQueue&) = delete;
    CForwardedBatchQueue& operator=(const CForwardedBatchQueue&) = delete;
    // Ends the thread; batches still queued are dropped (Drain first to hand them on).
    ~CForwardedBatchQueue();

    // Starts the thread unless it runs (else the first Add starts it): a thread started by a
    // thread of low priority keeps that priority where the system refuses to raise it. False
    // when no thread can be had now.
    bool Start() noexcept;
    // Checks the received batch and queues it (starting the thread if need be). A
    // corrupt batch throws CXException(XERR_CORRUPT) and nothing is queued; so does
    // std::bad_alloc (also when no thread can be had).
    void Add(CXStream& rxtrm);
    // Returns once every batch added is handed on or dropped.
    void Drain();
    // When a batch has been handed on since the last call: true, with its position. With
    // pblBusy, also whether batches still wait to be handed on, read in the same step: a batch
    // handed on after the call is seen waiting, never missed between two calls.
    bool TakeHandedPosition(GUID& rguid, bool* pblBusy = nullptr);
    // Whether a batch was dropped for want of memory since the last Reset.
    bool Failed();
    void Reset();

private:
    struct SLOT {
        CForwardedBatchReader reader;
        std::unique_ptr<BYTE[]> abBody;               // the checked body, taken from the stream
        size_t cbBuffer = 0;                          // abBody's size (its buffer goes back to
                                                      // the stream with the next batch)
        std::unique_ptr<CLXRefArray<CLogMsg>> paplm;  // a small batch, read at once
        GUID guidPosition{};
    };

    void ThreadMain();
    // Makes the slot's messages and hands them on; the strings of the batch queued next
    // (pslotNext, or null) begin meanwhile.
    void HandOn(SLOT& slot, SLOT* pslotNext);

    HANDON m_fnHandOn;
    std::unique_ptr<CParallelRuns> m_pRuns; // the thread's helpers, made with its first batch read in steps
    std::array<SLOT, SLOTS> m_aSlots;
    std::mutex m_mtx;
    std::condition_variable m_cvQueued;  // a batch queued, or the end
    std::condition_variable m_cvHanded;  // a batch handed on or dropped
    size_t m_iHead = 0;                  // the oldest queued slot
    size_t m_cQueued = 0;                // queued slots from m_iHead on (the oldest in work)
    bool m_blEnd = false;
    bool m_blFailed = false;
    bool m_blHanded = false;
    GUID m_guidHanded{};
    std::thread m_thread;
};
