/*
 * Moves one selector's name, excluded message types, process ID and thread ID between the controls
 * and the CSelector that the dialog's current list row points to. OnInitPage must have filled the
 * type rows before an exchange can show or read them. DoDataExchange runs both ways: loading
 * formats the selector's values into the controls, saving parses and checks the controls and
 * writes straight into that selector. A new name also goes to the dialog's list row.
 */
#include "viewer/FilterGeneralPage.h"

#include "core/Selector.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/TextExtent.h"
#include "core/PresentationStrings.h"
#include "viewer/FilterDlg.h"
#include "viewer/FilterStrings.h"
#include "viewer/LXListCtrl.h"
#include "viewer/QueryNameRule.h"

#include <QGridLayout>
#include <QLabel>

namespace {

// The extra room of the type column beyond its widest text: the header's padding and the
// state image.
constexpr int HS_PADDING = 8;
constexpr int TYPE_COLUMN_STATE_ROOM = 16;

// The rows of the named types (0 to 15) and their bits; the user types follow.
constexpr ULONG kNamedTypeBits[] = {0x2,   0x4,   0x8,   0x10,  0x20,   0x40,   0x80,   0x4000,
                                    0x8000, 0x1,  0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
constexpr int NAMED_TYPE_ROWS = static_cast<int>(std::size(kNamedTypeBits));
// The text of row 9 ("Invalid") and of the reserved rows come in the table's order: ids 112 on.
static_assert(IDS_TYPE_LONG_LAST - IDS_TYPE_LONG_FIRST + 1 == NAMED_TYPE_ROWS, "a named type row lacks its text");

// User rows show the bit's place within the upper half of the mask as four hex digits: row 20
// reads 0010, while FilterTypeBit(20) is 0x100000.
QString TypeRowText(int iRow)
{
    if (iRow < NAMED_TYPE_ROWS)
        return LoadQString(IDS_TYPE_LONG_FIRST + static_cast<UINT>(iRow));
    QString str = LoadQString(IDS_FILTER_USER_TYPE);
    const qsizetype i = str.indexOf(QStringLiteral("%04X"));
    if (i >= 0)
        str.replace(i, 4, QStringLiteral("%1").arg(1u << (iRow - NAMED_TYPE_ROWS), 4, 16, QChar(u'0')).toUpper());
    return str;
}

// The blanks of the C locale only; other Unicode spaces make an ID invalid.
bool IsBlank(QChar ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\v' || ch == u'\f' || ch == u'\r';
}

// Returns -1 for anything but an ASCII hex digit, so callers test for >= 0; 0 is a valid digit.
int HexDigit(QChar ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch.unicode() - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch.unicode() - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch.unicode() - u'A' + 10;
    return -1;
}

// The row's item data is the selector's address, borrowed and not owned. Zero item data gives
// nullptr, which callers must rule out before using the result.
CSelector* CurrentSelector(CFilterDlg* pDlg)
{
    return pDlg != nullptr ? reinterpret_cast<CSelector*>(pDlg->m_list.Current()) : nullptr;
}

} // namespace

// The named rows are not in bit order (row 7 is 0x4000, row 9 is 0x1), so a row must be mapped
// here and not by shifting. Row 16 starts the user types at 0x10000. A row out of range gives 0,
// which changes no mask.
ULONG FilterTypeBit(int iRow)
{
    if (iRow < 0 || iRow >= FILTER_TYPE_ROWS)
        return 0;
    if (iRow < NAMED_TYPE_ROWS)
        return kNamedTypeBits[iRow];
    return 0x10000UL << (iRow - NAMED_TYPE_ROWS);
}

// Empty text means any ID and succeeds. rulId is SELECTOR_ANY_ID after a refusal too, so callers
// must go by the result and not by the value.
BOOL ParseSelectorId(const QString& strText, ULONG& rulId)
{
    rulId = SELECTOR_ANY_ID;
    if (strText.isEmpty())
        return TRUE;
    // The C runtime's rules for an unsigned number in base 16, in 64 bits: blanks, a sign,
    // "0x" when a digit follows it, then the digits.
    qsizetype i = 0;
    const qsizetype n = strText.size();
    while (i < n && IsBlank(strText[i]))
        ++i;
    bool bNegative = false;
    if (i < n && (strText[i] == u'+' || strText[i] == u'-')) {
        bNegative = strText[i] == u'-';
        ++i;
    }
    // A bare "0x" is not skipped: its 0 is read as the number and the x left over then refuses the
    // text.
    if (i + 2 < n && strText[i] == u'0' && (strText[i + 1] == u'x' || strText[i + 1] == u'X') &&
        HexDigit(strText[i + 2]) >= 0)
        i += 2;
    const qsizetype iDigits = i;
    DWORDLONG dwlValue = 0;
    bool bOverflow = false;
    for (; i < n && HexDigit(strText[i]) >= 0; ++i) {
        // Tested before the shift, while the top four bits that it would push out are still there.
        // Leading zeros therefore never overflow, however many there are.
        if (dwlValue > (~DWORDLONG{0} >> 4))
            bOverflow = true;
        dwlValue = (dwlValue << 4) | static_cast<DWORDLONG>(HexDigit(strText[i]));
    }
    // Text of blanks only ends here with no digit, and a blank after the number is refused as
    // well.
    if (i == iDigits || i != n) // no number, or characters after it
        return FALSE;
    if (bOverflow)
        return FALSE;
    // Negation wraps in 64 bits: "-1" becomes the largest value and fails the range test below,
    // while "-0" stays 0 and passes.
    if (bNegative)
        dwlValue = DWORDLONG{0} - dwlValue;
    // The reserved value cannot be typed, only reached through empty text. The limit also keeps
    // the cast to ULONG from losing bits.
    if (dwlValue >= SELECTOR_ANY_ID)
        return FALSE;
    rulId = static_cast<ULONG>(dwlValue);
    return TRUE;
}

// The inverse of ParseSelectorId: 31 gives "0x1F", 0 gives "0x0" and any ID gives empty text. Only
// the digits are put in upper case, so the prefix keeps its small x.
QString FormatSelectorId(ULONG ulId)
{
    if (ulId == SELECTOR_ANY_ID)
        return {};
    return QStringLiteral("0x") + QString::number(ulId, 16).toUpper();
}

CFilterGeneralPage::CFilterGeneralPage(CFilterDlg* pDlg)
    : CFilterPage(pDlg)
{
    RegisterFilterStrings();
    RegisterQueryNameStrings();
    setObjectName(QStringLiteral("IDD_FILTER_GENERAL"));

    m_pName = new CEdit(this);
    m_pName->setObjectName(QStringLiteral("IDC_FILTER_GENERAL_NAME"));
    m_pListTypes = new CLXListCtrl(this, LVS_LIST | LVS_SHOWSELALWAYS);
    m_pListTypes->setObjectName(QStringLiteral("IDC_FILTER_GENERAL_TYPES"));
    m_pPID = new CEdit(this);
    m_pPID->setObjectName(QStringLiteral("IDC_FILTER_GENERAL_PID"));
    m_pTID = new CEdit(this);
    m_pTID->setObjectName(QStringLiteral("IDC_FILTER_GENERAL_TID"));

    // The mnemonics M, Y, P and H keep clear of Alt+G, Alt+T and Alt+D, which the dialog takes for
    // its tabs.
    auto* pNameLabel = new QLabel(QStringLiteral("Na&me:"), this);
    pNameLabel->setBuddy(m_pName);
    auto* pTypesLabel = new QLabel(QStringLiteral("Message t&ypes that pass:"), this);
    pTypesLabel->setBuddy(m_pListTypes);
    auto* pPIDLabel = new QLabel(QStringLiteral("&Process ID:"), this);
    pPIDLabel->setBuddy(m_pPID);
    auto* pTIDLabel = new QLabel(QStringLiteral("T&hread ID:"), this);
    pTIDLabel->setBuddy(m_pTID);

    auto* pLayout = new QGridLayout(this);
    pLayout->addWidget(pNameLabel, 0, 0);
    pLayout->addWidget(m_pName, 0, 1, 1, 3);
    pLayout->addWidget(pTypesLabel, 1, 0, 1, 4);
    pLayout->addWidget(m_pListTypes, 2, 0, 1, 4);
    pLayout->addWidget(pPIDLabel, 3, 0);
    pLayout->addWidget(m_pPID, 3, 1);
    pLayout->addWidget(pTIDLabel, 3, 2);
    pLayout->addWidget(m_pTID, 3, 3);
    pLayout->setRowStretch(2, 1);
    setTabOrder(m_pName, m_pListTypes);
    setTabOrder(m_pListTypes, m_pPID);
    setTabOrder(m_pPID, m_pTID);
}

CFilterGeneralPage::~CFilterGeneralPage() = default;

// Rows are added in FilterTypeBit's order, and ExchangeTypes relies on the row number alone to
// find a row's bit.
void CFilterGeneralPage::OnInitPage()
{
    m_pListTypes->Setup(nullptr, LXLVS_CHECKS, QString(), BS_AUTOCHECKBOX, nullptr);
    for (int iRow = 0; iRow < FILTER_TYPE_ROWS; ++iRow)
        m_pListTypes->AddItem(TypeRowText(iRow), static_cast<LPARAM>(FilterTypeBit(iRow)));
    m_pListTypes->SetColumnWidth(0, GetTextExtent(TypeRowText(FILTER_TYPE_ROWS - 1), m_pListTypes) + HS_PADDING +
                                        TYPE_COLUMN_STATE_ROOM);
    m_pListTypes->SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
}

void CFilterGeneralPage::SetTabFocus()
{
    m_pName->setFocus(Qt::TabFocusReason);
    m_pName->SetSel(0, -1);
}

// Without a current selector only the name text is exchanged. On saving, each field reaches the
// selector as soon as it is accepted, so an ID refused later leaves the types and name already
// stored.
void CFilterGeneralPage::DoDataExchange(CDataExchange* pDX)
{
    CSelector* pSel = CurrentSelector(m_pDlg);
    if (pSel == nullptr) {
        DDX_Text(pDX, m_pName, m_strName);
        return;
    }
    // The texts must be ready before the exchanges below, which copy them into the edits.
    if (!pDX->m_bSaveAndValidate) {
        m_strName = QString::fromStdU16String(std::u16string(pSel->m_lxsName.View()));
        m_strPID = FormatSelectorId(pSel->m_ulPID);
        m_strTID = FormatSelectorId(pSel->m_ulTID);
    }
    ExchangeTypes(pDX);
    DDX_Text(pDX, m_pName, m_strName);
    if (pDX->m_bSaveAndValidate)
        ValidateName(pDX);
    ExchangeId(pDX, m_pPID, m_strPID, pSel->m_ulPID);
    ExchangeId(pDX, m_pTID, m_strTID, pSel->m_ulTID);
    // Shows the IDs again in their standard form, so "1f" typed by the user becomes "0x1F".
    if (pDX->m_bSaveAndValidate) {
        m_strPID = FormatSelectorId(pSel->m_ulPID);
        m_strTID = FormatSelectorId(pSel->m_ulTID);
        m_pPID->setText(m_strPID);
        m_pTID->setText(m_strTID);
    }
}

// The selector stores what is excluded, the list shows what passes, so the checks are the inverse
// of the bits. With only rows 0 and 16 unchecked the saved mask is 0x2 | 0x10000 = 0x10002.
void CFilterGeneralPage::ExchangeTypes(CDataExchange* pDX)
{
    CSelector* pSel = CurrentSelector(m_pDlg);
    pDX->PrepareCtrl(m_pListTypes);
    if (pDX->m_bSaveAndValidate) {
        ULONG ulExcluded = 0;
        for (int iRow = 0; iRow < FILTER_TYPE_ROWS && iRow < m_pListTypes->GetItemCount(); ++iRow) {
            if (m_pListTypes->GetCheck(iRow) == 0)
                ulExcluded |= FilterTypeBit(iRow);
        }
        pSel->m_ulExcludedTypes = ulExcluded;
    } else {
        for (int iRow = 0; iRow < FILTER_TYPE_ROWS && iRow < m_pListTypes->GetItemCount(); ++iRow)
            m_pListTypes->SetCheck(iRow, (pSel->m_ulExcludedTypes & FilterTypeBit(iRow)) != 0 ? 0 : 1);
    }
}

// Needs a current selector and m_strName already read from the edit. An unchanged name returns at
// once, without the checks for empty or duplicate names. The comparison is exact, so names
// differing only in case count as different.
void CFilterGeneralPage::ValidateName(CDataExchange* pDX)
{
    CSelector* pSel = CurrentSelector(m_pDlg);
    const std::u16string strName = m_strName.toStdU16String();
    if (pSel->m_lxsName.View() == strName)
        return;
    pDX->PrepareEditCtrl(m_pName);
    if (strName.empty()) {
        AfxMessageBox(IDP_OBJECT_NAME_REQUIRED, MB_ICONERROR);
        pDX->Fail();
    }
    CLXListCtrl& list = m_pDlg->m_list;
    // One pass finds the selector's own row, known by its address, and looks for the name in the
    // others. Nothing is changed until it ends, which relies on Fail not returning, as in MFC.
    int iRow = -1;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        const auto* pRowSel = reinterpret_cast<const CSelector*>(list.GetItemData(i));
        if (pRowSel == pSel)
            iRow = i;
        else if (pRowSel != nullptr && pRowSel->m_lxsName.View() == strName) {
            AfxMessageBox(IDP_OBJECT_NAME_NOT_UNIQUE, MB_ICONERROR);
            pDX->Fail();
        }
    }
    if (iRow >= 0)
        list.SetItemText(iRow, m_strName);
    pSel->m_lxsName = CLXString(std::u16string_view(strName));
    if (iRow >= 0)
        list.RedrawItems(iRow, iRow);
}

// rulId is touched only on saving; for loading, the caller has already put the formatted ID into
// rstrText.
void CFilterGeneralPage::ExchangeId(CDataExchange* pDX, CEdit* pEdit, QString& rstrText, ULONG& rulId)
{
    pDX->PrepareEditCtrl(pEdit);
    DDX_Text(pDX, pEdit, rstrText);
    if (!pDX->m_bSaveAndValidate)
        return;
    if (!ParseSelectorId(rstrText, rulId)) {
        AfxMessageBox(IDP_FILTER_BAD_ID, MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}
