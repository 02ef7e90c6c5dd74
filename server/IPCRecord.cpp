#include "server/IPCRecord.h"

#include "core/ByteOrder.h"
#include "core/XScrambler.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace {
// Whether the cb bytes at pa and pb are equal (an even count: UTF-16 texts of a few dozen
// units, compared in place without a call).
inline bool SameUnits(const void* pa, const void* pb, size_t cb) noexcept
{
    const BYTE* pbA = static_cast<const BYTE*>(pa);
    const BYTE* pbB = static_cast<const BYTE*>(pb);
    for (; cb >= 8; cb -= 8, pbA += 8, pbB += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, pbA, 8);
        std::memcpy(&b, pbB, 8);
        if (a != b)
            return false;
    }
    for (; cb >= 2; cb -= 2, pbA += 2, pbB += 2) {
        std::uint16_t a, b;
        std::memcpy(&a, pbA, 2);
        std::memcpy(&b, pbB, 2);
        if (a != b)
            return false;
    }
    return true;
}

// The string at the offset stored at ulField, which must lie within the record with its NUL.
// A text equal to the one lxs holds (the same field of the record before, as a rule) keeps
// that string: most fields repeat from one record to the next, and comparing is cheaper than
// interning.
// With psv, a text that lies in the record as this processor's units is not interned: lxs
// becomes the empty string and *psv the units in the record (else *psv is empty).
bool ReadString(const BYTE* pb, ULONG cbRecord, ULONG ulField, std::u16string& strScratch, CLXString& lxs,
                size_t& cchHeld, std::u16string_view* psv = nullptr)
{
    const ULONG ulOffset = LoadLE32(pb + ulField);
    if (ulOffset >= cbRecord)
        return false;
    const BYTE* const pbText = pb + ulOffset;
    const size_t cchMax = (cbRecord - ulOffset) / 2;
    constexpr bool blLittle = std::endian::native == std::endian::little;
    // The text held (cchHeld units without a NUL) is compared first, with the NUL after it,
    // where both lie inside the record: a field equal to the same field of the record before
    // then needs no look for its end.
    if (blLittle && cchHeld != 0 && psv == nullptr && cchHeld < cchMax && LoadLE16(pbText + 2 * cchHeld) == 0 &&
        SameUnits(lxs.GetText(), pbText, 2 * cchHeld))
        return true;
    // The end: four units at a time while they lie inside the record (a word with a zero
    // unit stops it), then unit by unit.
    size_t cch = 0;
    for (; cch + 4 <= cchMax; cch += 4) {
        std::uint64_t v;
        std::memcpy(&v, pbText + 2 * cch, sizeof v);
        if (HasZeroUnit16(v))
            break;
    }
    while (cch < cchMax && LoadLE16(pbText + 2 * cch) != 0)
        cch++;
    if (cch == cchMax)
        return false;
    if (psv != nullptr) {
        *psv = std::u16string_view();
        if (blLittle && reinterpret_cast<std::uintptr_t>(pbText) % alignof(WCHAR) == 0) {
            *psv = std::u16string_view(reinterpret_cast<LPCWSTR>(pbText), cch);
            lxs = CLXString();
            cchHeld = 0;
            return true;
        }
    }
    // Units of the other order are compared with the text held once the length is known.
    if (!blLittle && cch == cchHeld) {
        LPCWSTR const pszHeld = lxs.GetText();
        size_t i = 0;
        while (i < cch && pszHeld[i] == LoadLE16(pbText + 2 * i))
            i++;
        if (i == cch)
            return true;
    }
    if (blLittle && reinterpret_cast<std::uintptr_t>(pbText) % alignof(WCHAR) == 0) {
        lxs = CLXString(CLXString::UNITS, std::u16string_view(reinterpret_cast<LPCWSTR>(pbText), cch));
    } else {
        strScratch.resize(cch);
        for (size_t j = 0; j < cch; j++)
            strScratch[j] = static_cast<WCHAR>(LoadLE16(pbText + 2 * j));
        lxs = CLXString(CLXString::UNITS, std::u16string_view(strScratch));
    }
    cchHeld = cch;
    return true;
}
} // namespace

EIPCRecord ReadIPCRecord(BYTE* pb, ULONG cbLeft, ULONG* pcbRecord, IPCRECORD& rec, std::u16string_view* psvMessage)
{
    if (cbLeft < IPC_RECORD_PREFIX_SIZE)
        return EIPCRecord::kDamaged;
    const ULONG cbRecord = LoadLE32(pb);
    if (cbRecord < IPC_RECORD_PREFIX_SIZE || cbRecord > cbLeft)
        return EIPCRecord::kDamaged;
    *pcbRecord = cbRecord;
    const USHORT usFormat = LoadLE16(pb + 4);
    const USHORT usEncryption = LoadLE16(pb + 6);
    if (usEncryption != ENCRYPTION_TYPE_NONE && usEncryption != ENCRYPTION_TYPE_4BYTE)
        return EIPCRecord::kUnknownEncryption;
    if (usFormat != IPC_RECORD_FORMAT_1 && usFormat != IPC_RECORD_FORMAT_2)
        return EIPCRecord::kUnknownFormat;
    const bool blFormat1 = usFormat == IPC_RECORD_FORMAT_1;
    if (cbRecord < (blFormat1 ? IPC_RECORD_FIXED_SIZE_1 : IPC_RECORD_FIXED_SIZE_2))
        return EIPCRecord::kDamaged;

    UnscrambleStream(pb + IPC_RECORD_SCRAMBLED_FROM, cbRecord - IPC_RECORD_SCRAMBLED_FROM, usEncryption);
    rec.usFormat = usFormat;
    rec.dwlGMT = static_cast<DWORDLONG>(LoadLE32(pb + 8)) | (static_cast<DWORDLONG>(LoadLE32(pb + 12)) << 32);
    rec.ulType = LoadLE32(pb + 16);
    rec.ulLine = LoadLE32(pb + 20);
    rec.ulPID = LoadLE32(pb + 24);
    rec.ulTID = LoadLE32(pb + 28);
    rec.sBias = static_cast<SHORT>(LoadLE16(pb + (blFormat1 ? 60 : 64)));

    std::u16string strScratch;
    const bool blStrings = ReadString(pb, cbRecord, 32, strScratch, rec.lxsKey, rec.acch[0]) &&
                           ReadString(pb, cbRecord, 36, strScratch, rec.lxsComponent, rec.acch[1]) &&
                           ReadString(pb, cbRecord, 40, strScratch, rec.lxsContext, rec.acch[2]) &&
                           ReadString(pb, cbRecord, 44, strScratch, rec.lxsProcess, rec.acch[3]) &&
                           ReadString(pb, cbRecord, 48, strScratch, rec.lxsModule, rec.acch[4]);
    if (!blStrings)
        return EIPCRecord::kDamaged;
    const bool blRest = blFormat1 ? ReadString(pb, cbRecord, 52, strScratch, rec.lxsFile, rec.acch[6]) &&
                                        ReadString(pb, cbRecord, 56, strScratch, rec.lxsMessage, rec.acch[7], psvMessage)
                                  : ReadString(pb, cbRecord, 52, strScratch, rec.lxsMachine, rec.acch[5]) &&
                                        ReadString(pb, cbRecord, 56, strScratch, rec.lxsFile, rec.acch[6]) &&
                                        ReadString(pb, cbRecord, 60, strScratch, rec.lxsMessage, rec.acch[7], psvMessage);
    if (!blRest)
        return EIPCRecord::kDamaged;
    if (blFormat1) {
        rec.lxsMachine = CLXString();
        rec.acch[5] = 0;
    }
    return EIPCRecord::kMessage;
}
