// CMessageHandlerConfig: one message handler of a server configuration: the object the
// server creates and feeds with the messages its filter and keys let through, and the retry
// schedule it follows when the handler cannot be created.
//
// Record:
//   description     indexed string, XTYPE_WORKSPACE streams only
//   name, object id, init string, cookie reset   4 indexed strings
//   filter          filter record (Filter.h)
//   message keys    string array
//   retry schedule  step array (RetrySchedule.h)
#pragma once

#include "core/Filter.h"
#include "core/LXArray.h"
#include "core/RetrySchedule.h"

class CMessageHandlerConfig {
public:
    // The fewest bytes a handler record takes.
    static constexpr ULONG MIN_RECORD_SIZE = 4 * 4 + CFilter::MIN_RECORD_SIZE + 4 + 4;

    // Empty texts, schedule, filter and keys.
    CMessageHandlerConfig() noexcept = default;
    // Reads a handler record (Read).
    explicit CMessageHandlerConfig(CXStream& rxs);
    // Copies every member; the filter shares its selectors by reference.
    CMessageHandlerConfig(const CMessageHandlerConfig&) = default;
    CMessageHandlerConfig& operator=(const CMessageHandlerConfig&) = default;

    // A record cut short throws CXException(XERR_CORRUPT); the handler is then incomplete
    // and is to be discarded. A record without a description keeps the handler's.
    void Read(CXStream& rxs);
    void Write(CXStream& rxs) const;

    CLXString m_lxsDescription; // kept in workspaces only
    CLXString m_lxsName;        // also the name of the handler's registry subkey on the server
    CLXString m_lxsCookieReset; // "Begin", "End" or empty: where the stream restarts when its position is reset
    CLXString m_lxsObjectId;    // a ProgID, or a CLSID in braces
    CLXString m_lxsInitString;  // handed to the handler when it starts
    CRetrySchedule m_rs;
    CFilter m_filter;
    CLXStringArray m_alxsKeys;  // the message keys it receives
};
