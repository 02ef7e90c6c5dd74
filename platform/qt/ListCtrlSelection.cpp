/*
 * Lets the base class carry out a change of the selection or current item, then has the control
 * compare the result with its stored states through CommitViewStates, which may veto it. Quiet
 * changes, and those made while the control is syncing, skip that step, so showing stored states
 * does not report them again.
 */
#include "platform/qt/ListCtrlSelection.h"

#include "platform/qt/ListCtrl.h"

CListCtrlSelection::CListCtrlSelection(QAbstractItemModel* pModel, CListCtrl* pList)
    : QItemSelectionModel(pModel, pList)
    , m_pList(pList)
{
}

// The base calls back into the virtual select from setCurrentIndex, so Run nests. The depth goes
// 1, 2, 1, 0 and the control commits once, with focus and selection both final.
template <typename Change>
void CListCtrlSelection::Run(Change change)
{
    if (m_bQuiet || m_pList->m_nSyncing > 0) {
        change();
        return;
    }
    ++m_nDepth;
    change();
    --m_nDepth;
    if (m_nDepth == 0)
        m_pList->CommitViewStates();
}

void CListCtrlSelection::End()
{
    --m_nDepth;
    if (m_nDepth == 0 && !m_bQuiet && m_pList->m_nSyncing == 0)
        m_pList->CommitViewStates();
}

void CListCtrlSelection::setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    Run([&] { QItemSelectionModel::setCurrentIndex(index, command); });
}

void CListCtrlSelection::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    Run([&] { QItemSelectionModel::select(index, command); });
}

void CListCtrlSelection::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    Run([&] { QItemSelectionModel::select(selection, command); });
}

void CListCtrlSelection::clearCurrentIndex()
{
    Run([&] { QItemSelectionModel::clearCurrentIndex(); });
}

void CListCtrlSelection::SetCurrentQuietly(const QModelIndex& index)
{
    const bool bWasQuiet = m_bQuiet;
    m_bQuiet = true;
    // NoUpdate moves the current item without touching the selection.
    if (index.isValid())
        QItemSelectionModel::setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    else
        QItemSelectionModel::clearCurrentIndex();
    m_bQuiet = bWasQuiet;
}

void CListCtrlSelection::SelectQuietly(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    // Restoring the earlier value, not false, keeps an enclosing quiet change quiet.
    const bool bWasQuiet = m_bQuiet;
    m_bQuiet = true;
    QItemSelectionModel::select(selection, command);
    m_bQuiet = bWasQuiet;
}
