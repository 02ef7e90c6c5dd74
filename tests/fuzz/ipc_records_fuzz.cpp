// Fuzz target: the distribution thread's walk over the records of one IPC block.
//
// The input is the block's used data. The header around it is valid and carries the data's
// checksum, so that every input reaches the record walk; the first byte also chooses the
// block's notices and counters. The walk must never read outside the data, whatever the
// lengths, formats, encryption types and string offsets say, and every message it makes
// must be whole.
#include "core/XScrambler.h"
#include "server/DistThread.h"
#include "server/Globals.h"
#include "server/IPCBlock.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbInput, size_t cbInput)
{
    static CDistThread* s_pDist = [] {
        gbls.m_szMachine[0] = u'F';
        return new CDistThread(u"FUZZHOST");
    }();
    if (cbInput > 1000000)
        return 0;

    auto* pBlock = new CIPCBlock;
    ResetIPCHeader(pBlock->m_header, 1000000);
    const ULONG cb = static_cast<ULONG>(cbInput);
    if (cb != 0) {
        std::memcpy(pBlock->AllocData(cb), pbInput, cb);
        const BYTE bFlags = pbInput[0];
        pBlock->m_header.pairNotices.Set(bFlags & 7);
        pBlock->m_header.pairSemFailures.Set((bFlags >> 3) & 3);
        pBlock->m_header.pairMemOverruns.Set((bFlags >> 5) & 3);
    }
    pBlock->m_header.pairUsedBytes.Set(cb);
    pBlock->m_header.pairChecksum.Set(CalcChecksum(pbInput, cb, XCHECKSUM_WORD_SUM).value_or(0));

    CLXPtrArray<CIPCBlock> apBlocks;
    apBlocks.Add(pBlock);
    CLXRefArray<CLogMsg> aplm;
    s_pDist->ParseIPCBlocks(apBlocks, aplm);
    if (!apBlocks.IsEmpty())
        std::abort();
    for (const CLXRefPtr<CLogMsg>& plm : aplm) {
        if (!plm || plm->GetRefCount() != 1 || plm->m_lxsMachine.IsEmpty())
            std::abort();
    }
    return 0;
}
