// CForwarderConfig: one forwarder of a server configuration: the server connects to another
// server, subscribes with the forwarder's filter and takes that server's messages into its
// own cache, following the retry schedule while the other server cannot be reached.
//
// Record:
//   description     indexed string, XTYPE_WORKSPACE streams only
//   port            ULONG
//   name, cookie reset, address   3 indexed strings
//   filter          filter record (Filter.h)
//   retry schedule  step array (RetrySchedule.h)
#pragma once

#include "core/Filter.h"
#include "core/RetrySchedule.h"

inline constexpr ULONG LX_DEFAULT_PORT = 54022; // the port of a new configuration or forwarder

class CForwarderConfig {
public:
    // The fewest bytes a forwarder record takes.
    static constexpr ULONG MIN_RECORD_SIZE = 4 + 3 * 4 + CFilter::MIN_RECORD_SIZE + 4;

    // Empty texts, port 54022, empty schedule and filter.
    CForwarderConfig() noexcept = default;
    // Reads a forwarder record (Read).
    explicit CForwarderConfig(CXStream& rxs);
    // Copies every member; the filter shares its selectors by reference.
    CForwarderConfig(const CForwarderConfig&) = default;
    CForwarderConfig& operator=(const CForwarderConfig&) = default;

    // A record cut short throws CXException(XERR_CORRUPT); the forwarder is then incomplete
    // and is to be discarded. A record without a description keeps the forwarder's.
    void Read(CXStream& rxs);
    void Write(CXStream& rxs) const;

    CLXString m_lxsDescription; // kept in workspaces only
    CLXString m_lxsName;        // also the name of the forwarder's registry subkey on the server
    CLXString m_lxsCookieReset; // "Begin", "End" or empty: where the stream restarts when its position is reset
    CLXString m_lxsAddress;     // the other server: host name or dotted address
    ULONG m_ulPort = LX_DEFAULT_PORT;
    CRetrySchedule m_rs;
    CFilter m_filter;
};
