// A file descriptor with one owner, and the opens that the files of several processes share:
// they never follow a symbolic link, never block on a FIFO planted in place of a file, and
// tell whether the open made the file.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>
#include <sys/types.h>

class CUniqueFd {
public:
    CUniqueFd() noexcept = default;
    explicit CUniqueFd(int fd) noexcept : m_fd(fd) {}
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(other.Release()) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;
    ~CUniqueFd() { Reset(); }

    int Get() const noexcept { return m_fd; }
    bool IsValid() const noexcept { return m_fd >= 0; }
    explicit operator bool() const noexcept { return IsValid(); }
    int Release() noexcept
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the descriptor held (if any) and holds fd.
    void Reset(int fd = -1) noexcept;

private:
    int m_fd = -1;
};

// Opens a regular file with oflags (O_RDONLY, O_WRONLY or O_RDWR, and O_CREAT to make a
// missing file; always close-on-exec). A file made by this call gets createMode exactly,
// whatever the umask, when bExactMode, else createMode less the umask; *pbCreated (when
// given) tells whether it was made. A symbolic link, or anything but a regular file, in the
// path's last component is refused with ERROR_ACCESS_DENIED. Invalid with the last error set
// on failure.
CUniqueFd OpenRegularFile(const std::string& strPath, int oflags, mode_t createMode, bool bExactMode,
                          bool* pbCreated);

// flock(2), retried when a signal interrupts it. FALSE with the last error set.
bool LockFile(int fd, int operation);
