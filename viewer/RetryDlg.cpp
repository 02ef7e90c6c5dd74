#include "viewer/RetryDlg.h"

#include <utility>

CRetryDlg::CRetryDlg(CRetrySchedule rs, QWidget* pParent)
    : CLXDialog(pParent)
    , m_rs(std::move(rs))
{
}

CRetryDlg::~CRetryDlg() = default;
