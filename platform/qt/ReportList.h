// The framework's report list on a QTableView: rows of a model, whole rows selected (several at
// once), no vertical header, rows of one fixed height, and the current row (the focus) kept
// apart from the selection. Its owner answers what a list asks of its owner:
//  - type-ahead (keyboardSearch): the row to go to for the typed text, from a start row, exact
//    or partial;
//  - a header item's width change, which the owner may refuse for some columns (their resize
//    mode is fixed);
//  - a header click, a double click or Enter on a row, and the context menus.
// Use on the UI thread.
#pragma once

#include <QTableView>

#include <functional>

class CReportList : public QTableView {
    Q_OBJECT

public:
    // Row found by type-ahead for the text, searching from nStart (wrapping); -1 for none.
    using FindItemFunction = std::function<int(const QString& strText, int nStart, bool bPartial)>;

    explicit CReportList(QWidget* pParent = nullptr);

    void SetFindItemFunction(FindItemFunction fn) { m_findItem = std::move(fn); }
    // The column cannot be resized by the user (its width is set by code only).
    void SetFixedColumn(int nColumn, int nWidth);

    // The row shown at the top and the number of rows that fit wholly.
    int GetTopIndex() const;
    int GetCountPerPage() const;
    // The current row (the focus), -1 when none.
    int GetFocusedRow() const;
    // The row becomes the current one without changing the selection (-1: none).
    void SetFocusedRow(int nRow);
    // Scrolls until the row is wholly in view.
    void EnsureVisible(int nRow);

    void keyboardSearch(const QString& strSearch) override;

Q_SIGNALS:
    // Enter on the list, or a double click on a row.
    void ItemActivated(int nRow);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

private:
    FindItemFunction m_findItem;
    QString m_strTyped;
    qint64 m_llLastKeyTime = 0;
};
