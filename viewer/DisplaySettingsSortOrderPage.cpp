/*
 * Sets up the sort page by giving the shared field-list base its texts and this page's priority
 * and direction arrays.
 */
#include "viewer/DisplaySettingsSortOrderPage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr CDisplayFieldListPage::TEXTS kTexts{"S&ort Order", "Sort on these &fields:", "Fields &not used in sort:",
                                              "&Remove", "&Add"};

} // namespace

// The base receives the arrays before they are initialised, so it must not read their contents
// yet.
CSortOrderPage::CSortOrderPage(CDisplaySettingsSheet* pSheet)
    : CDisplayFieldListPage(pSheet, kTexts, m_abPriority, &m_abAscending)
{
    setObjectName(QStringLiteral("IDD_SORT_ORDER"));
    ExtraLayout()->addWidget(new QLabel(QStringLiteral("A check indicates ascending sort."), this));
}

CSortOrderPage::~CSortOrderPage() = default;
