#include "platform/base/ChaCha20.h"

#include <cstring>

namespace {

constexpr std::size_t kLanes = 8;
// Word i of eight blocks side by side: lane j belongs to the block of counter + j, so that a
// round is the same arithmetic on every lane and no lane ever moves to another.
typedef std::uint32_t Lanes __attribute__((vector_size(4 * kLanes)));

inline std::uint32_t LoadLE32(const unsigned char* pb) noexcept
{
    return static_cast<std::uint32_t>(pb[0]) | static_cast<std::uint32_t>(pb[1]) << 8 |
           static_cast<std::uint32_t>(pb[2]) << 16 | static_cast<std::uint32_t>(pb[3]) << 24;
}

inline void StoreLE32(unsigned char* pb, std::uint32_t ul) noexcept
{
    pb[0] = static_cast<unsigned char>(ul);
    pb[1] = static_cast<unsigned char>(ul >> 8);
    pb[2] = static_cast<unsigned char>(ul >> 16);
    pb[3] = static_cast<unsigned char>(ul >> 24);
}

// The vectors go by reference: passed by value they would take 256-bit registers, which the
// baseline's calling convention has not.
template <int N>
inline void XorRotate(Lanes& x, const Lanes& y) noexcept
{
    x ^= y;
    x = (x << N) | (x >> (32 - N));
}

inline void QuarterRound(Lanes& a, Lanes& b, Lanes& c, Lanes& d) noexcept
{
    a += b;
    XorRotate<16>(d, a);
    c += d;
    XorRotate<12>(b, c);
    a += b;
    XorRotate<8>(d, a);
    c += d;
    XorRotate<7>(b, c);
}

// Eight blocks of the input words (the counter word for lane 0) into pbOut (512 bytes).
// On x86 built for AVX2 where the processor has it, else for the baseline's 128-bit registers.
#if defined(__x86_64__) || defined(__i386__)
#define LX_CHACHA_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LX_CHACHA_CLONES
#endif
LX_CHACHA_CLONES void EightBlocks(const std::uint32_t (&aulIn)[16], unsigned char* pbOut) noexcept
{
    Lanes in[16];
    for (int i = 0; i < 16; i++)
        in[i] = Lanes{} + aulIn[i];
    for (std::size_t j = 0; j < kLanes; j++)
        in[12][j] += static_cast<std::uint32_t>(j);
    Lanes x[16];
    for (int i = 0; i < 16; i++)
        x[i] = in[i];
    for (int i = 0; i < 10; i++) {
        QuarterRound(x[0], x[4], x[8], x[12]);
        QuarterRound(x[1], x[5], x[9], x[13]);
        QuarterRound(x[2], x[6], x[10], x[14]);
        QuarterRound(x[3], x[7], x[11], x[15]);
        QuarterRound(x[0], x[5], x[10], x[15]);
        QuarterRound(x[1], x[6], x[11], x[12]);
        QuarterRound(x[2], x[7], x[8], x[13]);
        QuarterRound(x[3], x[4], x[9], x[14]);
    }
    for (int i = 0; i < 16; i++)
        x[i] += in[i];
    for (std::size_t j = 0; j < kLanes; j++)
        for (int i = 0; i < 16; i++)
            StoreLE32(pbOut + 64 * j + 4 * i, x[i][j]);
}

} // namespace

void ChaCha20Blocks(const unsigned char* pbKey, const unsigned char* pbNonce, std::uint32_t ulCounter,
                    unsigned char* pbOut, std::size_t nBlocks) noexcept
{
    std::uint32_t aulIn[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (int i = 0; i < 8; i++)
        aulIn[4 + i] = LoadLE32(pbKey + 4 * i);
    for (int i = 0; i < 3; i++)
        aulIn[13 + i] = LoadLE32(pbNonce + 4 * i);
    while (nBlocks != 0) {
        aulIn[12] = ulCounter;
        if (nBlocks >= kLanes) {
            EightBlocks(aulIn, pbOut);
            pbOut += 64 * kLanes;
            nBlocks -= kLanes;
        } else {
            unsigned char abLast[64 * kLanes];
            EightBlocks(aulIn, abLast);
            std::memcpy(pbOut, abLast, 64 * nBlocks);
            // Keystream is key material: none is left behind on the stack.
            explicit_bzero(abLast, sizeof abLast);
            nBlocks = 0;
        }
        ulCounter += kLanes;
    }
    explicit_bzero(aulIn, sizeof aulIn);
}
