#include "platform/base/LargeBlocks.h"

#include <malloc.h>

namespace {

// The smallest block that is a mapping of its own (the heap's default starts lower but rises
// with the blocks freed, up to 32 MiB, which keeps growing arrays in the heap).
constexpr int kMappedBlockBytes = 1 << 20;

} // namespace

void UseMappedLargeBlocks() noexcept
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
#endif
}
