/*
 * Reads and writes one handler configuration as a stream record. Both directions must keep the
 * same field order, which differs from the order of the members: object id and init string come
 * before cookie reset.
 */
#include "core/MessageHandlerConfig.h"

#include "core/XStream.h"
#include "core/XTypes.h"

CMessageHandlerConfig::CMessageHandlerConfig(CXStream& rxs)
{
    Read(rxs);
}

void CMessageHandlerConfig::Read(CXStream& rxs)
{
    // The stream's type decides whether a description is present, so Write makes the same test; a
    // mismatch would shift every later string.
    if (rxs.GetType() == XTYPE_WORKSPACE)
        m_lxsDescription = rxs.ReadIndexedString();
    m_lxsName = rxs.ReadIndexedString();
    m_lxsObjectId = rxs.ReadIndexedString();
    m_lxsInitString = rxs.ReadIndexedString();
    m_lxsCookieReset = rxs.ReadIndexedString();
    m_filter.Read(rxs);
    rxs.ReadStringArray(m_alxsKeys);
    m_rs.Read(rxs);
}

void CMessageHandlerConfig::Write(CXStream& rxs) const
{
    if (rxs.GetType() == XTYPE_WORKSPACE)
        rxs.WriteIndexedString(m_lxsDescription);
    rxs.WriteIndexedString(m_lxsName);
    rxs.WriteIndexedString(m_lxsObjectId);
    rxs.WriteIndexedString(m_lxsInitString);
    rxs.WriteIndexedString(m_lxsCookieReset);
    m_filter.Write(rxs);
    rxs.WriteStringArray(m_alxsKeys);
    m_rs.Write(rxs);
}
