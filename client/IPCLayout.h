// The IPC buffer as a writer sees it (docs/ipc.md): a 1024-byte header of pairs, counters and
// incident times, then the data area of records. Little-endian.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr char16_t IPC_KEY[] = u"SOFTWARE\\Tandrel\\Lexvan";
inline constexpr char16_t IPC_DIRECTORY_VALUE[] = u"IPC buffer directory";
inline constexpr char IPC_FILE_NAME[] = "LXIPC.lxd";

// Object names; without the "Global\" prefix before Windows 2000.
inline constexpr char16_t IPC_MUTEX_NAME[] = u"LX_MTX";
inline constexpr char16_t IPC_NEW_MSGS_NAME[] = u"LX_EVT_NEW_MSGS";
inline constexpr char16_t IPC_LOW_MEM_NAME[] = u"LX_EVT_LOW_MEM";
inline constexpr char16_t IPC_GLOBAL_PREFIX[] = u"Global\\";

inline constexpr ULONG IPC_MAGIC = 0x0058004C;
inline constexpr ULONG IPC_CHECKSUM_WORD_SUM = 1; // the only checksum kind (version 1's top byte)
inline constexpr ULONG IPC_DATA_OFFSET = 1024;

// Header offsets.
inline constexpr size_t IPCH_MAGIC = 0x00;
inline constexpr size_t IPCH_VERSION1 = 0x08;
inline constexpr size_t IPCH_VERSION2 = 0x10;
inline constexpr size_t IPCH_DATA_OFFSET = 0x20;
inline constexpr size_t IPCH_DATA_SIZE = 0x28;
inline constexpr size_t IPCH_USED = 0x30;
inline constexpr size_t IPCH_CHECKSUM = 0x38;
inline constexpr size_t IPCH_MEM_OVERRUNS = 0x40;
inline constexpr size_t IPCH_SEM_FAILURES = 0x48;
inline constexpr size_t IPCH_ACCESS_VIOLATIONS = 0x50;
inline constexpr size_t IPCH_PAIRS_END = 0x58; // the eleven pairs lie before it
inline constexpr size_t IPCH_TIMES = 0x60;     // six FILETIMEs: first and last of each counter
inline constexpr size_t IPCH_BIASES = 0x90;    // six SHORTs, in the order of the times
inline constexpr size_t IPCH_SEM_ERROR = 0x9C;
inline constexpr size_t IPCH_WRITER_PART = 0xA0; // the part of the header a writer reads and writes

// The counters, each with its two incident times (IPCH_TIMES + 16 * index) and biases.
enum class EIPCCounter { kMemOverrun = 0, kSemFailure = 1, kAccessViolation = 2 };

// Records.
inline constexpr USHORT IPC_FORMAT_1 = 1;
inline constexpr USHORT IPC_FORMAT_2 = 2;
inline constexpr ULONG IPCR_FIXED_1 = 62;
inline constexpr ULONG IPCR_FIXED_2 = 66;
inline constexpr ULONG IPCR_SCRAMBLED_FROM = 16;
