/*
 * Edits a retry schedule held in m_rs, whose steps are shown one to a row, so that a row's index
 * is also its step's index. The list's current row selects the step that the fields below show and
 * change. A number typed or stepped with the arrows is checked and written to the step and its row
 * at once, while the logging choice is stored only by a saving data exchange. Adding and deleting
 * change the schedule first and the list second, because a row that becomes current reads its step
 * from the schedule.
 */
#include "viewer/RetryDlg.h"

#include "platform/qt/ControlCodes.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/ListCtrlCodes.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/SpinButtonCtrl.h"
#include "viewer/RetryDlgStrings.h"
#include "viewer/RetryStepText.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr const char* kTitle = "Retry Schedule";
constexpr const char* kAddAbove = "&Add Above";
constexpr const char* kAddBelow = "Add &Below";
constexpr const char* kDelete = "&Delete";
constexpr const char* kLogEach = "&Log each attempt";
constexpr const char* kLogOnce = "Log &once";
constexpr const char* kLogNever = "Ne&ver log";
constexpr const char* kFootnote = "*  Enter zero to indicate infinite retry attempts.";
constexpr const char* kOk = "OK";
constexpr const char* kCancel = "Cancel";

// The radios' places in their group: the step's logging modes.
constexpr int kLogEachIndex = RETRY_LOG_EACH;
constexpr int kLogOnceIndex = RETRY_LOG_ONCE;
constexpr int kLogNeverIndex = RETRY_LOG_NEVER;

// The spins: each new position shown in the edit (without group separators) and read back
// from it; Up and Down in the edit step as the arrows do.
constexpr DWORD kSpinStyle = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
// A held interval arrow steps 1 minute, 30 after four seconds, 720 after eight.
constexpr UDACCEL kIntervalAccel[] = {{1, 1}, {4, 30}, {8, 720}};

// Room for a few rows of steps, and for five digits beside the arrows.
constexpr int kListMinimumWidth = 240;
constexpr int kListMinimumHeight = 140;
constexpr const char* kWidestNumber = "000000";

// A new step: one attempt after a minute, each failure logged.
RETRYSTEP NewStep(USHORT usAttempts)
{
    RETRYSTEP step;
    step.Set(usAttempts, RETRY_MS_PER_MINUTE, RETRY_LOG_EACH);
    return step;
}

// Whole minutes only: one and a half minutes show as 1. The step keeps its exact interval until
// the user edits the field.
int Minutes(ULONG ulInterval)
{
    return static_cast<int>(ulInterval / RETRY_MS_PER_MINUTE);
}

QPushButton* MakeButton(QWidget* pParent, const char* pszText, const char* pszName)
{
    auto* pButton = new QPushButton(QString::fromLatin1(pszText), pParent);
    pButton->setObjectName(QString::fromLatin1(pszName));
    // An auto-default button would take over Enter as soon as it has the focus; without it Enter
    // stays with OK, which is made the default button.
    pButton->setAutoDefault(false);
    return pButton;
}

CEdit* MakeNumberEdit(QWidget* pParent, const char* pszName)
{
    auto* pEdit = new CEdit(pParent);
    pEdit->setObjectName(QString::fromLatin1(pszName));
    pEdit->setAlignment(Qt::AlignRight);
    // The arrows sit inside the edit (they are its child): the edit keeps room for them.
    const int cxArrows = pEdit->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pEdit);
    pEdit->setMinimumWidth(pEdit->fontMetrics().horizontalAdvance(QString::fromLatin1(kWidestNumber)) + 2 * cxArrows);
    return pEdit;
}

CSpinButtonCtrl* MakeSpin(QWidget* pParent, CEdit* pBuddy, const char* pszName)
{
    auto* pSpin = new CSpinButtonCtrl(pParent, kSpinStyle);
    pSpin->setObjectName(QString::fromLatin1(pszName));
    pSpin->SetBuddy(pBuddy);
    return pSpin;
}

} // namespace

// The list is created on the heap and held by reference. It is a child widget of the dialog, so Qt
// deletes it with the dialog and the destructor has nothing to free.
CRetryDlg::CRetryDlg(CRetrySchedule rs, QWidget* pParent)
    : CLXDialog(pParent)
    , m_listRetries(*new CRetryList(this, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS))
    , m_rs(std::move(rs))
{
    RegisterRetryDlgStrings();
    setObjectName(QStringLiteral("IDD_RETRY"));
    setWindowTitle(QString::fromLatin1(kTitle));

    m_listRetries.setObjectName(QStringLiteral("IDC_RETRY_LIST"));
    m_listRetries.SetDlgCtrlID(IDC_RETRY_LIST);
    m_listRetries.setMinimumSize(kListMinimumWidth, kListMinimumHeight);
    m_pAddAbove = MakeButton(this, kAddAbove, "IDC_RETRY_ADD_ABOVE");
    m_pAddBelow = MakeButton(this, kAddBelow, "IDC_RETRY_ADD_BELOW");
    m_pDelete = MakeButton(this, kDelete, "IDC_RETRY_DELETE");

    m_pAttemptsLabel = new QLabel(this);
    m_pAttemptsLabel->setObjectName(QStringLiteral("IDC_RETRY_ATTEMPTS_LABEL"));
    m_pAttempts = MakeNumberEdit(this, "IDC_RETRY_ATTEMPTS");
    m_pAttemptsSpin = MakeSpin(this, m_pAttempts, "IDC_RETRY_ATTEMPTS_SPIN");
    m_pAttemptsLabel->setBuddy(m_pAttempts);
    m_pIntervalLabel = new QLabel(this);
    m_pIntervalLabel->setObjectName(QStringLiteral("IDC_RETRY_INTERVAL_LABEL"));
    m_pInterval = MakeNumberEdit(this, "IDC_RETRY_INTERVAL");
    m_pIntervalSpin = MakeSpin(this, m_pInterval, "IDC_RETRY_INTERVAL_SPIN");
    m_pIntervalLabel->setBuddy(m_pInterval);

    m_pLogEach = new QRadioButton(QString::fromLatin1(kLogEach), this);
    m_pLogEach->setObjectName(QStringLiteral("IDC_RETRY_LOG_EACH"));
    m_pLogOnce = new QRadioButton(QString::fromLatin1(kLogOnce), this);
    m_pLogOnce->setObjectName(QStringLiteral("IDC_RETRY_LOG_ONCE"));
    m_pLogNever = new QRadioButton(QString::fromLatin1(kLogNever), this);
    m_pLogNever->setObjectName(QStringLiteral("IDC_RETRY_LOG_NEVER"));
    m_pLogGroup = new QButtonGroup(this);
    // The ids given to the radios are the logging modes themselves, so the number that DDX_Radio
    // puts into m_iLog can be stored in a step without conversion.
    m_pLogGroup->addButton(m_pLogEach, kLogEachIndex);
    m_pLogGroup->addButton(m_pLogOnce, kLogOnceIndex);
    m_pLogGroup->addButton(m_pLogNever, kLogNeverIndex);
    auto* pFootnote = new QLabel(QString::fromLatin1(kFootnote), this);

    m_pOk = MakeButton(this, kOk, "IDOK");
    m_pOk->setDefault(true);
    m_pCancel = MakeButton(this, kCancel, "IDCANCEL");

    connect(m_pAddAbove, &QPushButton::clicked, this, [this] { OnAddAbove(); });
    connect(m_pAddBelow, &QPushButton::clicked, this, [this] { OnAddBelow(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    // Only the user's changes are checked and stored: his typing (textEdited) and his steps
    // with the arrows. The text the dialog sets while it shows a step passes unchecked.
    connect(m_pAttempts, &QLineEdit::textEdited, this, [this] { OnChangeAttempts(); });
    // Typing and arrow steps end in the same handler, which reads the number through the spin, so
    // both pass the same range check.
    connect(m_pAttemptsSpin, &CSpinButtonCtrl::PosChanged, this, [this] { OnChangeAttempts(); });
    connect(m_pInterval, &QLineEdit::textEdited, this, [this] { OnChangeInterval(); });
    connect(m_pIntervalSpin, &CSpinButtonCtrl::PosChanged, this, [this] { OnChangeInterval(); });
    connect(m_pOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });

    auto* pStepButtons = new QHBoxLayout;
    pStepButtons->addWidget(m_pAddAbove);
    pStepButtons->addWidget(m_pAddBelow);
    pStepButtons->addWidget(m_pDelete);
    pStepButtons->addStretch();
    auto* pFields = new QGridLayout;
    pFields->addWidget(m_pAttemptsLabel, 0, 0);
    pFields->addWidget(m_pAttempts, 0, 1);
    pFields->addWidget(m_pIntervalLabel, 1, 0);
    pFields->addWidget(m_pInterval, 1, 1);
    pFields->setColumnStretch(2, 1);
    auto* pRadios = new QVBoxLayout;
    // As wide as their texts: a click beside a text is no click on its radio.
    for (QRadioButton* pRadio : {m_pLogEach, m_pLogOnce, m_pLogNever})
        pRadios->addWidget(pRadio, 0, Qt::AlignLeft);
    auto* pLeft = new QVBoxLayout;
    pLeft->addWidget(&m_listRetries, 1);
    pLeft->addLayout(pStepButtons);
    pLeft->addSpacing(fontMetrics().height() / 2);
    pLeft->addLayout(pFields);
    pLeft->addLayout(pRadios);
    pLeft->addSpacing(fontMetrics().height() / 2);
    pLeft->addWidget(pFootnote);
    auto* pRight = new QVBoxLayout;
    pRight->addWidget(m_pOk);
    pRight->addWidget(m_pCancel);
    pRight->addStretch();
    auto* pLayout = new QHBoxLayout(this);
    pLayout->addLayout(pLeft, 1);
    pLayout->addLayout(pRight);

    // setTabOrder puts its second widget right after its first, so the chain is built from front
    // to back: 11 widgets, 10 calls.
    QWidget* apOrder[] = {&m_listRetries, m_pAddAbove, m_pAddBelow, m_pDelete, m_pAttempts, m_pInterval,
                          m_pLogEach,     m_pLogOnce,  m_pLogNever, m_pOk,     m_pCancel};
    for (size_t i = 1; i < std::size(apOrder); i++)
        setTabOrder(apOrder[i - 1], apOrder[i]);
}

CRetryDlg::~CRetryDlg() = default;

// The step of the current row, or nullptr when no row is current or the row lies beyond the
// schedule. The latter can occur between the two halves of a deletion: with row 2 of three steps
// removed from m_rs, the size is 2 while the index is still 2. Fetch the pointer anew after an
// insertion or removal, as the index may then mean another step.
RETRYSTEP* CRetryDlg::CurrentStep()
{
    const int i = m_listRetries.m_iCurrent;
    if (i < 0 || static_cast<ULONG>(i) >= m_rs.GetSize())
        return nullptr;
    return &m_rs[static_cast<ULONG>(i)];
}

// A stored mode above the last radio's is shown as that last one. DoDataExchange compares against
// this shown value, not the stored one, to tell whether the user chose something else.
int CRetryDlg::ShownLogging(USHORT usLogging)
{
    return std::min<int>(usLogging, kLogNeverIndex);
}

void CRetryDlg::OnInitDialog()
{
    // Loaded before the base class call, whose first data exchange puts both strings into the
    // labels.
    m_strAttemptsLabel = LoadQString(IDS_RETRY_ATTEMPTS_LABEL);
    m_strIntervalLabel = LoadQString(IDS_RETRY_INTERVAL_LABEL);
    // No step is current yet: the step's controls start disabled.
    CLXDialog::OnInitDialog();

    // The bound for a last step serves until a step is shown; DoDataExchange then sets the one
    // that fits the step.
    m_pAttemptsSpin->SetRange32(RETRY_MIN_ATTEMPTS_LAST, RETRY_MAX_ATTEMPTS);
    m_pIntervalSpin->SetRange32(RETRY_MIN_INTERVAL, RETRY_MAX_INTERVAL);
    m_pIntervalSpin->SetAccel(static_cast<int>(std::size(kIntervalAccel)), kIntervalAccel);

    m_listRetries.Setup(nullptr, LXLVS_SEL);
    m_listRetries.SetExtendedStyle(m_listRetries.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // The columns share the list's width: the layout gives it now.
    resize(sizeHint());
    if (layout() != nullptr)
        layout()->activate();
    // Room for a vertical scroll bar is left out of the shared width: a list 240 wide with a bar
    // of 16 gives two columns of 112. A list narrower than the bar gives 0, not a negative width.
    const int cxScrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &m_listRetries);
    const int cxColumn = std::max(0, (m_listRetries.width() - cxScrollBar) / 2);
    // The headings use the plain label texts. This has to come before a row is selected, since
    // showing a step loads the _KEY texts into the same two strings.
    m_listRetries.InsertColumn(0, m_strAttemptsLabel, LVCFMT_LEFT, cxColumn);
    m_listRetries.InsertColumn(1, m_strIntervalLabel, LVCFMT_LEFT, cxColumn);
    for (ULONG i = 0; i < m_rs.GetSize(); i++)
        ShowStep(m_rs[i].ulInterval, m_rs[i].usLogging, m_rs[i].usAttempts, static_cast<int>(i));
    // For the last column this width fills the rest of the list. It is set again after each
    // insertion and deletion, when the texts or the scroll bar may have changed.
    m_listRetries.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);

    // An empty list sends no change notice, so the controls are set directly.
    if (m_listRetries.GetItemCount() == 0)
        EnableControls();
    else // shows step 0 through the list's change notice
        m_listRetries.SetItemState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    m_listRetries.setFocus();
}

// Adds a row and never updates an existing one; the change handlers rewrite the cells themselves.
// The logging mode has no column.
void CRetryDlg::ShowStep(ULONG ulInterval, USHORT /*usLogging*/, USHORT usAttempts, int iRow)
{
    const int iItem = m_listRetries.InsertItem(iRow, FormatRetryAttempts(usAttempts));
    if (iItem >= 0)
        m_listRetries.SetItemText(iItem, 1, FormatRetryInterval(ulInterval));
}

// Showing fills the fields from the current step. Saving takes over only the logging choice, since
// the change handlers have already stored both numbers. With no current step neither direction
// touches the schedule.
void CRetryDlg::DoDataExchange(CDataExchange* pDX)
{
    CLXDialog::DoDataExchange(pDX);
    RETRYSTEP* pStep = CurrentStep();
    if (!pDX->m_bSaveAndValidate && pStep != nullptr) {
        // Only the last step uses the bound RETRY_MIN_ATTEMPTS_LAST: with three steps, row 2 gives
        // 2 + 1 == 3 and is the last. The range is set before the position because the spin holds
        // the position within its range.
        const bool bLast = static_cast<ULONG>(m_listRetries.m_iCurrent) + 1 == m_rs.GetSize();
        m_pAttemptsSpin->SetRange32(bLast ? RETRY_MIN_ATTEMPTS_LAST : RETRY_MIN_ATTEMPTS, RETRY_MAX_ATTEMPTS);
        m_strAttemptsLabel = LoadQString(IDS_RETRY_ATTEMPTS_LABEL_KEY);
        m_strIntervalLabel = LoadQString(IDS_RETRY_INTERVAL_LABEL_KEY);
        // A stored value beyond a field's range is shown at the bound (the spin keeps to its
        // range); the step keeps it until the user edits the field.
        m_pAttemptsSpin->SetPos32(pStep->usAttempts);
        m_pIntervalSpin->SetPos32(Minutes(pStep->ulInterval));
        m_iLog = ShownLogging(pStep->usLogging);
    }
    if (!pDX->m_bSaveAndValidate) {
        m_pAttemptsLabel->setText(m_strAttemptsLabel);
        m_pIntervalLabel->setText(m_strIntervalLabel);
    }
    // This comes before EnableControls, which reads the checked radio and may move the check from
    // "Log once" to "Log each attempt".
    DDX_Radio(pDX, m_pLogGroup, m_iLog);
    if (!pDX->m_bSaveAndValidate)
        EnableControls();
    // The choice shown for a step is stored when it changed (a mode the radios cannot show is
    // kept as it is).
    else if (pStep != nullptr && m_iLog >= 0 && m_iLog != ShownLogging(pStep->usLogging))
        pStep->usLogging = static_cast<USHORT>(m_iLog);
}

// Sets the controls that need a step. The focus goes to the list before anything is disabled, as
// Qt would otherwise pass it on from a disabled control to the next one in the tab order. "Add
// Below" and "Log once" are left to UpdateLogButtons because they also depend on the attempts.
// "Add Above" stays enabled, so an empty schedule can get its first step.
void CRetryDlg::EnableControls()
{
    const bool bStep = CurrentStep() != nullptr;
    QWidget* apStepControls[] = {m_pDelete, m_pAttemptsSpin, m_pIntervalSpin, m_pAttempts, m_pInterval, m_pLogEach,
                                 m_pLogNever};
    if (!bStep) {
        for (QWidget* pControl : apStepControls) {
            if (pControl->hasFocus()) {
                m_listRetries.setFocus();
                break;
            }
        }
    }
    for (QWidget* pControl : apStepControls)
        pControl->setEnabled(bStep);
    UpdateLogButtons();
    m_pAddAbove->setEnabled(true);
}

// Zero attempts means retrying without limit, so nothing could follow such a step: "Add Below" and
// "Log once" are open only for a count above zero. When the count drops to zero while "Log once"
// is checked, the check moves to "Log each attempt". That changes the radio alone; the step takes
// the new mode at the next saving exchange.
void CRetryDlg::UpdateLogButtons()
{
    const bool bStep = CurrentStep() != nullptr;
    const bool bLimited = bStep && m_pAttemptsSpin->GetPos32() > 0;
    if (!bLimited) {
        if (m_pAddBelow->hasFocus() || m_pLogOnce->hasFocus())
            m_listRetries.setFocus();
        if (bStep && m_pLogOnce->isChecked())
            m_pLogEach->setChecked(true);
    }
    m_pAddBelow->setEnabled(bLimited);
    m_pLogOnce->setEnabled(bLimited);
}

// The step goes into the schedule before its row is made current, because the resulting display
// reads m_rs at that index and compares it with the size to find the last step.
void CRetryDlg::InsertStep(int iIndex, const RETRYSTEP& step)
{
    m_rs.InsertAt(static_cast<ULONG>(iIndex), step);
    ShowStep(step.ulInterval, step.usLogging, step.usAttempts, iIndex);
    m_listRetries.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    // The new row becomes current as the user's choice would make it: the fields show it.
    m_listRetries.SetItemState(iIndex, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    m_listRetries.EnsureVisible(iIndex, FALSE);
}

void CRetryDlg::OnAddAbove()
{
    const int iCurrent = m_listRetries.m_iCurrent;
    // The logging chosen for the step being left is kept.
    if (iCurrent >= 0 && !UpdateData(TRUE))
        return;
    // The new step takes the current index and pushes the current one down: with row 1 current,
    // the new step is 1 and the old one becomes 2. With no current row it goes to the top.
    InsertStep(iCurrent >= 0 ? iCurrent : 0, NewStep(1));
}

void CRetryDlg::OnAddBelow()
{
    const int iCurrent = m_listRetries.m_iCurrent;
    if (iCurrent >= 0 && !UpdateData(TRUE))
        return;
    // With row 2 of three current, the index is 3, equal to the row count, so the new step is the
    // last and gets 0 attempts. With row 0 current, the index is 1 and the step gets one attempt.
    const int iIndex = iCurrent >= 0 ? iCurrent + 1 : 0;
    // A new last step retries without limit.
    InsertStep(iIndex, NewStep(iIndex == m_listRetries.GetItemCount() ? 0 : 1));
}

void CRetryDlg::OnDelete()
{
    const int iCurrent = m_listRetries.m_iCurrent;
    if (iCurrent < 0 || static_cast<ULONG>(iCurrent) >= m_rs.GetSize())
        return;
    // Removed from the schedule before the list, since DeleteCurrent makes another row current and
    // its step is then shown from m_rs. In the other order the size would still count the removed
    // step, and a row that has just become the last would get the wrong lower bound.
    m_rs.RemoveAt(static_cast<ULONG>(iCurrent));
    // The row before becomes current and is shown, or no step is current.
    m_listRetries.DeleteCurrent();
    m_listRetries.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
}

// Reports the allowed range and puts the stored number back in the field, selected so that the
// next typing replaces it. The step itself is not changed. The text IDP_RETRY_RANGE has to hold
// two unsigned conversions, the lower bound first.
void CRetryDlg::RefuseNumber(CEdit* pEdit, CSpinButtonCtrl* pSpin, int nLower, int nUpper, int nStored)
{
    const QString strFormat = LoadQString(IDP_RETRY_RANGE);
    AfxMessageBox(QString::asprintf(strFormat.toUtf8().constData(), static_cast<unsigned>(nLower),
                                    static_cast<unsigned>(nUpper)),
                  MB_ICONERROR, IDD_RETRY);
    // Shown within the range, so that what the field holds is never refused again by itself.
    pSpin->SetPos32(nStored);
    pEdit->setFocus();
    pEdit->SetSel(0, -1);
}

void CRetryDlg::OnChangeAttempts()
{
    RETRYSTEP* pStep = CurrentStep();
    if (pStep == nullptr)
        return;
    int nLower = 0;
    int nUpper = 0;
    // The range is read from the spin, not from the constants, because its lower bound depends on
    // whether the step is the last.
    m_pAttemptsSpin->GetRange32(nLower, nUpper);
    BOOL bError = FALSE;
    const int nPos = m_pAttemptsSpin->GetPos32(&bError);
    if (bError || nPos < nLower || nPos > nUpper) {
        RefuseNumber(m_pAttempts, m_pAttemptsSpin, nLower, nUpper, pStep->usAttempts);
        return;
    }
    // The range check makes this cast exact as long as RETRY_MAX_ATTEMPTS fits a USHORT.
    pStep->usAttempts = static_cast<USHORT>(nPos);
    m_listRetries.SetItemText(m_listRetries.m_iCurrent, 0, FormatRetryAttempts(pStep->usAttempts));
    // A count that goes to or from zero changes which of "Add Below" and "Log once" are allowed.
    UpdateLogButtons();
}

// Works as OnChangeAttempts does, but with fixed bounds, as the interval's range is the same for
// each step.
void CRetryDlg::OnChangeInterval()
{
    RETRYSTEP* pStep = CurrentStep();
    if (pStep == nullptr)
        return;
    BOOL bError = FALSE;
    const int nPos = m_pIntervalSpin->GetPos32(&bError);
    if (bError || nPos < RETRY_MIN_INTERVAL || nPos > RETRY_MAX_INTERVAL) {
        RefuseNumber(m_pInterval, m_pIntervalSpin, RETRY_MIN_INTERVAL, RETRY_MAX_INTERVAL, Minutes(pStep->ulInterval));
        return;
    }
    // The field holds minutes and the step milliseconds. An edit therefore leaves a whole number
    // of minutes, and any part of a minute stored before is gone. RETRY_MAX_INTERVAL times
    // RETRY_MS_PER_MINUTE has to fit a ULONG, or the product would wrap.
    pStep->ulInterval = static_cast<ULONG>(nPos) * RETRY_MS_PER_MINUTE;
    m_listRetries.SetItemText(m_listRetries.m_iCurrent, 1, FormatRetryInterval(pStep->ulInterval));
}
