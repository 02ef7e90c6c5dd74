// CDeliveryThread: a request thread that receives message batches from the distribution
// thread, selects what its consumer wants and keeps the consumer's position. The
// distribution thread writes m_apaplmBatches and reads m_guidCookie under m_cs, always while
// it holds gbls.m_rtl.m_csDelivery; the delivery thread takes only m_cs, and never while it
// sends. Everything else belongs to the delivery thread alone.
//
// Each MSG_RT_NEW_DATA takes every queued batch and selects from it, message by message: a
// message with a key reaches only consumers whose key list holds that key (a connection of
// another server's forwarder ignores keys), and then only when the consumer's filter accepts
// it. The position becomes the GUID of the last message looked at, taken or not. The
// selection is handed to the consumer through the three hand-off operations of the concrete
// threads: messages while any are selected, else the position alone after a subscription and
// after every run of more than POSITION_SKIP_LIMIT passed-over messages, so that the stored
// position (and the server's purge index) keeps moving for a consumer that filters out
// nearly everything.
//
// The selected messages are held without a reference each: several threads selecting the
// same messages at once would otherwise all write to each message's count. A batch of which
// at least half is selected is kept whole until its last selected message is delivered; of
// any other, an array of the selected ones alone, so that a queue never keeps more than twice
// the messages it holds.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "platform/threads/CriticalSection.h"
#include "server/RequestThread.h"

#include <deque>
#include <memory>
#include <vector>

class CFilter;

// A batch of the distribution thread: one array of the pass's messages, read by every delivery
// thread it was queued to and changed by none, so that a pass costs each consumer its
// selection alone (no copy of the array with a reference more to each message).
class CMessageBatch : public CLXRefArray<CLogMsg> {
public:
    explicit CMessageBatch(ULONG ulGrowBy = 0) noexcept : CLXRefArray<CLogMsg>(ulGrowBy) {}
    explicit CMessageBatch(CLXRefArray<CLogMsg>&& aplm) noexcept : CLXRefArray<CLogMsg>(std::move(aplm)) {}

    // No message of the batch has a key: a consumer whose filter lets every message pass
    // takes the whole batch without a look at its messages. False when not known.
    bool m_blNoKeys = false;
};
using CMessageBatchRef = std::shared_ptr<const CMessageBatch>;

class CDeliveryThread : public CRequestThread {
public:
    // More passed-over messages than this in a row, with nothing selected, send the position.
    static constexpr ULONG POSITION_SKIP_LIMIT = 500;

    CDeliveryThread() = default;
    // Leaves the request-thread list, then releases every queued batch and m_aplm. The filter and key list belong to the derived class.
    ~CDeliveryThread() override;

    // Tells the consumer m_guidCookie without messages; FALSE on failure.
    virtual BOOL SendPosition() = 0;
    // Delivers messages from the front of m_aplm (never empty here); how many, 0 on failure.
    virtual ULONG SendMessages() = 0;
    // SendPosition when m_aplm is empty, else TRUE.
    virtual BOOL SendPositionIfIdle() = 0;

    // m_guidCookie, read and written under m_cs.
    GUID GetCookie();
    void SetCookie(const GUID& guid);

    ULONG m_ulSkipped = 0;                  // messages passed over since the last one taken
    CFilter* m_pFilter = nullptr;           // the consumer's filter
    CLXStringArray* m_palxsKeys = nullptr;  // the consumer's message keys
    CLXPtrArray<CLogMsg> m_aplm{1024};      // selected messages waiting for delivery, oldest first
    CRITICAL_SECTION m_cs;                  // m_apaplmBatches and m_guidCookie
    std::vector<CMessageBatchRef> m_apaplmBatches;         // batches of the distribution thread
    // The consumer's position: the GUID of the newest message this thread has looked at.
    GUID m_guidCookie = GUID_NULL;

protected:
    // MSG_RT_NEW_DATA (wParam: messages were missed, lParam: the first hand-off after a
    // subscription). Posted by the distribution thread with every batch and after a
    // subscription, and by the thread itself while selected messages remain.
    void OnNewData(WPARAM wParam, LPARAM lParam);
    // Drops what the thread holds for its consumer: the queued batches and the selected
    // messages (a consumer that subscribes again starts over).
    void DiscardQueued();
    // Puts the message in place of the first one of m_aplm (not empty), holding it until it is
    // delivered. May raise the memory exception (nothing changed then).
    void ReplaceFirst(const CLXRefPtr<CLogMsg>& plm);
    // Takes the first ulDelivered messages off m_aplm, and releases what held only them.
    void RemoveDelivered(ULONG ulDelivered);
    // The messages of m_aplm from the front up to the end of the array that holds the first
    // one (a batch of the distribution thread, or the selected part of one), and that array
    // (m_aplm not empty).
    ULONG CountToBatchEnd() const noexcept;
    const CMessageBatchRef& FirstHolder() const noexcept { return m_aHeld.front().paplm; }

    DECLARE_MESSAGE_MAP()

private:
    // Appends the messages of the batch that the consumer wants to m_aplm, and holds them.
    // May raise the memory exception (m_aplm unchanged then).
    void Select(const CMessageBatchRef& paplmBatch);
    // Appends a message of this thread's own to m_aplm, holding it. May raise the memory
    // exception (m_aplm unchanged then).
    void AddOwn(const CLXRefPtr<CLogMsg>& plm);
    BOOL IsKeyWanted(const CLXString& lxsKey) const noexcept;
    // The notice that messages were missed, dated 100 ns before dwlFirstGMT.
    static CLXRefPtr<CLogMsg> MakeMissedNotice(DWORDLONG dwlFirstGMT);
    // The hand-off after the selection; FALSE when the consumer could not be served.
    BOOL HandOff(BOOL blFirst);
    BOOL IsActive();

    // An array that holds selected messages, and the count of messages selected up to and
    // with its last one (the arrays in order).
    struct CHeld {
        CMessageBatchRef paplm;
        ULONGLONG ullEnd;
    };
    std::deque<CHeld> m_aHeld;
    ULONGLONG m_ullSelected = 0;  // messages appended to m_aplm so far
    ULONGLONG m_ullDelivered = 0; // and taken off its front
};
