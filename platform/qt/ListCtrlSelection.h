// The selection of a list-view control (CListCtrl): every change the view makes (a click, a
// key) is handed to the control once it is complete, which reports it item by item and may
// put it back when the parent refuses it. The control's own updates of the view pass through
// unreported. Part of CListCtrl.
#pragma once

#include <QItemSelectionModel>

class CListCtrl;

class CListCtrlSelection : public QItemSelectionModel {
    Q_OBJECT

public:
    CListCtrlSelection(QAbstractItemModel* pModel, CListCtrl* pList);

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    void clearCurrentIndex() override;

    // A change of the view in several steps (a mouse press: the focus, then the selection) is
    // handed to the control once, when the outermost End comes.
    void Begin() { ++m_nDepth; }
    void End();

    // The control's own updates of the view, not reported.
    void SetCurrentQuietly(const QModelIndex& index);
    void SelectQuietly(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command);

private:
    // Runs a change of the view; the outermost hands it to the control.
    template <typename Change>
    void Run(Change change);

    CListCtrl* m_pList;
    int m_nDepth = 0;
    bool m_bQuiet = false;
};
