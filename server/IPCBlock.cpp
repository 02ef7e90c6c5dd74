#include "server/IPCBlock.h"

#include "platform/base/PageMemory.h"
#include "platform/threads/AdaptiveMutex.h"

#include <mutex>
#include <new>

namespace {
// Copies of at least this many bytes are mappings of their own.
constexpr size_t kMappedFrom = 128 * 1024;

// The mappings of the last blocks freed, for the next copies: a reader copies the buffer while
// the writers wait for it, and a fresh mapping would fault its pages in during the copy, one
// by one. Two are kept (the readers take the buffer in turn while the distribution thread
// reads the blocks before). Trivially destructible: blocks may be freed during exit.
constexpr size_t kKept = 2;
struct MAPPING {
    BYTE* pb;
    size_t cb;
};
constinit CAdaptiveMutex s_mtxKept;
constinit MAPPING s_aKept[kKept] = {};

// Mappings come in powers of two from kMappedFrom on, so that one fits the next copies.
size_t MappingSize(size_t cb) noexcept
{
    size_t cbMapping = kMappedFrom;
    while (cbMapping < cb)
        cbMapping *= 2;
    return cbMapping;
}

BYTE* TakeKept(size_t cbMapping) noexcept
{
    BYTE* pb = nullptr;
    std::lock_guard<CAdaptiveMutex> lock(s_mtxKept);
    for (size_t i = kKept; i-- > 0;) // the newest first
        if (s_aKept[i].pb && s_aKept[i].cb == cbMapping) {
            pb = s_aKept[i].pb;
            s_aKept[i] = MAPPING{};
            break;
        }
    return pb;
}

// Keeps the mapping as the newest (the kept ones lie oldest first); returns the oldest when
// every place was taken, for the caller to unmap.
MAPPING Keep(BYTE* pb, size_t cbMapping) noexcept
{
    std::lock_guard<CAdaptiveMutex> lock(s_mtxKept);
    size_t iFree = 0;
    while (iFree < kKept && s_aKept[iFree].pb)
        iFree++;
    const size_t iOut = iFree < kKept ? iFree : 0;
    const MAPPING mOut = s_aKept[iOut];
    for (size_t i = iOut; i + 1 < kKept; i++)
        s_aKept[i] = s_aKept[i + 1];
    s_aKept[kKept - 1] = MAPPING{pb, cbMapping};
    return mOut;
}
} // namespace

void CIPCBlockDataFree::operator()(BYTE* pb) const noexcept
{
    if (cb >= kMappedFrom) {
        if (const MAPPING mOld = Keep(pb, MappingSize(cb)); mOld.pb)
            UnmapPages(mOld.pb, mOld.cb);
    } else {
        delete[] pb;
    }
}

BYTE* CIPCBlock::AllocData(ULONG cb)
{
    BYTE* pb = nullptr;
    if (cb >= kMappedFrom) {
        const size_t cbMapping = MappingSize(cb);
        pb = TakeKept(cbMapping);
        if (!pb) {
            pb = static_cast<BYTE*>(MapPages(cbMapping));
            if (!pb)
                throw std::bad_alloc();
        }
    } else if (cb != 0) {
        pb = new BYTE[cb];
    }
    m_pData = std::unique_ptr<BYTE[], CIPCBlockDataFree>(pb, CIPCBlockDataFree{cb});
    m_cbData = cb;
    return m_pData.get();
}

void CIPCBlock::ReleaseKeptMappings() noexcept
{
    MAPPING aOut[kKept];
    {
        std::lock_guard<CAdaptiveMutex> lock(s_mtxKept);
        for (size_t i = 0; i < kKept; i++) {
            aOut[i] = s_aKept[i];
            s_aKept[i] = MAPPING{};
        }
    }
    for (const MAPPING& m : aOut)
        if (m.pb)
            UnmapPages(m.pb, m.cb);
}
