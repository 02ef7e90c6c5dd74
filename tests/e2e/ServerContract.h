// What the whole-system tests hold LXServer to, as a process seen from outside: the registry
// values it reads and writes, the files it keeps, the window it answers, and the numbers of
// its events and service messages that the tests look for. The tests state them here
// themselves, as the contract they check; they never take them from the server's code.
#pragma once

namespace e2e {

// The base key below HKEY_LOCAL_MACHINE and its values.
inline constexpr const char16_t* kBaseKey = u"SOFTWARE\\Tandrel\\Lexvan";
inline constexpr const char16_t* kExitCodeValue = u"Exit code";
inline constexpr const char16_t* kConfigPathValue = u"Config path";
inline constexpr const char16_t* kIPCBufferDirValue = u"IPC buffer directory";
inline constexpr const char16_t* kUploadAddressesValue = u"Upload addresses";

// The files of the cache and of the IPC buffer, in the folders the configuration names.
inline constexpr const char* kCacheFileName = "LXCache.lxd";
inline constexpr const char* kIPCFileName = "LXIPC.lxd";
// The IPC buffer file's header: its used bytes lie at this offset (the seventh pair of
// ULONGs), 0 once the server has taken every record out.
inline constexpr long kIPCUsedBytesOffset = 48;

// The class of the windowed server's hidden window.
inline constexpr const char* kWindowClass = "LXMessageServerWnd";

// The service message of the first reading of a new IPC buffer (it was missing and made
// anew).
inline constexpr unsigned long kNewIPCBufferNotice = 1016;

} // namespace e2e
