/*
 * Makes a random GUID from the kernel's generator; pguid is written only on success.
 */
#include "platform/Guid.h"

#include "platform/WinError.h"

#include <cerrno>
#include <sys/random.h>

HRESULT CoCreateGuid(GUID* pguid)
{
    BYTE ab[16];
    size_t got = 0;
    while (got < sizeof ab) {
        // May return fewer bytes than asked, so each round continues at got.
        ssize_t n = getrandom(ab + got, sizeof ab - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return HRESULT_FROM_WIN32(ErrnoToWin32(errno));
        }
        got += static_cast<size_t>(n);
    }
    // Data3 is little-endian in memory, so its high byte is ab[7]: 0xA7 becomes 0x47.
    ab[7] = static_cast<BYTE>((ab[7] & 0x0F) | 0x40); // Data3's high nibble: version 4
    ab[8] = static_cast<BYTE>((ab[8] & 0x3F) | 0x80); // variant 10xx
    std::memcpy(pguid, ab, sizeof ab);
    return S_OK;
}
