// The framework's combo box on a QComboBox.
#include "platform/qt/ComboBox.h"

#include "platform/qt/ItemTextSearch.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <new>

namespace {

// The item's number lives in this role; the text in the display role.
constexpr int kItemDataRole = Qt::UserRole;

} // namespace

CComboBox::CComboBox(QWidget* pParent, DWORD dwStyle)
    : QComboBox(pParent)
    , m_dwStyle(dwStyle)
{
    // CBS_DROPDOWNLIST (3) contains the bit of CBS_DROPDOWN (2), so both bits are masked and
    // compared: 0x0102 gives 2 and an edit field, 0x0103 gives 3 and a list alone.
    if ((dwStyle & CBS_DROPDOWNLIST) == CBS_DROPDOWN) {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr); // what the user typed is what is searched for
    }
}

int CComboBox::InsertAt(int nIndex, const QString& text)
{
    // Adding an item changes neither the selection nor the edit field (Qt selects the first
    // item of an empty box by itself).
    const bool bNoSelection = currentIndex() < 0;
    const QString strEdit = isEditable() ? currentText() : QString();
    // Keeps the box's own signals back until the return; otherwise the insertion and the repairs
    // after it would reach listeners as changes of the selection or the edit text.
    const QSignalBlocker blocker(this);
    try {
        // The third argument lands in Qt::UserRole, the role GetItemData reads, so a new item's
        // number is 0 until SetItemData changes it.
        insertItem(nIndex, text, QVariant::fromValue<qulonglong>(0));
    } catch (const std::bad_alloc&) {
        return CB_ERRSPACE;
    }
    if (bNoSelection && currentIndex() >= 0)
        setCurrentIndex(-1);
    // Comes after the selection is put back, because setCurrentIndex(-1) empties the edit field.
    if (isEditable() && currentText() != strEdit)
        setEditText(strEdit);
    return nIndex;
}

int CComboBox::AddString(const QString& text)
{
    const int nIndex = (m_dwStyle & CBS_SORT) != 0
                           ? SortedInsertIndex(count(), [this](int i) { return itemText(i); }, text)
                           : count();
    return InsertAt(nIndex, text);
}

int CComboBox::InsertString(int nIndex, const QString& text)
{
    if (nIndex == -1)
        nIndex = count();
    if (nIndex < 0 || nIndex > count())
        return CB_ERR;
    return InsertAt(nIndex, text);
}

int CComboBox::DeleteString(UINT nIndex)
{
    // The unsigned comparison also refuses negative arguments: -1 arrives as 4294967295, which is
    // beyond any count.
    if (nIndex >= static_cast<UINT>(count()))
        return CB_ERR;
    // Deleting the selected item leaves no selection (Qt would select a neighbour); an edit
    // field keeps its text.
    const bool bSelected = static_cast<int>(nIndex) == currentIndex();
    // Taken before the removal, which can put a neighbour's text into the edit field.
    const QString strEdit = isEditable() ? currentText() : QString();
    removeItem(static_cast<int>(nIndex));
    if (bSelected && currentIndex() >= 0)
        setCurrentIndex(-1);
    if (isEditable() && currentText() != strEdit)
        setEditText(strEdit);
    return count();
}

void CComboBox::ResetContent()
{
    // Clearing a box that already has no items does not touch a typed text, so the edit field is
    // emptied by a call of its own.
    clear();
    if (isEditable())
        clearEditText();
}

int CComboBox::GetCount() const
{
    return count();
}

int CComboBox::GetLBText(int nIndex, QString& rString) const
{
    if (!IsIndex(nIndex))
        return CB_ERR;
    rString = itemText(nIndex);
    return static_cast<int>(rString.size());
}

int CComboBox::GetLBTextLen(int nIndex) const
{
    return IsIndex(nIndex) ? static_cast<int>(itemText(nIndex).size()) : CB_ERR;
}

int CComboBox::FindStringExact(int nIndexStart, const QString& text) const
{
    const int nFound = FindItemText(count(), nIndexStart, [this](int i) { return itemText(i); }, text, true);
    return nFound >= 0 ? nFound : CB_ERR;
}

int CComboBox::FindString(int nStartAfter, const QString& text) const
{
    const int nFound = FindItemText(count(), nStartAfter, [this](int i) { return itemText(i); }, text, false);
    return nFound >= 0 ? nFound : CB_ERR;
}

int CComboBox::SelectString(int nStartAfter, const QString& text)
{
    const int nFound = FindString(nStartAfter, text);
    // A failed search must not reach SetCurSel, which would take CB_ERR for a request to clear the
    // selection and the edit field.
    if (nFound != CB_ERR)
        SetCurSel(nFound);
    return nFound;
}

int CComboBox::GetCurSel() const
{
    return currentIndex() >= 0 ? currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect)
{
    // With three items, 3 is treated just like -1: the box is cleared and the answer is CB_ERR,
    // even when clearing was what the caller wanted.
    if (!IsIndex(nSelect)) {
        setCurrentIndex(-1);
        if (isEditable())
            clearEditText();
        return CB_ERR;
    }
    setCurrentIndex(nSelect);
    return nSelect;
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const
{
    // The cast turns -1 into a number with every bit set. A caller must compare with the same
    // cast, and an item that stores this very number cannot be told from a missing one.
    if (!IsIndex(nIndex))
        return static_cast<DWORD_PTR>(CB_ERR);
    return static_cast<DWORD_PTR>(itemData(nIndex, kItemDataRole).toULongLong());
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    if (!IsIndex(nIndex))
        return CB_ERR;
    setItemData(nIndex, QVariant::fromValue<qulonglong>(dwItemData), kItemDataRole);
    return CB_OKAY;
}

BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar)
{
    QLineEdit* pEdit = lineEdit();
    // CB_ERR is -1 and so not zero: a plain truth test of the answer would take it for success.
    if (pEdit == nullptr)
        return CB_ERR;
    const int nLength = static_cast<int>(pEdit->text().size());
    if (nStartChar < 0) {
        pEdit->deselect();
        return TRUE;
    }
    // Both ends are cut to the text's length, and a negative end means the whole rest. In "hello",
    // 2 and -1 give start 2 and length 3; 1 and 99 give start 1 and length 4. A start behind the
    // end gives a negative length, which Qt selects backwards.
    const int nStart = std::min(nStartChar, nLength);
    const int nEnd = nEndChar < 0 ? nLength : std::min(nEndChar, nLength);
    pEdit->setSelection(nStart, nEnd - nStart); // the caret at the end of the range
    return TRUE;
}
