// The uploads of the General page, as far as the page and the editor use them until the
// upload itself is built: an upload of one configuration to one connection with its status.
#pragma once

#include "core/LXArray.h"
#include "platform/base/WinTypes.h"

class CLXConnection;
class CServerConfig;
class CXSocket;

class CConfigUpload {
public:
    CConfigUpload(CLXConnection* pConnection, CServerConfig* pConfig)
        : m_pConfig(pConfig)
        , m_pConnection(pConnection)
    {
    }

    CXSocket* m_pxsock = nullptr;
    CServerConfig* m_pConfig;
    CLXConnection* m_pConnection;
    long m_lStatus = 1;
    DWORD m_dwLastError = 0;
};

class CConfigUploadArray : public CLXPtrArray<CConfigUpload> {
public:
    CConfigUpload* FindUpload(const CServerConfig* pConfig, const CLXConnection* pConnection) const
    {
        for (ULONG i = 0; i < GetSize(); i++)
            if (GetAt(i)->m_pConfig == pConfig && GetAt(i)->m_pConnection == pConnection)
                return GetAt(i);
        return nullptr;
    }
};
