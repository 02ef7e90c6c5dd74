// The Settings page of the configuration editor (dialog 111): the server's directories, the
// address it listens on, the name it gives itself and its size limits.
//
// Loading copies the current configuration into the fields. Saving checks, in this order, the
// IPC buffer directory and the cache directory (an absolute path or empty, else 5038), then
// the average memory, the IPC buffer size, the maximum memory, the port and the stream size
// (decimal numbers parsed in 64 bits, never wrapped: "Please enter a positive integer." for a
// text that is no number, "Please enter an integer between %1 and %2." outside the inclusive
// range); the first refusal shows its box and keeps the focus on its field. Only when every
// check passed are the nine fields stored. The address and the server name (at most 100
// characters) take any text; every starred field may be left empty for the server's default.
// UI thread only.
#pragma once

#include "platform/base/WinTypes.h"
#include "viewer/ConfigPage.h"

#include <QString>

class CConfigDlg;
class CEdit;

inline constexpr UINT IDD_CONFIG_SETTINGS = 111; // the General page's template + 1
inline constexpr UINT IDC_CONFIG_CACHE_DIR = 1450;
inline constexpr UINT IDC_CONFIG_AVG_MEM = 1451;
inline constexpr UINT IDC_CONFIG_PORT = 1452;
inline constexpr UINT IDC_CONFIG_MAX_MEM = 1453;
inline constexpr UINT IDC_CONFIG_STREAM_SIZE = 1454;
inline constexpr UINT IDC_CONFIG_IP_ADDRESS = 1455;
inline constexpr UINT IDC_CONFIG_SERVER_NAME = 1456;
inline constexpr UINT IDC_CONFIG_IPC_DIR = 1465;
inline constexpr UINT IDC_CONFIG_IPC_SIZE = 1466;

// The ranges of the numbers (inclusive).
inline constexpr DWORD CONFIG_AVG_MEM_MIN = 500000;
inline constexpr DWORD CONFIG_AVG_MEM_MAX = 200000000;
inline constexpr DWORD CONFIG_IPC_SIZE_MIN = 10000; // the server's own IPC_MIN_SIZE and IPC_MAX_SIZE
inline constexpr DWORD CONFIG_IPC_SIZE_MAX = 100000000;
inline constexpr DWORD CONFIG_MAX_MEM_MIN = 1000000;
inline constexpr DWORD CONFIG_MAX_MEM_MAX = 400000000;
inline constexpr DWORD CONFIG_PORT_MIN = 1;
inline constexpr DWORD CONFIG_PORT_MAX = 65535;
inline constexpr DWORD CONFIG_STREAM_SIZE_MIN = 25000;
inline constexpr DWORD CONFIG_STREAM_SIZE_MAX = 4000000;
// The longest server name.
inline constexpr int CONFIG_SERVER_NAME_MAX = 100;

class CConfigSettingsPage : public CConfigPage {
    Q_OBJECT

public:
    explicit CConfigSettingsPage(CConfigDlg* pDlg);
    ~CConfigSettingsPage() override;

    // The edits, for the editor and the tests.
    CEdit* ServerNameEdit() const { return m_pServerName; }
    CEdit* CacheDirEdit() const { return m_pCacheDir; }
    CEdit* IPCDirEdit() const { return m_pIPCDir; }
    CEdit* IPAddressEdit() const { return m_pIPAddress; }
    CEdit* AvgMemEdit() const { return m_pAvgMem; }
    CEdit* MaxMemEdit() const { return m_pMaxMem; }
    CEdit* PortEdit() const { return m_pPort; }
    CEdit* StreamSizeEdit() const { return m_pStreamSize; }
    CEdit* IPCSizeEdit() const { return m_pIPCSize; }

    // m_pDlg (the base's): the editor.
    DWORD m_ulAvgMemSize = 0;
    QString m_strCacheDir;
    QString m_strIPAddress;
    QString m_strServerName;
    DWORD m_ulMaxMemSize = 0;
    DWORD m_ulPort = 0;
    DWORD m_ulStreamSize = 0;
    DWORD m_ulIPCBufferSize = 0;
    QString m_strIPCDir;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The editor's tab keys first, then the dialog's own handling.
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override;
    // The server-name edit takes at most 100 characters.
    BOOL OnInitPage() override;
    void SetTabFocus() override;

private:
    CEdit* m_pServerName;
    CEdit* m_pCacheDir;
    CEdit* m_pIPCDir;
    CEdit* m_pIPAddress;
    CEdit* m_pAvgMem;
    CEdit* m_pMaxMem;
    CEdit* m_pPort;
    CEdit* m_pStreamSize;
    CEdit* m_pIPCSize;
};
