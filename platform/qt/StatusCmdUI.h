// The update object of a status-bar pane: Enable shows or hides the pane's text, SetCheck
// raises the pane, SetText sets its text.
#pragma once

#include "platform/qt/CmdUI.h"

class CStatusBar;

class CStatusCmdUI : public CCmdUI {
public:
    explicit CStatusCmdUI(CStatusBar* pBar);

    void Enable(BOOL bOn = TRUE) override;
    void SetCheck(int nCheck = 1) override;
    void SetRadio(BOOL bOn = TRUE) override;
    void SetText(const QString& strText) override;

private:
    CStatusBar* m_pBar;
};
