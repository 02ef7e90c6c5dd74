// The Date/Time page of the filter editor (dialog 205): the current selector's time scale
// (source, local or GMT time), the weekdays it excludes and its time range, as one linear span
// or as a daily window (Bracket). The page reaches the selector through its editor
// (m_pDlg->m_list.Current()).
//
// Four edits hold the begin date, begin time, end date and end time; two of them swap places
// with their labels between the Linear and the Bracket layout. Dates are shown month/day/year
// and read in that order first, the locale's order only as a fallback; "TODAY" (any case)
// stands for the present day. A date the page filled in by itself (implied by the other
// fields) is shown in a warning colour and is read back only once the user edits it. A date or
// time that cannot be read shows its box (5042, 5043) and fails the exchange; the time scale and
// the weekdays are stored by then, the range stays as it was.
#pragma once

#include "platform/base/WinTypes.h"
#include "viewer/FilterPage.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QTime>

class CEdit;
class CSelector;
class QCheckBox;
class QLabel;
class QRadioButton;

inline constexpr UINT IDD_FILTER_TIME_PAGE = 205;
inline constexpr UINT IDC_TIMEPAGE_SOURCE_TIME = 1076;
inline constexpr UINT IDC_TIMEPAGE_LOCAL_TIME = 1075;
inline constexpr UINT IDC_TIMEPAGE_GMT = 1077;
inline constexpr UINT IDC_TIMEPAGE_LINEAR = 1323;
inline constexpr UINT IDC_TIMEPAGE_BRACKET = 1324;
inline constexpr UINT IDC_TIMEPAGE_LABEL_1332 = 1332; // begin time (Linear) or end date (Bracket)
inline constexpr UINT IDC_TIMEPAGE_LABEL_1333 = 1333; // end date (Linear) or begin time (Bracket)
inline constexpr UINT IDC_TIMEPAGE_BEGIN_DATE = 1179;
inline constexpr UINT IDC_TIMEPAGE_EDIT_1513 = 1513; // begin time (Linear) or end date (Bracket)
inline constexpr UINT IDC_TIMEPAGE_EDIT_1514 = 1514; // end date (Linear) or begin time (Bracket)
inline constexpr UINT IDC_TIMEPAGE_END_TIME = 1187;
inline constexpr UINT IDC_TIMEPAGE_SUNDAY = 1590; // to 1596, Saturday
inline constexpr int TIMEPAGE_DAYS = 7;

class CFilterTimePage : public CFilterPage {
    Q_OBJECT

public:
    explicit CFilterTimePage(CFilterDlg* pDlg);
    ~CFilterTimePage() override;

    // Once, after the editor made the pages: the two swapping labels' texts are taken.
    void OnInitPage() override;
    // The tab has been chosen: the focus goes to the radio of the current selector's time
    // scale (none for a scale that has no radio).
    void SetTabFocus() override;

    using CFilterPage::UpdateData;

    // Shows the current selector's range in the edits of its layout.
    void ShowSelector();
    // Saving: the time scale, the weekdays, then the range read from the edits (in the layout
    // the selector had), with the values they imply; loading does nothing.
    void SaveSelector(CDataExchange* pDX);

    // A date (bTime FALSE) or a time read from an edit: a null value when it is not given.
    struct DATETIME {
        QDate date;
        QTime time;
    };
    // Reads the edit: empty text is not given, "TODAY" (any case) is not given with *pToday
    // TRUE (dates only). Text that is no date (or a date before 1602) or no time shows 5042 or
    // 5043 and fails the exchange with the focus on the edit.
    DATETIME ParseDateTime(CEdit* pEdit, CDataExchange* pDX, BOOL bTime, BOOL* pToday);

    QRadioButton* SourceTimeRadio() const { return m_pSourceTime; }
    QRadioButton* LocalTimeRadio() const { return m_pLocalTime; }
    QRadioButton* GMTRadio() const { return m_pGMT; }
    QRadioButton* LinearRadio() const { return m_pLinear; }
    QRadioButton* BracketRadio() const { return m_pBracket; }
    QCheckBox* DayBox(int iDay) const; // 0 Sunday .. 6 Saturday
    CEdit* BeginDateEdit() const { return m_pEdit1179; }
    CEdit* Edit1513() const { return m_pEdit1513; }
    CEdit* Edit1514() const { return m_pEdit1514; }
    CEdit* EndTimeEdit() const { return m_pEdit1187; }
    QLabel* Label1332() const { return m_pStatic1332; }
    QLabel* Label1333() const { return m_pStatic1333; }

    QString m_strBeginTimeLabel;
    QString m_strEndDateLabel;
    QColor m_crNormal;
    QColor m_crImplied{255, 0, 0};
    BOOL m_bFirstColour = TRUE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    // The editor's current selector (m_pDlg->m_list.Current()), nullptr when none.
    CSelector* CurrentSelector() const;
    // A click on Linear (bBracket FALSE) or Bracket: the span changes when the fields save.
    void OnTimeSpan(BOOL bBracket);
    void SetSpan(BOOL bBracket);
    // The text colours of the two date edits: the warning colour for a date the page filled in.
    void UpdateColours();
    // A date field of the stored range: read only when the selector has its flag or the user
    // changed the edit; a stored date left unedited is taken as stored, never parsed again.
    QDate ReadDate(CDataExchange* pDX, CEdit* pEdit, const CSelector& sel, BYTE bGiven, BYTE bToday,
                   DWORDLONG dwlStored, BYTE& rbFlags);

    QRadioButton* m_pSourceTime;
    QRadioButton* m_pLocalTime;
    QRadioButton* m_pGMT;
    QLabel* m_pStatic1333;
    QLabel* m_pStatic1332;
    CEdit* m_pEdit1514;
    CEdit* m_pEdit1513;
    CEdit* m_pEdit1187;
    CEdit* m_pEdit1179;
    QRadioButton* m_pLinear;
    QRadioButton* m_pBracket;
    QCheckBox* m_apDays[TIMEPAGE_DAYS];
};
