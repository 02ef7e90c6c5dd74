/*
 * Reads and writes counted lists of messages, with a position GUID behind them in a batch. Reading
 * is all or nothing for the caller's array, while the writer reserves the count first and patches
 * it once the messages are out.
 */
#include "core/MessageBatch.h"

#include "core/XStream.h"

#include <memory>

namespace {
// The shortest record: a placeholder's type.
constexpr ULONG MIN_RECORD = 4;
} // namespace

ULONG ReadMessageList(CXStream& rxtrm, CLogMsg::EForm eForm, CLXRefArray<CLogMsg>& raplm)
{
    const ULONG ulCount = rxtrm.ReadCount(MIN_RECORD);
    const ULONG ulFirst = raplm.GetSize();
    // The count is bounded by the body (four bytes a record at least): room for all at once.
    raplm.ReserveForAppend(ulCount);
    try {
        for (ULONG i = 0; i < ulCount; i++) {
            // The unique_ptr owns the message until release hands it to the array.
            std::unique_ptr<CLogMsg> plm(new CLogMsg(rxtrm, eForm));
            raplm.Add(plm.release());
        }
    } catch (...) {
        // If the array held 5 messages and the third record fails, the 2 added are removed from
        // index 5 on.
        raplm.RemoveAt(ulFirst, raplm.GetSize() - ulFirst);
        throw;
    }
    return ulCount;
}

void ReadMessageBatch(CXStream& rxtrm, CLogMsg::EForm eForm, CLXRefArray<CLogMsg>& raplm, GUID& rguidPosition)
{
    // Taken before the list is read, so that a failing GUID also takes back the messages already
    // appended.
    const ULONG ulFirst = raplm.GetSize();
    ReadMessageList(rxtrm, eForm, raplm);
    try {
        rguidPosition = rxtrm.ReadGUID();
    } catch (...) {
        raplm.RemoveAt(ulFirst, raplm.GetSize() - ulFirst);
        throw;
    }
}

CMessageBatchWriter::CMessageBatchWriter(CXStream& rxtrm, CLogMsg::EForm eForm)
    : m_rxtrm(rxtrm), m_eForm(eForm), m_ulCountOffset(rxtrm.GetSize())
{
    rxtrm.WriteULONG(0);
}

void CMessageBatchWriter::Add(const CLogMsg& lm)
{
    lm.Write(m_rxtrm, m_eForm);
    m_ulCount++;
}

void CMessageBatchWriter::EndList()
{
    // Until this runs the list's count reads 0, whatever Add has written.
    m_rxtrm.WriteULONGAt(m_ulCountOffset, m_ulCount);
}

void CMessageBatchWriter::EndBatch(const GUID& guidPosition)
{
    EndList();
    m_rxtrm.WriteGUID(guidPosition);
}
