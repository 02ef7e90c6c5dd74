/*
 * Sets up a table view as a plain row list and adds row-based focus, scrolling and type-ahead to
 * it. Typed keys gather in m_strTyped until a pause; the text goes through FindItem to the owner's
 * function, and the row it answers becomes current and selected and is scrolled into view. The
 * model is supplied separately, so the methods that use its rows check for it first.
 */
#include "platform/qt/ReportList.h"

#include "platform/qt/ReportItemDelegate.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QScrollBar>

namespace {

// Room above and below a row's text.
constexpr int kRowPadding = 4;

} // namespace

CReportList::CReportList(QWidget* pParent)
    : QTableView(pParent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    setShowGrid(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* pRows = verticalHeader();
    pRows->hide();
    pRows->setSectionResizeMode(QHeaderView::Fixed);
    // One height, taken from the font at construction, serves all rows; GetCountPerPage divides by
    // the same value.
    pRows->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
    QHeaderView* pColumns = horizontalHeader();
    pColumns->setSectionsClickable(true);
    pColumns->setHighlightSections(false);
    pColumns->setStretchLastSection(false);
    pColumns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pColumns->setSectionResizeMode(QHeaderView::Interactive);
    setItemDelegate(new CReportItemDelegate(this));
}

int CReportList::FindItem(const QString& strText, int nStart, bool bPartial) const
{
    return m_findItem ? m_findItem(strText, nStart, bPartial) : -1;
}

void CReportList::SetFixedColumn(int nColumn, int nWidth)
{
    QHeaderView* pColumns = horizontalHeader();
    if (nColumn < 0 || nColumn >= pColumns->count())
        return;
    pColumns->setSectionResizeMode(nColumn, QHeaderView::Fixed);
    pColumns->resizeSection(nColumn, nWidth);
}

int CReportList::GetTopIndex() const
{
    // rowAt gives -1 when no row lies at the viewport's top edge, which is answered as 0.
    const int nRow = rowAt(0);
    return nRow < 0 ? 0 : nRow;
}

int CReportList::GetCountPerPage() const
{
    const int nRowHeight = verticalHeader()->defaultSectionSize();
    // Whole division leaves out a partly shown row: a viewport of 205 with rows of 20 gives 10.
    return nRowHeight > 0 ? viewport()->height() / nRowHeight : 0;
}

int CReportList::GetFocusedRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CReportList::SetFocusedRow(int nRow)
{
    QItemSelectionModel* pSelection = selectionModel();
    if (pSelection == nullptr || model() == nullptr)
        return;
    if (nRow < 0 || nRow >= model()->rowCount()) {
        // NoUpdate clears the focus only; the selected rows stay selected.
        pSelection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    // The column of the focus stays where it is, so that a sideways scroll stays too.
    const int nColumn = std::max(0, currentIndex().column());
    pSelection->setCurrentIndex(model()->index(nRow, std::min(nColumn, model()->columnCount() - 1)),
                                QItemSelectionModel::NoUpdate);
}

void CReportList::EnsureVisible(int nRow)
{
    if (model() == nullptr || nRow < 0 || nRow >= model()->rowCount())
        return;
    // Scrolling to column 0 could also move the view sideways, so the horizontal position is kept
    // and put back.
    const int nHorizontal = horizontalScrollBar()->value();
    scrollTo(model()->index(nRow, 0), QAbstractItemView::EnsureVisible);
    horizontalScrollBar()->setValue(nHorizontal);
}

void CReportList::keyboardSearch(const QString& strSearch)
{
    if (model() == nullptr || model()->rowCount() == 0 || strSearch.isEmpty())
        return;
    const qint64 llNow = QDateTime::currentMSecsSinceEpoch();
    const bool bNewText = m_strTyped.isEmpty() || llNow - m_llLastKeyTime > QApplication::keyboardInputInterval();
    m_llLastKeyTime = llNow;
    if (bNewText)
        m_strTyped.clear();
    m_strTyped += strSearch;
    const int nFocus = GetFocusedRow();
    // A new text looks from the row after the focus, a growing one from the focus itself.
    const int nCount = model()->rowCount();
    // With 10 rows and the focus on row 9, a new text starts at (9 + 1) % 10 = 0, while a growing
    // one starts at 9, so a focused row that still matches can be found again.
    const int nStart = nFocus < 0 ? 0 : (bNewText ? (nFocus + 1) % nCount : nFocus);
    const int nRow = FindItem(m_strTyped, nStart, true);
    if (nRow < 0 || nRow >= nCount)
        return;
    const QModelIndex index = model()->index(nRow, std::max(0, currentIndex().column()));
    // Unlike SetFocusedRow, a type-ahead hit also replaces the selection with the found row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EnsureVisible(nRow);
}
