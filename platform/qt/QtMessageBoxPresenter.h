// The real message boxes: a QMessageBox with the request's title, text, icon and buttons, its
// default button as the type word names it, application-modal and owned by the modal or else
// the active window. Escape answers Cancel, OK on a box whose only button is OK, and No on a
// Yes/No box. The beep is the desktop's bell.
#pragma once

#include "platform/qt/MessageBoxPresenter.h"

class CQtMessageBoxPresenter : public IMessageBoxPresenter {
public:
    int Present(const MESSAGEBOXREQUEST& request) override;
    void Beep(UINT uType) override;
};
