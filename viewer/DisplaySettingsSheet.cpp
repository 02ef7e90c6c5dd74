/*
 * Moves a query's display settings into four property pages and back. The constructor copies each
 * field's settings into page arrays indexed by field number, so the pages can be edited while the
 * query stays as it is. ApplyChanges later compares those arrays with the query, stores what
 * differs and returns flags for it, so it must run while the sheet, the frame and its query still
 * exist.
 */
#include "viewer/DisplaySettingsSheet.h"

#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"

#include <QKeyEvent>

CDisplaySettingsSheet::CDisplaySettingsSheet(const QString& strCaption, CLXFrame* pFrame, UINT iSelectPage, QWidget* pParent)
    : CLXPropertySheet(strCaption, pParent != nullptr ? pParent : pFrame, iSelectPage)
    , m_pFrame(pFrame)
    , m_pQuery(pFrame->m_pQuery)
    , m_pageOrder(this)
    , m_pageSort(this)
    , m_pageWidths(this)
    , m_pageTime(this)
{
    setObjectName(QStringLiteral("IDD_DISPLAY_SETTINGS"));
    for (size_t f = 0; f < m_pQuery->m_aFields.size(); f++) {
        const FIELDINFO& fi = m_pQuery->m_aFields[f];
        m_pageOrder.m_abPosition[f] = fi.bPosition;
        // A field that is not sorted carries SORT_NONE as its priority here, and SetSort turns
        // that value back into an unsorted field in ApplyChanges.
        m_pageSort.m_abPriority[f] = static_cast<BYTE>(fi.GetPriority());
        m_pageSort.m_abAscending[f] = fi.IsAscending();
        m_pageWidths.m_awWidth[f] = fi.usWidth;
    }
    m_pageOrder.m_bAutoRefresh = m_pQuery->m_bAutoRefresh;
    m_pageOrder.m_bAutoDelete = m_pQuery->m_bAutoDelete;
    m_pageOrder.m_bAutoSort = m_pQuery->m_bAutoSort;
    m_pageTime.m_astrFormats = m_pQuery->m_astrTimeFormats;
    // Pages are chosen by index, so these calls must keep the order of the DISPLAY_PAGE_
    // constants.
    AddPage(&m_pageOrder);
    AddPage(&m_pageSort);
    AddPage(&m_pageWidths);
    AddPage(&m_pageTime);
}

CDisplaySettingsSheet::~CDisplaySettingsSheet() = default;

UINT CDisplaySettingsSheet::ApplyChanges()
{
    UINT nFlags = 0;
    for (size_t f = 0; f < m_pQuery->m_aFields.size(); f++) {
        FIELDINFO& fi = m_pQuery->m_aFields[f];
        if (fi.bPosition != m_pageOrder.m_abPosition[f]) {
            fi.bPosition = m_pageOrder.m_abPosition[f];
            nFlags |= DSF_DISPLAY_ORDER;
        }
        // Reduced to exactly TRUE or FALSE, the values IsAscending returns, so that another
        // nonzero flag does not count as a change.
        const BOOL bAscending = m_pageSort.m_abAscending[f] ? TRUE : FALSE;
        if (fi.GetPriority() != m_pageSort.m_abPriority[f] || fi.IsAscending() != bAscending) {
            fi.SetSort(m_pageSort.m_abPriority[f], bAscending);
            nFlags |= DSF_SORT;
        }
        if (fi.usWidth != m_pageWidths.m_awWidth[f]) {
            fi.usWidth = m_pageWidths.m_awWidth[f];
            nFlags |= DSF_WIDTHS;
        }
    }
    for (size_t s = 0; s < m_pQuery->m_astrTimeFormats.size(); s++) {
        if (m_pQuery->m_astrTimeFormats[s] != m_pageTime.m_astrFormats[s]) {
            m_pQuery->m_astrTimeFormats[s] = m_pageTime.m_astrFormats[s];
            nFlags |= DSF_TIME_FORMATS;
        }
    }
    // The comparison has to come before the three assignments, which would erase any difference.
    if (m_pQuery->m_bAutoRefresh != m_pageOrder.m_bAutoRefresh || m_pQuery->m_bAutoDelete != m_pageOrder.m_bAutoDelete ||
        m_pQuery->m_bAutoSort != m_pageOrder.m_bAutoSort)
        nFlags |= DSF_REFRESH_OPTIONS;
    m_pQuery->m_bAutoRefresh = m_pageOrder.m_bAutoRefresh;
    m_pQuery->m_bAutoDelete = m_pageOrder.m_bAutoDelete;
    m_pQuery->m_bAutoSort = m_pageOrder.m_bAutoSort;
    if (nFlags != 0)
        m_pFrame->SetQueryChanged();
    return nFlags;
}

BOOL CDisplaySettingsSheet::PreTranslateMessage(QKeyEvent* pMsg)
{
    // An exact match, so Alt together with Ctrl or Shift goes to the base class.
    if (pMsg->modifiers() == Qt::AltModifier) {
        int nPage = -1;
        switch (pMsg->key()) {
        case Qt::Key_Y: nPage = DISPLAY_PAGE_ORDER; break;
        case Qt::Key_O: nPage = DISPLAY_PAGE_SORT; break;
        case Qt::Key_W: nPage = DISPLAY_PAGE_WIDTHS; break;
        case Qt::Key_T: nPage = DISPLAY_PAGE_TIME; break;
        default: break;
        }
        if (nPage >= 0) {
            SetActivePage(nPage);
            return TRUE;
        }
    }
    return CLXPropertySheet::PreTranslateMessage(pMsg);
}
