// Fuzz target: the configuration, handler, forwarder and filter readers over arbitrary bodies.
//
// Input: byte 0 chooses the record (bits 0-1: configuration, filter, handler, forwarder), the
// stream type (bits 2-3: XTYPE_CONFIG, XTYPE_WORKSPACE, XTYPE_SUBSCRIBE, XTYPE_FWD_SUBSCRIBE),
// whether a master selector list of three selectors is set (bit 4) and the character size
// (bit 5: 8-bit text); the rest is the body. A reader may only end with
// CXException(XERR_CORRUPT). A record that reads is written again, read back and written a
// second time: both writes must give the same bytes.
#include "core/MasterSelectors.h"
#include "core/ServerConfig.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XVersion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr ULONG TYPES[4] = {XTYPE_CONFIG, XTYPE_WORKSPACE, XTYPE_SUBSCRIBE, XTYPE_FWD_SUBSCRIBE};

struct SInput {
    ULONG ulType;
    BYTE bCharSize;
};

void Load(CXStream& x, const SInput& in, const BYTE* pb, size_t cb)
{
    XHEADER xhdr{};
    xhdr.ulSize = static_cast<ULONG>(cb);
    xhdr.ulChecksum = StreamChecksum(pb, xhdr.ulSize);
    xhdr.bCharSize = in.bCharSize;
    xhdr.bFormat = 'F';
    xhdr.ulType = in.ulType;
    xhdr.ulVersion = EX_META_VERSION;
    xhdr.SetComplements();
    BYTE* pbBody = x.Load(xhdr);
    if (cb != 0)
        std::memcpy(pbBody, pb, cb);
    if (!x.Verify())
        std::abort();
}

// Reads one T from the body; on success writes it, reads that back and writes it again.
template <class T>
void RoundTrip(const SInput& in, const BYTE* pb, size_t cb)
{
    CXStream x(in.ulType, 'F', EX_META_VERSION);
    Load(x, in, pb, cb);
    T first;
    try {
        first.Read(x);
    } catch (const CXException& e) {
        if (e.GetCode() != XERR_CORRUPT)
            std::abort();
        return;
    }
    CXStream y(in.ulType, 'F', EX_META_VERSION);
    Load(y, in, nullptr, 0); // empty, with the input's character size
    first.Write(y);
    const ULONG cbFirst = y.GetSize();
    const BYTE* pbFirst = y.GetBody();
    CXStream z(in.ulType, 'F', EX_META_VERSION);
    Load(z, in, pbFirst, cbFirst);
    T second;
    second.Read(z);
    CXStream w(in.ulType, 'F', EX_META_VERSION);
    Load(w, in, nullptr, 0);
    second.Write(w);
    if (w.GetSize() != cbFirst || (cbFirst != 0 && std::memcmp(w.GetBody(), pbFirst, cbFirst) != 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const BYTE bSelect = data[0];
    const SInput in{TYPES[(bSelect >> 2) & 3], static_cast<BYTE>((bSelect & 0x20) ? 0 : 2)};

    CLXRefArray<CSelector> asMaster;
    for (ULONG ulPID : {1u, 2u, 3u}) {
        CSelector* pSel = new CSelector;
        pSel->m_ulPID = ulPID;
        asMaster.Add(pSel);
    }
    CMasterSelectorScope scope((bSelect & 0x10) ? &asMaster : nullptr);
    switch (bSelect & 3) {
    case 0: RoundTrip<CServerConfig>(in, data + 1, size - 1); break;
    case 1: RoundTrip<CFilter>(in, data + 1, size - 1); break;
    case 2: RoundTrip<CMessageHandlerConfig>(in, data + 1, size - 1); break;
    default: RoundTrip<CForwarderConfig>(in, data + 1, size - 1); break;
    }
    if (g_pMasterSelectorArray != ((bSelect & 0x10) ? &asMaster : nullptr))
        std::abort();
    return 0;
}
