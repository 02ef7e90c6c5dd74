// The viewer started for a test of a query window's commands: its main window shown and
// active, one workspace opened through a template that links each window to its query, and
// new query windows made with their query set up first. Boxes go to the recorder; each test
// runs under a sandbox LEXVAN_ROOT of its own.
#pragma once

#include "platform/qt/MessageBoxRecorder.h"
#include "platform/qt/MultiDocTemplate.h"
#include "support/TestRoot.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerStrings.h"

#include "TestViewerApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QueryWindowFixture : public ::testing::Test {
protected:
    explicit QueryWindowFixture(const std::string& strRootPrefix) : m_testRoot(strRootPrefix) {}

    void SetUp() override
    {
        m_pApp = StartTestViewer();
        ASSERT_NE(m_pApp, nullptr);
        m_pApp->m_bChildMaximized = FALSE;
        m_pTemplate = std::make_unique<CMultiDocTemplate>(
            IDR_LXTYPE, [] { return new CLXDoc; },
            [this] {
                auto* pFrame = new CLXFrame;
                CLXQuery* pQuery = m_pNextQuery ? m_pNextQuery.release() : new CLXQuery;
                pQuery->m_pFrame = pFrame;
                pFrame->m_pQuery = pQuery;
                return pFrame;
            },
            [] { return new CLXView; });
        CMainFrame* pMain = m_pApp->GetMainWnd();
        pMain->setGeometry(100, 100, 900, 700);
        pMain->show();
        pMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
        m_pDoc = dynamic_cast<CLXDoc*>(m_pTemplate->OpenDocumentFile(QString()));
        ASSERT_NE(m_pDoc, nullptr);
        auto* pFirst = dynamic_cast<CLXFrame*>(pMain->MDIGetActive());
        ASSERT_NE(pFirst, nullptr);
        m_pFirst = pFirst;
        m_pDoc->m_aQueries.Add(pFirst->m_pQuery);
        pFirst->m_pQuery->m_bAutoRefresh = FALSE;
    }
    void TearDown() override
    {
        m_pTemplate->CloseAllDocuments(TRUE);
        m_pTemplate.reset();
        QMetaObject::invokeMethod(m_pApp->GetMainWnd(), &QWidget::close, Qt::QueuedConnection);
        EXPECT_EQ(m_pApp->Run(), 0);
        m_pApp.reset();
    }

    // A new query window, its query set up first; shown and active, its first pane focused.
    CLXFrame* OpenWindow(const std::function<void(CLXQuery&)>& setup = {})
    {
        m_pNextQuery = std::make_unique<CLXQuery>();
        CLXQuery* pQuery = m_pNextQuery.get();
        if (setup)
            setup(*pQuery);
        auto* pFrame = dynamic_cast<CLXFrame*>(m_pTemplate->CreateNewFrame(m_pDoc, nullptr));
        EXPECT_NE(pFrame, nullptr);
        if (pFrame == nullptr)
            return nullptr;
        m_pDoc->m_aQueries.Add(pQuery);
        m_pTemplate->InitialUpdateFrame(pFrame, m_pDoc, TRUE);
        pFrame->showMaximized();
        Pane(pFrame)->GetList()->setFocus();
        QApplication::processEvents();
        return pFrame;
    }
    // The window's pane n (0 the first), nullptr beyond its panes.
    static CLXView* Pane(CLXFrame* pFrame, size_t n = 0)
    {
        const std::vector<CLXView*> panes = pFrame->GetViews();
        return n < panes.size() ? panes[n] : nullptr;
    }
    // The messages go to the workspace, and from there into the windows.
    void AddToWorkspace(const CLXRefArray<CLogMsg>& aplm) { m_pDoc->AddMessages(aplm, nullptr, FALSE); }

    CTestRoot m_testRoot;
    CMessageBoxRecorder m_boxes;
    std::unique_ptr<CLXViewerApp> m_pApp;
    std::unique_ptr<CMultiDocTemplate> m_pTemplate;
    std::unique_ptr<CLXQuery> m_pNextQuery;
    CLXDoc* m_pDoc = nullptr;
    CLXFrame* m_pFirst = nullptr;
};
