#include "core/XScrambler.h"

#include "core/ByteOrder.h"
#include "platform/base/MemoryException.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Four and eight lanes of a 16-byte vector, for the loops over whole bodies (batches of half a
// megabyte, IPC copies of a megabyte) on little-endian machines, where a body's words are the
// lanes as they lie in memory.
typedef std::uint32_t V4U32 __attribute__((vector_size(16)));
typedef std::uint16_t V8U16 __attribute__((vector_size(16)));
constexpr bool LITTLE_ENDIAN_WORDS = std::endian::native == std::endian::little;

inline V4U32 LoadV4(const BYTE* pb) noexcept
{
    V4U32 v;
    std::memcpy(&v, pb, sizeof v);
    return v;
}

// The keys of four words at once, from the four plain words before them (each half of a word
// one 16-bit lane).
inline V4U32 Keys4(V4U32 vPrev) noexcept
{
    const V8U16 vKey = std::bit_cast<V8U16>(vPrev) * static_cast<std::uint16_t>(XSCRAMBLE4_MULTIPLIER) +
                       static_cast<std::uint16_t>(XSCRAMBLE4_ADDEND);
    return std::bit_cast<V4U32>(vKey);
}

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
    const size_t cWords = cb / 4;
    size_t i = 0;
    ULONG ulSum = 0;
    if constexpr (LITTLE_ENDIAN_WORDS) {
        V4U32 vA = {0, 0, 0, 0};
        V4U32 vB = {0, 0, 0, 0};
        for (; i + 8 <= cWords; i += 8) {
            vA += LoadV4(pb + 4 * i);
            vB += LoadV4(pb + 4 * i + 16);
        }
        vA += vB;
        ulSum = vA[0] + vA[1] + vA[2] + vA[3];
    }
    for (; i < cWords; i++)
        ulSum += LoadLE32(pb + 4 * i);
    return ulSum;
}

// Unscrambling is a chain: each word's key comes from the plain word before it. But a plain
// word depends only on the last 32 scrambled words: the multiplier is even, so bit k of a
// half's key depends on bits below k of the half before, and the low half of a plain word is
// exact 16 words after any start; the high half's bits follow one word later each, after the
// borrow of the low half's subtraction, which is exact from then on: 32 words after any start
// the chain is exact. So a long body is unscrambled as UNSCRAMBLE_CHAINS chains at once, each
// segment's chain started UNSCRAMBLE_WARMUP words early from 0 (before any word is written).
constexpr ULONG UNSCRAMBLE_CHAINS = 8;
constexpr ULONG UNSCRAMBLE_WARMUP = 32;
constexpr ULONG UNSCRAMBLE_CHAINED_FROM = UNSCRAMBLE_CHAINS * 4 * UNSCRAMBLE_WARMUP;

// Unscrambles the cWords words of a body in place and returns the sum of the plain words, taken
// while they are in registers instead of in another pass over the body.
ULONG UnscrambleChained(BYTE* pbBody, ULONG cWords) noexcept
{
    const ULONG cSegment = cWords / UNSCRAMBLE_CHAINS;
    DWORD adwPrev[UNSCRAMBLE_CHAINS];
    adwPrev[0] = cWords;
    ULONG ulSum = 0;
    for (ULONG j = 1; j < UNSCRAMBLE_CHAINS; j++) {
        DWORD dwPrev = 0;
        for (ULONG i = j * cSegment - UNSCRAMBLE_WARMUP; i < j * cSegment; i++)
            dwPrev = LoadLE32(pbBody + 4 * static_cast<size_t>(i)) - Key4(dwPrev);
        adwPrev[j] = dwPrev;
    }
    ULONG t = 0;
    if constexpr (LITTLE_ENDIAN_WORDS && UNSCRAMBLE_CHAINS == 8) {
        // The chains side by side, one a lane of two vectors: four words of each chain at a
        // time are loaded, turned so that a vector holds one word of four chains, unscrambled
        // step by step, and turned back.
        auto transpose = [](V4U32& r0, V4U32& r1, V4U32& r2, V4U32& r3) {
            const V4U32 t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
            const V4U32 t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
            const V4U32 t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
            const V4U32 t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
            r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
            r1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
            r2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
            r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
        };
        auto unscramble = [](V4U32 vScrambled, V4U32 vPrev) { return vScrambled - Keys4(vPrev); };
        V4U32 vPrevA = {adwPrev[0], adwPrev[1], adwPrev[2], adwPrev[3]};
        V4U32 vPrevB = {adwPrev[4], adwPrev[5], adwPrev[6], adwPrev[7]};
        V4U32 vSumA = {0, 0, 0, 0};
        V4U32 vSumB = {0, 0, 0, 0};
        for (; t + 4 <= cSegment; t += 4) {
            BYTE* apb[UNSCRAMBLE_CHAINS];
            V4U32 av[UNSCRAMBLE_CHAINS];
            for (ULONG j = 0; j < UNSCRAMBLE_CHAINS; j++) {
                apb[j] = pbBody + 4 * (static_cast<size_t>(j) * cSegment + t);
                av[j] = LoadV4(apb[j]);
            }
            transpose(av[0], av[1], av[2], av[3]);
            transpose(av[4], av[5], av[6], av[7]);
            for (ULONG k = 0; k < 4; k++) {
                av[k] = vPrevA = unscramble(av[k], vPrevA);
                av[4 + k] = vPrevB = unscramble(av[4 + k], vPrevB);
                vSumA += vPrevA;
                vSumB += vPrevB;
            }
            transpose(av[0], av[1], av[2], av[3]);
            transpose(av[4], av[5], av[6], av[7]);
            for (ULONG j = 0; j < UNSCRAMBLE_CHAINS; j++)
                std::memcpy(apb[j], &av[j], sizeof av[j]);
        }
        for (ULONG j = 0; j < 4; j++) {
            adwPrev[j] = vPrevA[j];
            adwPrev[4 + j] = vPrevB[j];
        }
        vSumA += vSumB;
        ulSum = vSumA[0] + vSumA[1] + vSumA[2] + vSumA[3];
    }
    for (; t < cSegment; t++) {
        for (ULONG j = 0; j < UNSCRAMBLE_CHAINS; j++) {
            BYTE* pb = pbBody + 4 * (static_cast<size_t>(j) * cSegment + t);
            adwPrev[j] = LoadLE32(pb) - Key4(adwPrev[j]);
            StoreLE32(pb, adwPrev[j]);
            ulSum += adwPrev[j];
        }
    }
    // The words after the last whole segment go on from the last chain.
    DWORD dwPrev = adwPrev[UNSCRAMBLE_CHAINS - 1];
    for (ULONG i = UNSCRAMBLE_CHAINS * cSegment; i < cWords; i++) {
        BYTE* pb = pbBody + 4 * static_cast<size_t>(i);
        dwPrev = LoadLE32(pb) - Key4(dwPrev);
        StoreLE32(pb, dwPrev);
        ulSum += dwPrev;
    }
    return ulSum;
}

} // namespace

ULONG ScrambleAndSum4(BYTE* pbBody, ULONG cbBody) noexcept
{
    const ULONG cWords = cbBody / 4;
    DWORD dwPrev = cWords;
    ULONG i = 0;
    ULONG iEnd = cWords;
    ULONG ulSum = 0;
    if constexpr (LITTLE_ENDIAN_WORDS) {
        // Each word's key comes from the plain word before it: four words at a time from the
        // end backwards, the words before them still plain in the body (one load, whose
        // eight 16-bit lanes are the keys' halves); the first few words go on below.
        V4U32 vSum = {0, 0, 0, 0};
        while (iEnd >= 5) {
            iEnd -= 4;
            BYTE* pb = pbBody + 4 * static_cast<size_t>(iEnd);
            const V4U32 vPlain = LoadV4(pb);
            const V4U32 vOut = vPlain + Keys4(LoadV4(pb - 4));
            vSum += vPlain;
            std::memcpy(pb, &vOut, sizeof vOut);
        }
        ulSum = vSum[0] + vSum[1] + vSum[2] + vSum[3];
    }
    for (; i < iEnd; i++) {
        BYTE* pb = pbBody + 4 * static_cast<size_t>(i);
        const DWORD dwPlain = LoadLE32(pb);
        StoreLE32(pb, dwPlain + Key4(dwPrev));
        ulSum += dwPlain;
        dwPrev = dwPlain;
    }
    return ulSum;
}

void ScrambleStream(BYTE* pbBody, ULONG cbBody, USHORT usType)
{
    switch (usType) {
    case ENCRYPTION_TYPE_NONE:
        return;
    case ENCRYPTION_TYPE_4BYTE:
        ScrambleAndSum4(pbBody, cbBody);
        return;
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

void ScrambleWords4(BYTE* pbOut, const BYTE* pbPlain, ULONG cWords, DWORD dwPrev) noexcept
{
    if (cWords == 0)
        return;
    StoreLE32(pbOut, LoadLE32(pbPlain) + Key4(dwPrev));
    ULONG i = 1;
    if constexpr (LITTLE_ENDIAN_WORDS) {
        for (; i + 4 <= cWords; i += 4) {
            const V4U32 vPlain = LoadV4(pbPlain + 4 * static_cast<size_t>(i));
            const V4U32 vOut = vPlain + Keys4(LoadV4(pbPlain + 4 * static_cast<size_t>(i) - 4));
            std::memcpy(pbOut + 4 * static_cast<size_t>(i), &vOut, sizeof vOut);
        }
    }
    for (; i < cWords; i++) {
        const size_t off = 4 * static_cast<size_t>(i);
        StoreLE32(pbOut + off, LoadLE32(pbPlain + off) + Key4(LoadLE32(pbPlain + off - 4)));
    }
}

ULONG UnscrambleAndSum4(BYTE* pbBody, ULONG cbBody) noexcept
{
    const ULONG cWords = cbBody / 4;
    if (cWords >= UNSCRAMBLE_CHAINED_FROM)
        return UnscrambleChained(pbBody, cWords);
    ULONG ulSum = 0;
    DWORD dwPrev = cWords;
    for (ULONG i = 0; i < cWords; i++) {
        BYTE* pb = pbBody + 4 * static_cast<size_t>(i);
        dwPrev = LoadLE32(pb) - Key4(dwPrev);
        StoreLE32(pb, dwPrev);
        ulSum += dwPrev;
    }
    return ulSum;
}

void UnscrambleStream(BYTE* pbBody, ULONG cbBody, USHORT usType) noexcept
{
    switch (usType) {
    case ENCRYPTION_TYPE_4BYTE:
        UnscrambleAndSum4(pbBody, cbBody);
        return;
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
