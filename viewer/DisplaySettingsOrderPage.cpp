/*
 * Adds three refresh check boxes to the shared field list page and exchanges them with plain BOOL
 * members. The base class handles the field lists and writes the resulting positions into this
 * page's own array, which the page's owner fills before the page opens.
 */
#include "viewer/DisplaySettingsOrderPage.h"

#include "platform/qt/DataExchange.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr CDisplayFieldListPage::TEXTS kTexts{"Displa&y Order", "Display these &fields:", "A&vailable fields:", "&Hide",
                                              "&Show"};

} // namespace

CDisplayOrderPage::CDisplayOrderPage(CDisplaySettingsSheet* pSheet)
    : CDisplayFieldListPage(pSheet, kTexts, m_abPosition, nullptr)
{
    setObjectName(QStringLiteral("IDD_DISPLAY_ORDER"));
    auto* pGroup = new QGroupBox(QStringLiteral("Refresh Options:"), this);
    m_pAutoRefresh = new QCheckBox(QStringLiteral("Auto &refresh"), pGroup);
    m_pAutoRefresh->setObjectName(QStringLiteral("IDC_AUTO_REFRESH"));
    m_pAutoSort = new QCheckBox(QStringLiteral("Auto &sort"), pGroup);
    m_pAutoSort->setObjectName(QStringLiteral("IDC_AUTO_SORT"));
    m_pAutoDelete = new QCheckBox(QStringLiteral("&Auto delete"), pGroup);
    m_pAutoDelete->setObjectName(QStringLiteral("IDC_AUTO_DELETE"));
    auto* pLayout = new QHBoxLayout(pGroup);
    pLayout->addWidget(m_pAutoRefresh);
    pLayout->addWidget(m_pAutoSort);
    pLayout->addWidget(m_pAutoDelete);
    pLayout->addStretch();
    ExtraLayout()->addWidget(pGroup);
    // Continues the base page's Tab order, which ends at the Add button.
    setTabOrder(AddButton(), m_pAutoRefresh);
    setTabOrder(m_pAutoRefresh, m_pAutoSort);
    setTabOrder(m_pAutoSort, m_pAutoDelete);
}

CDisplayOrderPage::~CDisplayOrderPage() = default;

void CDisplayOrderPage::DoDataExchange(CDataExchange* pDX)
{
    CDisplayFieldListPage::DoDataExchange(pDX);
    DDX_Check(pDX, m_pAutoRefresh, m_bAutoRefresh);
    DDX_Check(pDX, m_pAutoSort, m_bAutoSort);
    DDX_Check(pDX, m_pAutoDelete, m_bAutoDelete);
}
