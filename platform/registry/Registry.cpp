#include "platform/registry/Registry.h"

#include "platform/files/SandboxPaths.h"

#include "platform/registry/RegKeyFile.h"
#include "platform/base/Time.h"
#include "platform/files/UniqueFd.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// An open key: its folder, and the rights it was opened with.
struct LXRegKey {
    int fd;
    REGSAM sam;
    bool blRoot;   // the folder of a predefined root (it has no name and is never deleted)
};

namespace {

constexpr char kValuesFile[] = ".values";
constexpr char kValuesTemp[] = ".values.new";
constexpr char kLockFile[] = ".lock";
constexpr size_t kMaxKeyName = 255;

// Changes are made under this lock within the process, and under the key's file lock against
// other processes (on some file systems a file lock does not order the threads of a process).
std::mutex g_mtxChanges;
std::atomic<unsigned> g_uNameCounter{0};

LONG ErrnoResult(int err) { return static_cast<LONG>(ErrnoToWin32(err)); }

template <class F>
LONG NoThrow(F&& f) noexcept
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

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

bool IsSupportedRoot(HKEY h)
{
    return h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE;
}

bool IsPredefined(HKEY h)
{
    auto v = reinterpret_cast<std::uintptr_t>(h);
    return v >= 0x80000000u && v <= 0x800000FFu;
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

LONG OpenRootFolder(HKEY h, bool blCreate, CUniqueFd& out)
{
    std::string path = RegRootDirectory(h);
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    out.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!out && errno == ENOENT && blCreate) {
        if (LONG l = MakeFolders(path))
            return l;
        out.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!out)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoResult(errno);
    return ERROR_SUCCESS;
}

// The folder of a handle for one call: an open key's own, or a root's opened for the call.
struct CKeyRef {
    int fd = -1;
    REGSAM sam = 0;
    bool blRoot = false;
    CUniqueFd rootFolder;
};

LONG ResolveKey(HKEY h, bool blCreateRoot, CKeyRef& ref)
{
    if (!h)
        return ERROR_INVALID_HANDLE;
    if (IsPredefined(h)) {
        if (!IsSupportedRoot(h))
            return ERROR_INVALID_HANDLE;
        if (LONG l = OpenRootFolder(h, blCreateRoot, ref.rootFolder))
            return l;
        ref.fd = ref.rootFolder.Get();
        ref.sam = KEY_ALL_ACCESS;
        ref.blRoot = true;
        return ERROR_SUCCESS;
    }
    ref.fd = h->fd;
    ref.sam = h->sam;
    ref.blRoot = h->blRoot;
    return ERROR_SUCCESS;
}

LONG NewHandle(CUniqueFd fd, REGSAM sam, bool blRoot, PHKEY phkResult)
{
    auto* p = new (std::nothrow) LXRegKey{fd.Get(), sam, blRoot};
    if (!p)
        return ERROR_NOT_ENOUGH_MEMORY;
    fd.Release();
    *phkResult = p;
    return ERROR_SUCCESS;
}

// --- paths ------------------------------------------------------------------------------------

LONG SplitPath(LPCWSTR psz, std::vector<std::u16string_view>& parts)
{
    parts.clear();
    if (!psz || !*psz)
        return ERROR_SUCCESS;
    std::u16string_view s(psz);
    for (size_t b = 0;;) {
        size_t e = s.find(u'\\', b);
        std::u16string_view part = s.substr(b, e == std::u16string_view::npos ? e : e - b);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (LONG l = RegCheckKeyName(part))
            return l;
        parts.push_back(part);
        if (e == std::u16string_view::npos)
            return ERROR_SUCCESS;
        b = e + 1;
    }
}

// An 8-bit name or path as UTF-16 (a null pointer as the empty text); false for ill-formed UTF-8.
bool Widen(LPCSTR psz, std::u16string& out)
{
    out.clear();
    return !psz || Utf8ToUtf16Strict(psz, out);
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
LONG ReadValues(int dirfd, bool blRoot, CRegKeyFile& kf)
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

template <class F>
LONG ChangeValues(const CKeyRef& key, F&& change)
{
    std::lock_guard<std::mutex> lk(g_mtxChanges);
    CKeyLock lock;
    if (LONG l = lock.Acquire(key.fd, key.blRoot))
        return l;
    CRegKeyFile kf;
    if (LONG l = ReadValues(key.fd, key.blRoot, kf))
        return l;
    if (LONG l = change(kf))
        return l;
    return WriteKeyFile(key.fd, kf);
}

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

// Opens the key reached by the first `count` names of the path (the folder itself for none).
LONG OpenPath(int fd, const std::vector<std::u16string_view>& parts, size_t count, CUniqueFd& out)
{
    CUniqueFd cur = count ? CUniqueFd() : Duplicate(fd);
    if (!count && !cur)
        return ErrnoResult(errno);
    for (size_t i = 0; i < count; ++i) {
        CUniqueFd next;
        if (LONG l = OpenSubkey(i ? cur.Get() : fd, parts[i], next))
            return l;
        cur = std::move(next);
    }
    out = std::move(cur);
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

struct CSubkey {
    std::u16string strName;
    FILETIME ftLastWrite;
};

// The subkeys in name order: the folders whose key file names them.
std::vector<CSubkey> ListSubkeys(int fd)
{
    std::vector<CSubkey> subkeys;
    for (const std::string& folder : ReadFolder(fd).astrFolders) {
        if (!IsKeyFolderName(folder))
            continue;
        CUniqueFd child = OpenFolderAt(fd, folder.c_str());
        CRegKeyFile kf;
        struct stat st {};
        if (!child || ReadKeyFile(child.Get(), kf) || CRegKeyFile::FolderName(kf.m_strName) != folder ||
            fstatat(child.Get(), kValuesFile, &st, 0) != 0)
            continue;
        subkeys.push_back({std::move(kf.m_strName), ToFileTime(st.st_mtim)});
    }
    std::sort(subkeys.begin(), subkeys.end(),
              [](const CSubkey& a, const CSubkey& b) { return RegNameLess(a.strName, b.strName); });
    return subkeys;
}

bool HasSubkeys(int fd)
{
    auto folders = ReadFolder(fd).astrFolders;
    return std::any_of(folders.begin(), folders.end(), IsKeyFolderName);
}

LONG DeleteKey(HKEY hKey, LPCWSTR lpSubKey, bool blTree)
{
    std::vector<std::u16string_view> parts;
    if (LONG l = SplitPath(lpSubKey, parts))
        return l;
    if (parts.empty())
        return ERROR_INVALID_PARAMETER;
    CKeyRef key;
    if (LONG l = ResolveKey(hKey, false, key))
        return l;
    CUniqueFd parent;
    if (LONG l = OpenPath(key.fd, parts, parts.size() - 1, parent))
        return l;

    std::lock_guard<std::mutex> lk(g_mtxChanges);
    CKeyLock parentLock;
    if (LONG l = parentLock.Acquire(parent.Get(), key.blRoot && parts.size() == 1))
        return l;
    CUniqueFd target;
    if (LONG l = OpenSubkey(parent.Get(), parts.back(), target))
        return l;
    CKeyLock targetLock;
    if (LONG l = targetLock.Acquire(target.Get(), false))
        return l;
    if (!blTree && HasSubkeys(target.Get()))
        return ERROR_ACCESS_DENIED;
    // The rename out of sight is the deletion; the removal of the folder follows.
    std::string folder = CRegKeyFile::FolderName(parts.back());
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

// --- values -----------------------------------------------------------------------------------

// The value's data as the UTF-16 calls (blWide) or the 8-bit calls give it.
std::vector<BYTE> ValueData(const CRegValue& v, bool blWide)
{
    if (v.dwType != REG_SZ && v.dwType != REG_MULTI_SZ)
        return v.abData;
    std::vector<BYTE> out;
    auto add = [&](std::u16string_view t) {
        if (blWide) {
            auto p = reinterpret_cast<const BYTE*>(t.data());
            out.insert(out.end(), p, p + t.size() * sizeof(WCHAR));
            out.insert(out.end(), sizeof(WCHAR), 0);
        } else {
            std::string s = Utf16ToUtf8(t);
            out.insert(out.end(), s.begin(), s.end());
            out.push_back(0);
        }
    };
    if (v.dwType == REG_SZ) {
        add(v.astrTexts.empty() ? std::u16string_view() : v.astrTexts[0]);
    } else {
        for (const auto& t : v.astrTexts)
            add(t);
        add(std::u16string_view());
    }
    return out;
}

// The strings of NUL-separated text: all of them, the one after a last NUL included.
template <class Char>
std::vector<std::basic_string_view<Char>> SplitAtNul(std::basic_string_view<Char> s)
{
    std::vector<std::basic_string_view<Char>> parts;
    for (size_t b = 0;;) {
        size_t e = s.find(Char(0), b);
        parts.push_back(s.substr(b, e == s.npos ? e : e - b));
        if (e == s.npos)
            return parts;
        b = e + 1;
    }
}

// Makes a value from the data given to RegSetValueEx.
LONG ValueFromData(DWORD dwType, const BYTE* p, DWORD cb, bool blWide, CRegValue& v)
{
    if (!p && cb)
        return ERROR_INVALID_PARAMETER;
    v.dwType = dwType;
    switch (dwType) {
    case REG_DWORD:
        if (cb != sizeof(DWORD))
            return ERROR_INVALID_PARAMETER;
        v.abData.assign(p, p + cb);
        return ERROR_SUCCESS;
    case REG_BINARY:
        if (cb)
            v.abData.assign(p, p + cb);
        return ERROR_SUCCESS;
    case REG_SZ:
    case REG_MULTI_SZ:
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    std::vector<std::u16string> texts;
    if (blWide) {
        std::u16string all(cb / sizeof(WCHAR), u'\0');
        if (!all.empty())
            std::memcpy(all.data(), p, all.size() * sizeof(WCHAR));
        for (auto part : SplitAtNul<char16_t>(all))
            texts.emplace_back(part);
    } else {
        std::string all(reinterpret_cast<const char*>(p), cb);
        for (auto part : SplitAtNul<char>(all)) {
            texts.emplace_back();
            if (!Utf8ToUtf16Strict(part, texts.back()))
                return ERROR_NO_UNICODE_TRANSLATION;
        }
    }
    if (dwType == REG_SZ) {
        texts.resize(1);
    } else {
        auto end = std::find_if(texts.begin(), texts.end(), [](const std::u16string& t) { return t.empty(); });
        texts.erase(end, texts.end());
    }
    v.astrTexts = std::move(texts);
    return ERROR_SUCCESS;
}

LONG CopyData(const CRegValue& v, bool blWide, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    std::vector<BYTE> data = ValueData(v, blWide);
    if (lpType)
        *lpType = v.dwType;
    if (!lpcbData)
        return ERROR_SUCCESS;
    auto cb = static_cast<DWORD>(data.size());
    LONG l = ERROR_SUCCESS;
    if (lpData) {
        if (*lpcbData < cb)
            l = ERROR_MORE_DATA;
        else if (cb)
            std::memcpy(lpData, data.data(), cb);
    }
    *lpcbData = cb;
    return l;
}

LONG QueryValue(HKEY hKey, std::u16string_view name, bool blWide, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    CKeyRef key;
    if (LONG l = ResolveKey(hKey, false, key))
        return l;
    if (!(key.sam & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    CRegKeyFile kf;
    if (LONG l = ReadValues(key.fd, key.blRoot, kf))
        return l;
    const CRegValue* v = kf.Find(name);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    return CopyData(*v, blWide, lpType, lpData, lpcbData);
}

LONG SetValue(HKEY hKey, std::u16string_view name, DWORD dwType, const BYTE* lpData, DWORD cbData, bool blWide)
{
    CRegValue nv;
    if (LONG l = ValueFromData(dwType, lpData, cbData, blWide, nv))
        return l;
    nv.strName = name;
    CKeyRef key;
    if (LONG l = ResolveKey(hKey, true, key))
        return l;
    if (!(key.sam & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return ChangeValues(key, [&](CRegKeyFile& kf) -> LONG {
        if (CRegValue* v = kf.Find(name)) {
            nv.strName = v->strName;   // the name keeps the letter case it was first set with
            *v = std::move(nv);
        } else {
            kf.m_aValues.push_back(std::move(nv));
        }
        return ERROR_SUCCESS;
    });
}

LONG DeleteValue(HKEY hKey, std::u16string_view name)
{
    CKeyRef key;
    if (LONG l = ResolveKey(hKey, false, key))
        return l;
    if (!(key.sam & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return ChangeValues(key, [&](CRegKeyFile& kf) -> LONG {
        return kf.Remove(name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG EnumKey(HKEY hKey, DWORD dwIndex, CSubkey& subkey)
{
    CKeyRef key;
    if (LONG l = ResolveKey(hKey, false, key))
        return l;
    if (!(key.sam & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    std::vector<CSubkey> subkeys = ListSubkeys(key.fd);
    if (dwIndex >= subkeys.size())
        return ERROR_NO_MORE_ITEMS;
    subkey = std::move(subkeys[dwIndex]);
    return ERROR_SUCCESS;
}

// Copies a name with its terminator into a buffer of *pcch characters.
template <class Char>
LONG CopyName(std::basic_string_view<Char> name, Char* psz, DWORD* pcch)
{
    if (!psz || !pcch)
        return ERROR_INVALID_PARAMETER;
    if (*pcch <= name.size()) {
        *pcch = static_cast<DWORD>(name.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::copy(name.begin(), name.end(), psz);
    psz[name.size()] = 0;
    *pcch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

template <class Char>
void EmptyClass(Char* pszClass, DWORD* pcchClass)
{
    if (pszClass && pcchClass && *pcchClass)
        pszClass[0] = 0;
    if (pcchClass)
        *pcchClass = 0;
}

} // namespace

// --- the calls --------------------------------------------------------------------------------

LONG RegCheckKeyName(std::u16string_view strName)
{
    if (strName.empty() || strName.size() > kMaxKeyName || strName == u"." || strName == u".." ||
        strName.find_first_of(std::u16string_view(u"\\/\0", 3)) != std::u16string_view::npos)
        return ERROR_INVALID_NAME;
    return ERROR_SUCCESS;
}

std::string RegRootDirectory(HKEY hKey)
{
    if (!IsSupportedRoot(hKey))
        return "";
    const char* kind = hKey == HKEY_LOCAL_MACHINE ? "machine" : hKey == HKEY_CURRENT_USER ? "user" : "classes";
    std::string root = GetLexvanRoot();
    if (!root.empty())
        return root + "/registry/" + kind;
    if (hKey != HKEY_CURRENT_USER)
        return std::string("/var/lib/lexvan/registry/") + kind;
    std::string config = UserConfigHome();
    return config.empty() ? "" : config + "/lexvan/registry";
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return NoThrow([&]() -> LONG {
        if (!phkResult)
            return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        std::vector<std::u16string_view> parts;
        if (LONG l = SplitPath(lpSubKey, parts))
            return l;
        CKeyRef key;
        if (LONG l = ResolveKey(hKey, false, key))
            return l;
        CUniqueFd fd;
        if (LONG l = OpenPath(key.fd, parts, parts.size(), fd))
            return l;
        return NewHandle(std::move(fd), samDesired, key.blRoot && parts.empty(), phkResult);
    });
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    return NoThrow([&]() -> LONG {
        std::u16string sub;
        if (!Widen(lpSubKey, sub))
            return ERROR_NO_UNICODE_TRANSLATION;
        return RegOpenKeyExW(hKey, sub.c_str(), ulOptions, samDesired, phkResult);
    });
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD dwOptions, REGSAM samDesired, const void*,
                     PHKEY phkResult, DWORD* lpdwDisposition)
{
    return NoThrow([&]() -> LONG {
        if (!phkResult)
            return ERROR_INVALID_PARAMETER;
        *phkResult = nullptr;
        if (dwOptions != REG_OPTION_NON_VOLATILE)
            return ERROR_INVALID_PARAMETER;
        std::vector<std::u16string_view> parts;
        if (LONG l = SplitPath(lpSubKey, parts))
            return l;
        CKeyRef key;
        if (LONG l = ResolveKey(hKey, true, key))
            return l;
        CUniqueFd cur = parts.empty() ? Duplicate(key.fd) : CUniqueFd();
        if (parts.empty() && !cur)
            return ErrnoResult(errno);
        bool blCreated = false;
        for (size_t i = 0; i < parts.size(); ++i) {
            CUniqueFd next;
            bool blMayCreate = i > 0 || (key.sam & KEY_CREATE_SUB_KEY);
            if (LONG l = CreateSubkey(i ? cur.Get() : key.fd, i == 0 && key.blRoot, parts[i], blMayCreate, next,
                                      blCreated))
                return l;
            cur = std::move(next);
        }
        if (LONG l = NewHandle(std::move(cur), samDesired, key.blRoot && parts.empty(), phkResult))
            return l;
        if (lpdwDisposition)
            *lpdwDisposition = blCreated ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR, DWORD dwOptions, REGSAM samDesired,
                     const void* lpSecurityAttributes, PHKEY phkResult, DWORD* lpdwDisposition)
{
    return NoThrow([&]() -> LONG {
        std::u16string sub;
        if (!Widen(lpSubKey, sub))
            return ERROR_NO_UNICODE_TRANSLATION;
        return RegCreateKeyExW(hKey, sub.c_str(), Reserved, nullptr, dwOptions, samDesired, lpSecurityAttributes,
                               phkResult, lpdwDisposition);
    });
}

LONG RegCloseKey(HKEY hKey)
{
    if (!hKey)
        return ERROR_INVALID_HANDLE;
    if (IsPredefined(hKey))
        return IsSupportedRoot(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    close(hKey->fd);
    delete hKey;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    return NoThrow([&] {
        return QueryValue(hKey, lpValueName ? lpValueName : u"", true, lpType, lpData, lpcbData);
    });
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    return NoThrow([&]() -> LONG {
        std::u16string name;
        if (!Widen(lpValueName, name))
            return ERROR_NO_UNICODE_TRANSLATION;
        return QueryValue(hKey, name, false, lpType, lpData, lpcbData);
    });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    return NoThrow([&] { return SetValue(hKey, lpValueName ? lpValueName : u"", dwType, lpData, cbData, true); });
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    return NoThrow([&]() -> LONG {
        std::u16string name;
        if (!Widen(lpValueName, name))
            return ERROR_NO_UNICODE_TRANSLATION;
        return SetValue(hKey, name, dwType, lpData, cbData, false);
    });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    return NoThrow([&] { return DeleteValue(hKey, lpValueName ? lpValueName : u""); });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    return NoThrow([&]() -> LONG {
        std::u16string name;
        if (!Widen(lpValueName, name))
            return ERROR_NO_UNICODE_TRANSLATION;
        return DeleteValue(hKey, name);
    });
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    return NoThrow([&] { return DeleteKey(hKey, lpSubKey, false); });
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    return NoThrow([&]() -> LONG {
        std::u16string sub;
        if (!Widen(lpSubKey, sub))
            return ERROR_NO_UNICODE_TRANSLATION;
        return DeleteKey(hKey, sub.c_str(), false);
    });
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
    return NoThrow([&] { return DeleteKey(hKey, lpSubKey, true); });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD*, LPWSTR lpClass,
                   DWORD* lpcchClass, FILETIME* lpftLastWriteTime)
{
    return NoThrow([&]() -> LONG {
        CSubkey subkey;
        if (LONG l = EnumKey(hKey, dwIndex, subkey))
            return l;
        if (LONG l = CopyName<char16_t>(subkey.strName, lpName, lpcchName))
            return l;
        EmptyClass(lpClass, lpcchClass);
        if (lpftLastWriteTime)
            *lpftLastWriteTime = subkey.ftLastWrite;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD* lpcchName, DWORD*, LPSTR lpClass,
                   DWORD* lpcchClass, FILETIME* lpftLastWriteTime)
{
    return NoThrow([&]() -> LONG {
        CSubkey subkey;
        if (LONG l = EnumKey(hKey, dwIndex, subkey))
            return l;
        if (LONG l = CopyName<char>(Utf16ToUtf8(subkey.strName), lpName, lpcchName))
            return l;
        EmptyClass(lpClass, lpcchClass);
        if (lpftLastWriteTime)
            *lpftLastWriteTime = subkey.ftLastWrite;
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                   BYTE* lpData, DWORD* lpcbData)
{
    return NoThrow([&]() -> LONG {
        if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
            return ERROR_INVALID_PARAMETER;
        CKeyRef key;
        if (LONG l = ResolveKey(hKey, false, key))
            return l;
        if (!(key.sam & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        CRegKeyFile kf;
        if (LONG l = ReadValues(key.fd, key.blRoot, kf))
            return l;
        if (dwIndex >= kf.m_aValues.size())
            return ERROR_NO_MORE_ITEMS;
        const CRegValue& v = kf.m_aValues[dwIndex];
        bool blNameFits = *lpcchValueName > v.strName.size();
        bool blDataFits = !lpData || *lpcbData >= ValueData(v, true).size();
        if (!blNameFits || !blDataFits) {
            *lpcchValueName = static_cast<DWORD>(v.strName.size() + 1);
            CopyData(v, true, lpType, nullptr, lpcbData);
            return ERROR_MORE_DATA;
        }
        CopyName<char16_t>(v.strName, lpValueName, lpcchValueName);
        return CopyData(v, true, lpType, lpData, lpcbData);
    });
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, DWORD* lpcchClass, DWORD*, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues, DWORD* lpcbMaxValueNameLen,
                      DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime)
{
    return NoThrow([&]() -> LONG {
        CKeyRef key;
        if (LONG l = ResolveKey(hKey, false, key))
            return l;
        if (!(key.sam & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        CRegKeyFile kf;
        if (LONG l = ReadValues(key.fd, key.blRoot, kf))
            return l;
        std::vector<CSubkey> subkeys = ListSubkeys(key.fd);
        size_t cchMaxSubkey = 0, cchMaxValueName = 0, cbMaxValue = 0;
        for (const CSubkey& s : subkeys)
            cchMaxSubkey = std::max(cchMaxSubkey, s.strName.size());
        for (const CRegValue& v : kf.m_aValues) {
            cchMaxValueName = std::max(cchMaxValueName, v.strName.size());
            cbMaxValue = std::max(cbMaxValue, ValueData(v, true).size());
        }
        EmptyClass(lpClass, lpcchClass);
        if (lpcSubKeys)
            *lpcSubKeys = static_cast<DWORD>(subkeys.size());
        if (lpcbMaxSubKeyLen)
            *lpcbMaxSubKeyLen = static_cast<DWORD>(cchMaxSubkey);
        if (lpcbMaxClassLen)
            *lpcbMaxClassLen = 0;
        if (lpcValues)
            *lpcValues = static_cast<DWORD>(kf.m_aValues.size());
        if (lpcbMaxValueNameLen)
            *lpcbMaxValueNameLen = static_cast<DWORD>(cchMaxValueName);
        if (lpcbMaxValueLen)
            *lpcbMaxValueLen = static_cast<DWORD>(cbMaxValue);
        if (lpcbSecurityDescriptor)
            *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime) {
            struct stat st {};
            if (fstatat(key.fd, kValuesFile, &st, 0) != 0 && fstat(key.fd, &st) != 0)
                return ErrnoResult(errno);
            *lpftLastWriteTime = ToFileTime(st.st_mtim);
        }
        return ERROR_SUCCESS;
    });
}
