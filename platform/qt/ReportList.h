// The framework's report list on a QTableView: the rows of a model, whole rows selected
// (several at once), no vertical header, rows of one fixed height, and the current row (the
// focus) kept apart from the selection: a row can have the focus without being selected, and
// the owner sets one without the other. Its owner answers what a list asks of its owner:
//  - the find-item request (FindItem; type-ahead asks it while the user types: the typed text,
//    partial, from the row after the focus for a new text and from the focus while the text
//    grows), which the owner answers with a row or -1.
// Enter on the list and a double click on a row are the view's activated signal.
// A column can be made fixed: the user cannot resize it. Use on the UI thread.
#pragma once

#include <QTableView>

#include <functional>

class CReportList : public QTableView {
    Q_OBJECT

public:
    // The row found for the text, searching forward from nStart with wrap-around; -1 for none.
    using FindItemFunction = std::function<int(const QString& strText, int nStart, bool bPartial)>;

    explicit CReportList(QWidget* pParent = nullptr);

    void SetFindItemFunction(FindItemFunction fn) { m_findItem = std::move(fn); }
    // The owner's answer to a find-item request; -1 without an owner's function.
    int FindItem(const QString& strText, int nStart, bool bPartial) const;
    // The column cannot be resized by the user; its width becomes nWidth.
    void SetFixedColumn(int nColumn, int nWidth);

    // The row shown at the top (0 for an empty list) and the number of rows that fit wholly.
    int GetTopIndex() const;
    int GetCountPerPage() const;
    // The current row (the focus), -1 when none.
    int GetFocusedRow() const;
    // The row becomes the current one without changing the selection (-1: none).
    void SetFocusedRow(int nRow);
    // Scrolls vertically until the row is wholly in view.
    void EnsureVisible(int nRow);
    // Type-ahead: the typed text so far and its find-item request.
    void keyboardSearch(const QString& strSearch) override;

private:
    FindItemFunction m_findItem;
    QString m_strTyped;
    qint64 m_llLastKeyTime = 0;
};
