// The one road of every message box and beep of the viewer. A box is asked for by its text or
// by the id of its text in the string table, with a type word (MessageBoxCodes.h) and a help
// id, and answers with the button chosen (IDOK, IDYES, ...).
//
// On its way a box passes the application's own step (SetTextFilter: the text it really shows,
// from the text, type and help id); a box without an icon gets the usual one of its buttons
// (OK and OK/Cancel the exclamation mark, Yes/No and Yes/No/Cancel the question mark); its
// title is the application's display name. It is then shown by the installed presenter: an
// application-modal QMessageBox, or in tests a recorder (CMessageBoxRecorder).
// Call from the UI thread only.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/MessageBoxCodes.h"

#include <QString>

#include <functional>

class IMessageBoxPresenter;

class CMessageBoxService {
public:
    using TextFilter = std::function<QString(const QString& strText, UINT nType, UINT nIDHelp)>;

    CMessageBoxService() = delete;

    // The application's step before every box; none (the default) shows the text as it is.
    static void SetTextFilter(TextFilter filter);
    // Installs the presenter of the boxes from now on and gives the one it replaces; nullptr
    // puts the real boxes back. The presenter must outlive its installation.
    static IMessageBoxPresenter* SetPresenter(IMessageBoxPresenter* pPresenter);

    // Shows the box; the answer. A help id of 0 is none.
    static int Show(const QString& strText, UINT nType, UINT nIDHelp);
    // Sounds a beep through the presenter.
    static void Beep(UINT uType);
};

// The framework's message box by text: the answer.
int AfxMessageBox(const QString& strText, UINT nType = MB_OK, UINT nIDHelp = 0);
// By the id of a string-table text; the help id (UINT)-1 means the text's id. A text that is
// not in the table shows an empty box.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));
// A beep of the type (MB_OK, an icon value or MB_SIMPLEBEEP); always TRUE.
BOOL MessageBeep(UINT uType);
