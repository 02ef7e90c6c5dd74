// The detail page of the Forwarders page (dialog 194): the current forwarder's name,
// description, the other server's address (a machine name or an IP address, not resolved here)
// and port, and its cookie reset, with two views: its filter and its retry schedule. Saving
// refuses an empty address (5108) and a port that is no number ("Please enter a positive
// integer.", read in 64 bits, so a text beyond 32 bits is never wrapped into the range) or
// outside 1 to 65535.
#pragma once

#include "viewer/ConfigDetailPage.h"

class CConfigFwdsPage;
class CForwarderConfig;

inline constexpr UINT IDD_FWD_PAGE = 194;
inline constexpr UINT IDC_FWD_BEGIN = 1432;
inline constexpr UINT IDC_FWD_END = 1433;
inline constexpr UINT IDC_FWD_NAME = 1399;
inline constexpr UINT IDC_FWD_ADDRESS = 1400;
inline constexpr UINT IDC_FWD_PORT = 1401;
inline constexpr UINT IDC_FWD_DESCRIPTION = 1402;
inline constexpr UINT IDC_FWD_VIEW = 1403;
inline constexpr UINT IDC_FWD_RESET_COOKIE = 1476;
inline constexpr UINT IDC_FWD_EDIT = 1576;
inline constexpr UINT IDC_FWD_TABS = 1577;

class CFwdPage : public CConfigDetailPage {
    Q_OBJECT

public:
    explicit CFwdPage(CConfigFwdsPage* pPageFwd);
    ~CFwdPage() override;

    // The forwarder shown: the list page's current one (nullptr: none).
    CForwarderConfig* Current() const;

    CEdit* AddressEdit() const { return m_pAddress; }
    CEdit* PortEdit() const { return m_pPort; }

    CConfigFwdsPage* m_pPageFwd;
    QString m_strAddress;
    DWORD m_ulPort = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    CONFIG_OBJECT_FIELDS Fields() const override;

private:
    CEdit* m_pAddress;
    CEdit* m_pPort;
};
