// CBatchEncodings: message batches encoded once for several connections. Subscribers that
// select the same messages would each write the same records into their own batch: the same
// fixed fields, and the same string numbers in the same order (a stream numbers its distinct
// strings by their first use, so a batch's bytes follow from its messages, its format and its
// version alone). The connection threads therefore share a few encodings: each is the body of
// a batch begun at one message, for one format, version and socket stream size, with the
// messages it holds (kept alive by the arrays that hold them for the connections, not by a
// reference each). A connection whose queue begins with an encoding's messages copies that
// body and sets its own count and position; one whose queue goes on where an encoding ends
// (below the stream size) extends the encoding for itself and the others. The bytes are those
// that the connection would have written alone: the batch ends at the same record, by the same
// rule (CConnectionThread::WriteBatch). Connections that share end their batches where a
// distribution batch ends, so that they begin at the same messages and each message is
// encoded once.
//
// An encoding also keeps its body scrambled for the socket as it grows (ENCRYPTION_TYPE_4BYTE
// adds to each word a key from the plain word before it): a batch of its first records is then
// sent from it as it lies (WriteSealed), every word but its first two (the count and the one
// after it) and its last few (the records' last bytes, the position and the pad) shared, and
// the checksum follows from the sum of the encoding's words kept for each record. A sealed
// batch holds its encoding while the connection sends it.
//
// Sharing starts with the second subscribed connection (AddSharer). An encoding that no
// connection has used for IDLE_MS is freed by ReleaseIdle (the connections' idle timers), and
// every one when fewer than two connections share.
//
// Locks: m_mtx guards the slots' keys and use counts and is held for a few instructions; a
// slot's own mutex guards its encoding and is held while a connection matches, extends or
// copies it (never while it sends). A slot in use is never handed to another key.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"
#include "core/XStream.h"
#include "platform/sockets/AsyncSocket.h"
#include "server/DeliveryThread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CBatchEncodings {
private:
    struct SLOT;

public:
    // A batch served from an encoding, sealed for the socket (CXSocket::SendSealed): its
    // header and three pieces of body, the middle one the encoding's own scrambled words, valid
    // while the object holds the encoding (until Release or its end).
    class CSealedBatch {
    public:
        CSealedBatch() noexcept = default;
        CSealedBatch(const CSealedBatch&) = delete;
        CSealedBatch& operator=(const CSealedBatch&) = delete;
        ~CSealedBatch() { Release(); }

        const XHEADER& GetHeader() const noexcept { return m_xhdr; }
        const SOCKET_PIECE* GetPieces() const noexcept { return m_apieces; }
        static constexpr int GetPieceCount() noexcept { return 3; }
        // Lets the encoding go.
        void Release() noexcept;

    private:
        friend class CBatchEncodings;
        CBatchEncodings* m_pOwner = nullptr;
        SLOT* m_pslot = nullptr;
        XHEADER m_xhdr{};
        BYTE m_abHead[8]{};  // words 0 and 1, scrambled
        BYTE m_abTail[24]{}; // the words from the records' last whole one on, scrambled
        SOCKET_PIECE m_apieces[3]{};
    };

    // Encodings kept at once.
    static constexpr size_t SLOTS = 8;
    // An encoding unused this long is freed by ReleaseIdle.
    static constexpr DWORD IDLE_MS = 2000;

    CBatchEncodings();
    CBatchEncodings(const CBatchEncodings&) = delete;
    CBatchEncodings& operator=(const CBatchEncodings&) = delete;
    ~CBatchEncodings();

    // The server's one instance (never destroyed: connections may end during the exit).
    static CBatchEncodings& Instance();

    // A connection that subscribed, and the end of one.
    void AddSharer() noexcept;
    void RemoveSharer() noexcept;
    // At least two connections share.
    bool IsShared() const noexcept { return m_nSharers.load(std::memory_order_relaxed) >= 2; }

    // Writes into rxtrm (an open, empty batch stream) the count and the records of the batch
    // that begins at the front of aplm's first ulCount messages (at least one), as a
    // connection writes it alone: messages while the body is below ulStreamSize, the last one
    // passing it. paplmHolder holds those ulCount messages; an encoding extended with them
    // keeps it. Returns how many messages the batch holds; the caller writes the position.
    // Returns 0, leaving rxtrm empty, when no shared encoding can serve (every slot is in use
    // by others).
    ULONG Write(CXStream& rxtrm, const CLXPtrArray<CLogMsg>& aplm, ULONG ulCount, const CMessageBatchRef& paplmHolder,
                ULONG ulStreamSize);

    // As Write, for a batch that goes out sealed as it is: the batch's count and records
    // followed by the position fnPosition gives for that count, padded and scrambled as
    // CXStream::Seal does with ENCRYPTION_TYPE_4BYTE; xhdrStream gives the stream's type,
    // format, version and character size. Fills rbatch and returns the count, or returns 0
    // when no encoding serves the batch so (the caller then writes it as it would alone).
    ULONG WriteSealed(CSealedBatch& rbatch, const XHEADER& xhdrStream, const CLXPtrArray<CLogMsg>& aplm, ULONG ulCount,
                      const CMessageBatchRef& paplmHolder, ULONG ulStreamSize,
                      const std::function<GUID(ULONG)>& fnPosition);

    // Frees the encodings that no connection used for IDLE_MS.
    void ReleaseIdle() noexcept;
    // Frees every encoding not in use.
    void ReleaseAll() noexcept;

private:
    using Clock = std::chrono::steady_clock;
    struct SLOT {
        // Under CBatchEncodings::m_mtx:
        int nUsers = 0;                 // connections between claiming and leaving it
        bool blReset = true;            // the key changed: the encoding is to be emptied first
        BYTE bFormat = 0;
        ULONG ulVersion = 0;
        ULONG ulStreamSize = 0;
        const CLogMsg* plmFirst = nullptr; // the key's first message (kept alive by apaplmHolders)
        Clock::time_point tpUsed{};
        // Under m_mtxSlot:
        std::mutex m_mtxSlot;
        CXStream xtrm{0, 0, 0};         // the count (0) and the records
        CLXPtrArray<CLogMsg> aplm{1024}; // the messages of the records, in order
        std::vector<CMessageBatchRef> apaplmHolders; // the arrays that hold them
        std::vector<ULONG> aulEnd;      // the body's size after each record
        bool blFull = false;            // the body reached the stream size: the batch ended
        bool blBroken = false;          // a record failed: the encoding serves nothing until reset
        // The body scrambled for the socket: words [2, cSealedWords) of abSealed (of room
        // cbSealedRoom, never moved while the key holds). The plain words [1, cSummedWords) add
        // up to ulSum, and aulSum holds for each record that sum up to its last whole word.
        std::unique_ptr<BYTE[]> abSealed;
        ULONG cbSealedRoom = 0;
        ULONG cSealedWords = 2;
        ULONG cSummedWords = 1;
        ULONG ulSum = 0;
        std::vector<ULONG> aulSum;
    };

    // The slots with the key, from index i on; claims the first found (nUsers + 1) and
    // returns it, else null.
    SLOT* ClaimMatching(size_t& ri, BYTE bFormat, ULONG ulVersion, ULONG ulStreamSize, const CLogMsg* plmFirst);
    // A slot for a new encoding of the key: an unused one, else the least recently used that
    // no connection holds; null when all are held.
    SLOT* ClaimNew(BYTE bFormat, ULONG ulVersion, ULONG ulStreamSize, const CLogMsg* plmFirst);
    void Leave(SLOT& slot) noexcept;
    // Claims the encodings of the key begun at aplm's first message in turn, then a new one,
    // until one serves the batch; fnWrite(slot, count served, keep) makes the caller's batch of
    // it with the slot's lock held and returns its count (0 for none), setting keep when the
    // slot is to stay claimed for the caller. Returns that count, or 0.
    template <class FN>
    ULONG WriteFrom(BYTE bFormat, ULONG ulVersion, const CLXPtrArray<CLogMsg>& aplm, ULONG ulCount,
                    const CMessageBatchRef& paplmHolder, ULONG ulStreamSize, FN&& fnWrite);
    // With the slot's lock held: how many messages of the front of aplm the encoding serves
    // as a batch (extending it when aplm goes on where it ends below the stream size), or 0.
    static ULONG Serve(SLOT& slot, const CLXPtrArray<CLogMsg>& aplm, ULONG ulCount, const CMessageBatchRef& paplmHolder,
                       ULONG ulStreamSize);
    static void Empty(SLOT& slot, bool blFree) noexcept;
    // With the slot's lock held: scrambles and sums the plain words up to cWords.
    static void SealTo(SLOT& slot, ULONG cWords) noexcept;
    // With the slot's lock held: rbatch's header and pieces for the encoding's first ulServed
    // records and the position; false when its scrambled words do not reach that far.
    static bool Seal(SLOT& slot, ULONG ulServed, const XHEADER& xhdrStream, const GUID& guidPosition,
                     CSealedBatch& rbatch) noexcept;

    std::mutex m_mtx;
    std::array<std::unique_ptr<SLOT>, SLOTS> m_apSlots;
    std::atomic<int> m_nSharers{0};
};
