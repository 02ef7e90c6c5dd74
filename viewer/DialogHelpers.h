// Small helpers of the viewer's dialogs: the order for sorting indexes from the highest down,
// the switch of an edit between editable and read-only, the data-exchange check of a directory
// field, the numbered default names of new objects, and setters that touch a control only when its content changes (so that a dialog
// refreshed by a timer does not redraw fields or move their carets needlessly).
#pragma once

#include "platform/base/WinTypes.h"

#include <QString>

class CDataExchange;
class CEdit;
class QWidget;

// The text of string nID with its first "%d" replaced by the number ("Configuration 3").
QString FormatNumberedName(UINT nID, int nValue);

// For qsort of int arrays, highest first: -1 when the first is greater, else 1.
int CompareIntDescending(const void* p1, const void* p2);

// bEditable TRUE: the edit takes the focus by Tab, has its frame and is editable; FALSE: none
// of that, read-only. TRUE when the edit changed.
BOOL SetEditReadOnly(CEdit* pEdit, BOOL bEditable);

// On saving, refuses a directory that is not empty and not an absolute path (starting with '/'
// but not "//", a network path), or that holds '<', '"', '>' or '|': error box 5038, then the
// exchange fails. Loading checks nothing.
void DDV_Directory(CDataExchange* pDX, QString& strDir);

// Sets the text of the control (a line edit, label, button or editable combo box) only when it
// differs, case-sensitively.
void SetDlgItemTextIfChanged(QWidget* pCtrl, const QString& str);
// Sets the number (signed or not) only when the control's text read as an unsigned number
// differs.
void SetDlgItemIntIfChanged(QWidget* pCtrl, UINT nValue, BOOL bSigned);
