// The data exchange between a dialog's members and its controls, in one direction: loading
// (the members shown in the controls) or saving and validating (the controls' values checked
// and stored in the members). A dialog's DoDataExchange calls the exchange functions below in
// order, each followed by its checks; the first refusal shows one box, puts the focus back on
// the control last exchanged (an edit with its whole text selected) and ends the exchange by
// Fail, which the caller of the exchange (CLXDialog::UpdateData) turns into FALSE.
//
// Numbers are decimal: blanks (space, tab) around, an optional sign ('+' for unsigned numbers,
// '+' or '-' for signed ones), at least one digit, nothing else (no "0x"). They are parsed in 64
// bits, so a text beyond the 32-bit range is refused, never wrapped into it.
#pragma once

#include "platform/base/WinTypes.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CDataExchange {
public:
    // The exchange on the dialog (or page) pDlgWnd; bSaveAndValidate TRUE saves and validates.
    CDataExchange(QWidget* pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;
    QWidget* m_pDlgWnd;

    // Makes the control the one last exchanged (the one a failure goes back to); the control.
    QWidget* PrepareCtrl(QWidget* pCtrl);
    // The same for an edit (a line edit, an editable combo box, a spin box, a text edit): a
    // failure also selects its whole text.
    QWidget* PrepareEditCtrl(QWidget* pCtrl);
    // The control last exchanged (nullptr when none, or when it no longer exists).
    QWidget* LastControl() const { return m_pLastControl.data(); }
    BOOL LastControlIsEdit() const { return m_bEditLastControl; }

    // Ends the exchange after its one box: when saving, the focus goes to the control last
    // exchanged (an edit's text selected); throws CUserException.
    [[noreturn]] void Fail();

private:
    QPointer<QWidget> m_pLastControl;
    BOOL m_bEditLastControl = FALSE;
};

// Texts. Loading shows the value; saving takes the edit's text.
void DDX_Text(CDataExchange* pDX, QLineEdit* pEdit, QString& value);
// Signed 32-bit numbers: a text that is no such number is refused with "Please enter an integer.".
void DDX_Text(CDataExchange* pDX, QLineEdit* pEdit, INT& value);
// Unsigned 32-bit numbers (UINT, ULONG, DWORD): a text that is no such number (a '-' sign
// included) is refused with "Please enter a positive integer.".
void DDX_Text(CDataExchange* pDX, QLineEdit* pEdit, UINT& value);

// A check box: 0 unchecked, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange* pDX, QCheckBox* pButton, BOOL& value);
// A radio group: the index of the checked button in the group's order, -1 when none is.
void DDX_Radio(CDataExchange* pDX, QButtonGroup* pGroup, int& value);
// A combo box's selection: its index (-1 none).
void DDX_CBIndex(CDataExchange* pDX, QComboBox* pCombo, int& value);
// A combo box's text. Saving: an editable combo's text, otherwise the selected item's (empty
// when none). Loading: the item with exactly that text, without regard to case, is selected;
// when there is none an editable combo shows the text and a list has no selection.
void DDX_CBString(CDataExchange* pDX, QComboBox* pCombo, QString& value);

// Checks of the value just exchanged, when saving (loading checks nothing). Each refusal shows
// "Please enter an integer between %1 and %2." with the bounds, which are inclusive.
void DDV_MinMaxInt(CDataExchange* pDX, INT value, INT minVal, INT maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
inline void DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG minVal, LONG maxVal)
{
    DDV_MinMaxInt(pDX, value, minVal, maxVal);
}
inline void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal)
{
    DDV_MinMaxUInt(pDX, value, minVal, maxVal);
}
// At most nChars characters (UTF-16 units): saving refuses a longer text with "Please enter no
// more than %1 characters."; loading limits the edit last exchanged (a line edit or an editable
// combo box) to nChars.
void DDV_MaxChars(CDataExchange* pDX, const QString& value, int nChars);
