/*
 * Moves a log message between its stream record and its fields, and turns those fields into
 * display text. Read and Write are mirror images: both ask HasKey whether key and GUID lead the
 * record, both stop after the type for a placeholder in a new enough stream, and otherwise both
 * handle one 22-byte block followed by seven indexed strings in the same order. A change to one
 * side therefore needs the same change in the other. On the display side GetFieldText is the entry
 * point, drawing on GetTypeIndex for the type and FormatTime for the three time fields.
 */
#include "core/LogMsg.h"

#include "core/ByteOrder.h"
#include "core/PresentationStrings.h"
#include "core/XStream.h"
#include "core/XVersion.h"
#include "platform/base/StringResource.h"
#include "platform/base/TimeText.h"
#include "platform/base/Utf16.h"

#include <cstdio>

namespace {
// Process id, thread id, line, GMT and bias.
constexpr ULONG FIXED_FIELDS = 4 + 4 + 4 + 8 + 2;

// FILETIME values from here on have no calendar date.
constexpr DWORDLONG FILETIME_NO_DATE = 0x8000000000000000ull;

// Writes the 8-bit (ASCII) text psz into the field buffer after its first cchUsed units,
// cutting it where the buffer ends. Returns the buffer.
LPWSTR AppendAscii(LPWSTR pszBuffer, size_t cchUsed, const char* psz) noexcept
{
    // Text goes in from index cchUsed on, over the old terminator: with 1 unit used, "0x1A" fills
    // 1 to 4 and the NUL lands at 5. The i + 1 test keeps the last of the 260 units free for that
    // NUL, so cchUsed must be below FIELD_TEXT_CCH.
    size_t i = cchUsed;
    for (; *psz && i + 1 < static_cast<size_t>(FIELD_TEXT_CCH); ++psz)
        pszBuffer[i++] = static_cast<WCHAR>(static_cast<unsigned char>(*psz));
    pszBuffer[i] = 0;
    return pszBuffer;
}
} // namespace

CLogMsg::CLogMsg(CXStream& rxtrm, EForm eForm)
{
    Read(rxtrm, eForm);
}

BOOL CLogMsg::HasKey(const CXStream& rxtrm, EForm eForm) noexcept
{
    // The form alone does not decide: a server-form message written to a 'V' stream goes without
    // key and GUID, and the reader must pass a form that gives the same answer or it takes later
    // fields from the wrong place.
    return eForm == formServer && (rxtrm.GetFormat() == 'F' || rxtrm.GetFormat() == 'S');
}

void CLogMsg::Read(CXStream& rxtrm, EForm eForm)
{
    if (HasKey(rxtrm, eForm)) {
        m_lxsKey = rxtrm.ReadIndexedString();
        m_guid = rxtrm.ReadGUID();
    }
    m_ulType = rxtrm.ReadULONG();
    // In a stream older than EX_META_VERSION a placeholder has a full record, so the version is
    // tested too; otherwise the rest of that record would be taken for the next one.
    if (m_ulType == _LX_PLACEHOLDER && rxtrm.GetVersion() >= EX_META_VERSION) {
        // Read can be called on a message that already holds values, so the fields absent from the
        // short record are cleared here instead of relying on the member defaults.
        m_dwlGMT = 0;
        m_sBias = 0;
        m_ulLine = m_ulPID = m_ulTID = 0;
        m_lxsComponent = m_lxsContext = m_lxsMachine = m_lxsProcess = m_lxsModule = m_lxsFile = m_lxsMessage =
            CLXString();
        return;
    }
    // The fixed fields are fetched as one block of 4 + 4 + 4 + 8 + 2 = 22 bytes, big-endian, at
    // offsets 0, 4, 8, 12 and 20. FIXED_FIELDS has to grow with any field added here.
    const BYTE* pb = rxtrm.ReadBytes(FIXED_FIELDS);
    m_ulPID = LoadBE32(pb);
    m_ulTID = LoadBE32(pb + 4);
    m_ulLine = LoadBE32(pb + 8);
    m_dwlGMT = LoadBE64(pb + 12);
    // The cast brings back the sign: the bits 0xFFC4 become -60, a source one hour ahead of GMT.
    m_sBias = static_cast<SHORT>(LoadBE16(pb + 20));
    m_lxsComponent = rxtrm.ReadIndexedString();
    m_lxsContext = rxtrm.ReadIndexedString();
    m_lxsMachine = rxtrm.ReadIndexedString();
    m_lxsProcess = rxtrm.ReadIndexedString();
    m_lxsModule = rxtrm.ReadIndexedString();
    m_lxsFile = rxtrm.ReadIndexedString();
    m_lxsMessage = rxtrm.ReadIndexedString();
}

void CLogMsg::Write(CXStream& rxtrm, EForm eForm) const
{
    if (HasKey(rxtrm, eForm)) {
        rxtrm.WriteIndexedString(m_lxsKey);
        rxtrm.WriteGUID(m_guid);
    }
    rxtrm.WriteULONG(m_ulType);
    if (m_ulType == _LX_PLACEHOLDER && rxtrm.GetVersion() >= EX_META_VERSION)
        return;
    // Reserves the same 22 bytes that Read takes in one piece; all of them are stored before the
    // strings are written to the stream.
    BYTE* pb = rxtrm.Alloc(FIXED_FIELDS);
    StoreBE32(pb, m_ulPID);
    StoreBE32(pb + 4, m_ulTID);
    StoreBE32(pb + 8, m_ulLine);
    StoreBE64(pb + 12, m_dwlGMT);
    StoreBE16(pb + 20, static_cast<WORD>(m_sBias));
    rxtrm.WriteIndexedString(m_lxsComponent);
    rxtrm.WriteIndexedString(m_lxsContext);
    rxtrm.WriteIndexedString(m_lxsMachine);
    rxtrm.WriteIndexedString(m_lxsProcess);
    rxtrm.WriteIndexedString(m_lxsModule);
    rxtrm.WriteIndexedString(m_lxsFile);
    rxtrm.WriteIndexedString(m_lxsMessage);
}

ETypeIndex CLogMsg::GetTypeIndex() const noexcept
{
    // Compares the whole type word, so two type bits together, such as 0x0006, match no case and
    // end as invalid.
    switch (m_ulType) {
    case _LX_VERBOSE:
        return typeIndexVerbose;
    case _LX_INFO:
        return typeIndexInfo;
    case _LX_STATUS:
        return typeIndexStatus;
    case _LX_WARNING:
        return typeIndexWarning;
    case _LX_ERROR:
        return typeIndexError;
    case _LX_BUG:
        return typeIndexBug;
    case _LX_INTERNAL:
        return typeIndexInternal;
    case _LX_REGTEST:
        return typeIndexRegTest;
    case _LX_COMMENT:
        return typeIndexComment;
    default:
        // 0x001A0000 has a zero low word and is a user type; 0x001A0002 is invalid because its low
        // word is set, and so is a placeholder, whose high word is zero.
        return LOWORD(m_ulType) == 0 && HIWORD(m_ulType) != 0 ? typeIndexUser : typeIndexInvalid;
    }
}

std::u16string CLogMsg::FormatTime(ETimeScale eScale, std::u16string_view svFormat) const
{
    if (m_dwlGMT >= FILETIME_NO_DATE)
        return std::u16string();
    // The GMT scale keeps this value, which makes the offset below 0.
    DWORDLONG dwlTime = m_dwlGMT;
    if (eScale == timeLocal)
        dwlTime = GMTToLocal(m_dwlGMT);
    else if (eScale == timeSource)
        dwlTime = m_dwlGMT - static_cast<DWORDLONG>(m_sBias * static_cast<LONGLONG>(FILETIME_PER_MINUTE));
    // A time before 1601 wraps to one without a date, which gives the empty text.
    const LONGLONG llOffset = static_cast<LONGLONG>(dwlTime - m_dwlGMT) / static_cast<LONGLONG>(FILETIME_PER_MINUTE);
    // The offset is the minutes the shown time lies ahead of GMT. With a bias of 300 the unsigned
    // difference wraps, and the signed cast turns it into -300 minutes; a bias of -60 gives +60.
    return FormatTimeText(dwlTime, svFormat, static_cast<LONG>(llOffset));
}

LPCWSTR CLogMsg::GetFieldText(int nField, LPWSTR pszBuffer, const std::u16string_view* pTimeFormats,
                              const FIELDTEXTOPTIONS& options) const
{
    char sz[32];
    switch (nField) {
    case fieldType: {
        const ETypeIndex eIndex = GetTypeIndex();
        // The short names are numbered in ETypeIndex order, so the index added to the first id
        // selects the name. The length returned is where a user type's number is appended.
        const int cch = LoadStringW(IDS_TYPE_SHORT_FIRST + eIndex, pszBuffer, FIELD_TEXT_CCH);
        if (eIndex == typeIndexUser) {
            // The number shown is the high word alone: 0x001A0000 gives "U0x1A" in hex and "U26"
            // in decimal.
            std::snprintf(sz, sizeof sz, options.bHexUserTypes ? "0x%X" : "%d", static_cast<int>(HIWORD(m_ulType)));
            AppendAscii(pszBuffer, static_cast<size_t>(cch), sz);
        }
        return pszBuffer;
    }
    case fieldLine:
        std::snprintf(sz, sizeof sz, "%u", static_cast<unsigned>(m_ulLine));
        return AppendAscii(pszBuffer, 0, sz);
    case fieldPID:
    case fieldTID:
        std::snprintf(sz, sizeof sz, "0x%X", static_cast<unsigned>(nField == fieldPID ? m_ulPID : m_ulTID));
        return AppendAscii(pszBuffer, 0, sz);
    case fieldGMT:
    case fieldLocalTime:
    case fieldSourceTime: {
        const ETimeScale eScale = nField == fieldGMT ? timeGMT : nField == fieldLocalTime ? timeLocal : timeSource;
        // The scale doubles as the index into the caller's formats, so that array must follow the
        // order of ETimeScale.
        const std::u16string strTime = FormatTime(eScale, pTimeFormats ? pTimeFormats[eScale] : std::u16string_view());
        // strTime ends with this block, so its text is copied into the caller's buffer; a pointer
        // into it would dangle.
        return WcsCpyN(pszBuffer, FIELD_TEXT_CCH, strTime.c_str());
    }
    case fieldComponent:
        // From here to fieldProcess the result points to the message's own string and pszBuffer
        // stays unwritten, so callers must use the return value, not the buffer.
        return m_lxsComponent.GetText();
    case fieldContext:
        return m_lxsContext.GetText();
    case fieldMachine:
        return m_lxsMachine.GetText();
    case fieldMessage:
        return m_lxsMessage.GetText();
    case fieldFile:
        return m_lxsFile.GetFileName(options.bFullPathFile);
    case fieldModule:
        return m_lxsModule.GetFileName(options.bFullPathModule);
    case fieldProcess:
        return m_lxsProcess.GetFileName(options.bFullPathProcess);
    default:
        pszBuffer[0] = 0;
        return pszBuffer;
    }
}
