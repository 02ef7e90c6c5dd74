// CXStream: one transfer stream, the unit of exchange of the system: every socket message
// and every record of a record file. A stream is the 40-byte XHEADER and a body of
// big-endian numbers and strings; inside one stream each distinct string is written once
// and afterwards by its number. A stream is sealed (padded, checksummed, scrambled) before
// it leaves the process, and verified before anything reads it. docs/protocol.md has the
// byte layout.
//
// States: open (written at the end, read at the cursor), sealed (only its bytes may be sent
// or written; Seal again does nothing), verified (readable from the start). Reset returns a
// stream to the open state.
//
// Reading is bounded by the body: a read that needs more bytes than remain throws
// CXException(XERR_CORRUPT) and reads nothing beyond the body; the record being read is then
// abandoned as a whole. Counts read from a body are checked against the bytes that remain
// (ReadCount) before they size anything.
#pragma once

#include "core/ByteOrder.h"
#include "core/LXArray.h"
#include "core/XException.h"
#include "core/XScrambler.h"
#include "core/XStringTable.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The stream header, held in host order. On the wire every 16- and 32-bit field is big-endian
// (little-endian in record files of version 1.1); the single bytes are not converted.
struct XHEADER {
    ULONG ulSize;             // body size in bytes, pad bytes included
    ULONG ulChecksum;         // checksum of the plain body
    USHORT usEncryptionType;  // ENCRYPTION_TYPE_*
    BYTE bCharSize;           // 2: strings are UTF-16; otherwise 8-bit text in the ANSI code page
    BYTE bFormat;             // 'F' file record, 'S' requester, 'V' server to viewer
    ULONG ulType;             // stream type (XTypes.h)
    ULONG ulVersion;          // stream version (XVersion.h)
    ULONG ulNotSize;          // the bitwise complements of the fields above
    ULONG ulNotChecksum;
    USHORT usNotEncryptionType;
    BYTE bNotCharSize;
    BYTE bNotFormat;
    ULONG ulNotType;
    ULONG ulNotVersion;

    static constexpr ULONG WIRE_SIZE = 40;

    // Fills the complement half from the first half.
    void SetComplements() noexcept;
    // Every complement matches its field.
    BOOL IsValid() const noexcept;
    // The check of a header received from a peer: XERR_HEADER when a complement does not
    // match, XERR_CORRUPT when the body would be larger than ulMaxBody, else 0.
    LONG CheckReceived(ULONG ulMaxBody) const noexcept;
    // The 40 wire bytes, numbers big-endian (bBigEndian) or little-endian.
    void Store(BYTE* pb, bool bBigEndian = true) const noexcept;
    void Load(const BYTE* pb, bool bBigEndian = true) noexcept;
};
static_assert(sizeof(XHEADER) == XHEADER::WIRE_SIZE);

// The largest body a socket accepts (XHEADER::CheckReceived); a larger announced size is
// refused as XERR_CORRUPT before anything is allocated. It lies far above the largest message
// batch the configuration allows (a socket stream size of at most 4000000 bytes, passed by one
// message). Record files need no such cap: their readers check a body size against the bytes
// the file still holds.
inline constexpr ULONG XSTREAM_MAX_SOCKET_BODY = 64u << 20;

class CXStream {
public:
    CXStream(ULONG ulType, BYTE bFormat, ULONG ulVersion) noexcept;
    CXStream(const CXStream&) = delete;
    CXStream& operator=(const CXStream&) = delete;
    ~CXStream() = default;

    const XHEADER& GetHeader() const noexcept { return m_xhdr; }
    BYTE GetFormat() const noexcept { return m_xhdr.bFormat; }
    ULONG GetVersion() const noexcept { return m_xhdr.ulVersion; }
    ULONG GetType() const noexcept { return m_xhdr.ulType; }
    BYTE GetCharSize() const noexcept { return m_xhdr.bCharSize; }
    // The body (sealed or plain, as the stream stands) and its used size.
    const BYTE* GetBody() const noexcept { return m_abBody.get(); }
    ULONG GetSize() const noexcept { return m_xhdr.ulSize; }
    BOOL IsSealed() const noexcept { return m_blSealed; }
    // The bytes the body's buffer holds, used or not.
    size_t GetCapacity() const noexcept { return m_sizeBuffer; }

    // Body size 0, string tables emptied, cursor at the start, open again; a buffer of up to
    // 4096 bytes (or as set by SetKeptBuffer) is kept for reuse. Type, format, version,
    // character size and encryption type stay.
    void Reset() noexcept;
    // The stream as the constructor makes it, with this type, format and version, but keeping
    // its buffer when that holds at most cbKeep bytes (rounded up to 4096, as Reserve rounds
    // them): a writer that sends one large stream
    // after another (the connection thread's message batches) then writes each into the same
    // memory, whose pages are already in, instead of a fresh mapping freed after the send.
    void Reuse(ULONG ulType, BYTE bFormat, ULONG ulVersion, size_t cbKeep) noexcept;
    // Reset, Load and LoadHeader keep a buffer of up to cb bytes for the next body: a receiver
    // of large streams one after the other then reads them all into one buffer whose pages
    // stay in, instead of growing a new one for each.
    void SetKeptBuffer(size_t cb) noexcept { m_cbKept = cb; }
    // Empties the stream completely: every header field 0, body freed, string tables emptied.
    void Clear() noexcept;
    // Hands the body's buffer to the caller in exchange for the caller's own (rab, holding rcb
    // bytes; null and 0 for none): rab then holds the body's GetSize() bytes in a buffer of rcb
    // bytes, and the stream is left with an empty body in the caller's buffer, read from the
    // start, its header and string tables otherwise as they were. A receiver that keeps a large
    // body for another thread takes it so instead of copying it.
    void ExchangeBody(std::unique_ptr<BYTE[]>& rab, size_t& rcb) noexcept;
    // Takes a received header (host order): empties body and tables, copies the header, and
    // allocates its body size; returns the body for the caller to fill. The stream counts as
    // sealed until Verify.
    BYTE* Load(const XHEADER& xhdr);
    // The same without the body: nothing is allocated, and the body arrives piece by piece
    // through Alloc (and DropEnd for what a piece did not fill), so that memory follows the
    // bytes received rather than the size that a peer announces.
    void LoadHeader(const XHEADER& xhdr) noexcept;
    // Gives back the last n bytes of the body (n at most the body size).
    void DropEnd(ULONG n) noexcept
    {
        m_xhdr.ulSize -= std::min(n, m_xhdr.ulSize);
    }

    // n new bytes at the end of the body. The first buffer is n rounded up to 4096 bytes;
    // a full buffer grows to the larger of (used + n rounded up to 4096) and twice its size,
    // and the read cursor then returns to the start. A body beyond 4 GiB raises the memory exception.
    BYTE* Alloc(ULONG n)
    {
        if (n <= m_sizeBuffer - m_xhdr.ulSize) {
            BYTE* pb = m_abBody.get() + m_xhdr.ulSize;
            m_xhdr.ulSize += n;
            return pb;
        }
        return Grow(n);
    }
    // Makes the buffer hold at least cb bytes (rounded up to 4096) without changing the body,
    // for a writer that knows about how large its body will be: the body then grows without
    // being copied from buffer to buffer. Moves the read cursor to the start when it grows.
    void Reserve(size_t cb);
    ULONG NumReadableBytesRemaining() const noexcept
    {
        return m_xhdr.ulSize - static_cast<ULONG>(m_pRead - m_abBody.get());
    }

    // --- writers (at the end of the body) ------------------------------------------------
    void WriteUSHORT(USHORT us);
    void WriteULONG(ULONG ul) { StoreBE32(Alloc(4), ul); }
    void WriteDWORDLONG(DWORDLONG dwl);
    void WriteGUID(const GUID& guid);
    // The 16 bytes that WriteGUID writes.
    static void StoreGUID(BYTE* pb, const GUID& guid) noexcept;
    // Overwrites the ULONG written earlier at byte ulOffset of the body (a count known late).
    void WriteULONGAt(ULONG ulOffset, ULONG ul);
    // The unit count with the NUL, then the units: UTF-16 as they lie in memory; with a
    // character size of 0 the text converted to the ANSI code page (its bytes and NUL).
    void WriteStringData(std::u16string_view sv);
    // The string's number; on its first use in this stream its string data follows.
    void WriteIndexedString(const CLXString& lxs)
    {
        ULONG ulNumber;
        const BOOL blNew = m_mapStrings.LookupOrAdd(lxs, ulNumber);
        WriteULONG(ulNumber);
        if (blNew)
            WriteStringData(lxs.View());
    }
    void WriteIndexedString(std::u16string_view sv) { WriteIndexedString(CLXString(sv)); }
    // With TRUE the caller holds every string it writes indexed until the stream is next
    // reset, reused or cleared (the messages of a batch), and the string table takes no
    // references of its own. It stays so until set otherwise.
    void SetStringsHeldByCaller(BOOL blHeld) noexcept { m_mapStrings.SetHeldByCaller(blHeld); }
    // Asks for the memory that WriteIndexedString of this string reads first (its slot in the
    // string table, its text), for a writer that knows which strings come next.
    void PrefetchIndexedString(const CLXString& lxs) const noexcept
    {
        m_mapStrings.Prefetch(lxs);
        // A message's text spans two lines or three, as a rule.
        const char* const pbText = reinterpret_cast<const char*>(lxs.GetText());
        __builtin_prefetch(pbText);
        __builtin_prefetch(pbText + 64);
        __builtin_prefetch(pbText + 128);
    }
    // The count, then each string indexed.
    void WriteStringArray(const CLXStringArray& alxs);
    void WriteStringArray(const std::vector<std::u16string>& astr);

    // --- readers (at the cursor; throw CXException(XERR_CORRUPT) past the body) -----------
    USHORT ReadUSHORT();
    ULONG ReadULONG();
    DWORDLONG ReadDWORDLONG();
    GUID ReadGUID();
    // A GUID as the stream holds it, from its 16 bytes (for readers that walk a body themselves).
    static GUID LoadGUID(const BYTE* pb) noexcept;
    // String data (not indexed): the units before the first NUL among the counted units.
    CLXString ReadString();
    // An earlier string by its number, or the next new string with its data. A number that
    // is neither is XERR_CORRUPT.
    CLXString ReadIndexedString();
    void ReadIndexedString(std::u16string& rstr) { rstr = ReadIndexedString().View(); }
    // Replaces the array's contents with the stored count of indexed strings.
    void ReadStringArray(CLXStringArray& alxs);
    void ReadStringArray(std::vector<std::u16string>& astr);
    // A ULONG count of items that take at least cbItem bytes each: XERR_CORRUPT when the rest
    // of the body cannot hold that many.
    ULONG ReadCount(ULONG cbItem);
    // The next cb raw bytes of the body (valid until the stream changes).
    const BYTE* ReadBytes(ULONG cb)
    {
        if (cb > NumReadableBytesRemaining())
            ThrowXError(XERR_CORRUPT);
        const BYTE* pb = m_pRead;
        m_pRead += cb;
        return pb;
    }

    // --- sealing -------------------------------------------------------------------------
    // Prepares a built stream for sending or writing: with ENCRYPTION_TYPE_4BYTE the body is
    // padded to a multiple of 4 (the pad bytes are the first bytes of the new body size as
    // it lies in memory) and its checksum is the word sum; other types take StreamChecksum.
    // Then the complements are filled and the body scrambled. A sealed stream stays as it is.
    void Seal(USHORT usEncryptionType);
    // Unscrambles a received body, recomputes its checksum and compares it with the header's;
    // the stream is then plain (ENCRYPTION_TYPE_NONE) and read from the start.
    BOOL Verify() noexcept;

private:
    // The header of a new open stream.
    static XHEADER NewHeader(ULONG ulType, BYTE bFormat, ULONG ulVersion) noexcept;
    BYTE* Grow(ULONG n);
    // A buffer of cbNew bytes (at least the body) holding the body; the cursor at the start.
    void Reallocate(size_t cbNew);
    void FreeBody() noexcept;
    CLXString ReadStringUnits(ULONG cUnits);

    XHEADER m_xhdr;
    std::unique_ptr<BYTE[]> m_abBody;
    const BYTE* m_pRead = nullptr;
    size_t m_sizeBuffer = 0;
    size_t m_cbKept;                // Reset frees a larger buffer
    CXStringTable m_mapStrings;     // write side: string -> number
    CLXStringArray m_alxs{128};     // read side: number -> string
    BOOL m_blSealed = FALSE;
};
