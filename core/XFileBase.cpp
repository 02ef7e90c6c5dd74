/*
 * Encodes and decodes the blocks of a record file, leaving the input and output to the front's
 * overrides. Each reader stops at the first nonzero code and passes it up unchanged; a front that
 * throws simply never returns one. m_mv takes the prefix of each record read or written, for the
 * checks here and for GetPrefix.
 */
#include "core/XFileBase.h"

#include "core/Assert.h"
#include "core/ByteOrder.h"
#include "platform/base/MemoryException.h"

BOOL CXFileBase::WriteVersionBlock(ULONG ulVersion)
{
    EX_VERSION exv;
    exv.Set(ulVersion);
    BYTE ab[EX_VERSION::WIRE_SIZE];
    exv.Store(ab, ulVersion >= EX_META_VERSION);
    return WriteBlock(ab, sizeof(ab));
}

LONG CXFileBase::ReadVersionBlock(ULONG& rulVersion)
{
    BYTE ab[EX_VERSION::WIRE_SIZE];
    if (LONG l = ReadBlock(ab, sizeof(ab)))
        return l;
    EX_VERSION exv;
    exv.Load(ab, LoadLE32(ab + 4) != EX_LOWEST_VERSION);
    // Tested before the version, so a block that fails both checks reports XERR_SIGNATURE.
    if (!exv.IsValid())
        return XERR_SIGNATURE;
    if (!IsAcceptedVersion(exv.dwVersion))
        return XERR_VERSION;
    rulVersion = exv.dwVersion;
    return 0;
}

LONG CXFileBase::ReadPrefixBlock(BOOL blCheck)
{
    BYTE ab[XPREFIX::WIRE_SIZE];
    if (LONG l = ReadBlock(ab, sizeof(ab)))
        return l;
    m_mv.Load(ab);
    // m_mv is already replaced when the check fails, so GetPrefix then shows the rejected prefix.
    return blCheck && !m_mv.IsValid() ? XERR_SIGNATURE : 0;
}

BOOL CXFileBase::WritePrefixedStream(CXStream& rxtrm)
{
    LXASSERT(rxtrm.GetVersion() >= EX_META_VERSION);
    rxtrm.Seal(ENCRYPTION_TYPE_4BYTE);
    const ULONG cbBody = rxtrm.GetSize();
    // The prefix's 32-bit length counts the 40-byte header too, so the largest body is 4294967295
    // - 40 = 4294967255 bytes.
    if (cbBody > 0xFFFFFFFFu - XHEADER::WIRE_SIZE)
        AfxThrowMemoryException();
    m_mv.Set(rxtrm.GetVersion(), XHEADER::WIRE_SIZE + cbBody);
    BYTE ab[XPREFIX::WIRE_SIZE + XHEADER::WIRE_SIZE];
    m_mv.Store(ab);
    rxtrm.GetHeader().Store(ab + XPREFIX::WIRE_SIZE);
    return WriteBlock(ab, sizeof(ab)) && (cbBody == 0 || WriteBlock(rxtrm.GetBody(), cbBody));
}

LONG CXFileBase::ReadPrefixedStream(CXStream& rxtrm, ULONG ulVersion, BOOL blCheckPrefix)
{
    if (LONG l = ReadPrefixBlock(blCheckPrefix))
        return l;
    // Tested before the length, so an empty record of another version is refused too, with rxtrm
    // still untouched.
    if (m_mv.dwVersion != ulVersion)
        return XERR_VERSION;
    if (m_mv.dwLength == 0) {
        rxtrm.Clear();
        return 0;
    }
    return ReadRecordStream(rxtrm, true, FALSE);
}

LONG CXFileBase::ReadStream11Record(CXStream& rxtrm)
{
    return ReadRecordStream(rxtrm, false, TRUE);
}

LONG CXFileBase::ReadRecordStream(CXStream& rxtrm, bool bBigEndian, BOOL blRequire11)
{
    BYTE ab[XHEADER::WIRE_SIZE];
    if (LONG l = ReadBlock(ab, sizeof(ab)))
        return l;
    XHEADER xhdr;
    xhdr.Load(ab, bBigEndian);
    if (!xhdr.IsValid())
        return XERR_HEADER;
    if (blRequire11 && xhdr.ulVersion != EX_LOWEST_VERSION)
        return XERR_VERSION;
    // When BytesLeft gives ~0 for an unknown size this never holds, and a short body shows up in
    // ReadBlock instead.
    if (xhdr.ulSize > BytesLeft())
        return EndOfFile();
    // From here on rxtrm is overwritten: a failed read or checksum does not bring back its former
    // content.
    BYTE* pbBody = rxtrm.Load(xhdr);
    if (xhdr.ulSize != 0)
        if (LONG l = ReadBlock(pbBody, xhdr.ulSize))
            return l;
    return rxtrm.Verify() ? 0 : XERR_CORRUPT;
}

BOOL CXFileBase::WriteEndMarker()
{
    BYTE ab[XPREFIX::WIRE_SIZE];
    XPREFIX::End().Store(ab);
    return WriteBlock(ab, sizeof(ab));
}
