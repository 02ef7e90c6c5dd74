/*
 * Reads and writes control texts through one pair of functions that find the kind of control at
 * run time, so that the setters can compare first and write only on a difference. The rest are
 * independent helpers for sorting, edit states, directory checks and numbered names, and they keep
 * no state between calls.
 */
#include "viewer/DialogHelpers.h"

#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "viewer/ListControlStrings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// The characters a directory field refuses: quotation marks and the shell's redirections.
constexpr const char16_t* kRefusedDirectoryChars = u"<\">|";

// The first matching cast decides; another kind of widget gives its window title, and a null
// pointer gives an empty string.
QString ControlText(const QWidget* pCtrl)
{
    if (const auto* pEdit = qobject_cast<const QLineEdit*>(pCtrl))
        return pEdit->text();
    if (const auto* pLabel = qobject_cast<const QLabel*>(pCtrl))
        return pLabel->text();
    if (const auto* pButton = qobject_cast<const QAbstractButton*>(pCtrl))
        return pButton->text();
    if (const auto* pCombo = qobject_cast<const QComboBox*>(pCtrl))
        return pCombo->currentText();
    return pCtrl != nullptr ? pCtrl->windowTitle() : QString();
}

void SetControlText(QWidget* pCtrl, const QString& str)
{
    if (auto* pEdit = qobject_cast<QLineEdit*>(pCtrl))
        pEdit->setText(str);
    else if (auto* pLabel = qobject_cast<QLabel*>(pCtrl))
        pLabel->setText(str);
    else if (auto* pButton = qobject_cast<QAbstractButton*>(pCtrl))
        pButton->setText(str);
    else if (auto* pCombo = qobject_cast<QComboBox*>(pCtrl)) {
        // A combo box that is not editable keeps its selection, whatever text is given.
        if (pCombo->isEditable())
            pCombo->setEditText(str);
    } else if (pCtrl != nullptr)
        pCtrl->setWindowTitle(str);
}

bool IsDirectoryAccepted(const QString& strDir)
{
    // An empty field counts as accepted, so a dialog that needs a directory must check for that
    // itself.
    if (strDir.isEmpty())
        return true;
    if (!strDir.startsWith(u'/') || strDir.startsWith(u"//"))
        return false;
    for (const char16_t* p = kRefusedDirectoryChars; *p != 0; ++p) {
        if (strDir.contains(QChar(*p)))
            return false;
    }
    return true;
}

} // namespace

int CompareIntDescending(const void* p1, const void* p2)
{
    return *static_cast<const int*>(p1) > *static_cast<const int*>(p2) ? -1 : 1;
}

BOOL SetEditReadOnly(CEdit* pEdit, BOOL bEditable)
{
    if (pEdit == nullptr)
        return FALSE;
    // The old state is read before the setters run, because the result compares it with the new
    // one.
    const bool bWasEditable = !pEdit->isReadOnly();
    const bool bWasTabStop = (pEdit->focusPolicy() & Qt::TabFocus) != 0;
    const bool bHadFrame = pEdit->hasFrame();
    const bool bNew = bEditable != FALSE;
    pEdit->setFocusPolicy(bNew ? Qt::StrongFocus : Qt::ClickFocus);
    pEdit->setFrame(bNew);
    pEdit->SetReadOnly(!bNew);
    return (bWasEditable != bNew || bWasTabStop != bNew || bHadFrame != bNew) ? TRUE : FALSE;
}

void DDV_Directory(CDataExchange* pDX, QString& strDir)
{
    if (!pDX->m_bSaveAndValidate || IsDirectoryAccepted(strDir))
        return;
    // The message is loaded by its id, so its string table is registered before the box is shown.
    RegisterListControlStrings();
    AfxMessageBox(IDP_DIRECTORY_INVALID, MB_ICONERROR);
    pDX->Fail();
}

void SetDlgItemTextIfChanged(QWidget* pCtrl, const QString& str)
{
    if (pCtrl == nullptr)
        return;
    if (ControlText(pCtrl) != str)
        SetControlText(pCtrl, str);
}

void SetDlgItemIntIfChanged(QWidget* pCtrl, UINT nValue, BOOL bSigned)
{
    if (pCtrl == nullptr)
        return;
    // The number shown is read in the sign it is written in, so that a negative value left as
    // it was is not set again.
    bool bNumber = false;
    const QString strShown = ControlText(pCtrl).trimmed();
    // With bSigned, a shown "-5" becomes 4294967291 as a UINT, which equals an nValue that holds
    // -5.
    const UINT nShown = bSigned ? static_cast<UINT>(strShown.toInt(&bNumber)) : strShown.toUInt(&bNumber);
    // Text that is no number also converts to 0; without bNumber an empty field would stay empty
    // when the value is 0.
    if (bNumber && nShown == nValue)
        return;
    SetControlText(pCtrl, bSigned ? QString::number(static_cast<INT>(nValue)) : QString::number(nValue));
}

QString FormatNumberedName(UINT nID, int nValue)
{
    QString str = LoadQString(nID);
    // Only the first "%d" is replaced, and a string without one is returned unchanged.
    if (const qsizetype i = str.indexOf(QStringLiteral("%d")); i >= 0)
        str.replace(i, 2, QString::number(nValue));
    return str;
}
