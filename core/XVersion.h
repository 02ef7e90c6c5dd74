// Versions, the version block that opens every record file and socket conversation, and the
// prefix in front of every record of a record file.
//
// A version is a ULONG with one byte each for major and minor and two zero bytes. Files and
// socket version blocks are accepted from EX_LOWEST_VERSION to EX_LI_VERSION inclusive.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr ULONG EX_LOWEST_VERSION = 0x01010000; // 1.1: oldest readable file and stream
inline constexpr ULONG EX_META_VERSION = 0x01030000;   // 1.3: prefixed, sealed records; every file written
inline constexpr ULONG EX_LI_VERSION = 0x03000000;     // 3.0: highest accepted; announced on sockets

// The UTF-16 text "LX" read as a little-endian ULONG.
inline constexpr DWORD EX_SIGNATURE = 0x0058004C;

inline constexpr BOOL IsAcceptedVersion(ULONG ulVersion)
{
    return ulVersion >= EX_LOWEST_VERSION && ulVersion <= EX_LI_VERSION;
}

// Four 32-bit words: a value pair and its complements. In host order while held; stored and
// loaded word by word (big-endian on sockets and in files of version 1.3 and later,
// little-endian in 1.1 files).
struct EX_VERSION {
    DWORD dwSignature;
    DWORD dwVersion;
    DWORD dwNotSignature;
    DWORD dwNotVersion;

    void Set(DWORD dwVer) noexcept
    {
        dwSignature = EX_SIGNATURE;
        dwVersion = dwVer;
        dwNotSignature = ~EX_SIGNATURE;
        dwNotVersion = ~dwVer;
    }
    // The signature and both complements are right (the version's range is not checked).
    BOOL IsValid() const noexcept
    {
        return dwSignature == EX_SIGNATURE && dwNotSignature == static_cast<DWORD>(~dwSignature) &&
               dwNotVersion == static_cast<DWORD>(~dwVersion);
    }
    void Store(BYTE* pb, bool bBigEndian = true) const noexcept;
    void Load(const BYTE* pb, bool bBigEndian = true) noexcept;

    static constexpr ULONG WIRE_SIZE = 16;
};

// The prefix of a record: the record stream's version and the bytes that follow the prefix
// (40 + body size); the end marker is {0, 0, 0xFFFFFFFF, 0xFFFFFFFF}.
struct XPREFIX {
    DWORD dwVersion;
    DWORD dwLength;
    DWORD dwNotVersion;
    DWORD dwNotLength;

    void Set(DWORD dwVer, DWORD dwLen) noexcept
    {
        dwVersion = dwVer;
        dwLength = dwLen;
        dwNotVersion = ~dwVer;
        dwNotLength = ~dwLen;
    }
    BOOL IsValid() const noexcept
    {
        return dwNotVersion == static_cast<DWORD>(~dwVersion) && dwNotLength == static_cast<DWORD>(~dwLength);
    }
    BOOL IsEnd() const noexcept { return dwVersion == 0; }
    void Store(BYTE* pb) const noexcept; // always big-endian
    void Load(const BYTE* pb) noexcept;

    static constexpr ULONG WIRE_SIZE = 16;
    static constexpr XPREFIX End() noexcept { return XPREFIX{0, 0, 0xFFFFFFFF, 0xFFFFFFFF}; }
};
