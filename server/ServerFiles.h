// The server's own files (configuration file, cache file, a previous IPC buffer): the check
// of their paths, and writing a record file so that a failure never costs the file it
// replaces. They are opened with the platform's opens (platform/files/FileOpen.h) and
// replaced through CReplacementFile (platform/files/ReplacementFile.h). Paths are UTF-8 and
// separate folders with '/'. Failures set the last error to a Windows error number.
#pragma once

#include "core/XStream.h"
#include "platform/files/FileOpen.h"
#include "platform/files/ReplacementFile.h"
#include "platform/base/WinTypes.h"

#include <string>

// Whether a path is absolute (begins with '/'). Directories the server takes from a
// configuration or the registry for its cache and IPC files must be.
BOOL IsAbsolutePath(const std::string& strPath) noexcept;

// Writes a record file of version EX_META_VERSION holding the one stream (sealed by the
// write) and the end marker, replacing strPath only once the whole file is on disk. FALSE
// with the last error set; strPath is then untouched.
BOOL WriteRecordFile(const std::string& strPath, CXStream& rxtrm, mode_t mode);
