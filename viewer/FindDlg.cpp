/*
 * Shows the text search dialog and turns what the user picks into the application's find options
 * word and search history. OnInitDialog unpacks the stored word into members and UpdateData(FALSE)
 * pushes them to the controls. While the dialog is open, UpdateButtons reads the controls
 * themselves, because the members stay stale until the next exchange. An action button or Enter
 * leads to OnAction, which pulls the controls back with UpdateData(TRUE), builds a new word,
 * stores it with the text and ends the dialog with the button's id. Cancelling stores nothing.
 */
#include "viewer/FindDlg.h"

#include "platform/qt/ComboBox.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/WinApp.h"
#include "viewer/FindHistory.h"
#include "viewer/FindOptions.h"
#include "viewer/FindStrings.h"
#include "viewer/FindTextTest.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXViewerApp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <iterator>

namespace {

// The letter after each & is the control's Alt key. The letters all differ within the dialog, so a
// new or changed label needs one that is still free.
constexpr const char* kTitle = "Search for Text";
constexpr const char* kTextLabel = "Find wh&at:";
constexpr const char* kFieldsGroup = "Search in";
constexpr const char* kDirectionGroup = "Direction";
// The field boxes, Component to Process, with their object names.
constexpr const char* kFieldTexts[] = {"&Component", "Conte&xt", "&File", "Mac&hine", "&Message", "Mod&ule", "P&rocess"};
constexpr const char* kFieldNames[] = {"IDC_FIND_COMPONENT", "IDC_FIND_CONTEXT", "IDC_FIND_FILE", "IDC_FIND_MACHINE",
                                       "IDC_FIND_MESSAGE",   "IDC_FIND_MODULE",  "IDC_FIND_PROCESS"};
// Both tables are indexed by the field's offset from FIND_FIRST_FIELD. The asserts check only
// their lengths, so the order of the entries must be kept by hand.
static_assert(std::size(kFieldTexts) == FIND_FIELD_COUNT && std::size(kFieldNames) == FIND_FIELD_COUNT);
static_assert(IDC_FIND_PROCESS - IDC_FIND_COMPONENT + 1 == FIND_FIELD_COUNT);
constexpr const char* kWholeField = "&Whole field only";
constexpr const char* kMatchCase = "Match ca&se";
constexpr const char* kRegularExpression = "Regular expression";
constexpr const char* kUp = "U&p";
constexpr const char* kDown = "&Down";
constexpr const char* kFindNext = "Find &Next";
constexpr const char* kBookmarkAll = "&Bookmark All";
constexpr const char* kMarkAll = "Mar&k All";
constexpr const char* kClose = "Close";

QPushButton* NewButton(const char* pszText, const char* pszName, QWidget* pParent)
{
    auto* pButton = new QPushButton(QString::fromLatin1(pszText), pParent);
    pButton->setObjectName(QString::fromLatin1(pszName));
    // Without this, a focused button would take over Enter from Find Next, the one default button.
    pButton->setAutoDefault(false);
    return pButton;
}

QCheckBox* NewCheckBox(const char* pszText, const char* pszName, QWidget* pParent)
{
    auto* pBox = new QCheckBox(QString::fromLatin1(pszText), pParent);
    pBox->setObjectName(QString::fromLatin1(pszName));
    return pBox;
}

} // namespace

// The find texts are registered first, so that the message boxes of this dialog can find them by
// id. m_pApp is null when the running application is not a CLXViewerApp, which is why later uses
// test it.
CFindDlg::CFindDlg(CLXFrame* pFrame)
    : CLXDialog(pFrame)
    , m_pFrame(pFrame)
    , m_pApp(dynamic_cast<CLXViewerApp*>(AfxGetApp()))
{
    RegisterFindStrings();
    setObjectName(QStringLiteral("IDD_FIND"));
    setWindowTitle(QString::fromLatin1(kTitle));

    auto* pTextLabel = new QLabel(QString::fromLatin1(kTextLabel), this);
    m_pText = new CComboBox(this, CBS_DROPDOWN);
    m_pText->setObjectName(QStringLiteral("IDC_FIND_TEXT"));
    m_pText->setMinimumContentsLength(30);
    // The width follows the 30 characters set above instead of the longest text in the history.
    m_pText->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pTextLabel->setBuddy(m_pText);

    auto* pFields = new QGroupBox(QString::fromLatin1(kFieldsGroup), this);
    auto* pFieldGrid = new QGridLayout(pFields);
    for (int i = 0; i < kFieldCount; i++) {
        m_apFields[static_cast<size_t>(i)] = NewCheckBox(kFieldTexts[i], kFieldNames[i], pFields);
        // Fills columns of four from the top: index 3 (Machine) goes to row 3, column 0, and index
        // 5 (Module) to row 1, column 1.
        pFieldGrid->addWidget(m_apFields[static_cast<size_t>(i)], i % 4, i / 4);
    }
    m_pWholeField = NewCheckBox(kWholeField, "IDC_FIND_WHOLE_FIELD", this);
    m_pMatchCase = NewCheckBox(kMatchCase, "IDC_FIND_MATCH_CASE", this);
    // The regular-expression box is part of the dialog but never shown.
    m_pRegularExpression = NewCheckBox(kRegularExpression, "IDC_FIND_REGULAR_EXPRESSION", this);
    m_pRegularExpression->setVisible(false);

    auto* pDirectionBox = new QGroupBox(QString::fromLatin1(kDirectionGroup), this);
    m_pUp = new QRadioButton(QString::fromLatin1(kUp), pDirectionBox);
    m_pUp->setObjectName(QStringLiteral("IDC_FIND_UP"));
    m_pDown = new QRadioButton(QString::fromLatin1(kDown), pDirectionBox);
    m_pDown->setObjectName(QStringLiteral("IDC_FIND_DOWN"));
    m_pDirection = new QButtonGroup(this);
    // The group ids are the same DIRECTION_ values that m_nDirection holds, so the exchange needs
    // no translation.
    m_pDirection->addButton(m_pUp, DIRECTION_UP);
    m_pDirection->addButton(m_pDown, DIRECTION_DOWN);
    auto* pDirectionLayout = new QHBoxLayout(pDirectionBox);
    pDirectionLayout->addWidget(m_pUp);
    pDirectionLayout->addWidget(m_pDown);

    m_pFindNext = NewButton(kFindNext, "IDC_FIND_NEXT", this);
    m_pFindNext->setDefault(true);
    m_pBookmarkAll = NewButton(kBookmarkAll, "IDC_FIND_BOOKMARK_ALL", this);
    m_pMarkAll = NewButton(kMarkAll, "IDC_FIND_MARK_ALL", this);
    m_pClose = NewButton(kClose, "IDCANCEL", this);

    // The three actions share one handler and differ only in the id, which becomes the dialog's
    // result.
    connect(m_pFindNext, &QPushButton::clicked, this, [this] { OnAction(IDC_FIND_NEXT); });
    connect(m_pBookmarkAll, &QPushButton::clicked, this, [this] { OnAction(IDC_FIND_BOOKMARK_ALL); });
    connect(m_pMarkAll, &QPushButton::clicked, this, [this] { OnAction(IDC_FIND_MARK_ALL); });
    connect(m_pClose, &QPushButton::clicked, this, &CFindDlg::reject);
    connect(m_pText, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
    // clicked reports user clicks but not setChecked calls, so code that changes a box must call
    // UpdateButtons itself, as OnInitDialog does.
    for (QCheckBox* pBox : m_apFields)
        connect(pBox, &QCheckBox::clicked, this, [this] { UpdateButtons(); });

    auto* pTextRow = new QHBoxLayout;
    pTextRow->addWidget(pTextLabel);
    pTextRow->addWidget(m_pText, 1);
    auto* pOptions = new QVBoxLayout;
    pOptions->addWidget(m_pWholeField);
    pOptions->addWidget(m_pMatchCase);
    pOptions->addWidget(m_pRegularExpression);
    auto* pLower = new QHBoxLayout;
    pLower->addLayout(pOptions);
    pLower->addWidget(pDirectionBox);
    auto* pLeft = new QVBoxLayout;
    pLeft->addLayout(pTextRow);
    pLeft->addWidget(pFields);
    pLeft->addLayout(pLower);
    pLeft->addStretch();
    auto* pButtons = new QVBoxLayout;
    pButtons->addWidget(m_pFindNext);
    pButtons->addWidget(m_pBookmarkAll);
    pButtons->addWidget(m_pMarkAll);
    pButtons->addWidget(m_pClose);
    pButtons->addStretch();
    auto* pLayout = new QHBoxLayout(this);
    // The stretch factor gives extra width to the left side, and there the text box takes it; the
    // button column keeps its size.
    pLayout->addLayout(pLeft, 1);
    pLayout->addLayout(pButtons);

    // Each call links the previous control to the next, so the order of the calls is the Tab
    // order. The hidden regular-expression box is left out.
    QWidget* pPrevious = m_pText;
    const auto tabTo = [this, &pPrevious](QWidget* pNext) {
        setTabOrder(pPrevious, pNext);
        pPrevious = pNext;
    };
    for (QCheckBox* pBox : m_apFields)
        tabTo(pBox);
    for (QWidget* pNext : std::initializer_list<QWidget*>{m_pWholeField, m_pMatchCase, m_pUp, m_pDown, m_pFindNext,
                                                          m_pBookmarkAll, m_pMarkAll, m_pClose})
        tabTo(pNext);
}

// Turns a field number into an array index; a number outside the searchable fields gives nullptr.
QCheckBox* CFindDlg::FieldBox(int nField) const
{
    const int nIndex = nField - FIND_FIRST_FIELD;
    return nIndex >= 0 && nIndex < kFieldCount ? m_apFields[static_cast<size_t>(nIndex)] : nullptr;
}

// Without a frame or a query no field counts as displayed, so all field boxes are disabled and the
// action buttons stay off.
BOOL CFindDlg::IsFieldDisplayed(int nIndex) const
{
    return m_pFrame != nullptr && m_pFrame->m_pQuery != nullptr &&
           CFindTextTest::IsDisplayed(*m_pFrame->m_pQuery, FIND_FIRST_FIELD + nIndex);
}

void CFindDlg::DoDataExchange(CDataExchange* pDX)
{
    CLXDialog::DoDataExchange(pDX);
    DDX_CBString(pDX, m_pText, m_strText);
    for (size_t i = 0; i < m_apFields.size(); i++)
        DDX_Check(pDX, m_apFields[i], m_abFields[i]);
    DDX_Check(pDX, m_pWholeField, m_bWholeField);
    DDX_Check(pDX, m_pMatchCase, m_bMatchCase);
    DDX_Check(pDX, m_pRegularExpression, m_bRegularExpression);
    DDX_Radio(pDX, m_pDirection, m_nDirection);
}

void CFindDlg::OnInitDialog()
{
    CLXDialog::OnInitDialog();
    const DWORD dwFlags = m_pApp != nullptr ? m_pApp->m_dwFindFlags : LX_DEFAULT_FIND_FLAGS;
    // A field can be searched only when the query displays it.
    for (int i = 0; i < kFieldCount; i++) {
        const BOOL bDisplayed = IsFieldDisplayed(i);
        // A stored bit of a field that is not displayed leaves its box clear, and the next action
        // stores the word without it. For example, 0x7F with Machine (0x08) hidden becomes 0x77 if
        // the user changes nothing.
        m_abFields[static_cast<size_t>(i)] = bDisplayed && (dwFlags & FindFieldBit(FIND_FIRST_FIELD + i)) != 0;
        m_apFields[static_cast<size_t>(i)]->setEnabled(bDisplayed != FALSE);
    }
    m_bWholeField = (dwFlags & FIND_WHOLE_FIELD) != 0;
    m_bMatchCase = (dwFlags & FIND_MATCH_CASE) != 0;
    m_bRegularExpression = (dwFlags & FIND_REGULAR_EXPRESSION) != 0;
    m_nDirection = (dwFlags & FIND_DOWN) != 0 ? DIRECTION_DOWN : DIRECTION_UP;

    // The history, newest first; a list that does not take a text where it belongs ends the
    // dialog.
    const QStringList astrHistory = m_pApp != nullptr ? m_pApp->m_astrFindHistory : QStringList();
    for (qsizetype i = 0; i < astrHistory.size(); i++) {
        // Each text must land at its own index, because place 0 is selected below as the newest. A
        // failed insertion or a reordering list gives another index.
        if (m_pText->AddString(astrHistory[i]) != static_cast<int>(i)) {
            AfxMessageBox(IDP_LIST_BOX_ERROR, MB_ICONSTOP);
            EndDialog(IDCANCEL);
            return;
        }
    }
    // Must be set before UpdateData, which copies it to the edit part of the box.
    m_strText = astrHistory.isEmpty() ? QString() : astrHistory.first();
    UpdateData(FALSE);
    if (!astrHistory.isEmpty()) {
        m_pText->SetCurSel(0);
        // Selects the whole text, so that typing replaces the last search.
        m_pText->SetEditSel(0, -1);
    }
    UpdateButtons();
    m_pText->setFocus();
}

// One ticked box and one character are enough; the text is not trimmed, so a single space counts.
void CFindDlg::UpdateButtons()
{
    BOOL bField = FALSE;
    for (const QCheckBox* pBox : m_apFields)
        bField = bField || pBox->isChecked();
    const bool bEnable = bField && !m_pText->currentText().isEmpty();
    for (QPushButton* pButton : {m_pFindNext, m_pBookmarkAll, m_pMarkAll})
        pButton->setEnabled(bEnable);
}

// The base handler is not called, so Enter does nothing and the dialog stays open while Find Next
// is disabled.
void CFindDlg::OnOK()
{
    if (m_pFindNext->isEnabled())
        OnAction(IDC_FIND_NEXT);
}

void CFindDlg::OnAction(UINT nID)
{
    if (!UpdateData(TRUE))
        return;
    // Built from zero, so that cleared options lose their old bits. Component (0x01) and Message
    // (0x10) searched downwards, with no other option, give 0x811.
    DWORD dwFlags = 0;
    for (int i = 0; i < kFieldCount; i++) {
        // The display test is repeated here, so a tick alone never puts a field into the word.
        if (m_abFields[static_cast<size_t>(i)] && IsFieldDisplayed(i))
            dwFlags |= FindFieldBit(FIND_FIRST_FIELD + i);
    }
    // This test must come before the option bits are added, since only now does zero mean that no
    // field was chosen.
    if (dwFlags == 0) {
        AfxMessageBox(IDP_FIND_NO_FIELD, MB_ICONSTOP);
        FieldBox(fieldComponent)->setFocus();
        return;
    }
    if (m_bRegularExpression)
        dwFlags |= FIND_REGULAR_EXPRESSION;
    if (m_bWholeField)
        dwFlags |= FIND_WHOLE_FIELD;
    if (m_bMatchCase)
        dwFlags |= FIND_MATCH_CASE;
    if (m_nDirection == DIRECTION_DOWN)
        dwFlags |= FIND_DOWN;
    if (m_strText.isEmpty()) {
        AfxMessageBox(IDP_LIST_BOX_ERROR, MB_ICONSTOP);
        EndDialog(IDCANCEL);
        return;
    }
    // Both refusals have returned by now, so options and history change together or not at all.
    // Without an application object the dialog still ends with nID, but nothing is remembered.
    if (m_pApp != nullptr) {
        AddToFindHistory(m_pApp->m_astrFindHistory, m_strText);
        m_pApp->m_dwFindFlags = dwFlags;
    }
    EndDialog(static_cast<int>(nID));
}
