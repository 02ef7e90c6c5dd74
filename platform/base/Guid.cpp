#include "platform/base/Guid.h"

#include "platform/base/ChaCha20.h"
#include "platform/base/WinError.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <pthread.h>
#include <sys/random.h>

namespace {

// Random bytes are made a block at a time and handed out 16 at a time: the server gives every
// message it takes in a GUID, and one getrandom call per GUID would cost more than the rest of
// taking the message in. Even a block from getrandom costs some 90 ns a GUID (the kernel's
// stream cipher runs a block of 64 bytes at a time), so a block is the ChaCha20 keystream of a
// fresh 32-byte key from getrandom, made in user space eight cipher blocks at a time; the key
// is used for that block alone and wiped. Each thread has a block of its own. A forked child
// must never hand out the bytes its parent still holds: every fork moves the generation on,
// and a block of an older generation is thrown away.
constexpr size_t kBlock = 4096;

std::atomic<unsigned> g_uForkGeneration{0};

void OnForkChild() noexcept
{
    g_uForkGeneration.fetch_add(1, std::memory_order_relaxed);
}

struct CRandomBlock {
    BYTE ab[kBlock];
    size_t used = kBlock; // bytes handed out; kBlock: empty
    unsigned uGeneration = 0;
};

// Made at a thread's first GUID, so that threads that make none carry no block.
thread_local std::unique_ptr<CRandomBlock> t_pBlock;

DWORD GetRandomBytes(BYTE* pb, size_t cb)
{
    size_t got = 0;
    while (got < cb) {
        const ssize_t n = getrandom(pb + got, cb - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoToWin32(errno);
        }
        got += static_cast<size_t>(n);
    }
    return 0;
}

DWORD FillRandom(BYTE* pb, size_t cb)
{
    static_assert(kBlock % 64 == 0);
    BYTE abKey[32];
    if (const DWORD dwError = GetRandomBytes(abKey, sizeof abKey))
        return dwError;
    static constexpr BYTE abNonce[12] = {};
    ChaCha20Blocks(abKey, abNonce, 0, pb, cb / 64);
    explicit_bzero(abKey, sizeof abKey);
    return 0;
}

} // namespace

HRESULT CoCreateGuid(GUID* pguid)
{
    static const int s_atfork = pthread_atfork(nullptr, nullptr, &OnForkChild);
    (void)s_atfork;
    if (!t_pBlock) {
        t_pBlock.reset(new (std::nothrow) CRandomBlock);
        if (!t_pBlock)
            return E_OUTOFMEMORY;
    }
    CRandomBlock& block = *t_pBlock;
    const unsigned uGeneration = g_uForkGeneration.load(std::memory_order_relaxed);
    if (block.used + 16 > kBlock || block.uGeneration != uGeneration) {
        if (const DWORD dwError = FillRandom(block.ab, kBlock)) {
            block.used = kBlock;
            return HRESULT_FROM_WIN32(dwError);
        }
        block.used = 0;
        block.uGeneration = uGeneration;
    }
    BYTE ab[16];
    std::memcpy(ab, block.ab + block.used, sizeof ab);
    // Bytes handed out are not kept.
    std::memset(block.ab + block.used, 0, sizeof ab);
    block.used += sizeof ab;
    ab[7] = static_cast<BYTE>((ab[7] & 0x0F) | 0x40); // Data3's high nibble: version 4
    ab[8] = static_cast<BYTE>((ab[8] & 0x3F) | 0x80); // variant 10xx
    std::memcpy(pguid, ab, sizeof ab);
    return S_OK;
}
