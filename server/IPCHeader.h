// The IPC buffer's file: a 1024-byte header, then the data area up to the end of the file,
// where writers append records (IPCRecord.h). Every number is little-endian; a pair is a
// ULONG followed by a ULONG that must equal its bitwise complement. docs/ipc.md gives the
// whole contract for writers.
#pragma once

#include "platform/base/WinTypes.h"

#include <bit>
#include <cstddef>

static_assert(std::endian::native == std::endian::little, "the IPC header is mapped in place: little-endian hosts only");

inline constexpr ULONG IPC_MAGIC = 0x0058004C;     // the UTF-16 text "LX" read as a ULONG
inline constexpr ULONG IPC_VERSION = 0x01050000;   // top byte: the checksum kind
inline constexpr ULONG IPC_HEADER_SIZE = 1024;     // also the only data offset

// Notice flags, set by the server when it opens the buffer.
inline constexpr ULONG IPC_NOTICE_SHRUNK = 1;    // made smaller while it held messages
inline constexpr ULONG IPC_NOTICE_CORRUPT = 2;   // the header was found corrupt and reset
inline constexpr ULONG IPC_NOTICE_RECREATED = 4; // the file was missing and re-created

struct IPCPAIR {
    ULONG ulValue;
    ULONG ulComplement;

    bool IsValid() const noexcept { return ulComplement == ~ulValue; }
    void Set(ULONG ul) noexcept
    {
        ulValue = ul;
        ulComplement = ~ul;
    }
};

// Indexes of the incident times and their biases.
inline constexpr int IPC_TIME_FIRST_OVERRUN = 0;
inline constexpr int IPC_TIME_LAST_OVERRUN = 1;
inline constexpr int IPC_TIME_FIRST_SEM_FAILURE = 2;
inline constexpr int IPC_TIME_LAST_SEM_FAILURE = 3;
inline constexpr int IPC_TIME_FIRST_ACCESS_VIOLATION = 4;
inline constexpr int IPC_TIME_LAST_ACCESS_VIOLATION = 5;

struct IPCHEADER {
    IPCPAIR pairMagic;            // IPC_MAGIC
    IPCPAIR pairVersion1;         // header version; its top byte is the checksum kind
    IPCPAIR pairVersion2;         // its top byte must equal version 1's
    IPCPAIR pairNotices;          // IPC_NOTICE_*
    IPCPAIR pairDataOffset;       // IPC_HEADER_SIZE
    IPCPAIR pairDataSize;         // file size minus the data offset
    IPCPAIR pairUsedBytes;        // bytes of records from the start of the data area
    IPCPAIR pairChecksum;         // of the used bytes, of the kind of version 1's top byte
    IPCPAIR pairMemOverruns;      // messages the writers lost because the buffer was full
    IPCPAIR pairSemFailures;      // messages, components or contexts lost: the mutex could not be taken
    IPCPAIR pairAccessViolations; // access violations the library caught while logging
    ULONG aulReserved[2];
    FILETIME aftIncidents[6];     // UTC, IPC_TIME_* order
    SHORT asBiases[6];            // minutes (UTC minus local) of the writer at each incident
    ULONG ulSemError;             // Windows error of the last semaphore failure (0: the wait timed out)
    BYTE abUnused[IPC_HEADER_SIZE - 0xA0];

    // The checksum kind (CalcChecksum).
    ULONG ChecksumKind() const noexcept { return pairVersion1.ulValue >> 24; }
};
static_assert(sizeof(IPCHEADER) == IPC_HEADER_SIZE);
static_assert(offsetof(IPCHEADER, pairMemOverruns) == 0x40);
static_assert(offsetof(IPCHEADER, aulReserved) == 0x58);
static_assert(offsetof(IPCHEADER, aftIncidents) == 0x60);
static_assert(offsetof(IPCHEADER, asBiases) == 0x90);
static_assert(offsetof(IPCHEADER, ulSemError) == 0x9C);

// The header rule: the magic, the eleven pairs each with its complement, equal top bytes of
// the two versions, the data offset 1024, the used bytes within the data size, and the data
// size matching a file of dwlFileSize bytes.
bool IsValidIPCHeader(const IPCHEADER& hdr, DWORDLONG dwlFileSize) noexcept;
// Empties a header in place: notice flags, used bytes, checksum and the three counters 0
// (complements 0xFFFFFFFF), the Windows error 0; incident times and biases stay. With
// dwSize not 0 it is also rebuilt for a file of dwSize bytes: magic, both versions
// IPC_VERSION, data offset 1024, data size dwSize - 1024, reserved words 0.
void ResetIPCHeader(IPCHEADER& hdr, DWORD dwSize) noexcept;
