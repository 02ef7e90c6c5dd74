// The configuration editor's Message Handlers page (template 112): the current configuration's
// message handlers (CServerConfig::m_apHandlers), with the current one on its detail page
// (CMHPage). New handlers are empty and named "Message Handler n" (the list page's rule,
// ConfigListPage.h).
#pragma once

#include "core/MessageHandlerConfig.h"
#include "viewer/ConfigListPage.h"

class CMHPage;

inline constexpr UINT IDD_CONFIG_HANDLERS = 112;
inline constexpr UINT IDC_MHS_DELETE = 1379;
inline constexpr UINT IDC_MHS_NEW = 1380;
inline constexpr UINT IDC_MHS_NO_SELECTION = 1449;
inline constexpr UINT IDC_MHS_LIST = 1464;
inline constexpr UINT IDC_MHS_COPY = 1469;

class CConfigMHsPage : public CConfigListPageOf<CMessageHandlerConfig> {
    Q_OBJECT

public:
    explicit CConfigMHsPage(CConfigDlg* pDlg);
    ~CConfigMHsPage() override;

    // New (pCopyFrom nullptr) or Copy of a handler.
    void NewHandler(CMessageHandlerConfig* pCopyFrom) { NewObject(reinterpret_cast<LPARAM>(pCopyFrom)); }

    // The detail page (nullptr before the editor set the page up).
    CMHPage* GetDetail() const { return m_pDetail; }

    CMHPage* m_pDetail = nullptr;
    CLXListCtrl& m_listMHs; // the handlers (the list page's list)

protected:
    CConfigDetailPage* MakeDetailPage() override;
};
