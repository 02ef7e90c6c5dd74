// The records of the IPC buffer's data area, packed one behind the other; each one's first
// ULONG is its length, and the next record starts that many bytes further on. Strings are
// NUL-terminated UTF-16 texts found by their offsets from the record's start. Little-endian.
//
//   offset  format 1                   format 2
//   0       ULONG length               same
//   4       USHORT format 1            USHORT format 2
//   6       USHORT encryption type     same (ENCRYPTION_TYPE_NONE or ENCRYPTION_TYPE_4BYTE)
//   8       FILETIME of logging (UTC)  same
//   16      ULONG type                 same
//   20      ULONG line                 same
//   24      ULONG process id           same
//   28      ULONG thread id            same
//   32..48  offsets of key, component, context, process name, module name
//   52      offset of the file name    offset of the machine name (empty: the server's)
//   56      offset of the message      offset of the file name
//   60      SHORT bias in minutes      offset of the message
//   64                                 SHORT bias in minutes
// With encryption type 17 the bytes from offset 16 to the record's end are scrambled with the
// 4-byte stream scrambler.
#pragma once

#include "core/LXString.h"
#include "platform/base/WinTypes.h"

#include <string_view>

inline constexpr USHORT IPC_RECORD_FORMAT_1 = 1;
inline constexpr USHORT IPC_RECORD_FORMAT_2 = 2;
inline constexpr ULONG IPC_RECORD_PREFIX_SIZE = 8;   // length, format, encryption type
inline constexpr ULONG IPC_RECORD_SCRAMBLED_FROM = 16;
inline constexpr ULONG IPC_RECORD_FIXED_SIZE_1 = 62; // the fixed fields of format 1
inline constexpr ULONG IPC_RECORD_FIXED_SIZE_2 = 66; // the fixed fields of format 2

// One record as read. lxsMachine is empty for format 1.
struct IPCRECORD {
    USHORT usFormat = 0;
    DWORDLONG dwlGMT = 0;
    ULONG ulType = 0;
    ULONG ulLine = 0;
    ULONG ulPID = 0;
    ULONG ulTID = 0;
    SHORT sBias = 0;
    CLXString lxsKey;
    CLXString lxsComponent;
    CLXString lxsContext;
    CLXString lxsProcess;
    CLXString lxsModule;
    CLXString lxsMachine;
    CLXString lxsFile;
    CLXString lxsMessage;
    // The lengths of the texts above, in their order, kept with them by ReadIPCRecord (it
    // compares a field with the same field of the record before; texts of other lengths
    // differ). Whoever sets one of the texts sets its length.
    size_t acch[8] = {};
};

enum class EIPCRecord {
    kMessage,            // a record of format 1 or 2, read into the IPCRECORD
    kUnknownEncryption,  // skipped
    kUnknownFormat,      // skipped
    kDamaged,            // nothing of it or after it can be trusted
};

// Reads the record at pb, of the cbLeft bytes left in the data; a record of a known format
// and encryption is unscrambled in place first. *pcbRecord is its length (not for kDamaged).
// Damaged: fewer bytes left than the length, format and encryption take, a length below them,
// beyond the bytes left or below its format's fixed fields, a string offset outside the
// record, or a string without its NUL inside the record. Never reads outside the cbLeft
// bytes. May raise the memory exception. With psvMessage, the message's text is not interned
// where it lies in the record as this processor's units: rec.lxsMessage is then empty and
// *psvMessage the text in the record, for the caller to intern with others (CLXStringBatch);
// else *psvMessage is empty.
EIPCRecord ReadIPCRecord(BYTE* pb, ULONG cbLeft, ULONG* pcbRecord, IPCRECORD& rec,
                         std::u16string_view* psvMessage = nullptr);
