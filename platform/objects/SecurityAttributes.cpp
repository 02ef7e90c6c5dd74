/*
 * Records and recognises a single kind of grant. A descriptor is initialised first, then given its
 * list, and GrantsEveryAccount reads the result; the revision field doubles as the mark of an
 * initialised descriptor.
 */
#include "platform/objects/SecurityAttributes.h"

#include "platform/base/WinError.h"

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision)
{
    if (pSecurityDescriptor == nullptr || dwRevision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor) = SECURITY_DESCRIPTOR{dwRevision, FALSE, nullptr};
    return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl,
                               BOOL /*bDaclDefaulted*/)
{
    auto* psd = static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor);
    if (psd == nullptr || psd->dwRevision != SECURITY_DESCRIPTOR_REVISION || pDacl != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    psd->bDaclPresent = bDaclPresent;
    psd->pDacl = nullptr;
    return TRUE;
}

bool GrantsEveryAccount(const SECURITY_ATTRIBUTES* psa)
{
    if (psa == nullptr || psa->lpSecurityDescriptor == nullptr)
        return false;
    const auto* psd = static_cast<const SECURITY_DESCRIPTOR*>(psa->lpSecurityDescriptor);
    // The flag is needed besides the null list: right after InitializeSecurityDescriptor pDacl is
    // already null but bDaclPresent is FALSE, so such a descriptor grants nothing extra.
    return psd->dwRevision == SECURITY_DESCRIPTOR_REVISION && psd->bDaclPresent && psd->pDacl == nullptr;
}
