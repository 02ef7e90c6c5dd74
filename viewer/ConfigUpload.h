// CConfigUpload: the upload of one server configuration to the server of one workspace
// connection, over a socket of its own. It copies the configuration when it is made and sends
// that copy: connect (blocking), version blocks, hello, the server's information, then the
// configuration as an XTYPE_CONFIG stream with a fresh stamp; the server answers with
// XTYPE_CONFIG_RESULT, whose first ULONG (signed) is the upload's result. Any failure on the
// way is the upload's result instead. Either way the end notice WM_LX_CONNECTION_END (wParam
// LX_END_UPLOAD, lParam the upload's id) goes to the main window, which then closes the
// socket (CloseSocket): the server acts on the uploaded restart flags only when it sees that
// close.
//
// The server is checked, not trusted: a result counts only after the configuration was sent,
// anything else is a protocol error; once an upload has its result a later close or error of
// its socket leaves the result as it is. The server's results share their numbers with the
// upload's own states (1 not started, 10035 connected), so the upload keeps whether it has
// its result in a flag of its own (HasResult).
//
// Every upload has an id, never given twice in the run, under which it can be found while it
// exists (FromId): a notice still queued when its upload is deleted names none and is dropped.
// Use it on the UI thread.
#pragma once

#include "core/LXArray.h"
#include "core/ServerConfig.h"
#include "core/XSocket.h"
#include "platform/base/WinTypes.h"

#include <string>

class CLXConnection;

// An upload's id (the end notice's lParam); 0 is none.
using LXUPLOADID = LPARAM;

// m_lStatus before Start, and while the conversation runs.
inline constexpr LONG LX_UPLOAD_MADE = 1;
inline constexpr LONG LX_UPLOAD_CONNECTED = 10035;

class CConfigUpload : public CXCallback {
public:
    // Keeps both pointers, copies the connection's address and port and the whole
    // configuration; no socket, status LX_UPLOAD_MADE, no last error.
    CConfigUpload(CLXConnection* pConnection, CServerConfig* pConfig);
    CConfigUpload(const CConfigUpload&) = delete;
    CConfigUpload& operator=(const CConfigUpload&) = delete;
    // Deletes the socket when there is one.
    virtual ~CConfigUpload();

    // Makes the socket, connects it (blocking) and sends the version block. A failure is the
    // upload's result, and the end notice is posted.
    void Start();
    // Deletes the socket when there is one; the callback's error and system error become 0.
    // The status stays.
    void CloseSocket();

    // Whether m_lStatus is the upload's result: the server's answer or a failure.
    BOOL HasResult() const noexcept { return m_bHasResult; }
    LXUPLOADID GetId() const noexcept { return m_id; }
    // The upload of that id while it exists, else nullptr.
    static CConfigUpload* FromId(LXUPLOADID id);
    // Detaches the upload from its configuration (the configuration is being deleted): it
    // then belongs to none.
    void Detach() noexcept { m_pConfig = nullptr; }

    void OnMessage(CXSocket* pxsock, CXStream& rxtrm) override;
    void OnClose(CXSocket* pxsock, int nErrorCode) override;
    void OnError(CXSocket* pxsock, int nError, DWORD dwSysError) override;
    BOOL OnVersion(CXSocket* pxsock) override;

    std::u16string m_strAddress;            // the connection's address, as written (no alias resolved)
    DWORD m_uPort = 0;                      // the connection's port
    CXSocket* m_pxsock = nullptr;           // the upload's own socket (owned)
    CServerConfig* m_pConfig = nullptr;     // the edited configuration it was made from: only compared
    CLXConnection* m_pConnection = nullptr; // the connection it goes to: only compared
    CServerConfig m_config;                 // the copy that is sent
    LONG m_lStatus = LX_UPLOAD_MADE;        // LX_UPLOAD_MADE, LX_UPLOAD_CONNECTED, or the result
    DWORD m_dwLastError = 0;                // the socket or system error of the failure, 0 when none

private:
    // What the conversation expects next from the server.
    enum class EPhase {
        kMade,              // not started
        kAwaitingVersion,   // the version block went out
        kAwaitingInfo,      // the hello went out
        kAwaitingResult,    // the configuration went out
        kEnded,             // the result is in
    };

    // Records a result (once) and posts the end notice.
    void End(LONG lStatus, DWORD dwLastError);

    EPhase m_ePhase = EPhase::kMade;
    BOOL m_bHasResult = FALSE;
    LXUPLOADID m_id = 0;
};

// The uploads of the General page (owned: the page deletes them when it is destroyed).
class CConfigUploadArray : public CLXPtrArray<CConfigUpload> {
public:
    // The upload of that configuration to that connection, or nullptr.
    CConfigUpload* FindUpload(const CServerConfig* pConfig, const CLXConnection* pConnection) const;
    // Detaches the uploads of a configuration being deleted.
    void DetachConfig(const CServerConfig* pConfig);
    // Closes every socket, deletes every upload and empties the array.
    void DeleteAll();
};
