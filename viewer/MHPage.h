// The detail page of the Message Handlers page (dialog 193): the current handler's name,
// description, object id (a ProgID, or a CLSID in braces), initialisation string and cookie
// reset, with three views: its filter, its retry schedule and the workspace's message keys, of
// which the handler receives those ticked. The ticked keys are stored into the handler when
// the Message Keys tab is left or the page is saved on it; a key of the handler that the
// workspace no longer has is dropped then. On that tab Edit is hidden and the list takes its
// room. Saving refuses an empty object id (5037); neither it nor the initialisation string is
// checked further.
#pragma once

#include "core/LXArray.h"
#include "viewer/ConfigDetailPage.h"

class CAustralianList;
class CConfigMHsPage;
class CMessageHandlerConfig;

inline constexpr UINT IDD_MH_PAGE = 193;
inline constexpr UINT IDC_MH_EDIT = 1378;
inline constexpr UINT IDC_MH_OBJECT_ID = 1387;
inline constexpr UINT IDC_MH_INIT_STRING = 1388;
inline constexpr UINT IDC_MH_DESCRIPTION = 1389;
inline constexpr UINT IDC_MH_VIEW = 1390;
inline constexpr UINT IDC_MH_NAME = 1393;
inline constexpr UINT IDC_MH_BEGIN = 1459;
inline constexpr UINT IDC_MH_END = 1460;
inline constexpr UINT IDC_MH_RESET_COOKIE = 1475;
inline constexpr UINT IDC_MH_TABS = 1575;

class CMHPage : public CConfigDetailPage {
    Q_OBJECT

public:
    explicit CMHPage(CConfigMHsPage* pPageMH);
    ~CMHPage() override;

    // The handler shown: the list page's current one (nullptr: none).
    CMessageHandlerConfig* Current() const;
    // Every row of the keys view whose key is one of keys (compared exactly) gets check 1,
    // every other row check 0.
    void SetKeyChecks(const CLXStringArray& keys);

    CEdit* ObjectIdEdit() const { return m_pObjectId; }
    CEdit* InitStringEdit() const { return m_pInitString; }

    CConfigMHsPage* m_pPageMH;
    CAustralianList& m_listAustralians; // the Message Keys tab's view
    QString m_strInitString;
    QString m_strObjectId;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    CONFIG_OBJECT_FIELDS Fields() const override;
    void EnterView(int iTab) override;
    void LeaveView(int iTab) override;
    void RefillView(int iTab) override;

private:
    // The ticked keys into the handler.
    void StoreKeys();

    CEdit* m_pObjectId;
    CEdit* m_pInitString;
};
