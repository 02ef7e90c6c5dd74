/*
 * Writes and reads three fields in one fixed order; Read assigns directly, so fields read before a
 * failure stay changed.
 */
#include "core/ServerInfo.h"

#include "core/XStream.h"

void CServerInfo::Write(CXStream& rxtrm) const
{
    rxtrm.WriteIndexedString(m_lxsComputerName);
    rxtrm.WriteIndexedString(m_lxsServerName);
    rxtrm.WriteULONG(m_dwVersion);
}

void CServerInfo::Read(CXStream& rxtrm)
{
    m_lxsComputerName = rxtrm.ReadIndexedString();
    m_lxsServerName = rxtrm.ReadIndexedString();
    m_dwVersion = rxtrm.ReadULONG();
}
