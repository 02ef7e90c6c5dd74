// The server's configuration file and the IPC settings that a configuration hands to the
// next opening of the IPC buffer.
//
// The configuration file, whose full path is the base-key value "Config path", is a record
// file of version EX_META_VERSION holding one XTYPE_CONFIG stream of format 'F' (the
// configuration record, core/ServerConfig.h) and the end marker. The server reads it at
// start (CLXServerCore::LoadConfig) and writes it when a viewer uploads a configuration; a
// running server keeps the configuration it started with.
#pragma once

#include "core/LXString.h"
#include "core/XStream.h"
#include "platform/base/WinTypes.h"

#include <string>

class CServerConfig;

inline constexpr const char16_t* STR_CONFIG_PATH = u"Config path";
inline constexpr const char* STR_CONFIG_PATH_A = "Config path";

// Reads "Config path" as a UTF-8 path: 0, or the registry error.
LONG ReadConfigPath(std::string& rstrPath);

// An empty IPC directory, then an empty cache directory, becomes the server program's folder.
void DefaultConfigDirs(CServerConfig* pConfig);

// Whether both directories of the configuration are absolute paths (the server's files are
// never placed relative to whatever its working directory is).
BOOL HasAbsoluteDirs(const CServerConfig& config);

// Hands the IPC buffer size and directory to the next creation of the IPC buffer: "IPC buffer
// size" is written, and "Next IPC buffer directory" when the directory differs from the
// buffer's present one (naming the present one again cancels a pending move). Failures queue
// service message 1023. Nothing at all while the server is stopped.
void ApplyIPCSettings(ULONG ulIPCBufferSize, const CLXString& lxsIPCDir);

// Writes the configuration file anew. The old file stays at "Config path" until the new one
// is complete and replaces it in one step; meanwhile a copy of it is kept as a backup
// "LXT*.tmp" in the temporary directory, deleted afterwards. The new file is read-only.
// Returns 0, or the error of the failed step (a Windows or registry error, 161 for a
// relative directory in the configuration, -4 when a step failed without one), after event
// EVT_UPLOAD_NOT_SAVED; the old file is then unchanged.
DWORD SaveConfigFile(CServerConfig* pConfig);

// The server's side of an upload: reads the configuration record from the XTYPE_CONFIG
// stream, gives its empty directories their defaults, applies its IPC settings and saves
// it, all under one process-wide lock so that uploads never interleave. A directory that is
// not absolute after the defaults fails with 161 (ERROR_BAD_PATHNAME) before anything is
// applied or saved. rulRestart receives the configuration's restart flags once the record
// is read. Returns the result for the XTYPE_CONFIG_RESULT (SaveConfigFile's). A record that
// cannot be read throws CXException (XERR_CORRUPT), as the configuration reader does, with
// nothing applied or saved.
DWORD SaveUploadedConfig(CXStream& rxtrm, ULONG& rulRestart);
