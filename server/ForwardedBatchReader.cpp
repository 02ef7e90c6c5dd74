#include "server/ForwardedBatchReader.h"

#include "core/ByteOrder.h"
#include "core/MessageBatch.h"
#include "core/XStream.h"
#include "core/XVersion.h"
#include "server/ParallelRuns.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace {
// The shortest record (a placeholder's type), as ReadMessageList counts it.
constexpr ULONG MIN_RECORD = 4;
constexpr ULONG GUID_SIZE = 16;
// Process id, thread id, line, GMT and bias (CLogMsg::Read).
constexpr ULONG FIXED_FIELDS = 4 + 4 + 4 + 8 + 2;
constexpr int STRING_FIELDS = 7;
} // namespace

bool CForwardedBatchReader::ReadsInSteps(const CXStream& rxtrm) noexcept
{
    return rxtrm.GetSize() >= STEPS_FROM && rxtrm.GetCharSize() == 2;
}

void CForwardedBatchReader::Read(CXStream& rxtrm, CLXRefArray<CLogMsg>& raplm, GUID& rguidPosition)
{
    if (!ReadsInSteps(rxtrm)) {
        ReadMessageBatch(rxtrm, CLogMsg::formServer, raplm, rguidPosition);
        return;
    }
    GUID guidPosition;
    Check(rxtrm, guidPosition);
    Make(rxtrm.GetBody(), raplm);
    rguidPosition = guidPosition;
}

void CForwardedBatchReader::Check(const CXStream& rxtrm, GUID& rguidPosition)
{
    m_blKey = CLogMsg::HasKey(rxtrm, CLogMsg::formServer) != FALSE;
    m_blPlaceholders = rxtrm.GetVersion() >= EX_META_VERSION;
    Walk(rxtrm, rguidPosition);
}

void CForwardedBatchReader::Make(const BYTE* pbBody, CLXRefArray<CLogMsg>& raplm, CParallelRuns* pRuns)
{
    if (pRuns) {
        BeginMake(pbBody, *pRuns);
        ContinueMake(raplm);
        EndMake();
        return;
    }
    const ULONG ulFirst = raplm.GetSize();
    const ULONG ulCount = static_cast<ULONG>(m_aulRecords.size());
    try {
        m_alxs.assign(m_aStrings.size(), CLXString());
        InternStrings(pbBody, 0, m_aStrings.size());
        raplm.ReserveForAppend(ulCount);
        raplm.SetSize(ulFirst + ulCount);
        MakeMessages(pbBody, 0, ulCount, raplm, ulFirst);
    } catch (...) {
        m_alxs.clear();
        raplm.SetSize(ulFirst);
        throw;
    }
    m_alxs.clear();
}

void CForwardedBatchReader::BeginMake(const BYTE* pbBody, CParallelRuns& runs)
{
    m_pbBody = pbBody;
    m_paplm = nullptr;
    // Twice as many parts as threads, so that they end about together. Each part interns its
    // own strings into their places, and then makes its own records' messages into theirs.
    m_nParts = runs.GetWorkers() > 0 ? 2 * (runs.GetWorkers() + 1) : 1;
    const size_t cStrings = m_aStrings.size();
    try {
        m_alxs.assign(cStrings, CLXString());
        m_fnPart = [this, cStrings](unsigned i) {
            InternStrings(m_pbBody, cStrings * i / m_nParts, cStrings * (i + 1) / m_nParts);
        };
        m_round = runs.Start(m_nParts, m_fnPart);
    } catch (...) {
        m_alxs.clear();
        throw;
    }
    m_pRuns = &runs;
}

void CForwardedBatchReader::ContinueMake(CLXRefArray<CLogMsg>& raplm)
{
    try {
        m_pRuns->Wait(m_round);
        // The round of the strings is over: its function may be replaced.
        const ULONG ulCount = static_cast<ULONG>(m_aulRecords.size());
        m_ulFirst = raplm.GetSize();
        raplm.ReserveForAppend(ulCount);
        raplm.SetSize(m_ulFirst + ulCount);
        m_paplm = &raplm;
        m_fnPart = [this, ulCount](unsigned i) {
            MakeMessages(m_pbBody, ulCount * i / m_nParts, ulCount * (i + 1) / m_nParts, *m_paplm, m_ulFirst);
        };
        m_round = m_pRuns->Start(m_nParts, m_fnPart);
    } catch (...) {
        DropMade();
        throw;
    }
}

void CForwardedBatchReader::EndMake()
{
    try {
        m_pRuns->Wait(m_round);
    } catch (...) {
        DropMade();
        throw;
    }
    m_pRuns = nullptr;
    m_paplm = nullptr;
    m_alxs.clear();
}

void CForwardedBatchReader::Abandon() noexcept
{
    if (!m_pRuns)
        return;
    try {
        m_pRuns->Wait(m_round);
    } catch (...) {
    }
    DropMade();
}

void CForwardedBatchReader::DropMade() noexcept
{
    if (m_paplm)
        m_paplm->SetSize(m_ulFirst);
    m_paplm = nullptr;
    m_pRuns = nullptr;
    m_alxs.clear();
}

void CForwardedBatchReader::Walk(const CXStream& rxtrm, GUID& rguidPosition)
{
    m_aulRecords.clear();
    m_aStrings.clear();
    const BYTE* const pb = rxtrm.GetBody();
    const ULONG ulSize = rxtrm.GetSize();
    // Every read is checked against the end of the body; the position stays in a register
    // (most fields name a string the batch has already had).
    ULONG ulPos = 0;
    auto need = [&](ULONG cb) {
        if (cb > ulSize - ulPos) [[unlikely]]
            ThrowXError(XERR_CORRUPT);
    };
    need(4);
    const ULONG ulCount = LoadBE32(pb);
    ulPos = 4;
    if (static_cast<DWORDLONG>(ulCount) * MIN_RECORD > ulSize - ulPos)
        ThrowXError(XERR_CORRUPT);
    m_aulRecords.resize(ulCount);
    ULONG cStrings = 0; // m_aStrings.size()
    // An earlier string by its number, or the next new one with its units.
    auto indexed = [&] {
        need(4);
        const ULONG ulNumber = LoadBE32(pb + ulPos);
        ulPos += 4;
        if (ulNumber < cStrings) [[likely]]
            return;
        if (ulNumber != cStrings)
            ThrowXError(XERR_CORRUPT);
        ulPos = NoteNewString(pb, ulSize, ulPos);
        cStrings++;
    };
    for (ULONG i = 0; i < ulCount; i++) {
        m_aulRecords[i] = ulPos;
        if (m_blKey) {
            indexed();
            need(GUID_SIZE);
            ulPos += GUID_SIZE;
        }
        need(4);
        const ULONG ulType = LoadBE32(pb + ulPos);
        ulPos += 4;
        if (ulType == _LX_PLACEHOLDER && m_blPlaceholders)
            continue;
        need(FIXED_FIELDS);
        ulPos += FIXED_FIELDS;
        for (int j = 0; j < STRING_FIELDS; j++)
            indexed();
    }
    need(GUID_SIZE);
    rguidPosition = CXStream::LoadGUID(pb + ulPos);
}

ULONG CForwardedBatchReader::NoteNewString(const BYTE* pb, ULONG ulSize, ULONG ulAt)
{
    if (ulSize - ulAt < 4)
        ThrowXError(XERR_CORRUPT);
    const ULONG cUnits = LoadBE32(pb + ulAt);
    if (static_cast<DWORDLONG>(cUnits) * 2 > ulSize - ulAt - 4)
        ThrowXError(XERR_CORRUPT);
    m_aStrings.push_back({ulAt, cUnits});
    return ulAt + 4 + 2 * cUnits;
}

void CForwardedBatchReader::InternStrings(const BYTE* pbBody, size_t iBegin, size_t iEnd)
{
    std::u16string strAligned;
    // Nearly every message of a batch has a text of its own: they are interned a few hundred
    // at a time (the strings are empty until then).
    CLXStringBatch batch;
    for (size_t i = iBegin; i < iEnd; i++) {
        const NEWSTRING& ns = m_aStrings[i];
        const BYTE* const pbUnits = pbBody + ns.ulOffset + 4;
        // As CXStream::ReadString: the units before the first NUL among those counted.
        if (reinterpret_cast<std::uintptr_t>(pbUnits) % alignof(WCHAR) == 0) {
            std::u16string_view sv(reinterpret_cast<LPCWSTR>(pbUnits), ns.cUnits);
            sv = sv.substr(0, sv.find(u'\0'));
            if (!sv.empty() && batch.Add(sv, m_alxs[i]))
                batch.Flush();
        } else {
            strAligned.assign(ns.cUnits, u'\0');
            std::copy(pbUnits, pbUnits + 2 * static_cast<size_t>(ns.cUnits), reinterpret_cast<BYTE*>(strAligned.data()));
            m_alxs[i] = CLXString(std::u16string_view(strAligned));
        }
    }
    batch.Flush();
}

void CForwardedBatchReader::MakeMessages(const BYTE* pb, ULONG ulBegin, ULONG ulEnd, CLXRefArray<CLogMsg>& raplm,
                                         ULONG ulFirst)
{
    const bool blKey = m_blKey;
    const bool blPlaceholders = m_blPlaceholders;
    // One copier a field: most fields repeat from record to record.
    CLXStringCopier acp[1 + STRING_FIELDS];
    for (ULONG r = ulBegin; r < ulEnd; r++) {
        ULONG ulPos = m_aulRecords[r];
        // The walk has checked every number and length: the string of the number at ulPos,
        // passing over its units where it is new.
        auto indexed = [&](CLXStringCopier& cp, CLXString& lxsTo) {
            const ULONG ulNumber = LoadBE32(pb + ulPos);
            ulPos += 4;
            const NEWSTRING& ns = m_aStrings[ulNumber];
            if (ns.ulOffset == ulPos)
                ulPos += 4 + 2 * ns.cUnits;
            cp.CopyTo(m_alxs[ulNumber], lxsTo);
        };
        std::unique_ptr<CLogMsg> plm(new CLogMsg);
        if (blKey) {
            indexed(acp[0], plm->m_lxsKey);
            plm->m_guid = CXStream::LoadGUID(pb + ulPos);
            ulPos += GUID_SIZE;
        }
        plm->m_ulType = LoadBE32(pb + ulPos);
        ulPos += 4;
        if (!(plm->m_ulType == _LX_PLACEHOLDER && blPlaceholders)) {
            const BYTE* const pbFixed = pb + ulPos;
            plm->m_ulPID = LoadBE32(pbFixed);
            plm->m_ulTID = LoadBE32(pbFixed + 4);
            plm->m_ulLine = LoadBE32(pbFixed + 8);
            plm->m_dwlGMT = LoadBE64(pbFixed + 12);
            plm->m_sBias = static_cast<SHORT>(LoadBE16(pbFixed + 20));
            ulPos += FIXED_FIELDS;
            indexed(acp[1], plm->m_lxsComponent);
            indexed(acp[2], plm->m_lxsContext);
            indexed(acp[3], plm->m_lxsMachine);
            indexed(acp[4], plm->m_lxsProcess);
            indexed(acp[5], plm->m_lxsModule);
            indexed(acp[6], plm->m_lxsFile);
            indexed(acp[7], plm->m_lxsMessage);
        }
        raplm.SetAt(ulFirst + r, plm.release());
    }
}
