// The exchange context, its failure, and the exchange and check functions of the controls.
#include "platform/qt/DataExchange.h"

#include "platform/qt/DecimalText.h"
#include "platform/qt/Edit.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/UserException.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// The one box of a refusal, by its framework text with up to two inserts.
[[noreturn]] void FailWith(CDataExchange* pDX, UINT nIDPrompt, UINT nType, const QString& strInsert1 = {},
                           const QString& strInsert2 = {})
{
    QString strPrompt = LoadQString(nIDPrompt);
    if (strPrompt.contains(QStringLiteral("%1")))
        strPrompt.replace(QStringLiteral("%1"), strInsert1);
    if (strPrompt.contains(QStringLiteral("%2")))
        strPrompt.replace(QStringLiteral("%2"), strInsert2);
    AfxMessageBox(strPrompt, nType, nIDPrompt);
    // Fail always throws, which is what makes [[noreturn]] true here.
    pDX->Fail();
}

} // namespace

CDataExchange::CDataExchange(QWidget* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate)
    , m_pDlgWnd(pDlgWnd)
{
}

QWidget* CDataExchange::PrepareCtrl(QWidget* pCtrl)
{
    // Recorded before any value is moved, because Fail and the DDV functions work on the control
    // prepared last. A control recorded here only gets the focus on a failure; one from
    // PrepareEditCtrl also has its text selected.
    m_pLastControl = pCtrl;
    m_bEditLastControl = FALSE;
    return pCtrl;
}

QWidget* CDataExchange::PrepareEditCtrl(QWidget* pCtrl)
{
    m_pLastControl = pCtrl;
    m_bEditLastControl = TRUE;
    return pCtrl;
}

void CDataExchange::Fail()
{
    // May be null, for instance after DDX_Radio on an empty group; the focus is then skipped but
    // the exception still thrown.
    QWidget* pCtrl = m_pLastControl.data();
    if (m_bSaveAndValidate && pCtrl != nullptr) {
        pCtrl->setFocus(Qt::OtherFocusReason);
        if (m_bEditLastControl) {
            // The refused text is selected so that typing replaces it. A combo box without an edit
            // field matches none of the branches and just keeps the focus.
            if (auto* pLineEdit = qobject_cast<QLineEdit*>(pCtrl))
                pLineEdit->selectAll();
            else if (auto* pCombo = qobject_cast<QComboBox*>(pCtrl); pCombo && pCombo->lineEdit())
                pCombo->lineEdit()->selectAll();
            else if (auto* pSpin = qobject_cast<QAbstractSpinBox*>(pCtrl))
                pSpin->selectAll();
            else if (auto* pTextEdit = qobject_cast<QTextEdit*>(pCtrl))
                pTextEdit->selectAll();
            else if (auto* pPlainEdit = qobject_cast<QPlainTextEdit*>(pCtrl))
                pPlainEdit->selectAll();
        }
    }
    // Leaves the whole exchange at the first failure; values already stored by earlier calls keep
    // their new contents.
    throw CUserException();
}

void DDX_Text(CDataExchange* pDX, QLineEdit* pEdit, QString& value)
{
    pDX->PrepareEditCtrl(pEdit);
    if (pDX->m_bSaveAndValidate)
        value = pEdit->text();
    else
        pEdit->setText(value);
}

void DDX_Text(CDataExchange* pDX, QLineEdit* pEdit, INT& value)
{
    pDX->PrepareEditCtrl(pEdit);
    if (!pDX->m_bSaveAndValidate) {
        pEdit->setText(QString::number(value));
        return;
    }
    const std::optional<std::int64_t> parsed = ParseDecimal(pEdit->text(), true);
    // The range is tested in 64 bits before the cast: 3000000000 fits the parsed type but not INT,
    // and is refused instead of wrapping to a negative number. On a refusal value keeps its old
    // content.
    if (!parsed || *parsed < std::numeric_limits<INT>::min() || *parsed > std::numeric_limits<INT>::max()) {
        // The box comes before Fail, so that the focus is set after the user has closed it.
        AfxMessageBox(AFX_IDP_PARSE_INT);
        pDX->Fail();
    }
    value = static_cast<INT>(*parsed);
}

void DDX_Text(CDataExchange* pDX, QLineEdit* pEdit, UINT& value)
{
    pDX->PrepareEditCtrl(pEdit);
    if (!pDX->m_bSaveAndValidate) {
        pEdit->setText(QString::number(value));
        return;
    }
    const std::optional<std::int64_t> parsed = ParseDecimal(pEdit->text(), false);
    // Here 3000000000 passes, while 4294967296, one above the largest UINT, is refused.
    if (!parsed || *parsed < 0 || *parsed > std::numeric_limits<UINT>::max()) {
        AfxMessageBox(AFX_IDP_PARSE_UINT);
        pDX->Fail();
    }
    value = static_cast<UINT>(*parsed);
}

void DDX_Check(CDataExchange* pDX, QCheckBox* pButton, BOOL& value)
{
    pDX->PrepareCtrl(pButton);
    if (pDX->m_bSaveAndValidate) {
        value = pButton->checkState() == Qt::Checked ? 1 : pButton->checkState() == Qt::PartiallyChecked ? 2 : 0;
        return;
    }
    // A loaded 2 gives the box its third state, and a later 0 or 1 does not take it away. Any
    // value other than 1 and 2 shows as unchecked, so -1 does not count as a TRUE.
    if (value == 2) {
        pButton->setTristate(true);
        pButton->setCheckState(Qt::PartiallyChecked);
    } else {
        pButton->setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
    }
}

void DDX_Radio(CDataExchange* pDX, QButtonGroup* pGroup, int& value)
{
    // The value exchanged is a button's position in this list, not its id in the group; adding the
    // buttons in another order changes what a stored value means.
    const QList<QAbstractButton*> buttons = pGroup->buttons();
    pDX->PrepareCtrl(buttons.isEmpty() ? nullptr : buttons.front());
    if (pDX->m_bSaveAndValidate) {
        // Stays -1 when no button is checked.
        value = -1;
        for (qsizetype i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked()) {
                value = static_cast<int>(i);
                break;
            }
        return;
    }
    // An exclusive group keeps one button checked: "none" needs the exclusion off meanwhile.
    const bool bExclusive = pGroup->exclusive();
    pGroup->setExclusive(false);
    // With three buttons a value of 1 sets off, on, off; -1 or a value beyond the last button
    // leaves them all off. The group's own exclusion setting is put back afterwards.
    for (qsizetype i = 0; i < buttons.size(); ++i)
        buttons[i]->setChecked(i == value);
    pGroup->setExclusive(bExclusive);
}

void DDX_CBIndex(CDataExchange* pDX, QComboBox* pCombo, int& value)
{
    pDX->PrepareCtrl(pCombo);
    if (pDX->m_bSaveAndValidate)
        value = pCombo->currentIndex();
    else
        pCombo->setCurrentIndex(value >= 0 && value < pCombo->count() ? value : -1);
}

void DDX_CBString(CDataExchange* pDX, QComboBox* pCombo, QString& value)
{
    // Prepared as an edit control even for a plain list, since Fail checks for itself whether
    // there is an edit field to select in.
    pDX->PrepareEditCtrl(pCombo);
    if (pDX->m_bSaveAndValidate) {
        if (pCombo->isEditable())
            value = pCombo->currentText();
        else
            value = pCombo->currentIndex() >= 0 ? pCombo->itemText(pCombo->currentIndex()) : QString();
        return;
    }
    const int index = pCombo->findText(value, Qt::MatchFixedString); // exact, without regard to case
    // The item's own spelling wins over the loaded one: loading "abc" where the list has "ABC"
    // shows "ABC", and that is what a save returns.
    if (index >= 0)
        pCombo->setCurrentIndex(index);
    else if (pCombo->isEditable())
        pCombo->setEditText(value);
    else
        pCombo->setCurrentIndex(-1);
}

void DDV_MinMaxInt(CDataExchange* pDX, INT value, INT minVal, INT maxVal)
{
    // Both limits are allowed values: with 1 and 10, only values below 1 or above 10 are refused.
    // Loading is not checked. The call must directly follow the exchange of the same value, or the
    // failure puts the focus on another control.
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailWith(pDX, AFX_IDP_PARSE_INT_RANGE, MB_ICONEXCLAMATION, QString::number(minVal), QString::number(maxVal));
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    // Compared as unsigned, so that limits above the INT range work too.
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
        FailWith(pDX, AFX_IDP_PARSE_INT_RANGE, MB_ICONEXCLAMATION, QString::number(minVal), QString::number(maxVal));
}

void DDV_MaxChars(CDataExchange* pDX, const QString& value, int nChars)
{
    if (pDX->m_bSaveAndValidate) {
        // The length is counted in UTF-16 units, so a character outside the basic plane counts as
        // two.
        if (value.size() > nChars)
            FailWith(pDX, AFX_IDP_PARSE_STRING_SIZE, MB_ICONEXCLAMATION, QString::number(nChars));
        return;
    }
    // When loading, the limit goes to the control prepared last, so the text's own exchange must
    // come just before this call.
    QWidget* pCtrl = pDX->LastControl();
    // CEdit is tried first so that its own limit is used. A negative nChars becomes 0 before the
    // cast, which would otherwise make a huge limit of it.
    if (auto* pEdit = qobject_cast<CEdit*>(pCtrl))
        pEdit->LimitText(static_cast<UINT>(std::max(nChars, 0))); // the loaded text stays whole
    else if (auto* pLineEdit = qobject_cast<QLineEdit*>(pCtrl))
        pLineEdit->setMaxLength(nChars);
    else if (auto* pCombo = qobject_cast<QComboBox*>(pCtrl); pCombo && pCombo->lineEdit())
        pCombo->lineEdit()->setMaxLength(nChars);
}
