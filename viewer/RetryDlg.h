// The "Retry Schedule" dialog (template 195): the steps of a message handler's or forwarder's
// retry schedule, one row each, added above or below the current one, deleted, and edited in
// the fields beside the list (attempts, interval in whole minutes, how failures are logged).
// The dialog works on its own copy of the schedule (m_rs); the caller takes it over only after
// IDOK. UI thread only.
//
// The current step is the list's current row. Its attempts (0 to 100 on the last step, where 0
// is "Infinite", 1 to 100 on any other) and its interval (1 to 30000 minutes, stored as
// milliseconds) are stored at each change the user makes to their fields (typing, pasting, the
// arrows); a text that is no number in the range shows one box and puts the stored value back.
// Text the dialog sets itself is never checked, and a stored value outside a field's range is
// shown at the nearest bound without being changed until the user edits that field. The
// logging choice is stored when the current row changes, before Add Above and Add Below, and on
// OK. A step without an attempt limit logs each attempt or never, and no step can follow it.
#pragma once

#include "core/RetrySchedule.h"
#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"
#include "viewer/RetryList.h"

#include <QString>

class CEdit;
class CSpinButtonCtrl;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

inline constexpr UINT IDD_RETRY = 195;
inline constexpr UINT IDC_RETRY_DELETE = 1032;
inline constexpr UINT IDC_RETRY_LIST = 1410;
inline constexpr UINT IDC_RETRY_ATTEMPTS_SPIN = 1412;
inline constexpr UINT IDC_RETRY_INTERVAL_SPIN = 1414;
inline constexpr UINT IDC_RETRY_ATTEMPTS = 1422;
inline constexpr UINT IDC_RETRY_ATTEMPTS_LABEL = 1423;
inline constexpr UINT IDC_RETRY_INTERVAL_LABEL = 1424;
inline constexpr UINT IDC_RETRY_INTERVAL = 1425;
inline constexpr UINT IDC_RETRY_ADD_ABOVE = 1426;
inline constexpr UINT IDC_RETRY_ADD_BELOW = 1427;
inline constexpr UINT IDC_RETRY_LOG_EACH = 1428;
inline constexpr UINT IDC_RETRY_LOG_ONCE = 1429;
inline constexpr UINT IDC_RETRY_LOG_NEVER = 1430;

// The fields' ranges.
inline constexpr int RETRY_MIN_ATTEMPTS_LAST = 0; // the last step may retry without limit
inline constexpr int RETRY_MIN_ATTEMPTS = 1;
inline constexpr int RETRY_MAX_ATTEMPTS = 100;
inline constexpr int RETRY_MIN_INTERVAL = 1; // minutes
inline constexpr int RETRY_MAX_INTERVAL = 30000;
inline constexpr ULONG RETRY_MS_PER_MINUTE = 60000;

class CRetryDlg : public CLXDialog {
    Q_OBJECT

public:
    CRetryDlg(CRetrySchedule rs, QWidget* pParent);
    ~CRetryDlg() override;

    using CLXDialog::DoModal;

    // Inserts row iRow for a step: its attempts and its interval in whole minutes.
    void ShowStep(ULONG ulInterval, USHORT usLogging, USHORT usAttempts, int iRow);
    // Delete, the fields and the "each" and "never" radios enabled exactly while a step is
    // current (the focus goes to the list when it leaves them); then UpdateLogButtons.
    void EnableControls();
    // "Add Below" and "Log once" enabled only for a current step with an attempt limit; without
    // one a checked "Log once" turns into "Log each attempt".
    void UpdateLogButtons();

    void OnAddAbove();
    void OnAddBelow();
    void OnDelete();
    // The user's change of the attempts or the interval field.
    void OnChangeAttempts();
    void OnChangeInterval();

    // The controls, by their ids' names as object names too.
    CRetryList& List() { return m_listRetries; }
    CEdit* AttemptsEdit() const { return m_pAttempts; }
    CEdit* IntervalEdit() const { return m_pInterval; }
    CSpinButtonCtrl* AttemptsSpin() const { return m_pAttemptsSpin; }
    CSpinButtonCtrl* IntervalSpin() const { return m_pIntervalSpin; }
    QLabel* AttemptsLabel() const { return m_pAttemptsLabel; }
    QLabel* IntervalLabel() const { return m_pIntervalLabel; }
    QPushButton* AddAboveButton() const { return m_pAddAbove; }
    QPushButton* AddBelowButton() const { return m_pAddBelow; }
    QPushButton* DeleteButton() const { return m_pDelete; }
    QRadioButton* LogEachRadio() const { return m_pLogEach; }
    QRadioButton* LogOnceRadio() const { return m_pLogOnce; }
    QRadioButton* NeverLogRadio() const { return m_pLogNever; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }

    CRetryList& m_listRetries; // one row per step, in schedule order (a child)
    CRetrySchedule m_rs;       // the dialog's copy; read by the caller after IDOK
    QString m_strAttemptsLabel;
    QString m_strIntervalLabel;
    int m_iLog = -1; // the logging radio: 0 each attempt, 1 once, 2 never; -1 none

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    // The current step, nullptr when there is none.
    RETRYSTEP* CurrentStep();
    // A new step at iIndex of the schedule and the list, made the current row.
    void InsertStep(int iIndex, const RETRYSTEP& step);
    // Box 843 for the range, then the field shows its stored value again, focused and selected.
    void RefuseNumber(CEdit* pEdit, CSpinButtonCtrl* pSpin, int nLower, int nUpper, int nStored);
    // The radio shown for a step's logging: values beyond "never" log nothing, as "never" does.
    static int ShownLogging(USHORT usLogging);

    QLabel* m_pAttemptsLabel = nullptr;
    QLabel* m_pIntervalLabel = nullptr;
    CEdit* m_pAttempts = nullptr;
    CEdit* m_pInterval = nullptr;
    CSpinButtonCtrl* m_pAttemptsSpin = nullptr;
    CSpinButtonCtrl* m_pIntervalSpin = nullptr;
    QPushButton* m_pAddAbove = nullptr;
    QPushButton* m_pAddBelow = nullptr;
    QPushButton* m_pDelete = nullptr;
    QRadioButton* m_pLogEach = nullptr;
    QRadioButton* m_pLogOnce = nullptr;
    QRadioButton* m_pLogNever = nullptr;
    QButtonGroup* m_pLogGroup = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
