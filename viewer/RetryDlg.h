// The "Retry Schedule" dialog (template 195): the steps of a message handler's or forwarder's
// retry schedule, one row each, added above or below the current one, deleted, and edited in
// the fields beside the list (attempts, interval in whole minutes, how failures are logged).
// The dialog works on its own copy of the schedule (m_rs); the caller takes it over only after
// IDOK. UI thread only.
#pragma once

#include "core/RetrySchedule.h"
#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

#include <QString>

inline constexpr UINT IDD_RETRY = 195;

class CRetryDlg : public CLXDialog {
    Q_OBJECT

public:
    CRetryDlg(CRetrySchedule rs, QWidget* pParent);
    ~CRetryDlg() override;

    using CLXDialog::DoModal;

    CRetrySchedule m_rs; // the dialog's copy; read by the caller after IDOK
};
