/*
 * Records an update handler's Enable call in m_bEnabled and ignores its other calls.
 */
#include "platform/qt/TestCmdUI.h"

CTestCmdUI::CTestCmdUI(UINT nID)
{
    m_nID = nID;
}

void CTestCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn;
    m_bEnableChanged = TRUE;
}

void CTestCmdUI::SetCheck(int)
{
}

void CTestCmdUI::SetRadio(BOOL)
{
}

void CTestCmdUI::SetText(const QString&)
{
}
