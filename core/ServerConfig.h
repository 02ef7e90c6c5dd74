// CServerConfig: a server's configuration as the viewer edits it and the server runs it: the
// server's directories, address, name and sizes, its message handlers and forwarders, and
// the master list of the selectors their filters use. The viewer keeps configurations in its
// workspace and uploads them as XTYPE_CONFIG streams or saves them as ".lxc" files; the
// server reads the same record from its configuration file. The size ranges and the defaults
// of empty directories are the server's to apply.
//
// Record (numbers big-endian):
//   master selectors   XTYPE_CONFIG only: ULONG count, then that many selector records
//   handlers           ULONG count, then handler records (MessageHandlerConfig.h)
//   forwarders         ULONG count, then forwarder records (ForwarderConfig.h)
//   filters            ULONG count, then filter records (Filter.h)
//   name, description  2 indexed strings, XTYPE_WORKSPACE only
//   cache directory, IPC directory, IP address, server name     4 indexed strings
//   IPC buffer size, average memory, maximum memory, port, stream size, restart flags   6 ULONGs
//   stamp              GUID
// While the handlers, forwarders and filters are written or read, the master selector list
// (MasterSelectors.h) is the configuration's own list in XTYPE_CONFIG streams; in workspace
// streams it is the workspace's, as the caller has set it. So every filter inside refers to
// its selectors by index.
//
// Failures: a record cut short or an index outside the master list throws
// CXException(XERR_CORRUPT), and Read leaves the configuration as it was. Writing a
// workspace record whose filters use a selector missing from the workspace's list throws
// CXException(XERR_CORRUPT) (Filter.h); the stream is then to be discarded.
#pragma once

#include "core/ForwarderConfig.h"
#include "core/MessageHandlerConfig.h"

// CServerConfig::m_ulRestart bits: what the server does when the uploading viewer closes the
// connection. Reboot wins when both are set.
inline constexpr ULONG CONFIG_RESTART_SERVER = 0x1;
inline constexpr ULONG CONFIG_REBOOT_MACHINE = 0x2;

// The sizes an IPC buffer may have (m_ulIPCBufferSize): the server refuses others, and so
// do the tools that write a configuration.
inline constexpr DWORD IPC_MIN_SIZE = 10000;
inline constexpr DWORD IPC_MAX_SIZE = 100000000;

class CServerConfig {
public:
    // The defaults of a new configuration (below).
    CServerConfig() noexcept = default;
    // Reads a configuration record (Read).
    explicit CServerConfig(CXStream& rxs);
    // A deep copy: every handler, forwarder and filter is copied into a new object (their
    // filters share the selectors by reference); the master list is copied by reference.
    CServerConfig(const CServerConfig& other);
    CServerConfig& operator=(const CServerConfig& other);
    // Deletes the handlers, forwarders and filters; releases the selectors and strings.
    ~CServerConfig();

    // Replaces the whole configuration with the record read. Outside workspace streams the
    // record has no name and description, and the configuration keeps its own.
    void Read(CXStream& rxs);
    // Writes the record. In an XTYPE_CONFIG stream the master list is first rebuilt from the
    // selectors of the handlers' filters, then the forwarders', then those of m_apFilters
    // (each main list before its exception list, every selector once, in order of first use).
    void Write(CXStream& rxs);
    // The counted lists, each a ULONG count and the records.
    void WriteHandlers(CXStream& rxs) const;
    void WriteForwarders(CXStream& rxs) const;
    void WriteFilters(CXStream& rxs) const;

    CLXString m_lxsName;        // workspace only
    CLXString m_lxsDescription; // workspace only
    CLXString m_lxsCacheDir;    // directory of the cache file; empty = the server's own directory
    CLXString m_lxsIPCDir;      // directory of the IPC buffer; empty = the server's own directory
    CLXString m_lxsIPAddress;   // the address to listen on; empty = every address
    CLXString m_lxsServerName;  // the name the server gives itself; empty = the computer name
    ULONG m_ulIPCBufferSize = 1000000; // bytes, IPC_MIN_SIZE to IPC_MAX_SIZE
    ULONG m_ulAvgMemSize = 2000000;    // bytes: the cache purge threshold
    ULONG m_ulMaxMemSize = 8000000;    // bytes: the memory at which the server suspends itself
    ULONG m_ulPort = LX_DEFAULT_PORT;
    ULONG m_ulStreamSize = 500000;     // bytes: the size at which a message batch is closed
    ULONG m_ulRestart = 0;             // CONFIG_RESTART_SERVER, CONFIG_REBOOT_MACHINE
    GUID m_guidStamp = GUID_NULL;      // given anew before every upload and ".lxc" save
    CLXPtrArray<CMessageHandlerConfig> m_apHandlers; // owned
    CLXPtrArray<CForwarderConfig> m_apForwarders;    // owned
    CLXRefArray<CSelector> m_aSelectors{64};         // the master list of the filters' selectors
    CLXPtrArray<CFilter> m_apFilters;                // owned; read, written and copied, used by nothing

private:
    void ReadRecord(CXStream& rxs);
    void CollectSelectors();
    void Swap(CServerConfig& other) noexcept;
};
