#include "server/IPCBlock.h"

#include <new>
#include <sys/mman.h>

namespace {
// Copies of at least this many bytes are mappings of their own.
constexpr size_t kMappedFrom = 128 * 1024;
} // namespace

void CIPCBlockDataFree::operator()(BYTE* pb) const noexcept
{
    if (cb >= kMappedFrom)
        munmap(pb, cb);
    else
        delete[] pb;
}

BYTE* CIPCBlock::AllocData(ULONG cb)
{
    BYTE* pb = nullptr;
    if (cb >= kMappedFrom) {
        void* pv = mmap(nullptr, cb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pv == MAP_FAILED)
            throw std::bad_alloc();
        pb = static_cast<BYTE*>(pv);
    } else if (cb != 0) {
        pb = new BYTE[cb];
    }
    m_pData = std::unique_ptr<BYTE[], CIPCBlockDataFree>(pb, CIPCBlockDataFree{cb});
    m_cbData = cb;
    return m_pData.get();
}
