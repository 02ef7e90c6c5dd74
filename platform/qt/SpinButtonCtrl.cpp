// The framework's up-down (spin) control.
#include "platform/qt/SpinButtonCtrl.h"

#include "platform/base/Time.h"
#include "platform/qt/DecimalText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace {

// The first repeat of a held arrow comes after this delay, the next ones at this interval.
constexpr int kRepeatDelayMs = 300;
constexpr int kRepeatIntervalMs = 100;
constexpr DWORD kMillisecondsPerSecond = 1000;

// Rows are {seconds held, step}. Increment stops at the first row not yet reached, so they must
// stand in rising order of seconds.
const UDACCEL kDefaultAccel[] = {{0, 1}, {2, 5}, {5, 20}};

} // namespace

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* pParent, DWORD dwStyle)
    : QWidget(pParent)
    , m_dwStyle(dwStyle)
    , m_accel(std::begin(kDefaultAccel), std::end(kDefaultAccel))
    , m_pRepeat(new QTimer(this))
{
    setFocusPolicy(Qt::NoFocus);
    connect(m_pRepeat, &QTimer::timeout, this, &CSpinButtonCtrl::OnRepeat);
    if ((dwStyle & UDS_AUTOBUDDY) != 0 && pParent != nullptr) {
        // The control made just before this one in the same parent.
        const QObjectList& siblings = pParent->children();
        // The base constructor has already entered this control in the parent's child list, so the
        // search runs backward from its own place. Children that are not widgets are skipped, and
        // the nearest widget ends the search whether or not it is a line edit.
        const qsizetype self = siblings.indexOf(this);
        for (qsizetype i = self - 1; i >= 0; --i)
            if (auto* pWidget = qobject_cast<QWidget*>(siblings[i])) {
                if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
                    SetBuddy(pEdit);
                break;
            }
    }
}

QLineEdit* CSpinButtonCtrl::SetBuddy(QLineEdit* pBuddy)
{
    QLineEdit* pPrevious = m_pBuddy.data();
    if (pPrevious == pBuddy)
        return pPrevious;
    if (pPrevious != nullptr) {
        pPrevious->removeEventFilter(this);
        if ((m_dwStyle & UDS_ALIGNRIGHT) != 0) {
            pPrevious->setTextMargins(0, 0, 0, 0);
            // Back beside the edit, in its parent.
            const bool bHidden = isHidden();
            // setParent hides a widget, so the hidden state is read beforehand and the control is
            // shown again only if it was not hidden. The same holds for the move into a new buddy
            // below.
            setParent(pPrevious->parentWidget());
            if (!bHidden && parentWidget() != nullptr)
                show();
        }
    }
    m_pBuddy = pBuddy;
    if (pBuddy != nullptr) {
        pBuddy->installEventFilter(this);
        if ((m_dwStyle & UDS_ALIGNRIGHT) != 0) {
            const bool bHidden = isHidden();
            setParent(pBuddy);
            PlaceInBuddy();
            if (!bHidden)
                show();
        }
    }
    return pPrevious;
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper)
{
    m_nLower = nLower;
    m_nUpper = nUpper;
}

void CSpinButtonCtrl::GetRange32(int& nLower, int& nUpper) const
{
    nLower = m_nLower;
    nUpper = m_nUpper;
}

int CSpinButtonCtrl::SetPos32(int nPos)
{
    const int nPrevious = m_nPos;
    // std::clamp needs its low bound first, and the range may be reversed: with 100 to 0, a
    // position of 150 is clamped between 0 and 100 and becomes 100.
    m_nPos = std::clamp(nPos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
    ShowInBuddy();
    return nPrevious;
}

int CSpinButtonCtrl::GetPos32(BOOL* pbError) const
{
    BOOL bError = FALSE;
    int nPos = m_nPos;
    if ((m_dwStyle & UDS_SETBUDDYINT) != 0 && m_pBuddy != nullptr) {
        // A valid text also updates m_nPos, even in this const method, so a later failed read
        // falls back on the newest valid number. On failure nPos keeps the stored position.
        if (ReadBuddy(nPos))
            m_nPos = nPos;
        else
            bError = TRUE;
    }
    if (pbError != nullptr)
        *pbError = bError;
    return nPos;
}

BOOL CSpinButtonCtrl::SetAccel(int nAccel, const UDACCEL* pAccel)
{
    if (nAccel <= 0 || pAccel == nullptr)
        return FALSE;
    m_accel.assign(pAccel, pAccel + nAccel);
    return TRUE;
}

UINT CSpinButtonCtrl::GetAccel(int nAccel, UDACCEL* pAccel) const
{
    // A negative nAccel copies nothing, and one above the table's size copies just the rows there
    // are. The answer is the full table size either way, so a caller can ask for it with a null
    // pAccel.
    if (pAccel != nullptr)
        std::copy_n(m_accel.begin(), std::min<std::size_t>(std::max(nAccel, 0), m_accel.size()), pAccel);
    return static_cast<UINT>(m_accel.size());
}

QSize CSpinButtonCtrl::sizeHint() const
{
    const int cx = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int cy = m_pBuddy != nullptr ? m_pBuddy->sizeHint().height() : 2 * cx;
    return {cx, cy};
}

int CSpinButtonCtrl::Increment() const
{
    // The step of the last row whose seconds have passed (the first row's before any has).
    const DWORD dwHeld = GetTickCount() - m_dwHoldStart;
    UINT nInc = m_accel.front().nInc;
    for (const UDACCEL& accel : m_accel) {
        // Widened to 64 bits so that a large number of seconds cannot wrap when multiplied. With
        // the default table and 2500 ms held, the 2 s row is reached and the 5 s row is not, so
        // the step is 5.
        if (static_cast<std::uint64_t>(accel.nSec) * kMillisecondsPerSecond > dwHeld)
            break;
        nInc = accel.nInc;
    }
    // Capped at the largest int, since a larger step would turn negative in the cast and reverse
    // the direction.
    return static_cast<int>(std::min<UINT>(nInc, 0x7FFFFFFF));
}

bool CSpinButtonCtrl::ReadBuddy(int& nPos) const
{
    QString text = m_pBuddy->text();
    // ShowInBuddy writes the locale's group separators unless UDS_NOTHOUSANDS is set, so they are
    // taken out again before parsing.
    if ((m_dwStyle & UDS_NOTHOUSANDS) == 0)
        text.remove(QLocale().groupSeparator());
    const std::optional<std::int64_t> parsed = ParseDecimal(text, true);
    if (!parsed || *parsed < std::min(m_nLower, m_nUpper) || *parsed > std::max(m_nLower, m_nUpper))
        return false;
    nPos = static_cast<int>(*parsed);
    return true;
}

void CSpinButtonCtrl::ShowInBuddy()
{
    if ((m_dwStyle & UDS_SETBUDDYINT) == 0 || m_pBuddy == nullptr)
        return;
    QLocale locale;
    if ((m_dwStyle & UDS_NOTHOUSANDS) != 0)
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    else
        locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const QString text = locale.toString(static_cast<qlonglong>(m_nPos));
    // Setting an equal text would still move the edit's cursor to the end and drop its undo
    // history.
    if (m_pBuddy->text() != text)
        m_pBuddy->setText(text);
}

void CSpinButtonCtrl::Step(bool bUp)
{
    // From the buddy's number when it holds one, else from the last valid position.
    std::int64_t nBase = m_nPos;
    int nFromBuddy = 0;
    if ((m_dwStyle & UDS_SETBUDDYINT) != 0 && m_pBuddy != nullptr && ReadBuddy(nFromBuddy))
        nBase = nFromBuddy;
    // The sign follows the range's direction. In the default range of 100 to 0 it is -1, so up
    // from 40 with a step of 1 gives 39. The sum is made in 64 bits and then clamped, so a large
    // step near the int limits cannot overflow.
    const std::int64_t nTowardUpper = m_nUpper >= m_nLower ? 1 : -1;
    const std::int64_t nNew = std::clamp<std::int64_t>(nBase + (bUp ? 1 : -1) * nTowardUpper * Increment(),
                                                       std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
    // Both comparisons are needed. If the stored position is 31 and the user typed 30, a step to
    // 31 equals the stored value but still changes what the buddy shows, so it is announced. A
    // step against a bound with both already there is not.
    const bool bMoved = nNew != m_nPos || nNew != nBase;
    m_nPos = static_cast<int>(nNew);
    // The position and the buddy's text are both updated before the signal, so its handlers see
    // the new value in either place.
    ShowInBuddy();
    if (bMoved)
        Q_EMIT PosChanged(m_nPos);
}

void CSpinButtonCtrl::OnRepeat()
{
    // Checked at each tick, before stepping, because the release may never reach this control once
    // it is disabled, hidden or covered by a modal window.
    if (m_nHeld == 0 || !isEnabled() || !isVisible() || QApplication::activeModalWidget() != m_pModalAtPress) {
        StopRepeat();
        return;
    }
    // The timer starts with the longer first delay; from the first tick on it runs at the shorter
    // interval.
    m_pRepeat->setInterval(kRepeatIntervalMs);
    Step(m_nHeld > 0);
}

void CSpinButtonCtrl::StopRepeat()
{
    m_pRepeat->stop();
    m_nHeld = 0;
    update();
}

void CSpinButtonCtrl::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(pEvent);
        return;
    }
    if (m_pBuddy != nullptr)
        m_pBuddy->setFocus(Qt::MouseFocusReason);
    // The upper half steps up, the lower half down. m_nHeld and m_dwHoldStart are set before Step,
    // which reads the hold time for its increment.
    m_nHeld = pEvent->position().y() < height() / 2.0 ? 1 : -1;
    m_dwHoldStart = GetTickCount();
    m_pModalAtPress = QApplication::activeModalWidget();
    update();
    Step(m_nHeld > 0);
    m_pRepeat->start(kRepeatDelayMs);
    pEvent->accept();
}

void CSpinButtonCtrl::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton)
        StopRepeat();
    QWidget::mouseReleaseEvent(pEvent);
}

bool CSpinButtonCtrl::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched != m_pBuddy)
        return QWidget::eventFilter(pWatched, pEvent);
    switch (pEvent->type()) {
    case QEvent::KeyPress: {
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        // Arrow keys with a modifier, and other keys, go on to the edit. A key that steps is
        // consumed, so the edit does not act on it too. Key steps leave m_nHeld at 0 and do not
        // use the timer; the keyboard's own repeat paces them.
        if ((m_dwStyle & UDS_ARROWKEYS) == 0 || !isEnabled() || pKey->modifiers() != Qt::NoModifier ||
            (pKey->key() != Qt::Key_Up && pKey->key() != Qt::Key_Down))
            break;
        if (!pKey->isAutoRepeat())
            m_dwHoldStart = GetTickCount(); // a held key accelerates from its first press
        Step(pKey->key() == Qt::Key_Up);
        return true;
    }
    // The arrows are a child of the edit placed by hand, so each resize of the edit must place
    // them again.
    case QEvent::Resize:
        if ((m_dwStyle & UDS_ALIGNRIGHT) != 0)
            PlaceInBuddy();
        break;
    // A press gives the buddy the focus, so losing it ends a held arrow.
    case QEvent::FocusOut:
        StopRepeat();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CSpinButtonCtrl::PlaceInBuddy()
{
    QStyleOptionFrame frame;
    frame.initFrom(m_pBuddy);
    const int nFrame = m_pBuddy->hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, m_pBuddy) : 0;
    const int cx = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // For an edit 100 wide and 24 high with a frame of 2 and arrows 16 wide, the control lies at x
    // = 82, y = 2, with a height of 20. The text margin of the same width keeps the number from
    // running under the arrows.
    setGeometry(m_pBuddy->width() - nFrame - cx, nFrame, cx, std::max(m_pBuddy->height() - 2 * nFrame, 0));
    m_pBuddy->setTextMargins(0, 0, cx, 0);
}

void CSpinButtonCtrl::paintEvent(QPaintEvent* /*pEvent*/)
{
    QPainter painter(this);
    const int cyHalf = height() / 2;
    // The lower half takes the odd pixel: a height of 21 splits into 10 and 11, leaving no gap.
    const QRect halves[2] = {QRect(0, 0, width(), cyHalf), QRect(0, cyHalf, width(), height() - cyHalf)};
    for (int i = 0; i < 2; ++i) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = halves[i];
        const bool bPressed = (i == 0 && m_nHeld > 0) || (i == 1 && m_nHeld < 0);
        button.state |= bPressed ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = halves[i].adjusted(3, 2, -3, -2);
        style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow, &painter,
                               this);
    }
}
