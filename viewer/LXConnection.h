// CLXConnection: one connection of the workspace to a message server. It keeps the saved
// settings (name, address, port, subscription filter, the server's position after the last
// batch received) and, while connected, is the viewer's side of the socket conversation: it
// connects, answers the server's version block with the hello, subscribes once the server has
// introduced itself (its server information), and hands every message batch to the open
// workspace (CLXDoc::AddMessages). The workspace owns its connections; destroying a connection
// never closes a socket (the workspace disconnects them first).
//
// The server is checked, not trusted: the server information is taken once, before the
// subscription; message batches only after it, and only in format 'V'. Anything else ends the
// conversation as an invalid command (5104). Counts in batches never reserve memory by
// themselves: the messages are read one by one from the bytes that arrived.
//
// The end of a conversation (the server closed it, or it failed) is shown in a message box and
// handed to the main window by the posted notice WM_LX_CONNECTION_END (wParam 0, lParam the
// stable id of the socket that ended, m_idSocket); the main window then finds the connection
// of that socket in the open workspace and disconnects it (Disconnect with TRUE). A notice
// whose socket was deleted or replaced before it arrived names no connection and is dropped. A
// connection never deletes its socket inside one of the socket's own notifications.
//
// Address aliases: an address of at least two characters that starts with '$' names a value
// under HKEY_LOCAL_MACHINE\SOFTWARE\Tandrel\Lexvan\IP Addresses, whose text (at most 100 bytes
// of UTF-16, terminator included) is the address to connect to. A missing key or value, or a
// longer value, leaves the address as written; the viewer never writes that key.
//
// Connection record (inside the workspace record; numbers big-endian):
//   name           indexed string
//   address        indexed string
//   port           ULONG
//   position       GUID
//   last time      DWORDLONG (FILETIME, GMT, of the last message of the last non-empty batch)
//   last bias      USHORT (that message's time-zone bias)
//   filter         filter record (Filter.h); in a workspace its selectors go by index into the
//                  workspace's selector list
//   re-connect     USHORT: 1 when the re-connect preference is set and the connection carries
//                  the re-connect mark, else 0
// Reading a record sets the re-connect mark only when the stored value is not 0 and the
// re-connect preference (CLXViewerApp::m_bReconnect) is set. A record cut short, and a filter
// that names a selector outside the list, throw CXException(XERR_CORRUPT).
//
// Use it on the UI thread: the socket's notifications arrive there, and connecting and
// sending block it.
#pragma once

#include "core/Filter.h"
#include "core/LXArray.h"
#include "core/XSocket.h"
#include "platform/base/WinTypes.h"

#include <string>

class CXStream;

// The viewer's private notice to the main window: a connection's conversation has ended
// (wParam LX_END_CONNECTION, lParam the stable id of its socket), and its socket is to be
// deleted there. wParam LX_END_UPLOAD is a configuration upload's.
inline constexpr UINT WM_LX_CONNECTION_END = 0x8001;
inline constexpr WPARAM LX_END_CONNECTION = 0;
inline constexpr WPARAM LX_END_UPLOAD = 1;

// The stable id of a socket: each socket a connection makes gets the next one, never given
// twice in the run; 0 is none.
using LXSOCKETID = LPARAM;

// The longest alias value read under "IP Addresses", in bytes with its terminator.
inline constexpr DWORD LX_ALIAS_VALUE_BYTES = 100;
// The socket's receive chunk of body bytes.
inline constexpr ULONG LX_CONNECTION_RECEIVE_CHUNK = 32768;
// A batch of more messages than this is added with the wait cursor.
inline constexpr ULONG LX_BATCH_WAIT_CURSOR_COUNT = 100;
// The line of the server's notice of missed messages (type _LX_INTERNAL): the position asked
// for was no longer in its cache.
inline constexpr ULONG LX_MISSED_MESSAGES_LINE = 1019;
// The blocking connect gives up after this many milliseconds (XERR_CONNECT with WSAETIMEDOUT).
inline constexpr DWORD LX_CONNECT_TIMEOUT_MS = 21000;

class CLXConnection : public CXCallback {
public:
    // Empty name and address, port 0, position GUID_NULL, last time and bias 0, an empty
    // exclusion filter (every message passes), no socket, counters, mark and server version 0,
    // m_bFirstBatch TRUE.
    CLXConnection();
    // The default state with name, address and port set (the workspace's "Local" connection).
    CLXConnection(std::u16string strName, std::u16string strAddress, UINT uPort);
    // Name, address, port, position and filter of the other connection (its selectors shared);
    // everything else as the default (last time and bias 0, no socket, no mark).
    CLXConnection(const CLXConnection& other);
    // Reads a connection record (above).
    explicit CLXConnection(CXStream& rxs);
    CLXConnection& operator=(const CLXConnection&) = delete;
    // Never closes the socket: the workspace disconnects its connections first.
    virtual ~CLXConnection();

    // The address to connect to (the alias rule above).
    void ResolveAddress(std::u16string& rstrAddress) const;
    // Makes the socket, connects it (blocking, with the wait cursor) and sends the version
    // block: TRUE. A failure is shown (OnError) and the end notice posted: FALSE, with the
    // socket kept until the main window's Disconnect. FALSE at once when a socket exists.
    BOOL Connect();
    // Deletes the socket when there is one: with bResetMark the re-connect mark is cleared; the
    // bytes received are added to the application's total; the server's version and names are
    // forgotten and the next batch is a first one again. In every case the last error and
    // system error become 0. Never from inside the socket's own notifications.
    void Disconnect(BOOL bResetMark);
    // Writes the connection record (above).
    void Write(CXStream& rxs) const;
    // Reads a connection record into the connection (the constructor from a stream).
    void Read(CXStream& rxs);

    // Connected: it has a socket.
    BOOL IsConnected() const noexcept { return m_pxsock != nullptr; }
    // The id of the socket while there is one, else 0.
    LXSOCKETID GetSocketId() const noexcept { return m_pxsock != nullptr ? m_idSocket : 0; }
    // The connection of the list whose socket has the id; nullptr when none has (a socket
    // deleted or replaced since, or id 0).
    static CLXConnection* FromSocketId(const CLXPtrArray<CLXConnection>& aConnections, LXSOCKETID idSocket);

    // The socket's notifications.
    void OnMessage(CXSocket* pxsock, CXStream& rxtrm) override;
    void OnClose(CXSocket* pxsock, int nErrorCode) override;
    void OnError(CXSocket* pxsock, int nError, DWORD dwSysError) override;
    BOOL OnVersion(CXSocket* pxsock) override;

    BOOL m_bFirstBatch = TRUE;          // TRUE until the first batch after a connect is handled
    std::u16string m_strName;           // unique in the workspace
    std::u16string m_strAddress;        // host name, dotted address, or '$' and an alias name
    UINT m_uPort = 0;                   // TCP port
    GUID m_guidPosition = GUID_NULL;    // the server's position after the last batch received
    DWORDLONG m_dwlLastTime = 0;        // FILETIME (GMT) of the last message of the last non-empty batch
    WORD m_wLastBias = 0;               // time-zone bias of that message
    CFilter m_filter;                   // the subscription filter; its selectors are the workspace's
    CXSocket* m_pxsock = nullptr;       // the socket while connected (owned)
    DWORD m_cbReceived = 0;             // bytes received on this connection: each stream's body + 56
    DWORD m_dwConnectTick = 0;          // tick count of the last connect; non-zero: the re-connect mark
    DWORD m_dwServerVersion = 0;        // the server's program version (server information)
    std::u16string m_strComputerName;   // the server's computer name (server information)
    std::u16string m_strServerName;     // the server's configured name (server information)

private:
    // What the conversation expects next from the server.
    enum class EPhase {
        kIdle,               // no socket
        kAwaitingServerInfo, // the hello went out
        kSubscribed,         // the subscription went out; batches come
        kConnecting,         // the socket is being made and connected
        kExchanging,         // the version block went out; the server's is awaited
        kEnding,             // closed or failed; the main window is to disconnect
    };

    // The failure steps for a code found here: the socket records it and reports it to OnError.
    void FailConversation(CXSocket* pxsock, int nError, DWORD dwSysError);
    void OnServerInfo(CXSocket* pxsock, CXStream& rxtrm);
    void OnMessageBatch(CXStream& rxtrm);
    // Posts WM_LX_CONNECTION_END to the main window.
    void PostEndNotice();

    EPhase m_ePhase = EPhase::kIdle;
    LXSOCKETID m_idSocket = 0;  // the id of m_pxsock (kept after it is deleted, but unused)
};
