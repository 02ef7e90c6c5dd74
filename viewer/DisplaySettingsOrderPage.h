// The Display Order page of the display settings: the shown fields in column order, the hidden
// ones, and the query's three refresh options (copies, written by the sheet's ApplyChanges).
#pragma once

#include "viewer/DisplaySettingsFieldListPage.h"

class QCheckBox;

class CDisplayOrderPage : public CDisplayFieldListPage {
    Q_OBJECT

public:
    explicit CDisplayOrderPage(CDisplaySettingsSheet* pSheet);
    ~CDisplayOrderPage() override;

    QCheckBox* AutoRefreshBox() const { return m_pAutoRefresh; }
    QCheckBox* AutoSortBox() const { return m_pAutoSort; }
    QCheckBox* AutoDeleteBox() const { return m_pAutoDelete; }

    FieldBytes m_abPosition{};
    BOOL m_bAutoRefresh = TRUE;
    BOOL m_bAutoDelete = TRUE;
    BOOL m_bAutoSort = TRUE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    QCheckBox* m_pAutoRefresh;
    QCheckBox* m_pAutoSort;
    QCheckBox* m_pAutoDelete;
};
