// CServerInfo: the server's answer to the hello (XTYPE_SERVER_INFO). Its record: the computer
// name and the server name as indexed strings, then the server program's version as a ULONG
// (one byte each for major, minor, build and revision).
#pragma once

#include "core/LXString.h"

#include <utility>

class CXStream;

class CServerInfo {
public:
    CServerInfo() noexcept = default;
    CServerInfo(CLXString lxsComputerName, CLXString lxsServerName, DWORD dwVersion) noexcept
        : m_lxsComputerName(std::move(lxsComputerName)), m_lxsServerName(std::move(lxsServerName)),
          m_dwVersion(dwVersion)
    {
    }

    void Write(CXStream& rxtrm) const;
    // A record cut short throws CXException(XERR_CORRUPT).
    void Read(CXStream& rxtrm);

    CLXString m_lxsComputerName;
    CLXString m_lxsServerName;
    DWORD m_dwVersion = 0;
};
