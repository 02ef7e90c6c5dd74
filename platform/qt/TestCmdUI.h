// The update object that asks whether a command is enabled before it runs: a command sent to
// a frame (from a menu, a tool-bar button, an accelerator or the code) whose update handler
// disables it does nothing.
#pragma once

#include "platform/qt/CmdUI.h"

class CTestCmdUI : public CCmdUI {
public:
    explicit CTestCmdUI(UINT nID);

    void Enable(BOOL bOn = TRUE) override;
    void SetCheck(int nCheck = 1) override;
    void SetRadio(BOOL bOn = TRUE) override;
    void SetText(const QString& strText) override;

    // TRUE unless an update handler disabled the command.
    BOOL m_bEnabled = TRUE;
};
