// The records a client appends to the IPC buffer (docs/ipc.md, "Records"): the fixed fields of
// format 1 or 2, then the texts in the order of their offsets, padded with zeros to a multiple
// of 4 bytes; with encryption type 17 everything from offset 16 on is scrambled.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

// One message as an application hands it to the client; texts are UTF-16.
struct LXMESSAGE {
    ULONG ulType = 0x4; // info
    ULONG ulLine = 0;
    std::u16string_view svKey;
    std::u16string_view svComponent;
    std::u16string_view svContext;
    std::u16string_view svMachine; // format 2 only; empty: the server's machine
    std::u16string_view svFile;
    std::u16string_view svMessage;
};

class CRecordWriter {
public:
    // usFormat IPC_FORMAT_1 or IPC_FORMAT_2, usEncryption ENCRYPTION_TYPE_NONE or
    // ENCRYPTION_TYPE_4BYTE; the process and module names go into every record.
    CRecordWriter(USHORT usFormat, USHORT usEncryption, std::u16string strProcess, std::u16string strModule);

    // The length of the message's record, or 0 when it is too long for a record.
    size_t Length(const LXMESSAGE& msg) const;
    // Appends the message's record to ab.
    void Append(std::vector<BYTE>& ab, const LXMESSAGE& msg, DWORDLONG dwlTime, SHORT sBias, ULONG ulPID,
                ULONG ulTID) const;

private:
    const USHORT m_usFormat;
    const USHORT m_usEncryption;
    const std::u16string m_strProcess;
    const std::u16string m_strModule;
};
