/*
 * Keeps a stream's body in one heap buffer whose used length is the header's own ulSize, so
 * appending, dropping and padding all move that one field. Writers append through Alloc, which
 * falls back on Grow when the buffer is full; readers advance m_pRead through ReadBytes, which
 * stops them at ulSize. A sender writes, calls Seal and then sends the bytes; a receiver calls
 * Load, or LoadHeader followed by Alloc for each piece, then Verify, and only then reads. The
 * string tables belong to one body, so whatever starts a new stream must empty them too.
 */
#include "core/XStream.h"

#include "core/ByteOrder.h"
#include "platform/base/MemoryException.h"
#include "platform/base/Utf16.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr size_t BUFFER_STEP = 4096;
constexpr size_t KEPT_BUFFER = 4096;
// The largest value ulSize can hold, since the body length travels as 32 bits.
constexpr size_t MAX_BODY = 0xFFFFFFFFu;

// Rounds up to a multiple of step: 4097 becomes 8192, while 4096 and 0 stay as they are.
size_t RoundUp(size_t cb, size_t step) { return (cb + step - 1) / step * step; }

} // namespace

// --- XHEADER ---------------------------------------------------------------------------------

void XHEADER::SetComplements() noexcept
{
    ulNotSize = ~ulSize;
    ulNotChecksum = ~ulChecksum;
    // The operator ~ widens small fields to int, so the result is cut back: a bCharSize of 2 gives
    // 0xFD.
    usNotEncryptionType = static_cast<USHORT>(~usEncryptionType);
    bNotCharSize = static_cast<BYTE>(~bCharSize);
    bNotFormat = static_cast<BYTE>(~bFormat);
    ulNotType = ~ulType;
    ulNotVersion = ~ulVersion;
}

BOOL XHEADER::IsValid() const noexcept
{
    // The casts matter for the narrow fields: without them ~ yields a negative int, which never
    // equals the stored unsigned byte or word.
    return ulNotSize == static_cast<ULONG>(~ulSize) && ulNotChecksum == static_cast<ULONG>(~ulChecksum) &&
           usNotEncryptionType == static_cast<USHORT>(~usEncryptionType) &&
           bNotCharSize == static_cast<BYTE>(~bCharSize) && bNotFormat == static_cast<BYTE>(~bFormat) &&
           ulNotType == static_cast<ULONG>(~ulType) && ulNotVersion == static_cast<ULONG>(~ulVersion);
}

LONG XHEADER::CheckReceived(ULONG ulMaxBody) const noexcept
{
    // Complements come first, so a damaged size field is reported as a bad header and not as an
    // oversized body.
    if (!IsValid())
        return XERR_HEADER;
    return ulSize > ulMaxBody ? XERR_CORRUPT : 0;
}

void XHEADER::Store(BYTE* pb, bool bBigEndian) const noexcept
{
    auto put32 = [&](size_t off, ULONG v) { bBigEndian ? StoreBE32(pb + off, v) : StoreLE32(pb + off, v); };
    auto put16 = [&](size_t off, USHORT v) { bBigEndian ? StoreBE16(pb + off, v) : StoreLE16(pb + off, v); };
    put32(0, ulSize);
    put32(4, ulChecksum);
    put16(8, usEncryptionType);
    pb[10] = bCharSize;
    pb[11] = bFormat;
    put32(12, ulType);
    put32(16, ulVersion);
    put32(20, ulNotSize);
    put32(24, ulNotChecksum);
    put16(28, usNotEncryptionType);
    pb[30] = bNotCharSize;
    pb[31] = bNotFormat;
    put32(32, ulNotType);
    put32(36, ulNotVersion);
}

void XHEADER::Load(const BYTE* pb, bool bBigEndian) noexcept
{
    auto get32 = [&](size_t off) { return bBigEndian ? LoadBE32(pb + off) : LoadLE32(pb + off); };
    auto get16 = [&](size_t off) { return bBigEndian ? LoadBE16(pb + off) : LoadLE16(pb + off); };
    ulSize = get32(0);
    ulChecksum = get32(4);
    usEncryptionType = get16(8);
    bCharSize = pb[10];
    bFormat = pb[11];
    ulType = get32(12);
    ulVersion = get32(16);
    ulNotSize = get32(20);
    ulNotChecksum = get32(24);
    usNotEncryptionType = get16(28);
    bNotCharSize = pb[30];
    bNotFormat = pb[31];
    ulNotType = get32(32);
    ulNotVersion = get32(36);
}

// --- the body ---------------------------------------------------------------------------------

CXStream::CXStream(ULONG ulType, BYTE bFormat, ULONG ulVersion) noexcept
    : m_xhdr(NewHeader(ulType, bFormat, ulVersion)), m_cbKept(KEPT_BUFFER)
{
}

XHEADER CXStream::NewHeader(ULONG ulType, BYTE bFormat, ULONG ulVersion) noexcept
{
    // The complements start at 0 and match nothing, so IsValid fails until Seal has filled them.
    XHEADER xhdr{};
    xhdr.usEncryptionType = ENCRYPTION_TYPE_NONE;
    xhdr.bCharSize = 2;
    xhdr.bFormat = bFormat;
    xhdr.ulType = ulType;
    xhdr.ulVersion = ulVersion;
    return xhdr;
}

void CXStream::FreeBody() noexcept
{
    // Leaves m_pRead and ulSize stale. Each caller must reset both, because Alloc subtracts ulSize
    // from the buffer size and would wrap around if the old length stayed.
    m_abBody.reset();
    m_sizeBuffer = 0;
}

void CXStream::Reset() noexcept
{
    if (m_sizeBuffer > m_cbKept)
        FreeBody();
    m_xhdr.ulSize = 0;
    m_pRead = m_abBody.get();
    m_mapStrings.RemoveAll();
    m_alxs.RemoveAll();
    m_blSealed = FALSE;
}

void CXStream::Reuse(ULONG ulType, BYTE bFormat, ULONG ulVersion, size_t cbKeep) noexcept
{
    // A buffer reserved or grown for cbKeep bytes is rounded up to the step: it is kept.
    if (m_sizeBuffer > RoundUp(std::max(cbKeep, KEPT_BUFFER), BUFFER_STEP))
        FreeBody();
    // Unlike Reset, this replaces the whole header, so the checksum and encryption type of the
    // previous seal go as well.
    m_xhdr = NewHeader(ulType, bFormat, ulVersion);
    m_pRead = m_abBody.get();
    m_mapStrings.RemoveAll();
    m_alxs.RemoveAll();
    m_blSealed = FALSE;
}

void CXStream::Clear() noexcept
{
    FreeBody();
    m_xhdr = XHEADER{};
    m_pRead = nullptr;
    m_mapStrings.RemoveAll();
    m_alxs.RemoveAll();
    m_blSealed = FALSE;
}

void CXStream::ExchangeBody(std::unique_ptr<BYTE[]>& rab, size_t& rcb) noexcept
{
    m_abBody.swap(rab);
    std::swap(m_sizeBuffer, rcb);
    // A null buffer counts as 0 bytes whatever rcb said, so the next Alloc allocates instead of
    // handing out an address based on null.
    if (!m_abBody)
        m_sizeBuffer = 0;
    // The length is lost here: a caller that needs it must take GetSize before the exchange.
    m_xhdr.ulSize = 0;
    m_pRead = m_abBody.get();
}

BYTE* CXStream::Load(const XHEADER& xhdr)
{
    LoadHeader(xhdr);
    return Alloc(xhdr.ulSize);
}

void CXStream::LoadHeader(const XHEADER& xhdr) noexcept
{
    Reset();
    XHEADER xhdrBody = xhdr;
    // ulSize counts bytes present, and Alloc adds to it. With an announced size of 100 left in
    // place, receiving the body would end at 200.
    xhdrBody.ulSize = 0;
    m_xhdr = xhdrBody;
    m_blSealed = TRUE;
}

BYTE* CXStream::Grow(ULONG n)
{
    // Added as size_t, so that a sum beyond 32 bits is seen by the limit check instead of
    // wrapping.
    const size_t cbNeeded = static_cast<size_t>(m_xhdr.ulSize) + n;
    if (cbNeeded > MAX_BODY)
        AfxThrowMemoryException();
    // With 4000 of 4096 bytes used, 200 more need 4200, giving 8192. With 8000 of 8192 used, 20000
    // more need 28000, giving 28672, which beats the doubled 16384.
    size_t cbNew = RoundUp(cbNeeded, BUFFER_STEP);
    if (m_sizeBuffer != 0)
        cbNew = std::max(cbNew, 2 * m_sizeBuffer);
    Reallocate(std::min(cbNew, MAX_BODY));
    BYTE* pb = m_abBody.get() + m_xhdr.ulSize;
    // Raised only after Reallocate, which copies ulSize old bytes; if the allocation throws, the
    // body is unchanged.
    m_xhdr.ulSize += n;
    return pb;
}

void CXStream::Reserve(size_t cb)
{
    if (cb <= m_sizeBuffer)
        return;
    // A request above the limit is cut to it without an exception; Grow throws once the body
    // really needs more.
    const size_t cbNew = std::min(RoundUp(cb, BUFFER_STEP), MAX_BODY);
    if (cbNew > m_sizeBuffer)
        Reallocate(cbNew);
}

void CXStream::Reallocate(size_t cbNew)
{
    // The old buffer is released only after the copy, so a failed allocation leaves the stream
    // intact.
    std::unique_ptr<BYTE[]> abNew(new BYTE[cbNew]);
    if (m_xhdr.ulSize != 0)
        std::memcpy(abNew.get(), m_abBody.get(), m_xhdr.ulSize);
    m_abBody = std::move(abNew);
    m_sizeBuffer = cbNew;
    m_pRead = m_abBody.get();
}

// --- writers ----------------------------------------------------------------------------------

void CXStream::WriteUSHORT(USHORT us)
{
    StoreBE16(Alloc(2), us);
}

void CXStream::WriteULONGAt(ULONG ulOffset, ULONG ul)
{
    // Widened to 64 bits because an offset of 0xFFFFFFFE plus 4 would wrap to 2 and pass the test.
    if (static_cast<DWORDLONG>(ulOffset) + 4 > m_xhdr.ulSize)
        LXArrayIndexFailure(ulOffset, m_xhdr.ulSize);
    StoreBE32(m_abBody.get() + ulOffset, ul);
}

void CXStream::WriteDWORDLONG(DWORDLONG dwl)
{
    StoreBE64(Alloc(8), dwl);
}

void CXStream::WriteGUID(const GUID& guid)
{
    StoreGUID(Alloc(16), guid);
}

void CXStream::StoreGUID(BYTE* pb, const GUID& guid) noexcept
{
    // The bytes run from the end of the GUID to its start: {00112233-4455-6677-8899-AABBCCDDEEFF}
    // is stored as FF EE DD CC BB AA 99 88 66 77 44 55 00 11 22 33. LoadGUID mirrors this order.
    for (int i = 0; i < 8; i++)
        pb[i] = guid.Data4[7 - i];
    StoreBE16(pb + 8, guid.Data3);
    StoreBE16(pb + 10, guid.Data2);
    StoreBE32(pb + 12, guid.Data1);
}

void CXStream::WriteStringData(std::u16string_view sv)
{
    if (m_xhdr.bCharSize == 0) {
        const std::string str = Utf16ToUtf8(sv);
        if (str.size() >= MAX_BODY / 2)
            AfxThrowMemoryException();
        const ULONG cb = static_cast<ULONG>(str.size() + 1);
        WriteULONG(cb);
        std::memcpy(Alloc(cb), str.c_str(), cb);
        return;
    }
    // Keeps 4 + 2 * cUnits within a ULONG; the longest accepted text needs 0xFFFFFFFA bytes.
    if (sv.size() >= MAX_BODY / 2 - 4)
        AfxThrowMemoryException();
    const ULONG cUnits = static_cast<ULONG>(sv.size() + 1);
    // One Alloc covers count, text and NUL: "ab" takes 10 bytes, a count of 3 followed by three
    // units. Only the count is big-endian.
    BYTE* pb = Alloc(4 + 2 * cUnits);
    StoreBE32(pb, cUnits);
    std::memcpy(pb + 4, sv.data(), 2 * sv.size());
    StoreLE16(pb + 4 + 2 * sv.size(), 0);
}

void CXStream::WriteStringArray(const CLXStringArray& alxs)
{
    WriteULONG(alxs.GetSize());
    for (const CLXString& lxs : alxs)
        WriteIndexedString(lxs);
}

void CXStream::WriteStringArray(const std::vector<std::u16string>& astr)
{
    if (astr.size() > MAX_BODY)
        AfxThrowMemoryException();
    WriteULONG(static_cast<ULONG>(astr.size()));
    for (const std::u16string& str : astr)
        WriteIndexedString(std::u16string_view(str));
}

// --- readers ----------------------------------------------------------------------------------

USHORT CXStream::ReadUSHORT()
{
    return LoadBE16(ReadBytes(2));
}

ULONG CXStream::ReadULONG()
{
    return LoadBE32(ReadBytes(4));
}

DWORDLONG CXStream::ReadDWORDLONG()
{
    return LoadBE64(ReadBytes(8));
}

GUID CXStream::ReadGUID()
{
    return LoadGUID(ReadBytes(16));
}

GUID CXStream::LoadGUID(const BYTE* pb) noexcept
{
    GUID guid;
    for (int i = 0; i < 8; i++)
        guid.Data4[7 - i] = pb[i];
    guid.Data3 = LoadBE16(pb + 8);
    guid.Data2 = LoadBE16(pb + 10);
    guid.Data1 = LoadBE32(pb + 12);
    return guid;
}

ULONG CXStream::ReadCount(ULONG cbItem)
{
    const ULONG ulCount = ReadULONG();
    // The product is 64-bit, since a count of 0x40000001 times 4 would wrap to 4. The count's own
    // bytes are already consumed and not among those remaining.
    if (static_cast<DWORDLONG>(ulCount) * cbItem > NumReadableBytesRemaining())
        ThrowXError(XERR_CORRUPT);
    return ulCount;
}

CLXString CXStream::ReadStringUnits(ULONG cUnits)
{
    if (m_xhdr.bCharSize != 2) {
        const BYTE* pb = ReadBytes(cUnits);
        const BYTE* pbNul = static_cast<const BYTE*>(std::memchr(pb, 0, cUnits));
        // Text ends at the first NUL, or at the full count when there is none; the cursor has
        // passed all counted bytes either way.
        const size_t cb = pbNul ? static_cast<size_t>(pbNul - pb) : cUnits;
        if (cb == 0)
            return CLXString();
        const std::u16string str = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(pb), cb));
        return CLXString(std::u16string_view(str));
    }
    // Checked before doubling in 32 bits, where 0x80000001 units would turn into 2 bytes.
    if (static_cast<DWORDLONG>(cUnits) * 2 > NumReadableBytesRemaining())
        ThrowXError(XERR_CORRUPT);
    const BYTE* pb = ReadBytes(2 * cUnits);
    // Units are viewed in place only at an even address; a ReadBytes of odd length can leave the
    // cursor at an odd one, and then they are copied first.
    if (reinterpret_cast<std::uintptr_t>(pb) % alignof(WCHAR) == 0)
        return CLXString(std::u16string_view(reinterpret_cast<LPCWSTR>(pb), cUnits));
    std::u16string str(cUnits, u'\0');
    std::memcpy(str.data(), pb, 2 * static_cast<size_t>(cUnits));
    return CLXString(std::u16string_view(str));
}

CLXString CXStream::ReadString()
{
    return ReadStringUnits(ReadULONG());
}

CLXString CXStream::ReadIndexedString()
{
    const ULONG ulNumber = ReadULONG();
    const ULONG ulKnown = m_alxs.GetSize();
    if (ulNumber < ulKnown)
        return m_alxs[ulNumber];
    // A new string must carry exactly the next number: after strings 0 and 1, number 2 introduces
    // one and 3 is corrupt.
    if (ulNumber != ulKnown)
        ThrowXError(XERR_CORRUPT);
    CLXString lxs = ReadString();
    // A batch brings thousands of new strings: the table grows geometrically.
    m_alxs.ReserveForAppend(1);
    // Added only once its data was read, so a string cut short takes no number.
    m_alxs.Add(lxs);
    return lxs;
}

void CXStream::ReadStringArray(CLXStringArray& alxs)
{
    // Each indexed string takes at least its 4-byte number. A bad count throws before the array is
    // touched, but a later bad string leaves it partly filled.
    const ULONG ulCount = ReadCount(4);
    alxs.RemoveAll();
    alxs.SetSize(ulCount);
    for (ULONG i = 0; i < ulCount; i++)
        alxs[i] = ReadIndexedString();
}

void CXStream::ReadStringArray(std::vector<std::u16string>& astr)
{
    const ULONG ulCount = ReadCount(4);
    astr.clear();
    astr.reserve(ulCount);
    for (ULONG i = 0; i < ulCount; i++)
        astr.emplace_back(ReadIndexedString().View());
}

// --- sealing ----------------------------------------------------------------------------------

void CXStream::Seal(USHORT usEncryptionType)
{
    // A second pass would scramble the scrambled bytes again.
    if (m_blSealed)
        return;
    if (IsEncryptionType4Byte(usEncryptionType)) {
        // Size 10 gets 2 pad bytes and size 12 gets none, thanks to the outer remainder. Padding
        // precedes the checksum and complements because both must cover the final size.
        const ULONG cbPad = (4 - m_xhdr.ulSize % 4) % 4;
        if (cbPad != 0) {
            const ULONG ulNewSize = m_xhdr.ulSize + cbPad;
            std::memcpy(Alloc(cbPad), &ulNewSize, cbPad);
        }
        m_xhdr.ulChecksum = ScrambleAndSum4(m_abBody.get(), m_xhdr.ulSize);
    } else {
        // The sum is taken over the plain body, so it must come before scrambling; Verify does the
        // two in reverse.
        m_xhdr.ulChecksum = StreamChecksum(m_abBody.get(), m_xhdr.ulSize);
        ScrambleStream(m_abBody.get(), m_xhdr.ulSize, usEncryptionType);
    }
    m_xhdr.usEncryptionType = usEncryptionType;
    // Comes last of the header steps, as it copies size, checksum and type in their final form.
    m_xhdr.SetComplements();
    m_blSealed = TRUE;
}

BOOL CXStream::Verify() noexcept
{
    ULONG ulChecksum;
    if (IsEncryptionType4Byte(m_xhdr.usEncryptionType)) {
        ulChecksum = UnscrambleAndSum4(m_abBody.get(), m_xhdr.ulSize);
    } else {
        UnscrambleStream(m_abBody.get(), m_xhdr.ulSize, m_xhdr.usEncryptionType);
        ulChecksum = StreamChecksum(m_abBody.get(), m_xhdr.ulSize);
    }
    // The state changes even when the checksum differs, so on FALSE the caller has to discard the
    // body. The stored complement of the type is not updated; the next Seal renews it.
    m_xhdr.usEncryptionType = ENCRYPTION_TYPE_NONE;
    m_pRead = m_abBody.get();
    m_blSealed = FALSE;
    // Pad bytes stay part of ulSize, so up to 3 bytes may remain after the last real value has
    // been read.
    return ulChecksum == m_xhdr.ulChecksum;
}
