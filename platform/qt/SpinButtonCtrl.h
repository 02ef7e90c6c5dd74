// The framework's up-down (spin) control: a pair of arrows that step an integer position
// within a range, usually shown in a buddy edit beside it.
//
// The range runs from a lower to an upper bound, either of which may be the larger: the up
// arrow moves toward the upper bound (so a reversed range counts down), and the position never
// leaves the range. Each press of an arrow steps once; an arrow held down repeats, and the step
// grows with the time it has been held, by the acceleration table (seconds held, step), read on
// the tick count (GetTickCount, which tests can fix). A new control has the range 100 (lower)
// to 0 (upper) and the steps (0 s, 1), (2 s, 5), (5 s, 20).
//
// Styles (ControlCodes.h): UDS_SETBUDDYINT shows every new position in the buddy as a decimal
// number, with the locale's group separators unless UDS_NOTHOUSANDS, and reads the position
// back from the buddy's text; UDS_ALIGNRIGHT puts the arrows inside the buddy's right edge
// (the control becomes the buddy's child, so make the buddy before it, as a template does);
// UDS_ARROWKEYS lets the Up and Down keys in the buddy step as the arrows do (a held key
// accelerates the same way); UDS_AUTOBUDDY takes as buddy the line edit made just before the
// control in the same parent.
//
// The buddy's own change notice (textChanged) follows each new position; PosChanged tells of
// a step the user made. A held arrow stops repeating when it is released, when the control is
// disabled or hidden, and when another modal window (a message box) opens. UI thread only.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/ControlCodes.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLineEdit;
class QTimer;

class CSpinButtonCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CSpinButtonCtrl(QWidget* pParent = nullptr, DWORD dwStyle = 0);

    // The edit that shows the position (nullptr: none); the previous buddy.
    QLineEdit* SetBuddy(QLineEdit* pBuddy);
    QLineEdit* GetBuddy() const { return m_pBuddy.data(); }

    // The bounds as given (the position is left as it is).
    void SetRange32(int nLower, int nUpper);
    void GetRange32(int& nLower, int& nUpper) const;

    // Moves to nPos, kept within the range, and shows it in the buddy (UDS_SETBUDDYINT); the
    // previous position.
    int SetPos32(int nPos);
    // The position. With UDS_SETBUDDYINT it is read from the buddy's text: an empty or
    // non-numeric text, or a number outside the range, sets *pbError to TRUE and answers the
    // last position that was valid; otherwise *pbError is FALSE and the text's number becomes
    // the position.
    int GetPos32(BOOL* pbError = nullptr) const;

    // The acceleration table, nAccel steps in the order of their seconds; FALSE (and no change)
    // for an empty table.
    BOOL SetAccel(int nAccel, const UDACCEL* pAccel);
    // Copies up to nAccel steps into pAccel; the number of steps the table holds.
    UINT GetAccel(int nAccel, UDACCEL* pAccel) const;

    DWORD GetStyle() const { return m_dwStyle; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user stepped the position to nPos.
    void PosChanged(int nPos);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    // The step for an arrow held since m_dwHoldStart.
    int Increment() const;
    // One step up (toward the upper bound) or down.
    void Step(bool bUp);
    void OnRepeat();
    void StopRepeat();
    // The position the buddy's text holds, when it is a number within the range.
    bool ReadBuddy(int& nPos) const;
    void ShowInBuddy();
    // Inside the buddy's right edge (UDS_ALIGNRIGHT).
    void PlaceInBuddy();

    DWORD m_dwStyle;
    QPointer<QLineEdit> m_pBuddy;
    int m_nLower = 100;
    int m_nUpper = 0;
    mutable int m_nPos = 0; // the last valid position (GetPos32 takes the buddy's)
    std::vector<UDACCEL> m_accel;
    QTimer* m_pRepeat;
    // The arrow held down: +1 up, -1 down, 0 none; since this tick count.
    int m_nHeld = 0;
    DWORD m_dwHoldStart = 0;
    // The modal window that was active when the arrow was pressed: a box opened since (by a
    // handler of a step, say) takes the mouse, and the repeat ends.
    QPointer<QWidget> m_pModalAtPress;
};
