/*
 * Edits the time conditions of the current selector: the time scale, the weekdays that pass, and a
 * range that is either one linear span or a daily bracket. Loading sets the radios and day boxes
 * and then shows the range; saving reads the edits, stores the flags and bounds, fills in what a
 * linear span implies and shows the result again. The two middle edits swap roles with the span,
 * so the stored daily flag, not the radios, tells which edit holds what until the new flags are
 * stored. The "given" flags mark what the user entered; a date shown without its flag is implied,
 * drawn in another colour and worked out anew at the next save.
 */
#include "viewer/FilterTimePage.h"

#include "core/Selector.h"
#include "core/TimeScale.h"
#include "platform/base/Time.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/UserException.h"
#include "viewer/DateTimeTicks.h"
#include "viewer/FilterDlg.h"
#include "viewer/LXListCtrl.h"
#include "viewer/SelectorDateText.h"
#include "viewer/SelectorPageStrings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The flags of the range that the page enters (the others it keeps or sets as it goes).
constexpr BYTE kEnteredFlags = SELTIME_FROM_DATE | SELTIME_FROM_TIME | SELTIME_TO_DATE | SELTIME_TO_TIME;
// What is added to an end bound inside a day, so that it covers the whole last second.
constexpr DWORDLONG kRestOfSecond = FILETIME_PER_SECOND - 1;

// Fallbacks for the colour of implied dates, used when the preferred one cannot be told from the
// normal text or the background.
const QColor kImpliedBlue(0, 0, 255);
const QColor kImpliedGreen(0, 255, 0);

// The index is also the bit number in the selector's excluded-weekday mask and the offset of the
// box's control id, so the order must not change.
const char* const kDayNames[TIMEPAGE_DAYS] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                              "Saturday"};

QString ControlName(UINT nID)
{
    return QStringLiteral("IDC_%1").arg(nID);
}

template <class T> T* Named(T* pWidget, UINT nID)
{
    pWidget->setObjectName(ControlName(nID));
    return pWidget;
}

// Midnight of a stored bound as a calendar date; null for a bound without a date part.
QDate StoredDate(DWORDLONG dwlTicks)
{
    // Cuts the time of day off. A bound of 9 hours alone is less than one day, so its midnight is
    // 0 and it has no date. This is also why 1 January 1601, day zero of FILETIME, cannot be told
    // from "no date".
    const DWORDLONG dwlMidnight = dwlTicks - dwlTicks % FILETIME_PER_DAY;
    if (dwlMidnight == 0)
        return {};
    const FILETIME ft = U64ToFileTime(dwlMidnight);
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&ft, &st))
        return {};
    return QDate(st.wYear, st.wMonth, st.wDay);
}

// The today flag wins over the ticks, because a bound set to today carries no calendar date in
// them.
QString DateText(BYTE bFlags, BYTE bToday, DWORDLONG dwlTicks)
{
    if ((bFlags & bToday) != 0)
        return LoadQString(IDS_SELECTOR_TODAY);
    const QDate date = StoredDate(dwlTicks);
    return date.isValid() ? FormatSelectorDate(date) : QString();
}

// The flag decides, not the ticks: a given time of 00:00:00 leaves no remainder in the ticks but
// must still be shown, while the 23:59:59 that saving fills in has no flag and stays hidden.
QString TimeText(BYTE bFlags, BYTE bGiven, DWORDLONG dwlTicks)
{
    if ((bFlags & bGiven) == 0)
        return {};
    return FormatSelectorTime(TimeOfDayFromTicks(dwlTicks).time());
}

} // namespace

CFilterTimePage::CFilterTimePage(CFilterDlg* pDlg)
    : CFilterPage(pDlg)
    , m_pSourceTime(Named(new QRadioButton(QStringLiteral("So&urce time"), this), IDC_TIMEPAGE_SOURCE_TIME))
    , m_pLocalTime(Named(new QRadioButton(QStringLiteral("L&ocal time"), this), IDC_TIMEPAGE_LOCAL_TIME))
    , m_pGMT(Named(new QRadioButton(QStringLiteral("Green&wich mean time (GMT/UTC)"), this), IDC_TIMEPAGE_GMT))
    , m_pStatic1333(Named(new QLabel(QStringLiteral("End d&ate:"), this), IDC_TIMEPAGE_LABEL_1333))
    , m_pStatic1332(Named(new QLabel(QStringLiteral("Begin ti&me:"), this), IDC_TIMEPAGE_LABEL_1332))
    , m_pEdit1514(Named(new CEdit(this), IDC_TIMEPAGE_EDIT_1514))
    , m_pEdit1513(Named(new CEdit(this), IDC_TIMEPAGE_EDIT_1513))
    , m_pEdit1187(Named(new CEdit(this), IDC_TIMEPAGE_END_TIME))
    , m_pEdit1179(Named(new CEdit(this), IDC_TIMEPAGE_BEGIN_DATE))
    , m_pLinear(Named(new QRadioButton(QStringLiteral("Linea&r"), this), IDC_TIMEPAGE_LINEAR))
    , m_pBracket(Named(new QRadioButton(QStringLiteral("Brac&ket"), this), IDC_TIMEPAGE_BRACKET))
{
    RegisterSelectorPageStrings();
    setObjectName(QStringLiteral("IDD_FILTER_TIME_PAGE"));
    for (int iDay = 0; iDay < TIMEPAGE_DAYS; ++iDay)
        m_apDays[iDay] = Named(new QCheckBox(QString::fromLatin1(kDayNames[iDay]), this),
                               IDC_TIMEPAGE_SUNDAY + static_cast<UINT>(iDay));

    // The time scale radios are one exclusive group; the span radios are plain ones that the
    // page checks itself (a click asks the fields first).
    auto* pScales = new QButtonGroup(this);
    // The group keeps exactly one scale checked once one has been set, so loading needs to check
    // only the matching radio.
    pScales->addButton(m_pSourceTime);
    pScales->addButton(m_pLocalTime);
    pScales->addButton(m_pGMT);
    for (QRadioButton* pSpan : {m_pLinear, m_pBracket})
        pSpan->setAutoExclusive(false);
    connect(m_pLinear, &QRadioButton::clicked, this, [this] { OnTimeSpan(FALSE); });
    connect(m_pBracket, &QRadioButton::clicked, this, [this] { OnTimeSpan(TRUE); });
    // A typed date takes the normal colour at once (the end-date edit of the layout shown).
    connect(m_pEdit1179, &QLineEdit::textChanged, this, [this] { UpdateColours(); });
    connect(m_pEdit1513, &QLineEdit::textChanged, this, [this] {
        if (m_pBracket->isChecked())
            UpdateColours();
    });
    connect(m_pEdit1514, &QLineEdit::textChanged, this, [this] {
        if (m_pLinear->isChecked())
            UpdateColours();
    });

    auto* pBeginDateLabel = new QLabel(QStringLiteral("&Begin date:"), this);
    pBeginDateLabel->setBuddy(m_pEdit1179);
    // The buddies stay with their edits when the span changes. Label and edit swap their contents
    // together, so the underlined letter in the label still leads to the right field.
    m_pStatic1332->setBuddy(m_pEdit1513);
    m_pStatic1333->setBuddy(m_pEdit1514);
    auto* pEndTimeLabel = new QLabel(QStringLiteral("&End time:"), this);
    pEndTimeLabel->setBuddy(m_pEdit1187);

    auto* pLayout = new QVBoxLayout(this);
    auto* pTop = new QHBoxLayout;
    auto* pScaleBox = new QGroupBox(this);
    auto* pScaleLayout = new QVBoxLayout(pScaleBox);
    pScaleLayout->addWidget(m_pSourceTime);
    pScaleLayout->addWidget(m_pLocalTime);
    pScaleLayout->addWidget(m_pGMT);
    auto* pSpanBox = new QGroupBox(this);
    auto* pSpanLayout = new QVBoxLayout(pSpanBox);
    pSpanLayout->addWidget(m_pLinear);
    pSpanLayout->addWidget(m_pBracket);
    pSpanLayout->addStretch(1);
    pTop->addWidget(pScaleBox, 1);
    pTop->addWidget(pSpanBox);
    pLayout->addLayout(pTop);

    // Linear: begin date and time above, end date and time below; Bracket: the two days above,
    // the two times of day below.
    auto* pGrid = new QGridLayout;
    pGrid->addWidget(pBeginDateLabel, 0, 0);
    pGrid->addWidget(m_pEdit1179, 0, 1);
    pGrid->addWidget(m_pStatic1332, 0, 2);
    pGrid->addWidget(m_pEdit1513, 0, 3);
    pGrid->addWidget(m_pStatic1333, 1, 0);
    pGrid->addWidget(m_pEdit1514, 1, 1);
    pGrid->addWidget(pEndTimeLabel, 1, 2);
    pGrid->addWidget(m_pEdit1187, 1, 3);
    pLayout->addLayout(pGrid);

    auto* pDaysBox = new QGroupBox(this);
    auto* pDaysLayout = new QGridLayout(pDaysBox);
    // Four boxes to a row: Sunday to Wednesday in the first, Thursday to Saturday in the second.
    for (int iDay = 0; iDay < TIMEPAGE_DAYS; ++iDay)
        pDaysLayout->addWidget(m_apDays[iDay], iDay / 4, iDay % 4);
    pLayout->addWidget(pDaysBox);
    pLayout->addStretch(1);

    // The edits never move, only their contents do, so this one order reads left to right and top
    // to bottom in both layouts.
    QWidget* apOrder[] = {m_pSourceTime, m_pLocalTime, m_pGMT,      m_pLinear,     m_pBracket,
                          m_pEdit1179,   m_pEdit1513,  m_pEdit1514, m_pEdit1187};
    for (size_t i = 1; i < std::size(apOrder); ++i)
        setTabOrder(apOrder[i - 1], apOrder[i]);
    setTabOrder(m_pEdit1187, m_apDays[0]);
    for (int iDay = 1; iDay < TIMEPAGE_DAYS; ++iDay)
        setTabOrder(m_apDays[iDay - 1], m_apDays[iDay]);
    // The span radios do not exclude each other, so neither would be checked until the first load
    // without this.
    SetSpan(FALSE);
}

CFilterTimePage::~CFilterTimePage() = default;

// Keeps the captions of the linear layout, which ShowSelector then puts on either label. It has to
// run before the first load, while the labels still show their original texts.
void CFilterTimePage::OnInitPage()
{
    m_strBeginTimeLabel = m_pStatic1332->text();
    m_strEndDateLabel = m_pStatic1333->text();
}

// The focus goes to the radio of the stored scale rather than to the page's first control.
void CFilterTimePage::SetTabFocus()
{
    const CSelector* pSel = CurrentSelector();
    if (pSel == nullptr)
        return;
    switch (pSel->m_eTimeScale) {
    case timeGMT:
        m_pGMT->setFocus(Qt::TabFocusReason);
        break;
    case timeLocal:
        m_pLocalTime->setFocus(Qt::TabFocusReason);
        break;
    case timeSource:
        m_pSourceTime->setFocus(Qt::TabFocusReason);
        break;
    default:
        break; // no radio stands for it: the focus stays where it is
    }
}

QCheckBox* CFilterTimePage::DayBox(int iDay) const
{
    return iDay >= 0 && iDay < TIMEPAGE_DAYS ? m_apDays[iDay] : nullptr;
}

CSelector* CFilterTimePage::CurrentSelector() const
{
    return m_pDlg != nullptr ? reinterpret_cast<CSelector*>(m_pDlg->m_list.Current()) : nullptr;
}

// Both radios are set because neither clears the other. setChecked does not emit clicked, so this
// never leads back into OnTimeSpan.
void CFilterTimePage::SetSpan(BOOL bBracket)
{
    m_pLinear->setChecked(!bBracket);
    m_pBracket->setChecked(bBracket != FALSE);
}

// Without a selector nothing is exchanged in either direction and the controls keep what they
// show.
void CFilterTimePage::DoDataExchange(CDataExchange* pDX)
{
    CSelector* pSel = CurrentSelector();
    if (pSel == nullptr)
        return;
    if (pDX->m_bSaveAndValidate) {
        SaveSelector(pDX);
        return;
    }
    switch (pSel->m_eTimeScale) {
    case timeGMT:
        m_pGMT->setChecked(true);
        break;
    case timeSource:
        m_pSourceTime->setChecked(true);
        break;
    // A scale with no radio of its own is shown as local time, and the next save then stores it as
    // local.
    default:
        m_pLocalTime->setChecked(true);
        break;
    }
    // The radios must be right before ShowSelector, whose colouring asks them which edit holds the
    // end date.
    SetSpan((pSel->m_bTimeFlags & SELTIME_DAILY) != 0);
    // The mask holds the days kept out, so a set bit clears the box: 0x41 (bits 0 and 6) leaves
    // Sunday and Saturday unchecked.
    for (int iDay = 0; iDay < TIMEPAGE_DAYS; ++iDay)
        m_apDays[iDay]->setChecked((pSel->m_bExcludedWeekdays & (1u << iDay)) == 0);
    ShowSelector();
}

void CFilterTimePage::ShowSelector()
{
    const CSelector* pSel = CurrentSelector();
    if (pSel == nullptr)
        return;
    const BYTE bFlags = pSel->m_bTimeFlags;
    const QString strBeginDate = DateText(bFlags, SELTIME_FROM_TODAY, pSel->m_dwlFrom);
    const QString strEndDate = DateText(bFlags, SELTIME_TO_TODAY, pSel->m_dwlTo);
    const QString strBeginTime = TimeText(bFlags, SELTIME_FROM_TIME, pSel->m_dwlFrom);
    const QString strEndTime = TimeText(bFlags, SELTIME_TO_TIME, pSel->m_dwlTo);
    // Texts set here leave the edits unmodified: a date shown is not the user's until edited.
    if ((bFlags & SELTIME_DAILY) == 0) {
        m_pStatic1332->setText(m_strBeginTimeLabel);
        m_pStatic1333->setText(m_strEndDateLabel);
        m_pEdit1513->setText(strBeginTime);
        m_pEdit1514->setText(strEndDate);
        m_pEdit1514->SetModify(FALSE);
    } else {
        // In the daily layout the second edit of the top row takes the end date and the first of
        // the bottom row the begin time; the captions swap with them.
        m_pStatic1332->setText(m_strEndDateLabel);
        m_pStatic1333->setText(m_strBeginTimeLabel);
        m_pEdit1513->setText(strEndDate);
        m_pEdit1514->setText(strBeginTime);
        m_pEdit1513->SetModify(FALSE);
    }
    m_pEdit1187->setText(strEndTime);
    m_pEdit1179->setText(strBeginDate);
    m_pEdit1179->SetModify(FALSE);
    // Runs last, when the texts and modify marks belong to the same state; the textChanged signals
    // on the way may have coloured a half-filled page.
    UpdateColours();
}

// Returns a null date or time for a field that is empty, meaning "not given". A text that cannot
// be read shows a message and leaves through Fail, so the caller gets no value and stores nothing
// from it.
CFilterTimePage::DATETIME CFilterTimePage::ParseDateTime(CEdit* pEdit, CDataExchange* pDX, BOOL bTime, BOOL* pToday)
{
    // Names the edit to the exchange first, so that a failure further down puts the focus on this
    // field.
    pDX->PrepareEditCtrl(pEdit);
    if (pToday != nullptr)
        *pToday = FALSE;
    DATETIME value;
    const QString strText = pEdit->text();
    if (strText.compare(LoadQString(IDS_SELECTOR_TODAY), Qt::CaseInsensitive) == 0) {
        // The present day; in a time field it stands for no time: not given.
        if (!bTime && pToday != nullptr)
            *pToday = TRUE;
        return value;
    }
    if (strText.isEmpty())
        return value;
    if (bTime) {
        value.time = ParseSelectorTime(strText);
        if (!value.time.isValid()) {
            AfxMessageBox(IDP_SELECTOR_INVALID_TIME, MB_ICONEXCLAMATION);
            pDX->Fail();
        }
        return value;
    }
    value.date = ParseSelectorDate(strText);
    // Years before 1602 are refused along with unreadable dates, which keeps an entered date clear
    // of the tick value 0 that stands for "no date".
    if (!value.date.isValid() || value.date.year() < 1602) {
        AfxMessageBox(IDP_SELECTOR_INVALID_DATE, MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    return value;
}

// Gets one date and adds its flags to rbFlags. "Today" sets both the today and the given flag and
// returns a null date; a calendar date sets the given flag alone. An edited field that is now
// empty sets neither, which makes the date not given.
QDate CFilterTimePage::ReadDate(CDataExchange* pDX, CEdit* pEdit, const CSelector& sel, BYTE bGiven, BYTE bToday,
                                DWORDLONG dwlStored, BYTE& rbFlags)
{
    const BOOL bModified = pEdit->GetModify();
    // A date that is shown but was only implied counts as absent, so the save derives it again. If
    // the end date was copied from a begin date of 5 March and the user changes that to 6 March,
    // the end follows to 6 March.
    if ((sel.m_bTimeFlags & bGiven) == 0 && !bModified)
        return {};
    if (!bModified) {
        // Shown by the page from the stored range: taken as stored.
        pDX->PrepareEditCtrl(pEdit);
        if ((sel.m_bTimeFlags & bToday) != 0) {
            rbFlags |= bToday | bGiven;
            return {};
        }
        // The date comes from the stored ticks, not from the text, so an untouched field cannot
        // change by being formatted and parsed again.
        const QDate date = StoredDate(dwlStored);
        if (date.isValid())
            rbFlags |= bGiven;
        return date;
    }
    BOOL bIsToday = FALSE;
    const QDate date = ParseDateTime(pEdit, pDX, FALSE, &bIsToday).date;
    if (bIsToday)
        rbFlags |= bToday | bGiven;
    else if (date.isValid())
        rbFlags |= bGiven;
    return date;
}

// The scale and the weekdays are stored before the edits are parsed, so they stay changed when a
// field is refused. The time flags and both bounds are written only after the four fields have
// been read, so a refusal leaves the stored range as it was.
void CFilterTimePage::SaveSelector(CDataExchange* pDX)
{
    if (!pDX->m_bSaveAndValidate)
        return;
    CSelector* pSel = CurrentSelector();
    if (pSel == nullptr)
        return;
    if (m_pSourceTime->isChecked())
        pSel->m_eTimeScale = timeSource;
    else if (m_pGMT->isChecked())
        pSel->m_eTimeScale = timeGMT;
    else
        pSel->m_eTimeScale = timeLocal;
    BYTE bExcluded = 0;
    for (int iDay = 0; iDay < TIMEPAGE_DAYS; ++iDay)
        if (!m_apDays[iDay]->isChecked())
            bExcluded |= static_cast<BYTE>(1u << iDay);
    pSel->m_bExcludedWeekdays = bExcluded;

    BYTE bFlags = m_pBracket->isChecked() ? SELTIME_DAILY : 0;
    // The edits as the stored layout placed them (the radio may have just changed).
    const bool bStoredDaily = (pSel->m_bTimeFlags & SELTIME_DAILY) != 0;
    CEdit* pEndDateEdit = bStoredDaily ? m_pEdit1513 : m_pEdit1514;
    CEdit* pBeginTimeEdit = bStoredDaily ? m_pEdit1514 : m_pEdit1513;

    QDate beginDate = ReadDate(pDX, m_pEdit1179, *pSel, SELTIME_FROM_DATE, SELTIME_FROM_TODAY, pSel->m_dwlFrom, bFlags);
    QDate endDate = ReadDate(pDX, pEndDateEdit, *pSel, SELTIME_TO_DATE, SELTIME_TO_TODAY, pSel->m_dwlTo, bFlags);
    const QTime beginTime = ParseDateTime(pBeginTimeEdit, pDX, TRUE, nullptr).time;
    if (beginTime.isValid())
        bFlags |= SELTIME_FROM_TIME;
    QTime endTime = ParseDateTime(m_pEdit1187, pDX, TRUE, nullptr).time;
    if (endTime.isValid())
        bFlags |= SELTIME_TO_TIME;
    // From here on the stored flags also collect the implied today bits, while bFlags keeps to
    // what was entered.
    pSel->m_bTimeFlags = bFlags;

    // What the fields imply in one linear span.
    if ((bFlags & SELTIME_DAILY) == 0 && (bFlags & kEnteredFlags) != 0) {
        const bool bBeginDate = beginDate.isValid() || (bFlags & SELTIME_FROM_TODAY) != 0;
        const bool bEndDate = endDate.isValid() || (bFlags & SELTIME_TO_TODAY) != 0;
        // Times without a date mean today: 09:00 as the begin time alone gives today 09:00 to
        // today 23:59:59. The given flags of the dates stay clear, so both are shown as implied.
        if (!bBeginDate && !bEndDate) {
            pSel->m_bTimeFlags |= SELTIME_FROM_TODAY | SELTIME_TO_TODAY;
        } else if (!bEndDate && endTime.isValid()) {
            if (beginDate.isValid())
                endDate = beginDate;
            else
                pSel->m_bTimeFlags |= SELTIME_TO_TODAY;
        } else if (!bBeginDate && beginTime.isValid()) {
            if (endDate.isValid())
                beginDate = endDate;
            else
                pSel->m_bTimeFlags |= SELTIME_FROM_TODAY;
        }
        // Asks the selector's flags, not bFlags, because the branches above may just have added
        // the today bit there. An end date without a time then covers its whole day.
        if ((endDate.isValid() || (pSel->m_bTimeFlags & SELTIME_TO_TODAY) != 0) && !endTime.isValid())
            endTime = QTime(23, 59, 59);
    }
    pSel->m_dwlFrom = TicksFromDateTime(beginDate, beginTime);
    pSel->m_dwlTo = TicksFromDateTime(endDate, endTime);
    // 23:59:59 becomes the last tick before the next midnight. The bound is built anew from the
    // fields at each save, so this never adds up; a bound without a time part is left alone.
    if (pSel->m_dwlTo % FILETIME_PER_DAY != 0)
        pSel->m_dwlTo += kRestOfSecond;
    // Shows the implied dates, moves the fields to the layout of the new span and clears the
    // modify marks of the dates.
    ShowSelector();
}

// Switches the span by saving the page under the new one. SaveSelector still finds the old daily
// flag in the selector and so reads the edits where they are, then shows them in the new layout.
void CFilterTimePage::OnTimeSpan(BOOL bBracket)
{
    // The click has toggled the radio clicked; the other one still shows the span as it was.
    const BOOL bWasBracket = (bBracket ? !m_pLinear->isChecked() : m_pBracket->isChecked()) ? TRUE : FALSE;
    if (CurrentSelector() == nullptr) {
        SetSpan(bWasBracket); // a plain radio: the click changes nothing
        return;
    }
    SetSpan(bBracket);
    CDataExchange dx(this, TRUE);
    try {
        SaveSelector(&dx);
    } catch (const CUserException&) {
        // The refusal came before the new flags were stored and before the fields were shown
        // again, so the old layout and the typed texts are still in place and the radios must go
        // back to match them.
        SetSpan(bWasBracket); // the box has been shown and the field focused
    }
    UpdateColours();
}

void CFilterTimePage::UpdateColours()
{
    // The colours are read once, before this method first colours an edit, so the normal one is
    // not mistaken for the implied one. If blue is the background colour as well, green is taken.
    if (m_bFirstColour) {
        const QPalette palette = m_pEdit1179->palette();
        m_crNormal = palette.color(QPalette::Text);
        const QColor crBackground = palette.color(QPalette::Base);
        if (m_crImplied == m_crNormal || m_crImplied == crBackground)
            m_crImplied = kImpliedBlue;
        if (m_crImplied == crBackground)
            m_crImplied = kImpliedGreen;
        m_bFirstColour = FALSE;
    }
    const CSelector* pSel = CurrentSelector();
    const auto colourOf = [&](CEdit* pEdit, BYTE bGiven) {
        // A date is implied when its given flag is clear and the user has not edited it; with no
        // selector both dates count as implied.
        const bool bImplied = pSel == nullptr || ((pSel->m_bTimeFlags & bGiven) == 0 && !pEdit->GetModify());
        pEdit->SetTextColor(bImplied ? m_crImplied : m_crNormal);
    };
    colourOf(m_pEdit1179, SELTIME_FROM_DATE);
    CEdit* pEndDateEdit = m_pBracket->isChecked() ? m_pEdit1513 : m_pEdit1514;
    CEdit* pOther = pEndDateEdit == m_pEdit1513 ? m_pEdit1514 : m_pEdit1513;
    colourOf(pEndDateEdit, SELTIME_TO_DATE);
    // The other edit holds the begin time, which has no implied state. The invalid colour replaces
    // a date colour it may have had in the other layout.
    pOther->SetTextColor(QColor());
}
