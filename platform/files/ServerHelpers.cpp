/*
 * Answers Windows-style questions about paths, memory and errors from Linux sources, and moves
 * files. Program paths and memory figures are read from /proc at each call; a path is found as
 * UTF-8 and then copied into the caller's buffer, converted for the 16-bit forms. A move tries a
 * plain rename and, across file systems, copies beside the target and renames that, so the
 * target's name never shows a half-copied file.
 */
#include "platform/files/ServerHelpers.h"

#include "platform/files/FileIO.h"
#include "platform/objects/KernelObject.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <malloc.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends in place, adding a '/' unless the path is empty or ends in one. Sizes count characters
// with the terminator: /tmp and a.txt need 4 + 1 + 5 + 1 = 11. The checks come before the first
// write, so a failure leaves the path as it was.
template <class Char>
BOOL AppendName(Char* pszPath, size_t cchPath, const Char* pszFile)
{
    if (!pszPath || !pszFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t cch = std::char_traits<Char>::length(pszPath), cchFile = std::char_traits<Char>::length(pszFile);
    size_t cchSeparator = cch && pszPath[cch - 1] != Char('/') ? 1 : 0;
    if (cch + cchSeparator + cchFile + 1 > cchPath) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (cchSeparator)
        pszPath[cch++] = Char('/');
    std::char_traits<Char>::copy(pszPath + cch, pszFile, cchFile + 1);
    return TRUE;
}

// Reads a whole file of /proc.
bool ReadProcFile(const char* pszPath, std::string& text)
{
    int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[4096];
    ssize_t n;
    // Files of /proc do not report a useful size, so reading goes on until read gives 0; a read
    // interrupted by a signal is tried again.
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return n == 0;
}

// readlink cuts a long path without an error and adds no terminator. A result that fills the
// buffer may be cut, so the size doubles, from 256 up to 65536, until there is room to spare.
bool ProgramPath(std::string& path)
{
    for (size_t cb = 256; cb <= 65536; cb *= 2) {
        path.resize(cb);
        ssize_t n = readlink("/proc/self/exe", path.data(), cb);
        if (n < 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        if (static_cast<size_t>(n) < cb) {
            path.resize(static_cast<size_t>(n));
            return true;
        }
    }
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
}

// The path of the file whose mapping holds the address, from /proc/self/maps.
bool MappedFilePath(const void* pAddress, std::string& path)
{
    std::string maps;
    if (!ReadProcFile("/proc/self/maps", maps)) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    auto address = reinterpret_cast<std::uintptr_t>(pAddress);
    for (size_t b = 0; b < maps.size();) {
        size_t e = maps.find('\n', b);
        std::string line = maps.substr(b, e == std::string::npos ? e : e - b);
        b = e == std::string::npos ? maps.size() : e + 1;
        unsigned long long start = 0, end = 0;
        // The end of a range is exclusive: an address equal to it lies outside this mapping.
        if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) != 2 || address < start || address >= end)
            continue;
        // The fields before the path hold no '/', so the first one starts the path, even if it
        // contains spaces.
        size_t slash = line.find('/');
        if (slash == std::string::npos)
            break;   // an anonymous mapping
        path = line.substr(slash);
        return true;
    }
    SetLastError(ERROR_INVALID_ADDRESS);
    return false;
}

// Gives the length without the terminator, or 0 on failure. The buffer is emptied first, so after
// a failure it holds a terminated empty string; a path that does not fit is never cut. When the
// search failed, its last error is left in place.
DWORD CopyPath(bool blFound, const std::string& path, char* pszPath, DWORD cchPath)
{
    if (!pszPath || !cchPath)
        return 0;
    pszPath[0] = 0;
    if (!blFound)
        return 0;
    if (path.size() + 1 > cchPath) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(pszPath, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

DWORD CopyPath(bool blFound, const std::string& path, WCHAR* pszPath, DWORD cchPath)
{
    if (!pszPath || !cchPath)
        return 0;
    pszPath[0] = 0;
    if (!blFound)
        return 0;
    std::u16string w;
    if (!Utf8ToUtf16Strict(path, w)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (w.size() + 1 > cchPath) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(pszPath, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(w.size());
}

// The system's text of the error; empty when it has none.
std::string SystemErrorText(DWORD dwError)
{
    if (dwError == 0 || dwError == ERROR_ALREADY_EXISTS)
        return "";
    // For example, 0x80070005 becomes 5.
    if ((dwError & 0xFFFF0000u) == 0x80070000u)   // an HRESULT made from a Windows error
        dwError &= 0xFFFF;
    std::string text = ErrorText(dwError);
    // ErrorText's sentence for an unknown number counts as no text, so that the caller's default
    // is used; the wording here must match it exactly.
    return text == "Unknown error " + std::to_string(dwError) + "." ? "" : text;
}

BOOL Fail(DWORD dwError)
{
    SetLastError(dwError);
    return FALSE;
}

// The final step of a move: the rename into place, replacing the target only when asked to.
int RenameInto(const char* pszFrom, const char* pszTarget, BOOL bReplace)
{
    // RENAME_NOREPLACE makes the kernel check and rename in one step, so a target that appears
    // meanwhile is not overwritten; the call fails with EEXIST.
    return bReplace ? rename(pszFrom, pszTarget) : renameat2(AT_FDCWD, pszFrom, AT_FDCWD, pszTarget, RENAME_NOREPLACE);
}

BOOL CopyAcross(const char* pszSource, const char* pszTarget, BOOL bReplace)
{
    int in = open(pszSource, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(ErrnoToWin32(errno));
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return Fail(ERROR_NOT_SAME_DEVICE);
    }
    std::string target(pszTarget);
    size_t slash = target.rfind('/');
    // The temporary file lies in the target's folder because a rename works only within one file
    // system.
    std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".lxmove-XXXXXX";
    int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        DWORD dw = ErrnoToWin32(errno);
        close(in);
        return Fail(dw);
    }
    DWORD dwError = CopyFileData(in, out);
    close(in);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // The times are set after the data, since writing would change them again, and fsync comes
    // before the rename so that the target's name never stands for unwritten data.
    if (!dwError && (fchmod(out, st.st_mode & 07777) != 0 || futimens(out, times) != 0 || fsync(out) != 0))
        dwError = ErrnoToWin32(errno);
    if (close(out) != 0 && !dwError)
        dwError = ErrnoToWin32(errno);
    if (!dwError && RenameInto(temp.c_str(), pszTarget, bReplace) != 0)
        dwError = ErrnoToWin32(errno);
    if (dwError) {
        unlink(temp.c_str());
        return Fail(dwError);
    }
    // The source goes last, so any earlier failure leaves it intact.
    unlink(pszSource);
    return TRUE;
}

} // namespace

BOOL AppendFileName(char* pszPath, size_t cchPath, const char* pszFile)
{
    return AppendName(pszPath, cchPath, pszFile);
}

BOOL AppendFileName(WCHAR* pszPath, size_t cchPath, LPCWSTR pszFile)
{
    return AppendName(pszPath, cchPath, pszFile);
}

DWORD GetModulePath(WCHAR* pszPath, DWORD cchPath)
{
    std::string path;
    bool blFound = ProgramPath(path);
    return CopyPath(blFound, path, pszPath, cchPath);
}

DWORD GetModulePath(char* pszPath, DWORD cchPath)
{
    std::string path;
    bool blFound = ProgramPath(path);
    return CopyPath(blFound, path, pszPath, cchPath);
}

DWORD GetModulePathOfAddress(WCHAR* pszPath, const void* pAddress, DWORD cchPath)
{
    std::string path;
    bool blFound = MappedFilePath(pAddress, path);
    return CopyPath(blFound, path, pszPath, cchPath);
}

DWORD GetModulePathOfAddress(char* pszPath, const void* pAddress, DWORD cchPath)
{
    std::string path;
    bool blFound = MappedFilePath(pAddress, path);
    return CopyPath(blFound, path, pszPath, cchPath);
}

BOOL GetModuleDir(std::u16string& strDir)
{
    std::string path;
    std::u16string w;
    if (!ProgramPath(path) || !Utf8ToUtf16Strict(path, w))
        return FALSE;
    size_t slash = w.rfind(u'/');
    if (slash == std::u16string::npos)
        return FALSE;
    // /opt/app/server gives /opt/app; a program directly in the root folder gives / and not an
    // empty string.
    strDir = slash == 0 ? u"/" : w.substr(0, slash);
    return TRUE;
}

DWORDLONG GetPrivateMemoryNT()
{
    std::string status;
    if (!ReadProcFile("/proc/self/status", status))
        return 0;
    DWORDLONG cb = 0;
    // The newline before each name matches it only at the start of a line. The values are in kB:
    // 2048 resident and 512 swapped give 2560 * 1024 = 2621440 bytes. A missing field adds
    // nothing.
    for (const char* pszField : {"\nRssAnon:", "\nVmSwap:"}) {
        size_t at = status.find(pszField);
        if (at != std::string::npos)
            cb += std::strtoull(status.c_str() + at + std::strlen(pszField), nullptr, 10) * 1024;
    }
    return cb;
}

DWORDLONG GetPrivateMemory9x()
{
    return GetPrivateMemoryNT();
}

BOOL SetProcessWorkingSetSize(HANDLE hProcess, SIZE_T dwMinimumWorkingSetSize, SIZE_T dwMaximumWorkingSetSize)
{
    if (hProcess != GetCurrentProcess() || dwMinimumWorkingSetSize > dwMaximumWorkingSetSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

void GetSystemErrorText(DWORD dwError, WCHAR* pszBuffer, DWORD cchBuffer, LPCWSTR pszDefault)
{
    if (!pszBuffer || !cchBuffer)
        return;
    std::u16string text = Utf8ToUtf16(SystemErrorText(dwError));
    if (!text.empty() && text.size() < cchBuffer)
        WcsCpy(pszBuffer, text.c_str());
    else
        WcsCpyN(pszBuffer, cchBuffer, pszDefault ? pszDefault : u"");
}

void GetSystemErrorText(DWORD dwError, char* pszBuffer, DWORD cchBuffer, const char* pszDefault)
{
    if (!pszBuffer || !cchBuffer)
        return;
    std::string text = SystemErrorText(dwError);
    // The strict comparison leaves room for the terminator: a text of 20 bytes needs a buffer of
    // 21. A longer system text gives way to the default, and only the default is ever cut.
    const char* pszText = !text.empty() && text.size() < cchBuffer ? text.c_str() : pszDefault ? pszDefault : "";
    size_t cch = std::min<size_t>(std::strlen(pszText), cchBuffer - 1);
    std::memcpy(pszBuffer, pszText, cch);
    pszBuffer[cch] = 0;
}

BOOL ReplaceFileByMove(const char* pszSource, const char* pszTarget, BOOL bReplace)
{
    if (!pszSource || !pszTarget)
        return Fail(ERROR_INVALID_PARAMETER);
    if (RenameInto(pszSource, pszTarget, bReplace) == 0)
        return TRUE;
    // EXDEV means that the paths lie on different file systems, which a copy can overcome; any
    // other failure, such as an existing target, is final.
    if (errno != EXDEV)
        return Fail(ErrnoToWin32(errno));
    return CopyAcross(pszSource, pszTarget, bReplace);
}

void ReleaseFreeHeapMemory() noexcept
{
    // Freed blocks can stay with the allocator; the 0 asks it to keep as little spare memory as
    // possible at the top of the heap.
    malloc_trim(0);
}

// A block of 131072 bytes or more that no free heap space can hold normally gets its own mapping,
// which returns to the system as soon as the block is freed.
void UseOwnMappingsForLargeBlocks() noexcept
{
    // Setting the threshold fixes it (and the trim threshold with it).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}
