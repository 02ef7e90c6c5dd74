// The configuration editor's Forwarders page (template 113): the current configuration's
// forwarders (CServerConfig::m_apForwarders), with the current one on its detail page
// (CFwdPage). New forwarders have the defaults (port 54022, empty texts) and are named
// "Message Server n" (the list page's rule, ConfigListPage.h).
#pragma once

#include "core/ForwarderConfig.h"
#include "viewer/ConfigListPage.h"

class CFwdPage;

inline constexpr UINT IDD_CONFIG_FORWARDERS = 113;
inline constexpr UINT IDC_FWDS_NEW = 1446;
inline constexpr UINT IDC_FWDS_DELETE = 1447;
inline constexpr UINT IDC_FWDS_NO_SELECTION = 1448;
inline constexpr UINT IDC_FWDS_LIST = 1463;
inline constexpr UINT IDC_FWDS_COPY = 1468;

class CConfigFwdsPage : public CConfigListPageOf<CForwarderConfig> {
    Q_OBJECT

public:
    explicit CConfigFwdsPage(CConfigDlg* pDlg);
    ~CConfigFwdsPage() override;

    // New (pCopyFrom nullptr) or Copy of a forwarder.
    void NewForwarder(CForwarderConfig* pCopyFrom) { NewObject(reinterpret_cast<LPARAM>(pCopyFrom)); }

    // The detail page (nullptr before the editor set the page up).
    CFwdPage* GetDetail() const { return m_pDetail; }

    CFwdPage* m_pDetail = nullptr;
    CLXListCtrl& m_listFwds; // the forwarders (the list page's list)

protected:
    CConfigDetailPage* MakeDetailPage() override;
};
