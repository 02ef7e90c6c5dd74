#include "core/LogMsg.h"

#include "core/ByteOrder.h"
#include "core/XStream.h"
#include "core/XVersion.h"

namespace {
// Process id, thread id, line, GMT and bias.
constexpr ULONG FIXED_FIELDS = 4 + 4 + 4 + 8 + 2;
} // namespace

CLogMsg::CLogMsg(CXStream& rxtrm, EForm eForm)
{
    Read(rxtrm, eForm);
}

BOOL CLogMsg::HasKey(const CXStream& rxtrm, EForm eForm) noexcept
{
    return eForm == formServer && (rxtrm.GetFormat() == 'F' || rxtrm.GetFormat() == 'S');
}

void CLogMsg::Read(CXStream& rxtrm, EForm eForm)
{
    if (HasKey(rxtrm, eForm)) {
        m_lxsKey = rxtrm.ReadIndexedString();
        m_guid = rxtrm.ReadGUID();
    }
    m_ulType = rxtrm.ReadULONG();
    if (m_ulType == _LX_PLACEHOLDER && rxtrm.GetVersion() >= EX_META_VERSION) {
        m_dwlGMT = 0;
        m_sBias = 0;
        m_ulLine = m_ulPID = m_ulTID = 0;
        m_lxsComponent = m_lxsContext = m_lxsMachine = m_lxsProcess = m_lxsModule = m_lxsFile = m_lxsMessage =
            CLXString();
        return;
    }
    const BYTE* pb = rxtrm.ReadBytes(FIXED_FIELDS);
    m_ulPID = LoadBE32(pb);
    m_ulTID = LoadBE32(pb + 4);
    m_ulLine = LoadBE32(pb + 8);
    m_dwlGMT = LoadBE64(pb + 12);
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
