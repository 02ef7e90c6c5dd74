// A key of the registry's on-disk store, reached through its folder (docs/platform.md,
// "On-disk form" and "Changes, locks and readers"): one folder per key, holding the key's
// ".values" file (read and written through CRegKeyFile), its ".lock" and one folder per
// subkey. The calls that can fail return a Windows error (0 = success); only running out
// of memory throws (std::bad_alloc), which the registry calls turn into
// ERROR_NOT_ENOUGH_MEMORY.
//
// Readers take no lock: a ".values" file is only ever replaced whole, so they see the old
// file or the new one. Changes are made under a lock of the process and the key's flock,
// parent before child, so that threads and processes changing one key lose nothing and no
// two changes wait for each other. A key's folder stays open while its key is deleted; reading
// or changing its values then gives ERROR_KEY_DELETED, and it has no subkeys.
#pragma once

#include "platform/files/UniqueFd.h"
#include "platform/registry/RegKeyFile.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CRegKeyFolder {
public:
    struct SUBKEY {
        std::u16string strName;   // as the key was created
        FILETIME ftLastWrite;     // when its values last changed
    };
    using Path = std::vector<std::u16string_view>;   // key names, each one checked already

    // No folder: every call on it fails.
    CRegKeyFolder() = default;
    // The folder of an open key (fd stays the caller's); blRoot for the folder of a root.
    CRegKeyFolder(int fd, bool blRoot) : m_fd(fd), m_blRoot(blRoot) {}

    // True for the roots the store keeps: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and
    // HKEY_CLASSES_ROOT.
    static bool IsStoreRoot(HKEY hKey);
    // The folder of HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or HKEY_CLASSES_ROOT, where
    // LEXVAN_ROOT (read at every call) or the defaults put it; empty for any other handle
    // and for the user's root when no home folder is known.
    static std::string RootPath(HKEY hRoot);
    // Opens the folder of a root for this object's life; blCreate makes it (with its parents)
    // when it is missing. ERROR_FILE_NOT_FOUND when it does not exist, ERROR_PATH_NOT_FOUND
    // when the root has no folder.
    LONG OpenRoot(HKEY hRoot, bool blCreate);

    int Fd() const { return m_fd; }
    bool IsRoot() const { return m_blRoot; }

    // The key's name and values as they stand. ERROR_KEY_DELETED when the key is gone (a root
    // that never had a value has none), ERROR_REGISTRY_CORRUPT for a file not in the form.
    LONG ReadValues(CRegKeyFile& kf) const;
    // Reads the values, lets change alter them and writes them back whole, under the key's
    // locks. A change that returns an error writes nothing and its error is the result.
    LONG ChangeValues(const std::function<LONG(CRegKeyFile&)>& change) const;

    // Opens the key reached by the first count names of the path (this key itself for none).
    // ERROR_FILE_NOT_FOUND when one of them does not exist.
    LONG OpenPath(const Path& path, size_t count, CUniqueFd& out) const;
    // Opens the key of the path, creating each missing key on the way; blCreated tells
    // whether the last one was made by this call. ERROR_ACCESS_DENIED when the first name
    // is missing and !blMayCreateFirst (the keys below a new key may always be made);
    // ERROR_ALREADY_EXISTS when a name's folder holds another key (a cut name).
    LONG CreatePath(const Path& path, bool blMayCreateFirst, CUniqueFd& out, bool& blCreated) const;
    // Deletes the key of the (non-empty) path: with its subkeys when blTree, else only a key
    // without subkeys (ERROR_ACCESS_DENIED when it has some).
    LONG DeleteKey(const Path& path, bool blTree) const;

    // The subkeys in name order (ASCII letters folded): the folders whose ".values" names them.
    std::vector<SUBKEY> ListSubkeys() const;
    // When the key's values last changed (for a root without values: its folder).
    LONG LastWriteTime(FILETIME& ft) const;

private:
    int m_fd = -1;
    bool m_blRoot = false;   // the folder of a root: it has no name and is never deleted
    CUniqueFd m_root;        // the root's folder, opened by OpenRoot
};
