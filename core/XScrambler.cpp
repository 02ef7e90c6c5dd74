#include "core/XScrambler.h"

#include "core/ByteOrder.h"
#include "platform/MemoryException.h"

namespace {

DWORD Key4(DWORD dwPrev) noexcept
{
    const WORD wLow = static_cast<WORD>((dwPrev & 0xFFFF) * XSCRAMBLE4_MULTIPLIER + XSCRAMBLE4_ADDEND);
    const WORD wHigh = static_cast<WORD>((dwPrev >> 16) * XSCRAMBLE4_MULTIPLIER + XSCRAMBLE4_ADDEND);
    return (static_cast<DWORD>(wHigh) << 16) | wLow;
}

BYTE Key1(BYTE bPrev) noexcept
{
    return static_cast<BYTE>(bPrev * XSCRAMBLE1_MULTIPLIER + XSCRAMBLE1_ADDEND);
}

ULONG WordSum(const BYTE* pb, ULONG cb) noexcept
{
    ULONG ulSum = 0;
    for (ULONG i = 0; i < cb / 4; i++)
        ulSum += LoadLE32(pb + 4 * static_cast<size_t>(i));
    return ulSum;
}

} // namespace

void ScrambleStream(BYTE* pbBody, ULONG cbBody, USHORT usType)
{
    switch (usType) {
    case ENCRYPTION_TYPE_NONE:
        return;
    case ENCRYPTION_TYPE_4BYTE: {
        const ULONG cWords = cbBody / 4;
        DWORD dwPrev = cWords;
        for (ULONG i = 0; i < cWords; i++) {
            BYTE* pb = pbBody + 4 * i;
            const DWORD dwPlain = LoadLE32(pb);
            StoreLE32(pb, dwPlain + Key4(dwPrev));
            dwPrev = dwPlain;
        }
        return;
    }
    case ENCRYPTION_TYPE_1BYTE: {
        BYTE bPrev = static_cast<BYTE>(cbBody);
        for (ULONG i = 0; i < cbBody; i++) {
            const BYTE bPlain = pbBody[i];
            pbBody[i] = static_cast<BYTE>(bPlain + Key1(bPrev));
            bPrev = bPlain;
        }
        return;
    }
    default:
        AfxThrowMemoryException();
    }
}

void UnscrambleStream(BYTE* pbBody, ULONG cbBody, USHORT usType) noexcept
{
    switch (usType) {
    case ENCRYPTION_TYPE_4BYTE: {
        const ULONG cWords = cbBody / 4;
        DWORD dwPrev = cWords;
        for (ULONG i = 0; i < cWords; i++) {
            BYTE* pb = pbBody + 4 * i;
            dwPrev = LoadLE32(pb) - Key4(dwPrev);
            StoreLE32(pb, dwPrev);
        }
        return;
    }
    case ENCRYPTION_TYPE_1BYTE: {
        BYTE bPrev = static_cast<BYTE>(cbBody);
        for (ULONG i = 0; i < cbBody; i++) {
            bPrev = static_cast<BYTE>(pbBody[i] - Key1(bPrev));
            pbBody[i] = bPrev;
        }
        return;
    }
    default:
        return;
    }
}

std::optional<ULONG> CalcChecksum(const void* pv, ULONG cb, ULONG ulKind) noexcept
{
    if (ulKind != XCHECKSUM_WORD_SUM)
        return std::nullopt;
    return WordSum(static_cast<const BYTE*>(pv), cb);
}

ULONG StreamChecksum(const void* pv, ULONG cb) noexcept
{
    const BYTE* pb = static_cast<const BYTE*>(pv);
    ULONG ulSum = WordSum(pb, cb);
    const ULONG cbWhole = cb & ~3u;
    ULONG ulTail = 0;
    for (ULONG i = cb; i > cbWhole; i--)
        ulTail = (ulTail << 8) | pb[i - 1];
    return ulSum + ulTail;
}
