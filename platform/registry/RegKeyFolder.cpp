#include "platform/registry/RegKeyFolder.h"

#include "platform/base/Time.h"
#include "platform/base/WinError.h"
#include "platform/files/SandboxPaths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char kValuesFile[] = ".values";
constexpr char kValuesTemp[] = ".values.new";
constexpr char kLockFile[] = ".lock";

// Changes are made under this lock within the process, and under the key's file lock against
// other processes (on some file systems a file lock does not order the threads of a process).
std::mutex g_mtxChanges;
std::atomic<unsigned> g_uNameCounter{0};

LONG ErrnoResult(int err) { return static_cast<LONG>(ErrnoToWin32(err)); }

CUniqueFd OpenFolderAt(int dirfd, const char* name)
{
    return CUniqueFd(openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

CUniqueFd Duplicate(int fd) { return CUniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

FILETIME ToFileTime(const timespec& ts)
{
    return U64ToFileTime(FILETIME_UNIX_EPOCH + static_cast<DWORDLONG>(ts.tv_sec) * FILETIME_PER_SECOND +
                         static_cast<DWORDLONG>(ts.tv_nsec) / 100);
}

// A name for a hidden working folder of the store, unique among the running processes.
std::string WorkingName(const char* prefix)
{
    return prefix + std::to_string(getpid()) + "-" + std::to_string(g_uNameCounter++);
}

// --- roots ------------------------------------------------------------------------------------

std::string EnvValue(const char* name)
{
    const char* p = std::getenv(name);
    return p ? p : "";
}

std::string UserConfigHome()
{
    std::string x = EnvValue("XDG_CONFIG_HOME");
    if (!x.empty() && x[0] == '/')
        return x;
    std::string home = EnvValue("HOME");
    if (home.empty()) {
        passwd pw{};
        passwd* ppw = nullptr;
        char buf[4096];
        if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &ppw) == 0 && ppw && ppw->pw_dir)
            home = ppw->pw_dir;
    }
    return home.empty() ? "" : home + "/.config";
}

LONG MakeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string prefix = path.substr(0, i);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return ErrnoResult(errno);
    }
    return ERROR_SUCCESS;
}

// --- the key file and the key lock ----------------------------------------------------------

LONG ReadKeyFile(int dirfd, CRegKeyFile& kf)
{
    CUniqueFd f(openat(dirfd, kValuesFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!f)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoResult(errno);
    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = read(f.Get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoResult(errno);
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    return kf.Parse(text) ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

// The values of an open key; a root that never had a value has no file yet.
LONG ReadValuesAt(int dirfd, bool blRoot, CRegKeyFile& kf)
{
    LONG l = ReadKeyFile(dirfd, kf);
    if (l == ERROR_FILE_NOT_FOUND)
        return blRoot ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    return l;
}

LONG WriteAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoResult(errno);
        }
        done += static_cast<size_t>(n);
    }
    return ERROR_SUCCESS;
}

// Writes the key file whole to a temporary file, flushes it to disk and renames it over the
// old one, so that a reader sees either the old or the new file.
LONG WriteKeyFile(int dirfd, const CRegKeyFile& kf)
{
    std::string text = kf.Format();
    CUniqueFd f(openat(dirfd, kValuesTemp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!f)
        return ErrnoResult(errno);
    LONG l = WriteAll(f.Get(), text);
    if (!l && fsync(f.Get()) != 0)
        l = ErrnoResult(errno);
    if (!l && close(f.Release()) != 0)
        l = ErrnoResult(errno);
    if (!l && renameat(dirfd, kValuesTemp, dirfd, kValuesFile) != 0)
        l = ErrnoResult(errno);
    if (l)
        unlinkat(dirfd, kValuesTemp, 0);
    return l;
}

// The exclusive lock of one key against other processes: flock on the key's ".lock" file,
// held until the object is destroyed.
class CKeyLock {
public:
    // ERROR_KEY_DELETED when the key was deleted (its lock file is gone, or was removed
    // while this process waited for it).
    LONG Acquire(int dirfd, bool blRoot)
    {
        m_fd.Reset(openat(dirfd, kLockFile, O_RDWR | O_NOFOLLOW | O_CLOEXEC | (blRoot ? O_CREAT : 0), 0666));
        if (!m_fd)
            return errno == ENOENT ? ERROR_KEY_DELETED : ErrnoResult(errno);
        while (flock(m_fd.Get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                return ErrnoResult(errno);
        }
        struct stat st {};
        if (fstat(m_fd.Get(), &st) != 0)
            return ErrnoResult(errno);
        return st.st_nlink == 0 ? ERROR_KEY_DELETED : ERROR_SUCCESS;
    }

private:
    CUniqueFd m_fd;
};

// --- subkeys ----------------------------------------------------------------------------------

// Opens the subkey of that name: a folder whose key file names it.
LONG OpenSubkey(int parentFd, std::u16string_view name, CUniqueFd& out)
{
    CUniqueFd fd = OpenFolderAt(parentFd, CRegKeyFile::FolderName(name).c_str());
    if (!fd)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? ERROR_FILE_NOT_FOUND : ErrnoResult(errno);
    CRegKeyFile kf;
    LONG l = ReadKeyFile(fd.Get(), kf);
    if (l == ERROR_FILE_NOT_FOUND || (!l && !RegNamesEqual(kf.m_strName, name)))
        return ERROR_FILE_NOT_FOUND;   // a folder made by hand, or a cut name of another key
    if (l)
        return l;
    out = std::move(fd);
    return ERROR_SUCCESS;
}

void RemoveFolderContents(int fd);

// Creates the subkey when it does not exist: under the parent's lock, in a hidden folder
// that gets its lock and key file first and is then renamed into place, so that nobody sees
// a key without its name.
LONG CreateSubkey(int parentFd, bool blParentRoot, std::u16string_view name, bool blMayCreate, CUniqueFd& out,
                  bool& blCreated)
{
    blCreated = false;
    LONG l = OpenSubkey(parentFd, name, out);
    if (l != ERROR_FILE_NOT_FOUND)
        return l;
    if (!blMayCreate)
        return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> lk(g_mtxChanges);
    CKeyLock lock;
    if ((l = lock.Acquire(parentFd, blParentRoot)))
        return l;
    l = OpenSubkey(parentFd, name, out);   // another process may have made it meanwhile
    if (l != ERROR_FILE_NOT_FOUND)
        return l;

    std::string temp = WorkingName(".new-");
    if (mkdirat(parentFd, temp.c_str(), 0777) != 0)
        return ErrnoResult(errno);
    CUniqueFd fd = OpenFolderAt(parentFd, temp.c_str());
    l = fd ? ERROR_SUCCESS : ErrnoResult(errno);
    if (!l) {
        CUniqueFd lockFile(openat(fd.Get(), kLockFile, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!lockFile)
            l = ErrnoResult(errno);
    }
    if (!l) {
        CRegKeyFile kf;
        kf.m_strName = name;
        l = WriteKeyFile(fd.Get(), kf);
    }
    if (!l && renameat(parentFd, temp.c_str(), parentFd, CRegKeyFile::FolderName(name).c_str()) != 0)
        l = errno == EEXIST || errno == ENOTEMPTY ? ERROR_ALREADY_EXISTS : ErrnoResult(errno);
    if (l) {
        if (fd)
            RemoveFolderContents(fd.Get());
        unlinkat(parentFd, temp.c_str(), AT_REMOVEDIR);
        return l;
    }
    out = std::move(fd);
    blCreated = true;
    return ERROR_SUCCESS;
}

struct CFolderEntries {
    std::vector<std::string> astrFolders;
    std::vector<std::string> astrFiles;
};

CFolderEntries ReadFolder(int fd)
{
    CFolderEntries entries;
    // A new open of the folder: a position of its own, apart from other threads' listings.
    CUniqueFd dir(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* d = dir ? fdopendir(dir.Get()) : nullptr;
    if (!d)
        return entries;
    dir.Release();
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        bool blFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            blFolder = fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        (blFolder ? entries.astrFolders : entries.astrFiles).push_back(std::move(name));
    }
    closedir(d);
    return entries;
}

// Removes everything in the folder. Each folder inside is removed under its own lock, so
// that a change in progress there completes first and a change waiting for it finds the key
// deleted (its lock file is removed while the lock is held).
void RemoveFolderContents(int fd)
{
    CFolderEntries entries = ReadFolder(fd);
    for (const std::string& name : entries.astrFolders) {
        CUniqueFd child = OpenFolderAt(fd, name.c_str());
        if (!child)
            continue;
        CKeyLock lock;
        lock.Acquire(child.Get(), false);   // a folder without a lock file is removed all the same
        RemoveFolderContents(child.Get());
        unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
    for (const std::string& name : entries.astrFiles)
        unlinkat(fd, name.c_str(), 0);
}

bool IsKeyFolderName(const std::string& name) { return !name.empty() && name[0] != '.'; }

bool HasSubkeys(int fd)
{
    auto folders = ReadFolder(fd).astrFolders;
    return std::any_of(folders.begin(), folders.end(), IsKeyFolderName);
}

} // namespace

// --- roots ------------------------------------------------------------------------------------

bool CRegKeyFolder::IsStoreRoot(HKEY hKey)
{
    return hKey == HKEY_CLASSES_ROOT || hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE;
}

std::string CRegKeyFolder::RootPath(HKEY hRoot)
{
    if (!IsStoreRoot(hRoot))
        return "";
    const char* kind = hRoot == HKEY_LOCAL_MACHINE ? "machine" : hRoot == HKEY_CURRENT_USER ? "user" : "classes";
    std::string root = GetLexvanRoot();
    if (!root.empty())
        return root + "/registry/" + kind;
    if (hRoot != HKEY_CURRENT_USER)
        return std::string("/var/lib/lexvan/registry/") + kind;
    std::string config = UserConfigHome();
    return config.empty() ? "" : config + "/lexvan/registry";
}

LONG CRegKeyFolder::OpenRoot(HKEY hRoot, bool blCreate)
{
    std::string path = RootPath(hRoot);
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    m_root.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_root && errno == ENOENT && blCreate) {
        if (LONG l = MakeFolders(path))
            return l;
        m_root.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!m_root)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoResult(errno);
    m_fd = m_root.Get();
    m_blRoot = true;
    return ERROR_SUCCESS;
}

// --- values -----------------------------------------------------------------------------------

LONG CRegKeyFolder::ReadValues(CRegKeyFile& kf) const { return ReadValuesAt(m_fd, m_blRoot, kf); }

LONG CRegKeyFolder::ChangeValues(const std::function<LONG(CRegKeyFile&)>& change) const
{
    std::lock_guard<std::mutex> lk(g_mtxChanges);
    CKeyLock lock;
    if (LONG l = lock.Acquire(m_fd, m_blRoot))
        return l;
    CRegKeyFile kf;
    if (LONG l = ReadValuesAt(m_fd, m_blRoot, kf))
        return l;
    if (LONG l = change(kf))
        return l;
    return WriteKeyFile(m_fd, kf);
}

LONG CRegKeyFolder::LastWriteTime(FILETIME& ft) const
{
    struct stat st {};
    if (fstatat(m_fd, kValuesFile, &st, 0) != 0 && fstat(m_fd, &st) != 0)
        return ErrnoResult(errno);
    ft = ToFileTime(st.st_mtim);
    return ERROR_SUCCESS;
}

// --- subkeys ----------------------------------------------------------------------------------

LONG CRegKeyFolder::OpenPath(const Path& path, size_t count, CUniqueFd& out) const
{
    CUniqueFd cur = count ? CUniqueFd() : Duplicate(m_fd);
    if (!count && !cur)
        return ErrnoResult(errno);
    for (size_t i = 0; i < count; ++i) {
        CUniqueFd next;
        if (LONG l = OpenSubkey(i ? cur.Get() : m_fd, path[i], next))
            return l;
        cur = std::move(next);
    }
    out = std::move(cur);
    return ERROR_SUCCESS;
}

LONG CRegKeyFolder::CreatePath(const Path& path, bool blMayCreateFirst, CUniqueFd& out, bool& blCreated) const
{
    blCreated = false;
    CUniqueFd cur = path.empty() ? Duplicate(m_fd) : CUniqueFd();
    if (path.empty() && !cur)
        return ErrnoResult(errno);
    for (size_t i = 0; i < path.size(); ++i) {
        CUniqueFd next;
        if (LONG l = CreateSubkey(i ? cur.Get() : m_fd, i == 0 && m_blRoot, path[i], i > 0 || blMayCreateFirst, next,
                                  blCreated))
            return l;
        cur = std::move(next);
    }
    out = std::move(cur);
    return ERROR_SUCCESS;
}

LONG CRegKeyFolder::DeleteKey(const Path& path, bool blTree) const
{
    if (path.empty())
        return ERROR_INVALID_PARAMETER;
    CUniqueFd parent;
    if (LONG l = OpenPath(path, path.size() - 1, parent))
        return l;

    std::lock_guard<std::mutex> lk(g_mtxChanges);
    CKeyLock parentLock;
    if (LONG l = parentLock.Acquire(parent.Get(), m_blRoot && path.size() == 1))
        return l;
    CUniqueFd target;
    if (LONG l = OpenSubkey(parent.Get(), path.back(), target))
        return l;
    CKeyLock targetLock;
    if (LONG l = targetLock.Acquire(target.Get(), false))
        return l;
    if (!blTree && HasSubkeys(target.Get()))
        return ERROR_ACCESS_DENIED;
    // The rename out of sight is the deletion; the removal of the folder follows.
    std::string folder = CRegKeyFile::FolderName(path.back());
    std::string trash;
    do {
        trash = WorkingName(".del-");
        if (renameat(parent.Get(), folder.c_str(), parent.Get(), trash.c_str()) == 0)
            break;
        if (errno != EEXIST && errno != ENOTEMPTY)
            return ErrnoResult(errno);
    } while (true);
    RemoveFolderContents(target.Get());
    unlinkat(parent.Get(), trash.c_str(), AT_REMOVEDIR);
    return ERROR_SUCCESS;
}

std::vector<CRegKeyFolder::SUBKEY> CRegKeyFolder::ListSubkeys() const
{
    std::vector<SUBKEY> subkeys;
    for (const std::string& folder : ReadFolder(m_fd).astrFolders) {
        if (!IsKeyFolderName(folder))
            continue;
        CUniqueFd child = OpenFolderAt(m_fd, folder.c_str());
        CRegKeyFile kf;
        struct stat st {};
        if (!child || ReadKeyFile(child.Get(), kf) || CRegKeyFile::FolderName(kf.m_strName) != folder ||
            fstatat(child.Get(), kValuesFile, &st, 0) != 0)
            continue;
        subkeys.push_back({std::move(kf.m_strName), ToFileTime(st.st_mtim)});
    }
    std::sort(subkeys.begin(), subkeys.end(),
              [](const SUBKEY& a, const SUBKEY& b) { return RegNameLess(a.strName, b.strName); });
    return subkeys;
}
