// Loading and storing numbers in a given byte order at any (unaligned) address. The wire is
// big-endian for numbers; UTF-16 text and a few structures travel as they lie in memory,
// which the system defines as little-endian.
#pragma once

#include "platform/base/WinTypes.h"

#include <bit>

static_assert(std::endian::native == std::endian::little,
              "the system's records keep UTF-16 text and retry steps in little-endian memory order");

inline WORD LoadBE16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }
inline DWORD LoadBE32(const BYTE* p)
{
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) | p[3];
}
inline DWORDLONG LoadBE64(const BYTE* p) { return (static_cast<DWORDLONG>(LoadBE32(p)) << 32) | LoadBE32(p + 4); }
inline WORD LoadLE16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD LoadLE32(const BYTE* p)
{
    return p[0] | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

inline void StoreBE16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}
inline void StoreBE32(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}
inline void StoreBE64(BYTE* p, DWORDLONG v)
{
    StoreBE32(p, static_cast<DWORD>(v >> 32));
    StoreBE32(p + 4, static_cast<DWORD>(v));
}
inline void StoreLE16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void StoreLE32(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// Whether one of the four 16-bit units of v is 0: the test of a UTF-16 text read a word (four
// units) at a time for its terminating NUL.
constexpr bool HasZeroUnit16(DWORDLONG v)
{
    return ((v - 0x0001000100010001ull) & ~v & 0x8000800080008000ull) != 0;
}
