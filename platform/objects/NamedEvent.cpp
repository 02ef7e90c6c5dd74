#include "platform/objects/NamedEvent.h"

#include <unistd.h>

CNamedEventObject::~CNamedEventObject() { ForgetNamedObject(m_strPath); }

std::shared_ptr<CNamedEventObject> CNamedEventObject::Open(const std::string& strPath, bool bInitialState,
                                                           bool* pbFirst)
{
    std::shared_ptr<CNamedEventObject> p(new CNamedEventObject(strPath));
    p->m_fdFifo = OpenNamedObjectFifo(strPath);
    if (!p->m_fdFifo.IsValid())
        return nullptr;
    const bool bJoined = p->m_users.Join(strPath, [&](bool bFirst) {
        *pbFirst = bFirst;
        if (bFirst) {
            p->Drain();
            if (bInitialState)
                p->Set();
        }
        return true;
    });
    return bJoined ? p : nullptr;
}

void CNamedEventObject::Set()
{
    const BYTE b = 1;
    // A full FIFO (EAGAIN) is an event that is set already.
    [[maybe_unused]] ssize_t n = write(m_fdFifo.Get(), &b, 1);
}

bool CNamedEventObject::Drain()
{
    BYTE ab[256];
    bool bAny = false;
    for (;;) {
        const ssize_t n = read(m_fdFifo.Get(), ab, sizeof ab);
        if (n <= 0)
            return bAny;
        bAny = true;
        if (n < static_cast<ssize_t>(sizeof ab))
            return true;
    }
}

HANDLE CreateNamedEvent(LPCWSTR pszName, bool bInitialState)
{
    std::string strPath;
    if (!GetNamedObjectPath(pszName, "event", strPath))
        return nullptr;
    bool bFound = false;
    bool bFirst = false;
    std::shared_ptr<CKernelObject> p = FindOrMakeNamedObject(
        strPath, [&] { return CNamedEventObject::Open(strPath, bInitialState, &bFirst); }, &bFound);
    if (!p)
        return nullptr;
    HANDLE h = CreateKernelHandle(std::move(p));
    SetLastError(bFound || !bFirst ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}
