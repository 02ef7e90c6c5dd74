/*
 * Both entry points take the shortened host name as bytes and share one template that copies it
 * out or reports the size needed. The wide form converts after the cut, so the limit counts bytes
 * there too.
 */
#include "platform/base/ComputerName.h"

#include "platform/base/TextConvert.h"
#include "platform/base/WinError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {
bool ComputerName(std::string& strName)
{
    // Zero-filled and passed one byte short, so the name is terminated even if it was truncated.
    char szHost[HOST_NAME_MAX + 1] = {};
    if (gethostname(szHost, sizeof szHost - 1) != 0) {
        SetLastError(ErrnoToWin32(errno));
        return false;
    }
    size_t cb = std::strcspn(szHost, ".");
    if (cb > MAX_COMPUTERNAME_LENGTH) {
        // A two-byte character at bytes 14 and 15 moves the cut from 15 back to 14.
        cb = MAX_COMPUTERNAME_LENGTH;
        // Back off to the first byte of the character that the cut would split.
        while (cb > 0 && (static_cast<unsigned char>(szHost[cb]) & 0xC0) == 0x80)
            cb--;
    }
    strName.assign(szHost, cb);
    return true;
}

template <class CH>
BOOL CopyOut(const std::basic_string<CH>& str, CH* pszBuffer, DWORD* pcch)
{
    const DWORD cchNeeded = static_cast<DWORD>(str.size()) + 1;
    // With a null buffer *pcch is only written, so a caller can ask for the size.
    if (pszBuffer == nullptr || *pcch < cchNeeded) {
        *pcch = cchNeeded;
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::copy(str.begin(), str.end(), pszBuffer);
    pszBuffer[str.size()] = 0;
    *pcch = cchNeeded - 1;
    return TRUE;
}
} // namespace

BOOL GetComputerNameA(char* pszBuffer, DWORD* pcch)
{
    std::string strName;
    return ComputerName(strName) ? CopyOut(strName, pszBuffer, pcch) : FALSE;
}

BOOL GetComputerNameW(WCHAR* pszBuffer, DWORD* pcch)
{
    std::string strName;
    return ComputerName(strName) ? CopyOut(MTOW(strName), pszBuffer, pcch) : FALSE;
}
