// The Sort Order page of the display settings: the sort fields in priority order, each checked
// when it sorts ascending, and the fields not used in sort.
#pragma once

#include "viewer/DisplaySettingsFieldListPage.h"

class CSortOrderPage : public CDisplayFieldListPage {
    Q_OBJECT

public:
    explicit CSortOrderPage(CDisplaySettingsSheet* pSheet);
    ~CSortOrderPage() override;

    FieldBytes m_abPriority{};
    FieldFlags m_abAscending{};
};
