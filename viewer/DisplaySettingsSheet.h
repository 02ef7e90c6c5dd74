// The Display Settings sheet of a query window: which fields are columns and in which order
// (Display Order, with the query's three refresh options), which fields sort the list and in
// which direction (Sort Order), the width of each column (Column Widths) and the time format
// of each time scale (Time Display). The pages work on copies of the query's settings, made
// by the constructor; only ApplyChanges, called after OK, copies them into the query and tells
// the caller by flags what changed. Cancel, or a list box that fails, changes nothing.
// Alt+Y, Alt+O, Alt+W and Alt+T go to the four pages. UI thread only.
#pragma once

#include "viewer/DisplaySettingsOrderPage.h"
#include "viewer/DisplaySettingsColumnWidthsPage.h"
#include "viewer/DisplaySettingsSortOrderPage.h"
#include "viewer/DisplaySettingsTimePage.h"
#include "viewer/LXPropertySheet.h"

class CLXFrame;
class CLXQuery;

// What ApplyChanges found changed (4 is never set).
inline constexpr UINT DSF_DISPLAY_ORDER = 0x01;   // some field's display position
inline constexpr UINT DSF_WIDTHS = 0x02;          // some column width
inline constexpr UINT DSF_SORT = 0x08;            // some field's sort priority or direction
inline constexpr UINT DSF_TIME_FORMATS = 0x10;    // one of the three time formats
inline constexpr UINT DSF_REFRESH_OPTIONS = 0x20; // auto refresh, auto delete or auto sort

// The pages, in tab order.
inline constexpr int DISPLAY_PAGE_ORDER = 0;
inline constexpr int DISPLAY_PAGE_SORT = 1;
inline constexpr int DISPLAY_PAGE_WIDTHS = 2;
inline constexpr int DISPLAY_PAGE_TIME = 3;

class CDisplaySettingsSheet : public CLXPropertySheet {
    Q_OBJECT

public:
    // Edits pFrame's query, showing page iSelectPage (0-3) first; pParent nullptr: the frame.
    CDisplaySettingsSheet(const QString& strCaption, CLXFrame* pFrame, UINT iSelectPage, QWidget* pParent = nullptr);
    ~CDisplaySettingsSheet() override;

    // After IDOK: copies the pages' settings into the query, marks the workspace modified and
    // a new query changed when anything differs; the DSF_ flags of what differed.
    UINT ApplyChanges();

    CLXFrame* m_pFrame;
    CLXQuery* m_pQuery;
    CDisplayOrderPage m_pageOrder;
    CSortOrderPage m_pageSort;
    CColumnWidthsPage m_pageWidths;
    CTimeDisplayPage m_pageTime;

protected:
    BOOL PreTranslateMessage(QKeyEvent* pMsg) override;
};
