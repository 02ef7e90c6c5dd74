// What shows a message box: the real boxes (CQtMessageBoxPresenter) or, in tests, a recorder
// that answers (CMessageBoxRecorder). CMessageBoxService hands every box to the presenter
// installed at the time; a presenter is called on the UI thread only.
#pragma once

#include "platform/base/WinTypes.h"

#include <QString>

// One box as the service has made it: its title (the application's name), its text (after the
// application's own step), the type word with its icon filled in, and its help id.
struct MESSAGEBOXREQUEST {
    QString strTitle;
    QString strText;
    UINT nType = 0;
    UINT nIDHelp = 0;
};

class IMessageBoxPresenter {
public:
    virtual ~IMessageBoxPresenter() = default;
    // Shows the box until it is answered; the answer (IDOK, IDCANCEL, IDYES, ...).
    virtual int Present(const MESSAGEBOXREQUEST& request) = 0;
    // Sounds the beep of the type (an icon value, MB_OK or MB_SIMPLEBEEP).
    virtual void Beep(UINT uType) = 0;
};
