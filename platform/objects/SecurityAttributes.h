// Security attributes, as far as the programs use them: a descriptor whose access list is
// present but NULL gives every account full access. That is the one meaning they have here:
// a file made by CreateFileW with such attributes is readable and writable by every local
// account (mode 0666, whatever the umask); anything else makes it with the usual mode (0666
// less the umask). Named kernel objects are usable by every account whatever they are given.
#pragma once

#include "platform/base/WinTypes.h"

inline constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;

// An access list; none is ever built here, only the NULL one is given.
struct ACL;
using PACL = ACL*;

struct SECURITY_DESCRIPTOR {
    DWORD dwRevision;
    BOOL bDaclPresent;
    PACL pDacl;
};
using PSECURITY_DESCRIPTOR = void*;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};

// FALSE (ERROR_INVALID_PARAMETER) for a null descriptor or another revision.
BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision);
// FALSE (ERROR_INVALID_PARAMETER) for a null or uninitialised descriptor, or an access list
// other than NULL (none can be built here).
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl,
                               BOOL bDaclDefaulted);

// TRUE when the attributes grant every account full access (a present NULL access list).
bool GrantsEveryAccount(const SECURITY_ATTRIBUTES* psa);
