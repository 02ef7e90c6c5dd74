// What the named cross-process objects (named mutexes and events) share: the folder they
// live in, the file name a name becomes, the files every local account may use, and the
// Windows lifetime rule, under which an object exists while some process has it open, so
// that its first user is known. docs/ipc.md gives the files and locks for writers of clients.
//
// An object named N of kind K ("mutex", "event") is the file <folder>/<E>.<K>, where E is N
// encoded (EncodeObjectName), with companions named by further suffixes. Names are taken as
// they are, case and prefix included: "Global\X" and "X" are two objects (as they are on
// Windows NT for a process outside the services' session), and a mutex and an event may
// have the same name. Every file and FIFO of the folder is made with mode 0666 and the
// folder with mode 01777, whatever the umask: any local account may use (and so also hold
// or signal) any named object.
#pragma once

#include "platform/objects/KernelObject.h"
#include "platform/files/UniqueFd.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The name as one file-name component: ASCII letters, digits, '_' and '-' stay; every other
// UTF-16 unit becomes '%' and four lowercase hex digits. "Global\LX_MTX" is
// "Global%005cLX_MTX"; no name can become "." or "..", or reach another folder.
std::string EncodeObjectName(std::u16string_view svName);

// The named-object folder (GetNamedObjectDir) in strDir, made when it is missing: its missing
// parents as MakeDirectories makes them, the folder itself with mode 01777 whatever the umask.
// Every process that uses the folder (named objects, window endpoints) makes it here, so it
// gets that mode whichever comes first; a folder that exists keeps the mode it has. FALSE with
// the last error (ERROR_PATH_NOT_FOUND when something other than a folder is in the way).
bool MakeNamedObjectFolder(std::string& strDir);

// The path of a named object's main file, <folder>/<encoded name>.<kind>, making the folder
// when it is missing. FALSE with the last error: ERROR_INVALID_NAME for an empty name,
// ERROR_FILENAME_EXCED_RANGE for a name whose files would not fit in a file name (an
// encoding of more than 240 bytes), or the folder's error.
bool GetNamedObjectPath(LPCWSTR pszName, const char* pszKind, std::string& strPath);

// Opens the FIFO of a named object, making it when missing, for reading and writing without
// blocking. Something other than a FIFO under the name is ERROR_INVALID_HANDLE.
CUniqueFd OpenNamedObjectFifo(const std::string& strPath);
// Opens (or makes) a regular file of a named object for reading and writing; something else
// under the name is ERROR_INVALID_HANDLE.
CUniqueFd OpenNamedObjectFile(const std::string& strPath);
// Maps an object's state file of cbFile bytes shared: its first user (bFirst) lays it out
// anew, empty at that size; a later user finds it at that size or gets ERROR_BAD_FORMAT (a
// file of another layout). Null with the last error on failure; unmap with munmap(p, cbFile).
void* MapNamedObjectState(int fd, size_t cbFile, bool bFirst);

// This process's membership among the users of one named object: a shared flock on the
// object's "<path>.users" file, held until the object is closed. Joining decides, race-free
// between processes, whether this process is the object's first user: under the folder's
// exclusive "creation.lock" it tries an exclusive lock on the users file, which succeeds only
// when no other process holds the object open.
class CNamedObjectUsers {
public:
    CNamedObjectUsers() = default;
    CNamedObjectUsers(const CNamedObjectUsers&) = delete;
    CNamedObjectUsers& operator=(const CNamedObjectUsers&) = delete;

    // Joins the users of the object at strPath. fnInit(bFirst) runs before any other process
    // can join; for the first user also before any other process can use the object, so it
    // can start the object afresh. FALSE with the last error when joining fails or fnInit
    // returns FALSE (which sets the error).
    bool Join(const std::string& strPath, const std::function<bool(bool bFirst)>& fnInit);

private:
    CUniqueFd m_fdUsers;
};

// This process's named objects: one object per path, shared by all its handles. Finds the
// live object of the path or makes one with fnMake (null with the last error on failure);
// *pbFound tells which. Both happen under one lock, so two threads never make two objects of
// one name. A child made by fork() does not share its parent's objects.
std::shared_ptr<CKernelObject> FindOrMakeNamedObject(const std::string& strPath,
                                                     const std::function<std::shared_ptr<CKernelObject>()>& fnMake,
                                                     bool* pbFound);
// Called by a named object's destructor: drops the entry of a path whose object is gone.
void ForgetNamedObject(const std::string& strPath);
