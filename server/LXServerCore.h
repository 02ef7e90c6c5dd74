// CLXServerCore: the part of the server's application object that the start and the stop
// call to read the configuration and the last-known-good values, to open the listening
// socket and to load and save the cache file. CLXServerApp derives from it, so these are its
// members; the start calls them in this order:
//
//   ReadLastKnownGood, LoadConfig, OpenListener, (running; "Exit code" read and written),
//   LoadCache, ValidateConfig, DeleteStaleHandlerKeys, PickUpPreviousIPCBuffer,
//
// and the stop calls SaveCache once every worker thread has ended or been abandoned.
//
// The last-known-good values live in the registry key STR_LNG_KEY from one run to the next:
// the listener's port and address, the stamp of the configuration last validated, and the
// path of the cache file last read or written.
//
// Failures follow the server's conventions: "stop with X" reports event X (EventReport.h)
// and posts MSG_MAIN_STOP with lParam X to the main thread (gbls.PostMainMessage); smaller
// troubles queue service messages (gbls.AddServiceMsg) or add "Exit code" bits.
//
// Defined in LXServerCore.cpp (configuration, last-known-good values, listener, stale keys)
// and CacheFile.cpp (cache file, previous IPC buffer).
#pragma once

#include "platform/base/WinTypes.h"

#include <string>

inline constexpr const char16_t* STR_LNG_KEY = u"SOFTWARE\\Tandrel\\Lexvan\\LKG";
inline constexpr const char* STR_LNG_KEY_A = "SOFTWARE\\Tandrel\\Lexvan\\LKG";
inline constexpr const char16_t* STR_LNG_PORT = u"Port";
inline constexpr const char16_t* STR_LNG_IP = u"IP address";
inline constexpr const char* STR_LNG_IP_A = "IP address";
inline constexpr const char16_t* STR_LNG_COOKIE = u"Cookie";
inline constexpr const char16_t* STR_LNG_CACHE_DIR = u"Cache dir";

inline constexpr const char16_t* STR_HANDLERS_KEY = u"SOFTWARE\\Tandrel\\Lexvan\\Message Handlers";
inline constexpr const char16_t* STR_FORWARDERS_KEY = u"SOFTWARE\\Tandrel\\Lexvan\\Forwarders";

// The name of the cache file in the cache directory.
inline constexpr const char* LX_CACHE_FILE_NAME = "LXCache.lxd";

// "Exit code" bits that the cache save adds.
inline constexpr DWORD EXIT_CACHE_NOT_SAVED = 0x8;   // not saved at the configured path
inline constexpr DWORD EXIT_CACHE_SAVED_LKG = 0x10;  // saved at the last-known-good path instead
inline constexpr DWORD EXIT_CACHE_LOST = 0x20;       // the last-known-good path failed too
inline constexpr DWORD EXIT_CACHE_MEMORY = 0x40;     // a memory exception while saving
// The bit of the previous "Exit code" that marks a fresh installation: no cache file is expected.
inline constexpr DWORD EXIT_FRESH_INSTALL = 0x2;

class CLXServerCore {
public:
    CLXServerCore() = default;
    CLXServerCore(const CLXServerCore&) = delete;
    CLXServerCore& operator=(const CLXServerCore&) = delete;
    virtual ~CLXServerCore() = default;

    // --- LXServerCore.cpp --------------------------------------------------------------
    // Reads the last-known-good values; what cannot be read keeps its cleared value.
    void ReadLastKnownGood();
    // Reads "Config path" and the configuration file into gbls.m_pConfig, notes whether its
    // stamp is new (gbls.m_blNewConfig) and gives empty directories their defaults. FALSE
    // after a stop with EVT_INIT_REGISTRY_VALUE (no "Config path"), EVT_CONFIG_NOT_OPENED (file
    // not opened), EVT_CONFIG_CORRUPT, EVT_CONFIG_VERSION (wrong version) or EVT_NO_MEMORY_ABORT.
    BOOL LoadConfig();
    // Corrects out-of-range sizes of the loaded configuration (service message 1022 for each)
    // and, for a new configuration, applies its IPC settings and records its stamp.
    void ValidateConfig();
    // Creates gbls.m_sockListen on the configured port and address, else (after warning
    // EVT_LISTENER_FALLBACK) on the last-known-good ones. FALSE after a stop with EVT_SOCKET_INIT or
    // EVT_LISTENER.
    BOOL OpenListener();
    // Deletes the registry keys of message handlers and forwarders that the loaded
    // configuration no longer names (names compared exactly).
    void DeleteStaleHandlerKeys();

    // --- CacheFile.cpp -------------------------------------------------------------------
    // The path of the cache file in the configured cache directory.
    std::string GetCacheFileName() const;
    // Removes what saves cut short left beside the cache file (configured and last-known-good
    // paths), then loads the cache file into the (empty) cache, all or nothing. The file
    // stays: the next save replaces it whole. dwPrevExitCode: the previous run's "Exit code"
    // (0 when unreadable).
    void LoadCache(DWORD dwPrevExitCode);
    // Moves what the distribution thread still had queued into the cache, then writes the
    // cache to the cache file (else to the last-known-good path when that is another path)
    // and empties it. Each path that fails is reported (EVT_CACHE_SAVE_FAILED, its cause) and keeps
    // the file it held; a save elsewhere deletes the file the start read. Adds EXIT_CACHE_*
    // bits to *pdwExitBits.
    void SaveCache(DWORD* pdwExitBits);
    // The event the start reports for EXIT_CACHE_NOT_SAVED in the previous "Exit code":
    // EVT_CACHE_LKG_TRIED, which tells of an attempt at the last-known-good path, when one was made
    // (EXIT_CACHE_SAVED_LKG or EXIT_CACHE_LOST set), else EVT_CACHE_NOT_SAVED.
    static DWORD CacheNotSavedEvent(DWORD dwPrevExitCode);
    // Takes over the records that a moved IPC buffer left in its old file, as one IPC
    // block queued for the distribution thread.
    void PickUpPreviousIPCBuffer();

    // The last-known-good values, as ReadLastKnownGood found them.
    std::string m_strLKGCacheFile;   // full path of the cache file; empty when none
    char m_szLKGIPAddress[260] = {}; // 8-bit; empty: any address
    DWORD m_dwLKGPort = 0;
    GUID m_guidLKGStamp = GUID_NULL;

private:
    // After a good save at strPath: LKG "Cache dir" names it, and the file the start read
    // elsewhere is deleted.
    void CacheSavedAt(const std::string& strPath);

    // The cache file the start read, while it is the one a save is to replace; empty when none.
    std::string m_strReadCacheFile;

    // One attempt of the listener on a port and an address (8-bit, empty: any); 0 or the
    // error code (XERR_CREATE, XERR_LISTEN) with *pdwSocketError.
    static LONG CreateListener(UINT nPort, const char* pszAddress, DWORD* pdwSocketError);
};
