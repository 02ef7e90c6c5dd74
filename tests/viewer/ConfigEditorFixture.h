// The fixture of the configuration editor's handler and forwarder page tests: the running
// viewer with a workspace, the editor over it (shown and active), and the helpers that drive
// its widgets. Boxes go to the recorder; each test runs under a sandbox LEXVAN_ROOT of its own.
#pragma once

#include "core/MasterSelectors.h"
#include "core/ServerConfig.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MultiDocTemplate.h"
#include "platform/qt/TabPageHost.h"
#include "support/RecordTestSupport.h"
#include "support/TestRoot.h"
#include "viewer/ConfigDlg.h"
#include "viewer/LXDoc.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"

#include "DialogDriving.h"
#include "RetryStep.h"
#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <memory>
#include <string>

inline QString Q(const CLXString& lxs)
{
    return QString::fromStdU16String(std::u16string(lxs.View()));
}

class ConfigEditorFixture : public ::testing::Test {
protected:
    explicit ConfigEditorFixture(const std::string& strRootPrefix = "lxviewer-cfgitems") : m_testRoot(strRootPrefix) {}

    void SetUp() override
    {
        m_pApp = StartTestViewer();
        ASSERT_NE(m_pApp, nullptr);
        m_pDoc = dynamic_cast<CLXDoc*>(m_pApp->GetDocTemplate()->OpenDocumentFile(QString()));
        ASSERT_NE(m_pDoc, nullptr);
    }
    void TearDown() override
    {
        if (m_pDlg != nullptr && m_pDlg->isVisible())
            m_pDlg->reject();
        m_pDlg.reset();
        if (m_pDoc != nullptr)
            m_pDoc->SetModifiedFlag(FALSE);
        QMetaObject::invokeMethod(m_pApp->GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
        EXPECT_EQ(m_pApp->Run(), 0);
        m_pApp.reset();
    }

    // The configuration as its record reads back: what an upload sends, what the server reads.
    static CServerConfig ThroughTheRecord(CServerConfig& config)
    {
        CXStream xtrm(XTYPE_CONFIG, 'F', EX_META_VERSION);
        config.Write(xtrm);
        MakeReadable(xtrm);
        // The reading resolves the filters' selectors through a master list of the record's own.
        CLXRefArray<CSelector>* pMasterBefore = g_pMasterSelectorArray;
        CServerConfig read(xtrm);
        g_pMasterSelectorArray = pMasterBefore;
        return read;
    }
    // A configuration of the workspace.
    CServerConfig* AddConfig(const char16_t* pszName)
    {
        auto* pConfig = new CServerConfig;
        pConfig->m_lxsName = CLXString(pszName);
        m_pDoc->m_aConfigs.Add(pConfig);
        return pConfig;
    }
    // A selector of the workspace, for the processes of one id.
    CSelector* AddSelector(const char16_t* pszName, ULONG ulPID)
    {
        auto* pSel = new CSelector;
        pSel->m_lxsName = pszName;
        pSel->m_ulPID = ulPID;
        m_pDoc->m_aSelectors.Add(pSel);
        return pSel;
    }
    // The editor over the workspace, shown and active, its first configuration current, on
    // the tab iTab.
    ::testing::AssertionResult Open(int iTab)
    {
        m_pDlg = std::make_unique<CConfigDlg>(m_pApp->GetMainWnd());
        m_pDlg->show();
        if (!m_pDlg->isVisible())
            return ::testing::AssertionFailure() << "the editor did not open";
        m_pDlg->activateWindow();
        if (!QTest::qWaitForWindowActive(m_pDlg.get()))
            return ::testing::AssertionFailure() << "the editor is not active";
        return SelectTab(iTab);
    }
    ::testing::AssertionResult SelectTab(int iTab)
    {
        if (!m_pDlg->GetTabControl()->SetCurSel(iTab) || m_pDlg->GetTabControl()->GetCurSel() != iTab)
            return ::testing::AssertionFailure() << "tab " << iTab << " was refused";
        return ::testing::AssertionSuccess();
    }
    // Leaves the editor's tab shown for the General page, which saves its page, and comes
    // back; FALSE when the page refused its fields and kept its tab.
    BOOL Save()
    {
        const int iTab = m_pDlg->GetTabControl()->GetCurSel();
        if (!m_pDlg->GetTabControl()->SetCurSel(CONFIG_TAB_GENERAL) ||
            m_pDlg->GetTabControl()->GetCurSel() != CONFIG_TAB_GENERAL)
            return FALSE;
        EXPECT_TRUE(SelectTab(iTab));
        return TRUE;
    }

    static void Click(QAbstractButton* pButton)
    {
        QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(6, pButton->height() / 2));
    }
    // A key for the focused control of the editor, as the user presses it: through the
    // editor's window, which hands the press to the control focused once the shortcut check is
    // done (the editor made active again after a modal dialog).
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        if (!m_pDlg->isActiveWindow()) {
            m_pDlg->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(m_pDlg.get()));
        }
        ASSERT_NE(m_pDlg->focusWidget(), nullptr);
        QTest::keyClick(m_pDlg->windowHandle(), key, modifiers);
    }
    // The one box of a refusal: its id and icon, and the focus back on the edit with its text
    // selected.
    ::testing::AssertionResult RefusedOnce(UINT nID, CEdit* pEdit)
    {
        const auto& boxes = m_boxes.Boxes();
        if (boxes.size() != 1)
            return ::testing::AssertionFailure() << boxes.size() << " boxes";
        if (boxes[0].nIDHelp != nID)
            return ::testing::AssertionFailure() << "box " << boxes[0].nIDHelp << ": " << boxes[0].strText.toStdString();
        if (!pEdit->hasFocus())
            return ::testing::AssertionFailure() << "the edit lost the focus";
        if (pEdit->selectedText() != pEdit->text())
            return ::testing::AssertionFailure() << "the text is not selected";
        return ::testing::AssertionSuccess();
    }

    CTestRoot m_testRoot;
    CMessageBoxRecorder m_boxes;
    std::unique_ptr<CLXViewerApp> m_pApp;
    CLXDoc* m_pDoc = nullptr; // the template's
    std::unique_ptr<CConfigDlg> m_pDlg;
};

// The editor on the Message Handlers or Forwarders tab: its list page TPage (of tab iTab) and
// the detail page TDetail of the current handler or forwarder.
template <class TPage, class TDetail, int iTab>
class ConfigItemsFixture : public ConfigEditorFixture {
protected:
    TPage* Page() const { return static_cast<TPage*>(m_pDlg->m_apDlgs[iTab]); }
    TDetail* Detail() const { return Page()->GetDetail(); }
    // The tab of the detail page's views.
    int ViewTab() const { return Detail()->GetTabControl()->GetCurSel(); }
    // Clicks the list page's row, as the user chooses another handler or forwarder.
    void ClickRow(int iRow) { ::ClickRow(Page()->GetList(), iRow); }
    // OK in a dialog that must take it (a refused OK fails the test, and the dialog is closed).
    static void ClickOK(QDialog* pDialog, QAbstractButton* pOK)
    {
        QTest::mouseClick(pOK, Qt::LeftButton);
        if (pDialog->isVisible()) {
            ADD_FAILURE() << "OK was refused";
            pDialog->reject();
        }
    }
};
