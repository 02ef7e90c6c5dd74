#include "platform/objects/NamedObject.h"

#include "platform/files/SandboxPaths.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {
constexpr size_t kMaxEncodedName = 240; // room for the longest suffix (".mutex.users") in 255 bytes
constexpr mode_t kEveryAccount = 0666;
constexpr mode_t kFolderMode = 01777;

bool IsKeptAsIs(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'-';
}

// The folder, made with its parents when missing; a folder made here is open to every
// account (sticky, so nobody removes another account's files).
bool MakeFolder(const std::string& strDir)
{
    struct stat st{};
    if (stat(strDir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const size_t slash = strDir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(strDir.substr(0, slash))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (mkdir(strDir.c_str(), kFolderMode) == 0) {
        if (chmod(strDir.c_str(), kFolderMode) != 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        return true;
    }
    if (errno == EEXIST && stat(strDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    SetLastErrorFromErrno(errno);
    return false;
}

std::string FolderOf(const std::string& strPath) { return strPath.substr(0, strPath.find_last_of('/')); }

struct CTableEntry {
    std::weak_ptr<CKernelObject> pObject;
    pid_t pid;
};

class CNamedObjectTable {
public:
    // Recursive: making an object that fails destroys it, and its destructor forgets its path.
    std::recursive_mutex m_mtx;
    std::unordered_map<std::string, CTableEntry> m_map;
};

// Never destroyed: objects may still be closed while the process exits.
CNamedObjectTable& Table()
{
    static CNamedObjectTable* s_pTable = new CNamedObjectTable;
    return *s_pTable;
}
} // namespace

std::string EncodeObjectName(std::u16string_view svName)
{
    static const char kHex[] = "0123456789abcdef";
    std::string str;
    str.reserve(svName.size());
    for (char16_t c : svName) {
        if (IsKeptAsIs(c)) {
            str += static_cast<char>(c);
            continue;
        }
        str += '%';
        for (int shift = 12; shift >= 0; shift -= 4)
            str += kHex[(c >> shift) & 0xF];
    }
    return str;
}

bool MakeNamedObjectFolder(std::string& strDir)
{
    strDir = GetNamedObjectDir();
    return MakeFolder(strDir);
}

bool GetNamedObjectPath(LPCWSTR pszName, const char* pszKind, std::string& strPath)
{
    const size_t cch = pszName ? WcsLen(pszName) : 0;
    if (cch == 0) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const std::string strName = EncodeObjectName(std::u16string_view(pszName, cch));
    if (strName.size() > kMaxEncodedName) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::string strDir;
    if (!MakeNamedObjectFolder(strDir))
        return false;
    strPath = strDir + "/" + strName + "." + pszKind;
    return true;
}

CUniqueFd OpenNamedObjectFifo(const std::string& strPath)
{
    const bool bMade = mkfifo(strPath.c_str(), kEveryAccount) == 0;
    if (!bMade && errno != EEXIST) {
        SetLastErrorFromErrno(errno);
        return {};
    }
    // Read-write, so that the open never waits for a peer and the FIFO's bytes stay while
    // this process has it open.
    CUniqueFd fd(open(strPath.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsValid()) {
        SetLastError(errno == ELOOP || errno == EISDIR ? ERROR_INVALID_HANDLE : ErrnoToWin32(errno));
        return {};
    }
    struct stat st{};
    if (fstat(fd.Get(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    if (bMade && fchmod(fd.Get(), kEveryAccount) != 0) {
        SetLastErrorFromErrno(errno);
        return {};
    }
    return fd;
}

CUniqueFd OpenNamedObjectFile(const std::string& strPath)
{
    CUniqueFd fd = OpenRegularFile(strPath, O_RDWR | O_CREAT, kEveryAccount, true, nullptr);
    if (!fd.IsValid() && GetLastError() == ERROR_ACCESS_DENIED) {
        // A link or a file of another type: not an object of this kind.
        struct stat st{};
        if (lstat(strPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            SetLastError(ERROR_INVALID_HANDLE);
    }
    return fd;
}

bool CNamedObjectUsers::Join(const std::string& strPath, const std::function<bool(bool bFirst)>& fnInit)
{
    // Only one process decides at a time: between this process's exclusive try and its
    // change to a shared lock, no other process may try.
    CUniqueFd fdGate = OpenNamedObjectFile(FolderOf(strPath) + "/creation.lock");
    if (!fdGate.IsValid() || !LockFile(fdGate.Get(), LOCK_EX))
        return false;
    CUniqueFd fdUsers = OpenNamedObjectFile(strPath + ".users");
    if (!fdUsers.IsValid())
        return false;
    bool bFirst = true;
    if (flock(fdUsers.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        bFirst = false;
        if (!LockFile(fdUsers.Get(), LOCK_SH))
            return false;
    }
    if (!fnInit(bFirst))
        return false;
    if (bFirst && !LockFile(fdUsers.Get(), LOCK_SH))
        return false;
    m_fdUsers = std::move(fdUsers);
    return true; // closing the gate's descriptor releases it
}

std::shared_ptr<CKernelObject> FindOrMakeNamedObject(const std::string& strPath,
                                                     const std::function<std::shared_ptr<CKernelObject>()>& fnMake,
                                                     bool* pbFound)
{
    CNamedObjectTable& table = Table();
    std::lock_guard<std::recursive_mutex> lock(table.m_mtx);
    const pid_t pid = getpid();
    auto it = table.m_map.find(strPath);
    if (it != table.m_map.end() && it->second.pid == pid) {
        if (std::shared_ptr<CKernelObject> p = it->second.pObject.lock()) {
            *pbFound = true;
            return p;
        }
    }
    *pbFound = false;
    std::shared_ptr<CKernelObject> p = fnMake();
    if (p)
        table.m_map[strPath] = CTableEntry{p, pid};
    return p;
}

void ForgetNamedObject(const std::string& strPath)
{
    CNamedObjectTable& table = Table();
    std::lock_guard<std::recursive_mutex> lock(table.m_mtx);
    auto it = table.m_map.find(strPath);
    if (it != table.m_map.end() && it->second.pObject.expired())
        table.m_map.erase(it);
}

void* MapNamedObjectState(int fd, size_t cbFile, bool bFirst)
{
    if (bFirst) {
        // Whatever an earlier life of the name left is void, an older protocol's file included.
        if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(cbFile)) != 0) {
            SetLastErrorFromErrno(errno);
            return nullptr;
        }
    } else {
        struct stat st{};
        if (fstat(fd, &st) != 0) {
            SetLastErrorFromErrno(errno);
            return nullptr;
        }
        if (st.st_size != static_cast<off_t>(cbFile)) {
            SetLastError(ERROR_BAD_FORMAT);
            return nullptr;
        }
    }
    void* pv = mmap(nullptr, cbFile, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pv == MAP_FAILED) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    return pv;
}
