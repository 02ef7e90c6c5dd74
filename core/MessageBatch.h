// Message lists in streams: a ULONG count and that many message records (the body of an
// XTYPE_CACHE record and of the workspace's message field), and the message batch of
// XTYPE_MESSAGES: such a list followed by the position GUID (the GUID of the batch's last
// message when more remain queued for the subscriber, else of the newest message handed to it).
// A batch with count 0 only reports the position: 20 bytes.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"

class CXStream;

// Reads a count and that many records and appends the messages to raplm, which holds one
// reference to each. When a record fails (CXException(XERR_CORRUPT)), the messages this call
// appended are released and the exception goes on. Returns the count read.
ULONG ReadMessageList(CXStream& rxtrm, CLogMsg::EForm eForm, CLXRefArray<CLogMsg>& raplm);
// ReadMessageList, then the position GUID.
void ReadMessageBatch(CXStream& rxtrm, CLogMsg::EForm eForm, CLXRefArray<CLogMsg>& raplm, GUID& rguidPosition);

// Writes a message list or batch whose count is known only at its end: the count is reserved
// when the writer is made (at the end of the stream's body) and filled in by End.
class CMessageBatchWriter {
public:
    CMessageBatchWriter(CXStream& rxtrm, CLogMsg::EForm eForm);
    CMessageBatchWriter(const CMessageBatchWriter&) = delete;
    CMessageBatchWriter& operator=(const CMessageBatchWriter&) = delete;

    void Add(const CLogMsg& lm);
    ULONG GetCount() const noexcept { return m_ulCount; }
    // Fills in the count: a message list ends here.
    void EndList();
    // Fills in the count and writes the position: a batch ends here.
    void EndBatch(const GUID& guidPosition);

private:
    CXStream& m_rxtrm;
    CLogMsg::EForm m_eForm;
    ULONG m_ulCountOffset;
    ULONG m_ulCount = 0;
};
