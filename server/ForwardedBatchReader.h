// CForwardedBatchReader: reads the message batches that a forwarder receives from another
// server (XTYPE_MESSAGES of format 'S', UTF-16 strings) in three steps: one walk over the body
// finds each record and each new string of the stream's string table and checks every count,
// number and length against the body; then the new strings are interned, and then the
// messages made, reading the checked records in place, where a field equal to the same field
// of the record before shares its reference count (CLXStringCopier, as the IPC records' reader
// does). The messages, their order and every field are those that ReadMessageBatch gives, and
// so are its failures: a record cut short or a string number out of turn throws
// CXException(XERR_CORRUPT) before any message is made. Small batches, and streams of 8-bit
// text, are read by ReadMessageBatch itself.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"

#include <functional>
#include <vector>

class CParallelRuns;
class CXStream;

class CForwardedBatchReader {
public:
    // From this body size on a batch is read in steps (below it ReadMessageBatch).
    static constexpr ULONG STEPS_FROM = 64 * 1024;

    CForwardedBatchReader() = default;
    CForwardedBatchReader(const CForwardedBatchReader&) = delete;
    CForwardedBatchReader& operator=(const CForwardedBatchReader&) = delete;

    // Reads the verified batch (ReadMessageBatch, server form) and appends its messages to
    // raplm, one reference each; on a failure this call's messages are released and the
    // exception goes on.
    void Read(CXStream& rxtrm, CLXRefArray<CLogMsg>& raplm, GUID& rguidPosition);

    // The two halves of Read, for a batch read by steps (Read's failures, in the first): Check
    // walks the body and notes what Make needs, and Make reads the messages from pbBody, the
    // checked body's bytes (there or a copy of them), on whichever thread.
    static bool ReadsInSteps(const CXStream& rxtrm) noexcept;
    void Check(const CXStream& rxtrm, GUID& rguidPosition);
    // With pRuns the strings are interned and the messages made in parts, on its workers
    // and the caller together.
    void Make(const BYTE* pbBody, CLXRefArray<CLogMsg>& raplm, CParallelRuns* pRuns = nullptr);

    // Make in three steps on the runs, so that the rounds of another batch can run between
    // them: BeginMake starts interning the strings; ContinueMake waits for that and starts
    // making the messages into raplm; EndMake waits for them. pbBody and raplm must stay until
    // the end. A failure comes from the step that waits for it, with this batch's messages
    // released. Abandon waits for a round begun and drops what it made.
    void BeginMake(const BYTE* pbBody, CParallelRuns& runs);
    void ContinueMake(CLXRefArray<CLogMsg>& raplm);
    void EndMake();
    void Abandon() noexcept;
    // Between BeginMake and the end of EndMake (or Abandon).
    bool IsMaking() const noexcept { return m_pRuns != nullptr; }

private:
    // A new string of the stream: the offset of its unit count in the body, and the count.
    struct NEWSTRING {
        ULONG ulOffset;
        ULONG cUnits;
    };
    // The walk: record offsets, new strings, the position; XERR_CORRUPT on every fault.
    void Walk(const CXStream& rxtrm, GUID& rguidPosition);
    // The walk's new string whose unit count lies at ulAt: checked against the body's size,
    // noted; returns the offset after its units.
    [[gnu::noinline]] ULONG NoteNewString(const BYTE* pb, ULONG ulSize, ULONG ulAt);
    void InternStrings(const BYTE* pbBody, size_t iBegin, size_t iEnd);
    void MakeMessages(const BYTE* pb, ULONG ulBegin, ULONG ulEnd, CLXRefArray<CLogMsg>& raplm, ULONG ulFirst);

    std::vector<ULONG> m_aulRecords;   // each record's offset in the body
    std::vector<NEWSTRING> m_aStrings; // the string table's entries in number order
    std::vector<CLXString> m_alxs;     // and their interned texts
    bool m_blKey = false;              // the records begin with their key and GUID
    bool m_blPlaceholders = false;     // a placeholder's record is its type alone

    // The steps of a Make on the runs.
    void DropMade() noexcept;
    CParallelRuns* m_pRuns = nullptr;
    const BYTE* m_pbBody = nullptr;
    CLXRefArray<CLogMsg>* m_paplm = nullptr; // set by ContinueMake
    ULONG m_ulFirst = 0;                     // its size before
    unsigned m_nParts = 1;
    unsigned long m_round = 0;
    std::function<void(unsigned)> m_fnPart;
};
