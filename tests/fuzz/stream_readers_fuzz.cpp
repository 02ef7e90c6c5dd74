// Fuzz target: every typed reader of the transfer stream over arbitrary bodies.
//
// Input: byte 0 chooses the reader, byte 1 the header (format, version, character size),
// bytes 2-9 the operations of the mixed reader, the rest is the body. The last reader takes
// the rest as a whole received stream (40-byte header and body) and verifies it first.
// A reader may only end with CXException(XERR_CORRUPT); any other exception, a read past the
// body or a leak is a failure.
#include "core/MessageBatch.h"
#include "core/ServerInfo.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XVersion.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr BYTE FORMATS[4] = {'V', 'S', 'F', 'X'};
constexpr ULONG VERSIONS[4] = {EX_LOWEST_VERSION, EX_META_VERSION, EX_LI_VERSION, 0x00000005};

void LoadPlain(CXStream& x, BYTE bSelect, const BYTE* pb, size_t cb)
{
    XHEADER xhdr{};
    xhdr.ulSize = static_cast<ULONG>(cb);
    xhdr.ulChecksum = StreamChecksum(pb, xhdr.ulSize);
    xhdr.bFormat = FORMATS[bSelect & 3];
    xhdr.ulVersion = VERSIONS[(bSelect >> 2) & 3];
    xhdr.bCharSize = (bSelect & 0x10) ? 0 : 2;
    xhdr.ulType = XTYPE_MESSAGES;
    xhdr.SetComplements();
    BYTE* pbBody = x.Load(xhdr);
    if (cb != 0)
        std::copy(pb, pb + cb, pbBody);
    if (!x.Verify())
        std::abort();
}

void ReadMixed(CXStream& x, const BYTE* pbOps)
{
    CLXStringArray alxs;
    std::vector<std::u16string> astr;
    std::u16string str;
    for (int i = 0; i < 64; i++) {
        switch ((pbOps[i % 8] >> (i / 8 % 2 * 4)) & 0xF) {
        case 0: x.ReadUSHORT(); break;
        case 1: x.ReadULONG(); break;
        case 2: x.ReadDWORDLONG(); break;
        case 3: x.ReadGUID(); break;
        case 4: x.ReadString(); break;
        case 5: x.ReadIndexedString(); break;
        case 6: x.ReadIndexedString(str); break;
        case 7: x.ReadStringArray(alxs); break;
        case 8: x.ReadStringArray(astr); break;
        case 9: x.ReadBytes(x.ReadCount(8) * 8); break;
        case 10: CLogMsg(x, CLogMsg::formViewer); break;
        case 11: CLogMsg(x, CLogMsg::formServer); break;
        case 12: CServerInfo().Read(x); break;
        default: x.ReadBytes(pbOps[i % 8] & 7); break;
        }
        if (x.NumReadableBytesRemaining() > x.GetSize())
            std::abort();
    }
}

void Run(const BYTE* pbData, size_t cbData)
{
    if (cbData < 10)
        return;
    const BYTE bMode = pbData[0] % 7;
    const BYTE bSelect = pbData[1];
    const BYTE* pbOps = pbData + 2;
    const BYTE* pb = pbData + 10;
    const size_t cb = cbData - 10;
    CXStream x(0, 0, 0);
    CLXRefArray<CLogMsg> aplm;
    GUID guid;
    if (bMode == 6) {
        if (cb < XHEADER::WIRE_SIZE)
            return;
        XHEADER xhdr;
        xhdr.Load(pb);
        if (xhdr.CheckReceived(XSTREAM_MAX_SOCKET_BODY) != 0 || xhdr.ulSize != cb - XHEADER::WIRE_SIZE)
            return;
        BYTE* pbBody = x.Load(xhdr);
        if (xhdr.ulSize != 0)
            std::copy(pb + XHEADER::WIRE_SIZE, pb + cb, pbBody);
        if (!x.Verify())
            return;
        ReadMessageBatch(x, (bSelect & 1) ? CLogMsg::formServer : CLogMsg::formViewer, aplm, guid);
        return;
    }
    LoadPlain(x, bSelect, pb, cb);
    switch (bMode) {
    case 0: ReadMessageBatch(x, CLogMsg::formViewer, aplm, guid); break;
    case 1: ReadMessageBatch(x, CLogMsg::formServer, aplm, guid); break;
    case 2: ReadMessageList(x, CLogMsg::formServer, aplm); break;
    case 3: CServerInfo().Read(x); break;
    case 4: {
        CLXStringArray alxs;
        x.ReadStringArray(alxs);
        for (;;)
            x.ReadString();
    }
    default: ReadMixed(x, pbOps); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t cbData)
{
    try {
        Run(pbData, cbData);
    } catch (const CXException& e) {
        if (e.GetCode() != XERR_CORRUPT)
            std::abort();
    }
    return 0;
}
