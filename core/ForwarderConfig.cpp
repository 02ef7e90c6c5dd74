/*
 * Loads and stores a forwarder as a flat run of fields. The record has no field tags, so Read and
 * Write must keep the same order and the same stream-type test; the filter and the schedule handle
 * their own parts last.
 */
#include "core/ForwarderConfig.h"

#include "core/XStream.h"
#include "core/XTypes.h"

CForwarderConfig::CForwarderConfig(CXStream& rxs)
{
    Read(rxs);
}

void CForwarderConfig::Read(CXStream& rxs)
{
    if (rxs.GetType() == XTYPE_WORKSPACE)
        m_lxsDescription = rxs.ReadIndexedString();
    m_ulPort = rxs.ReadULONG();
    m_lxsName = rxs.ReadIndexedString();
    m_lxsCookieReset = rxs.ReadIndexedString();
    m_lxsAddress = rxs.ReadIndexedString();
    m_filter.Read(rxs);
    m_rs.Read(rxs);
}

void CForwarderConfig::Write(CXStream& rxs) const
{
    if (rxs.GetType() == XTYPE_WORKSPACE)
        rxs.WriteIndexedString(m_lxsDescription);
    rxs.WriteULONG(m_ulPort);
    rxs.WriteIndexedString(m_lxsName);
    rxs.WriteIndexedString(m_lxsCookieReset);
    rxs.WriteIndexedString(m_lxsAddress);
    m_filter.Write(rxs);
    m_rs.Write(rxs);
}
