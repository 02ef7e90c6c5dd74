/*
 * Builds the binary record of one message for the IPC buffer. Length adds up the fixed part, the
 * texts with their NULs and the padding; Append asks it for the same sum, grows the vector by that
 * much and fills the new bytes in place. Both take the texts from TextsOf, so the measured and the
 * written layout agree. Length must have given a non-zero result before Append is called, since
 * Append has no way to report a record that is too long.
 */
#include "client/RecordWriter.h"

#include "client/IPCLayout.h"
#include "core/ByteOrder.h"
#include "core/XScrambler.h"

#include <array>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "records are written from UTF-16 texts as they lie in memory");

namespace {
// Records far beyond any buffer's size are refused before their length could overflow.
constexpr size_t kMaxRecord = 0x7FFFFFF0;

// The texts in the order of their offsets in the record.
std::array<std::u16string_view, 8> TextsOf(const LXMESSAGE& msg, std::u16string_view svProcess,
                                           std::u16string_view svModule, bool bMachine, size_t* pcTexts)
{
    *pcTexts = bMachine ? 8 : 7;
    // Format 1 has no machine, so its eighth element is an empty filler that the count of 7 keeps
    // out of the record.
    if (bMachine)
        return {msg.svKey, msg.svComponent, msg.svContext, svProcess, svModule, msg.svMachine, msg.svFile, msg.svMessage};
    return {msg.svKey, msg.svComponent, msg.svContext, svProcess, svModule, msg.svFile, msg.svMessage, {}};
}
} // namespace

CRecordWriter::CRecordWriter(USHORT usFormat, USHORT usEncryption, std::u16string strProcess, std::u16string strModule)
    : m_usFormat(usFormat), m_usEncryption(usEncryption), m_strProcess(std::move(strProcess)),
      m_strModule(std::move(strModule))
{
}

size_t CRecordWriter::Length(const LXMESSAGE& msg) const
{
    size_t cTexts = 0;
    const auto texts = TextsOf(msg, m_strProcess, m_strModule, m_usFormat == IPC_FORMAT_2, &cTexts);
    size_t cb = m_usFormat == IPC_FORMAT_2 ? IPCR_FIXED_2 : IPCR_FIXED_1;
    for (size_t i = 0; i < cTexts; ++i) {
        if (texts[i].size() > kMaxRecord / 2)
            return 0;
        cb += 2 * (texts[i].size() + 1);
    }
    // Rounds up to a multiple of 4: 102 becomes 104, and 104 stays.
    cb = (cb + 3) & ~static_cast<size_t>(3);
    return cb <= kMaxRecord ? cb : 0;
}

void CRecordWriter::Append(std::vector<BYTE>& ab, const LXMESSAGE& msg, DWORDLONG dwlTime, SHORT sBias, ULONG ulPID,
                           ULONG ulTID) const
{
    const bool bFormat2 = m_usFormat == IPC_FORMAT_2;
    const size_t cb = Length(msg);
    const size_t start = ab.size();
    ab.resize(start + cb);
    BYTE* pb = ab.data() + start;
    StoreLE32(pb, static_cast<ULONG>(cb));
    StoreLE16(pb + 4, m_usFormat);
    StoreLE16(pb + 6, m_usEncryption);
    StoreLE32(pb + 8, static_cast<ULONG>(dwlTime));
    StoreLE32(pb + 12, static_cast<ULONG>(dwlTime >> 32));
    StoreLE32(pb + 16, msg.ulType);
    StoreLE32(pb + 20, msg.ulLine);
    StoreLE32(pb + 24, ulPID);
    StoreLE32(pb + 28, ulTID);

    size_t cTexts = 0;
    const auto texts = TextsOf(msg, m_strProcess, m_strModule, bFormat2, &cTexts);
    const ULONG ulFixed = bFormat2 ? IPCR_FIXED_2 : IPCR_FIXED_1;
    ULONG ulOffset = ulFixed;
    for (size_t i = 0; i < cTexts; ++i) {
        // Each offset counts from the record's start. A text of 3 units takes 8 bytes with its
        // NUL, so the next offset is 8 higher; an empty text still takes 2 bytes.
        StoreLE32(pb + 32 + 4 * i, ulOffset);
        // UTF-16 units as they lie in memory are little-endian here; the NUL and the
        // padding are already zero.
        if (!texts[i].empty())
            std::memcpy(pb + ulOffset, texts[i].data(), 2 * texts[i].size());
        ulOffset += static_cast<ULONG>(2 * (texts[i].size() + 1));
    }
    StoreLE16(pb + ulFixed - 2, static_cast<WORD>(sBias));
    // Scrambling comes last because it covers the offsets, the bias and the texts stored above;
    // the length, format and encryption type lie before it and stay readable.
    ScrambleStream(pb + IPCR_SCRAMBLED_FROM, static_cast<ULONG>(cb - IPCR_SCRAMBLED_FROM), m_usEncryption);
}
