// Scrambling and checksums of stream bodies.
//
// The scrambling is obfuscation, not protection: its constants are fixed and published
// (docs/protocol.md). ENCRYPTION_TYPE_4BYTE treats the body as little-endian 32-bit words and
// adds to word i a key derived from the plain word i - 1 (for word 0, from the number of
// words): one 16-bit linear-congruential step, h -> h * XSCRAMBLE4_MULTIPLIER +
// XSCRAMBLE4_ADDEND (mod 65536), applied to the low and the high half separately. The
// multiplier is even: a flipped bit then always changes the word sum that the checksum keeps.
// ENCRYPTION_TYPE_1BYTE does the same over single bytes with the 8-bit pair, the body size's
// low byte standing in for the byte before byte 0; it is read but never written.
#pragma once

#include "platform/base/WinTypes.h"

#include <optional>

inline constexpr USHORT ENCRYPTION_TYPE_NONE = 0;
inline constexpr USHORT ENCRYPTION_TYPE_1BYTE = 16;
inline constexpr USHORT ENCRYPTION_TYPE_4BYTE = 17;

inline constexpr WORD XSCRAMBLE4_MULTIPLIER = 0x9E36;
inline constexpr WORD XSCRAMBLE4_ADDEND = 0x3C5B;
inline constexpr BYTE XSCRAMBLE1_MULTIPLIER = 0xB6;
inline constexpr BYTE XSCRAMBLE1_ADDEND = 0x47;

// The checksum kind that CalcChecksum knows: the sum of the whole 32-bit words.
inline constexpr ULONG XCHECKSUM_WORD_SUM = 1;

// Scrambles a body in place. ENCRYPTION_TYPE_NONE leaves it unchanged; an unknown type raises
// the memory exception, as the system has always refused it.
void ScrambleStream(BYTE* pbBody, ULONG cbBody, USHORT usType);
// ENCRYPTION_TYPE_4BYTE in place; returns the checksum of kind 1 of the plain body
// (CalcChecksum's), summed on the way instead of in a pass of its own.
ULONG ScrambleAndSum4(BYTE* pbBody, ULONG cbBody) noexcept;
// ENCRYPTION_TYPE_4BYTE out of place, for words that lie within a body: writes cWords
// scrambled words to pbOut from the plain words at pbPlain, dwPrev being the plain word before
// the first (the number of the body's words before word 0). pbOut and pbPlain do not overlap.
// Scrambled apart, the parts of a body are the body scrambled whole.
void ScrambleWords4(BYTE* pbOut, const BYTE* pbPlain, ULONG cWords, DWORD dwPrev) noexcept;
// Undoes ENCRYPTION_TYPE_4BYTE in place and returns the checksum of kind 1 of the plain body
// (CalcChecksum's), summed on the way instead of in a pass of its own.
ULONG UnscrambleAndSum4(BYTE* pbBody, ULONG cbBody) noexcept;
// Undoes ScrambleStream in place; an unknown type leaves the body unchanged. Bytes after the
// last whole word of a 4-byte scrambled body are left alone.
void UnscrambleStream(BYTE* pbBody, ULONG cbBody, USHORT usType) noexcept;

// Kind 1 (XCHECKSUM_WORD_SUM): the sum modulo 2^32 of the cb / 4 whole little-endian words.
// Any other kind has no checksum: the result is empty, and an empty result compares unequal
// to every stored checksum.
std::optional<ULONG> CalcChecksum(const void* pv, ULONG cb, ULONG ulKind) noexcept;
// The word sum plus the last 1 to 3 bytes read as a little-endian number.
ULONG StreamChecksum(const void* pv, ULONG cb) noexcept;
inline BOOL IsEncryptionType4Byte(USHORT usType) noexcept { return usType == ENCRYPTION_TYPE_4BYTE; }
