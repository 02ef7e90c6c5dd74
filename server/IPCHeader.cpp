/*
 * Checks a mapped buffer header against its file's size, and empties or rebuilds one. Both work on
 * the caller's IPCHEADER alone and keep no state.
 */
#include "server/IPCHeader.h"

bool IsValidIPCHeader(const IPCHEADER& hdr, DWORDLONG dwlFileSize) noexcept
{
    const IPCPAIR* apPairs[] = {&hdr.pairMagic,     &hdr.pairVersion1,   &hdr.pairVersion2,    &hdr.pairNotices,
                                &hdr.pairDataOffset, &hdr.pairDataSize,   &hdr.pairUsedBytes,   &hdr.pairChecksum,
                                &hdr.pairMemOverruns, &hdr.pairSemFailures, &hdr.pairAccessViolations};
    for (const IPCPAIR* pPair : apPairs) {
        if (!pPair->IsValid())
            return false;
    }
    // Only the top bytes of the versions must agree: 0x01050000 and 0x01070000 pass together. The
    // data size is widened before 1024 is added, so a value near 0xFFFFFFFF cannot wrap round to a
    // small file size.
    return hdr.pairMagic.ulValue == IPC_MAGIC && (hdr.pairVersion1.ulValue >> 24) == (hdr.pairVersion2.ulValue >> 24) &&
           hdr.pairDataOffset.ulValue == IPC_HEADER_SIZE && hdr.pairUsedBytes.ulValue <= hdr.pairDataSize.ulValue &&
           static_cast<DWORDLONG>(hdr.pairDataSize.ulValue) + IPC_HEADER_SIZE == dwlFileSize;
}

void ResetIPCHeader(IPCHEADER& hdr, DWORD dwSize) noexcept
{
    hdr.pairNotices.Set(0);
    hdr.pairUsedBytes.Set(0);
    hdr.pairChecksum.Set(0);
    hdr.pairMemOverruns.Set(0);
    hdr.pairSemFailures.Set(0);
    hdr.pairAccessViolations.Set(0);
    hdr.ulSemError = 0;
    if (dwSize == 0)
        return;
    hdr.pairMagic.Set(IPC_MAGIC);
    hdr.pairVersion1.Set(IPC_VERSION);
    hdr.pairVersion2.Set(IPC_VERSION);
    hdr.pairDataOffset.Set(IPC_HEADER_SIZE);
    // A file of 1000000 bytes gets 998976. A dwSize below 1024 would wrap.
    hdr.pairDataSize.Set(dwSize - IPC_HEADER_SIZE);
    hdr.aulReserved[0] = hdr.aulReserved[1] = 0;
}
