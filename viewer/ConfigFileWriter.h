// The ".lxc" file of a server configuration: the form of the server's own configuration file,
// a record file of version EX_META_VERSION holding the configuration as one XTYPE_CONFIG
// stream of format 'F' (sealed) and the end marker. The file is written beside the one the
// path names (symbolic links followed to their file) and renamed over it once complete, so a
// failure leaves the old file byte for byte. Read-only: the new file is made 0444 less the
// umask; else it keeps the replaced file's permission bits (0666 less the umask for a new
// file). The old file is never made writable for it.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>

class CServerConfig;

// Writes the configuration as it stands (its stamp included) to strPath (UTF-8): 0, or the
// Windows error of the step that failed. May raise std::bad_alloc, with nothing replaced.
DWORD WriteConfigFile(const std::string& strPath, CServerConfig& config, BOOL bReadOnly);
