// The update object of a tool-bar button: Enable and SetCheck set the button's state; a
// button has no text to set.
#pragma once

#include "platform/qt/CmdUI.h"

class QAction;

class CToolCmdUI : public CCmdUI {
public:
    CToolCmdUI() = default;

    void Enable(BOOL bOn = TRUE) override;
    void SetCheck(int nCheck = 1) override;
    void SetRadio(BOOL bOn = TRUE) override;
    void SetText(const QString& strText) override;

    // The button being updated.
    QAction* m_pAction = nullptr;
};
