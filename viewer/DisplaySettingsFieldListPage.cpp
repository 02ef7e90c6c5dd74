/*
 * Edits an ordered selection of fields by moving items between an in-use list and a spare list.
 * While the page is open the lists themselves hold the state: each item carries its field id, and
 * the row in the in-use list is the field's value. Opening the page fills the lists from the
 * caller's arrays, the buttons delete and reinsert items, and leaving the page turns the rows back
 * into values. When a list operation fails, the sheet is ended and the handler stops at once.
 */
#include "viewer/DisplaySettingsFieldListPage.h"

#include "platform/base/StringResource.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "viewer/DisplaySettingsSheet.h"
#include "viewer/DisplaySettingsStrings.h"
#include "viewer/FieldInfo.h"
#include "viewer/LXCheckListBox.h"
#include "viewer/LXListBox.h"
#include "viewer/LXQuery.h"
#include "viewer/ListBoxWidths.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr BYTE kUnused = FIELDINFO::POSITION_HIDDEN;

// A field id is also the id of the string that holds its name.
QString FieldName(int nField)
{
    return QString::fromStdU16String(LoadStringText(static_cast<UINT>(nField)));
}

QPushButton* Button(const char* pszText, QWidget* pParent)
{
    auto* pButton = new QPushButton(QString::fromLatin1(pszText), pParent);
    pButton->setAutoDefault(false);
    return pButton;
}

} // namespace

// The page keeps a reference to rabValue and the pointer pabAscending, not copies, so both arrays
// must outlive it.
CDisplayFieldListPage::CDisplayFieldListPage(CDisplaySettingsSheet* pSheet, const TEXTS& texts, FieldBytes& rabValue,
                                             FieldFlags* pabAscending)
    : CPropertyPage(QString::fromLatin1(texts.pszTitle))
    , m_pSheet(pSheet)
    , m_abValue(rabValue)
    , m_pabAscending(pabAscending)
{
    RegisterDisplaySettingsStrings();
    // m_pInUse always points to the list created here, and one of the two typed pointers stays
    // null. Code that inserts, deletes or handles checks goes through the typed pointer; the rest
    // uses m_pInUse.
    if (pabAscending != nullptr) {
        m_pCheckList = new CLXCheckListBox(this);
        m_pCheckList->SetCheckStyle(BS_AUTOCHECKBOX);
        m_pInUse = m_pCheckList;
    } else {
        m_pPlainList = new CLXListBox(this);
        m_pInUse = m_pPlainList;
    }
    m_pInUse->setObjectName(QStringLiteral("IDC_DISPLAY_IN_USE"));
    m_pSpare = new CLXListBox(this);
    m_pSpare->setObjectName(QStringLiteral("IDC_DISPLAY_SPARE"));
    m_pSpare->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* pInUseLabel = new QLabel(QString::fromLatin1(texts.pszInUse), this);
    pInUseLabel->setBuddy(m_pInUse);
    auto* pSpareLabel = new QLabel(QString::fromLatin1(texts.pszSpare), this);
    pSpareLabel->setBuddy(m_pSpare);
    m_pTop = Button("To&p", this);
    m_pUp = Button("&Up", this);
    m_pDown = Button("&Down", this);
    m_pBottom = Button("&Bottom", this);
    m_pRemove = Button(texts.pszRemove, this);
    m_pAdd = Button(texts.pszAdd, this);

    auto* pMoves = new QVBoxLayout;
    for (QPushButton* pButton : {m_pTop, m_pUp, m_pDown, m_pBottom})
        pMoves->addWidget(pButton);
    pMoves->addStretch();
    auto* pTransfer = new QHBoxLayout;
    pTransfer->addWidget(m_pRemove);
    pTransfer->addWidget(m_pAdd);
    pTransfer->addStretch();
    // This layout stays empty here; a derived page fills it through ExtraLayout after this
    // constructor has run.
    m_pExtra = new QVBoxLayout;
    auto* pGrid = new QGridLayout(this);
    pGrid->addWidget(pInUseLabel, 0, 0);
    pGrid->addWidget(m_pInUse, 1, 0);
    pGrid->addLayout(pMoves, 1, 1);
    pGrid->addWidget(pSpareLabel, 0, 2);
    pGrid->addWidget(m_pSpare, 1, 2);
    pGrid->addLayout(pTransfer, 2, 0, 1, 3);
    pGrid->addLayout(m_pExtra, 3, 0, 1, 3);
    pGrid->setColumnStretch(0, 1);
    pGrid->setColumnStretch(2, 1);
    QWidget* apOrder[] = {m_pInUse, m_pTop, m_pUp, m_pDown, m_pBottom, m_pSpare, m_pRemove, m_pAdd};
    for (size_t i = 1; i < std::size(apOrder); i++)
        setTabOrder(apOrder[i - 1], apOrder[i]);

    connect(m_pTop, &QPushButton::clicked, this, [this] { OnMove(MOVE_TOP); });
    connect(m_pUp, &QPushButton::clicked, this, [this] { OnMove(MOVE_UP); });
    connect(m_pDown, &QPushButton::clicked, this, [this] { OnMove(MOVE_DOWN); });
    connect(m_pBottom, &QPushButton::clicked, this, [this] { OnMove(MOVE_BOTTOM); });
    connect(m_pRemove, &QPushButton::clicked, this, &CDisplayFieldListPage::OnRemove);
    connect(m_pAdd, &QPushButton::clicked, this, &CDisplayFieldListPage::OnAdd);
    connect(m_pInUse, &QListWidget::itemDoubleClicked, this, [this] { OnRemove(); });
    connect(m_pSpare, &QListWidget::itemDoubleClicked, this, [this] { OnAdd(); });
    // A change of selection in either list refreshes the buttons, since their state depends on
    // both.
    connect(m_pInUse, &QListWidget::itemSelectionChanged, this, &CDisplayFieldListPage::UpdateButtons);
    connect(m_pSpare, &QListWidget::itemSelectionChanged, this, &CDisplayFieldListPage::UpdateButtons);
}

CDisplayFieldListPage::~CDisplayFieldListPage() = default;

BOOL CDisplayFieldListPage::Fail()
{
    return m_pSheet->FailWithMessage(IDP_DISPLAY_LIST_ERROR);
}

int CDisplayFieldListPage::InsertInUse(int nIndex, const QString& strText, int nField, BOOL bCheck)
{
    int i;
    if (m_pCheckList != nullptr) {
        // Appending to the check list passes the field id along with the text; inserting at an
        // index needs a separate call to set it.
        if (nIndex < 0) {
            i = m_pCheckList->AddString(strText, static_cast<DWORD>(nField));
        } else {
            i = m_pCheckList->InsertString(nIndex, strText);
            if (i >= 0 && m_pCheckList->SetItemData(i, static_cast<DWORD_PTR>(nField)) < 0)
                i = LB_ERR;
            // The extent only grows, so the list can scroll to its widest text so far.
            const int nWidth = GetTextWidth(strText, m_pCheckList);
            if (i >= 0 && nWidth > m_pCheckList->m_nWidest)
                m_pCheckList->SetExtent(nWidth);
        }
        if (i >= 0)
            m_pCheckList->SetCheck(i, bCheck ? BST_CHECKED : BST_UNCHECKED);
    } else {
        // An index of -1 appends, as with the list box message, so the plain list needs no
        // separate branch.
        i = m_pPlainList->InsertString(nIndex, strText);
        if (i >= 0 && m_pPlainList->SetItemData(i, static_cast<DWORD_PTR>(nField)) < 0)
            i = LB_ERR;
        const int nWidth = GetTextWidth(strText, m_pPlainList);
        if (i >= 0 && nWidth > m_pPlainList->m_nWidest)
            m_pPlainList->SetExtent(nWidth);
    }
    // The sheet has been ended when -1 is returned, so callers must return without touching the
    // lists further.
    if (i < 0) {
        Fail();
        return -1;
    }
    return i;
}

// Works like InsertInUse for the spare list, but always appends and has no check to set.
int CDisplayFieldListPage::AppendSpare(const QString& strText, int nField)
{
    int i = m_pSpare->AddString(strText);
    if (i >= 0 && m_pSpare->SetItemData(i, static_cast<DWORD_PTR>(nField)) < 0)
        i = LB_ERR;
    if (i < 0) {
        Fail();
        return -1;
    }
    const int nWidth = GetTextWidth(strText, m_pSpare);
    if (nWidth > m_pSpare->m_nWidest)
        m_pSpare->SetExtent(nWidth);
    return i;
}

void CDisplayFieldListPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Looks for the field at position 0, then 1, and so on, so the items come out in order: if
    // fieldMessage has value 0 and fieldType has 1, Message is listed first. The loop ends at the
    // first position that no field holds, so positions must run from 0 without gaps.
    for (int p = 0; p < FIELD_COUNT; p++) {
        const auto it = std::find(m_abValue.begin(), m_abValue.end(), static_cast<BYTE>(p));
        if (it == m_abValue.end())
            break;
        const int nField = static_cast<int>(it - m_abValue.begin());
        const BOOL bCheck = m_pabAscending != nullptr && (*m_pabAscending)[static_cast<size_t>(nField)];
        if (InsertInUse(-1, FieldName(nField), nField, bCheck) < 0)
            return;
    }
    // Spare fields are listed in the order of the menu, and menu entries that give a negative
    // field are skipped.
    for (int nMenu = 0; nMenu < FIELD_COUNT; nMenu++) {
        const int nField = CLXQuery::GetMenuField(nMenu);
        if (nField >= 0 && m_abValue[static_cast<size_t>(nField)] == kUnused && AppendSpare(FieldName(nField), nField) < 0)
            return;
    }
    if (m_pInUse->GetCount() > 0)
        m_pInUse->SetCurSel(0);
    // Called directly because an empty in-use list gets no selection that would trigger the
    // refresh.
    UpdateButtons();
}

void CDisplayFieldListPage::UpdateButtons()
{
    const int nCount = m_pInUse->GetCount();
    const int i = m_pInUse->GetCurSel();
    m_pTop->setEnabled(i > 0);
    m_pUp->setEnabled(i > 0);
    m_pDown->setEnabled(i >= 0 && i < nCount - 1);
    m_pBottom->setEnabled(i >= 0 && i < nCount - 1);
    m_pRemove->setEnabled(i >= 0);
    m_pAdd->setEnabled(!m_pSpare->selectedItems().isEmpty());
}

void CDisplayFieldListPage::OnMove(int nWhere)
{
    const int nCount = m_pInUse->GetCount();
    const int i = m_pInUse->GetCurSel();
    const bool bUpward = nWhere == MOVE_TOP || nWhere == MOVE_UP;
    // The buttons are disabled in these cases, but OnMove is public and can be called without
    // them.
    if (i < 0 || (bUpward && i == 0) || (!bUpward && i >= nCount - 1)) {
        MessageBeep(MB_OK);
        return;
    }
    // With five items and row 2 selected, the target is 0 for Top, 1 for Up, 3 for Down and 4 for
    // Bottom.
    const int nTo = nWhere == MOVE_TOP ? 0 : nWhere == MOVE_UP ? i - 1 : nWhere == MOVE_DOWN ? i + 1 : nCount - 1;
    QString strText;
    // The text, field id and check are read before the item is deleted, as they are needed to
    // build it again.
    const DWORD_PTR dwField = m_pInUse->GetItemData(i);
    if (m_pInUse->GetText(i, strText) < 0 || dwField == static_cast<DWORD_PTR>(LB_ERR)) {
        Fail();
        return;
    }
    const BOOL bCheck = m_pCheckList != nullptr && m_pCheckList->GetCheck(i) == BST_CHECKED;
    const int nDeleted = m_pCheckList != nullptr ? m_pCheckList->DeleteString(static_cast<UINT>(i))
                                                 : m_pPlainList->DeleteString(static_cast<UINT>(i));
    if (nDeleted < 0) {
        Fail();
        return;
    }
    // The list is now one item shorter, and nTo counts in that shorter list. Of five items, row 1
    // moved down is inserted at 2; row 3 moved down has target 4, which is past the four left, so
    // it is appended with -1.
    const int nNew = InsertInUse(nTo == nCount - 1 ? -1 : nTo, strText, static_cast<int>(dwField), bCheck);
    if (nNew < 0)
        return;
    m_pInUse->SetCurSel(nNew);
    m_pInUse->setFocus(Qt::OtherFocusReason);
    UpdateButtons();
}

void CDisplayFieldListPage::OnAdd()
{
    // The rows are collected first, because deleting items changes the selection being walked.
    std::vector<int> aRows;
    for (QListWidgetItem* pItem : m_pSpare->selectedItems())
        aRows.push_back(m_pSpare->row(pItem));
    if (aRows.empty()) {
        MessageBeep(MB_OK);
        return;
    }
    // Deleting from the highest row down keeps the remaining row numbers valid. It also sets the
    // order of adding: with rows 1 and 4 selected, row 4 is appended first and row 1 last.
    std::sort(aRows.begin(), aRows.end(), std::greater<int>());
    int nLast = -1;
    for (int nRow : aRows) {
        QString strText;
        const DWORD_PTR dwField = m_pSpare->GetItemData(nRow);
        if (m_pSpare->GetText(nRow, strText) < 0 || dwField == static_cast<DWORD_PTR>(LB_ERR) ||
            m_pSpare->DeleteString(static_cast<UINT>(nRow)) < 0) {
            Fail();
            return;
        }
        // An added field starts checked, which means ascending; the plain list ignores the flag.
        nLast = InsertInUse(-1, strText, static_cast<int>(dwField), TRUE);
        if (nLast < 0)
            return;
    }
    m_pInUse->SetCurSel(nLast);
    m_pInUse->setFocus(Qt::OtherFocusReason);
    UpdateButtons();
}

void CDisplayFieldListPage::OnRemove()
{
    const int i = m_pInUse->GetCurSel();
    if (i < 0) {
        MessageBeep(MB_OK);
        return;
    }
    QString strText;
    const DWORD_PTR dwField = m_pInUse->GetItemData(i);
    if (m_pInUse->GetText(i, strText) < 0 || dwField == static_cast<DWORD_PTR>(LB_ERR)) {
        Fail();
        return;
    }
    const int nLeft = m_pCheckList != nullptr ? m_pCheckList->DeleteString(static_cast<UINT>(i))
                                              : m_pPlainList->DeleteString(static_cast<UINT>(i));
    // DeleteString returns the number of items left, which also decides below whether there is
    // anything to select.
    if (nLeft < 0)
        return static_cast<void>(Fail());
    const int nSpare = AppendSpare(strText, static_cast<int>(dwField));
    if (nSpare < 0)
        return;
    // Selecting the moved item enables Add, so the field can be brought back at once, though to
    // the end of the list.
    if (QListWidgetItem* pItem = m_pSpare->item(nSpare))
        pItem->setSelected(true);
    // The selection goes to the item above: removing row 3 selects row 2, and removing row 0
    // selects the new first item.
    if (nLeft > 0)
        m_pInUse->SetCurSel(i > 0 ? i - 1 : 0);
    m_pInUse->setFocus(Qt::OtherFocusReason);
    UpdateButtons();
}

BOOL CDisplayFieldListPage::OnKillActive()
{
    if (!CPropertyPage::OnKillActive())
        return FALSE;
    // The values are built in local arrays and copied only after the whole list has been read, so
    // a failure partway leaves the caller's arrays unchanged.
    FieldBytes abValue;
    abValue.fill(kUnused);
    FieldFlags abAscending{};
    for (int i = 0; i < m_pInUse->GetCount(); i++) {
        const DWORD_PTR dwField = m_pInUse->GetItemData(i);
        // The id is used as an array index below. LB_ERR converted to the unsigned type is far
        // above FIELD_COUNT, so this test catches a failed read as well.
        if (dwField >= static_cast<DWORD_PTR>(FIELD_COUNT))
            return Fail();
        // The row becomes the value, so the third item gets 2; fields not in the list keep kUnused
        // and FALSE.
        abValue[dwField] = static_cast<BYTE>(i);
        abAscending[dwField] = m_pCheckList != nullptr && m_pCheckList->GetCheck(i) == BST_CHECKED;
    }
    m_abValue = abValue;
    if (m_pabAscending != nullptr)
        *m_pabAscending = abAscending;
    return TRUE;
}
