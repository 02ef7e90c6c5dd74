// lxviewerbench: the viewer's query windows at scale, offscreen. A workspace of N messages
// (1,000,000 by default; a few hundred texts, machines, processes and components, so that the
// strings are shared as a server's are) is shown in a query window, which then scrolls to the
// end, sorts by time (a click on the "Local Time" header), selects all and deletes; then an
// automatically sorted window over N messages takes live batches of 1,000 as a connection
// hands them on. Each step is timed with the painting that follows it; the memory the viewer
// holds per message beyond the unique strings is measured as private memory before and after.
//   lxviewerbench [MESSAGES] [BATCHES]
// Runs in a sandbox root of its own (LEXVAN_ROOT is set to a fresh folder, removed at the end).
#include "core/LogMsg.h"
#include "platform/files/ServerHelpers.h"
#include "platform/qt/CommandIds.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/MDIChildWnd.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "viewer/LXDoc.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXView.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/ViewerApplication.h"
#include "viewer/ViewerCommandIds.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The strings that many messages share, made once (their memory is not the messages').
struct STRINGPOOL {
    std::vector<CLXString> alxsText, alxsMachine, alxsProcess, alxsModule, alxsComponent, alxsFile;

    STRINGPOOL()
    {
        auto fill = [](std::vector<CLXString>& rv, int n, const char16_t* pszStem) {
            for (int i = 0; i < n; i++)
                rv.emplace_back(std::u16string(pszStem) + ToU16(std::to_string(i)));
        };
        fill(alxsText, 500, u"Sample message text of about fifty characters, number ");
        fill(alxsMachine, 8, u"host-");
        fill(alxsProcess, 40, u"/usr/bin/process-");
        fill(alxsModule, 40, u"/usr/lib/libmodule-");
        fill(alxsComponent, 20, u"component-");
        fill(alxsFile, 100, u"/src/project/file-");
    }
    static std::u16string ToU16(const std::string& str) { return std::u16string(str.begin(), str.end()); }
};

// Message i of a run: its time steps by 1 ms from a start, scrambled a little so that a sort
// has work to do.
CLogMsg* MakeMessage(const STRINGPOOL& pool, ULONG i, DWORDLONG dwlStart)
{
    auto* plm = new CLogMsg();
    plm->m_ulType = 1 + i % 5;
    plm->m_ulLine = i % 2000;
    plm->m_ulPID = 1000 + i % 40;
    plm->m_ulTID = 2000 + i % 160;
    plm->m_dwlGMT = dwlStart + static_cast<DWORDLONG>((i * 7919u) % 1000003u) * 10000u;
    plm->m_lxsMessage = pool.alxsText[i % pool.alxsText.size()];
    plm->m_lxsMachine = pool.alxsMachine[i % pool.alxsMachine.size()];
    plm->m_lxsProcess = pool.alxsProcess[i % pool.alxsProcess.size()];
    plm->m_lxsModule = pool.alxsModule[i % pool.alxsModule.size()];
    plm->m_lxsComponent = pool.alxsComponent[i % pool.alxsComponent.size()];
    plm->m_lxsFile = pool.alxsFile[i % pool.alxsFile.size()];
    return plm;
}

// The events that a step posted, then the rows of the pane drawn as they are now (the offscreen
// platform draws a window only when asked).
void Settle(CLXView* pView = nullptr)
{
    QApplication::processEvents();
    QApplication::processEvents();
    if (pView != nullptr)
        pView->GetList()->viewport()->repaint();
}

double Milliseconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

CLXFrame* ActiveQueryWindow(CLXViewerApp& app)
{
    return dynamic_cast<CLXFrame*>(app.GetMainWnd()->MDIGetActive());
}

CLXView* FirstPane(CLXFrame* pFrame)
{
    const std::vector<CLXView*> apViews = pFrame->GetViews();
    return apViews.empty() ? nullptr : apViews.front();
}

// The column that shows the field, or -1.
int ColumnOf(const CLXQuery& query, int nField)
{
    const FIELDINFO& field = query.m_aFields[static_cast<size_t>(nField)];
    return field.IsHidden() ? -1 : field.bPosition + 1;
}

} // namespace

int main(int argc, char** argv)
{
    const ULONG nMessages = argc > 1 ? static_cast<ULONG>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    const int nBatches = argc > 2 ? std::atoi(argv[2]) : 50;
    const ULONG nBatch = 1000;
    if (nMessages < nBatch || nBatches < 1) {
        std::fputs("usage: lxviewerbench [MESSAGES (at least 1000)] [BATCHES]\n", stderr);
        return 2;
    }
    // A sandbox of the run's own (readable by the user alone), removed however the run ends.
    const QTemporaryDir root(QDir::tempPath() + QStringLiteral("/lxviewerbench-XXXXXX"));
    const QString strRuntime = root.filePath(QStringLiteral("runtime"));
    if (!root.isValid() || !QDir(root.path()).mkdir(QStringLiteral("runtime")) ||
        !QFile::setPermissions(strRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        std::fputs("lxviewerbench: no sandbox folder\n", stderr);
        return 1;
    }
    qputenv("LEXVAN_ROOT", root.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", strRuntime.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The viewer's own application object (its heap rule included).
    CViewerApplication application(argc, argv);
    int nStatus = 0;
    {
        // No box waits for a person: any that comes is answered at once and reported.
        CMessageBoxRecorder recorder;
        CLXViewerApp app;
        app.SetArguments({QString::fromLocal8Bit(argv[0])});
        if (!app.InitInstance()) {
            std::fputs("lxviewerbench: the viewer did not start\n", stderr);
            return 1;
        }
        CMainFrame* pMain = app.GetMainWnd();
        pMain->resize(1200, 900);
        Settle();
        CLXDoc* pDoc = app.GetDocument();
        if (pDoc == nullptr && app.GetDocTemplate() != nullptr)
            pDoc = dynamic_cast<CLXDoc*>(app.GetDocTemplate()->OpenDocumentFile(QString()));
        if (pDoc == nullptr) {
            std::fputs("lxviewerbench: no workspace\n", stderr);
            return 1;
        }
        // The window the new workspace opened with goes: each step below makes its own.
        for (CMDIChildWnd* pChild : pMain->GetChildFrames())
            pChild->DestroyWindow();
        Settle();

        const STRINGPOOL pool;
        const DWORDLONG dwlStart = 133000000000000000ull;
        const DWORDLONG cbBefore = GetPrivateMemoryNT();
        {
            CLXRefArray<CLogMsg> aplm;
            aplm.ReserveForAppend(nMessages);
            for (ULONG i = 0; i < nMessages; i++)
                aplm.Add(MakeMessage(pool, i, dwlStart));
            pDoc->AddMessages(aplm, nullptr, FALSE);
        }
        const DWORDLONG cbInDocument = GetPrivateMemoryNT();

        QElapsedTimer timer;
        timer.start();
        pMain->SendCommand(ID_QUERY_NEW);
        CLXFrame* pFrame = ActiveQueryWindow(app);
        if (pFrame == nullptr || FirstPane(pFrame) == nullptr) {
            std::fputs("lxviewerbench: New Query made no window\n", stderr);
            return 1;
        }
        pFrame->showMaximized();
        CLXView* pView = FirstPane(pFrame);
        Settle(pView);
        const double msOpen = Milliseconds(timer);
        const DWORDLONG cbWithWindow = GetPrivateMemoryNT();

        timer.restart();
        pView->GetList()->scrollToBottom();
        Settle(pView);
        const double msScroll = Milliseconds(timer);

        const int nTimeColumn = ColumnOf(*pFrame->m_pQuery, fieldLocalTime);
        timer.restart();
        if (nTimeColumn > 0)
            Q_EMIT pView->GetList()->horizontalHeader()->sectionClicked(nTimeColumn);
        Settle(pView);
        const double msSort = Milliseconds(timer);
        const bool bSorted = pFrame->m_pQuery->IsSorted() != FALSE;

        pView->GetList()->setFocus();
        timer.restart();
        pMain->SendCommand(ID_EDIT_SELECT_ALL);
        Settle(pView);
        const double msSelectAll = Milliseconds(timer);
        const ULONG nSelected = pView->GetSelectedCount();

        timer.restart();
        pMain->SendCommand(ID_EDIT_DELETE);
        Settle(pView);
        const double msDelete = Milliseconds(timer);
        const int nLeft = pView->GetItemCount();
        const ULONG nLeftInWorkspace = pDoc->m_aplmMessages.GetSize();
        // The window goes without its save question (its query was sorted: changed).
        pFrame->DestroyWindow();
        Settle();

        // Live batches into an automatically sorted window over N messages.
        {
            CLXRefArray<CLogMsg> aplm;
            aplm.ReserveForAppend(nMessages);
            for (ULONG i = 0; i < nMessages; i++)
                aplm.Add(MakeMessage(pool, i, dwlStart));
            pDoc->AddMessages(aplm, nullptr, FALSE);
        }
        pMain->SendCommand(ID_QUERY_NEW);
        pFrame = ActiveQueryWindow(app);
        pFrame->showMaximized();
        Settle();
        pView = FirstPane(pFrame);
        const int nColumn = ColumnOf(*pFrame->m_pQuery, fieldLocalTime);
        if (nColumn > 0)
            Q_EMIT pView->GetList()->horizontalHeader()->sectionClicked(nColumn);
        Settle();
        std::vector<double> amsBatch, amsPainted;
        for (int b = 0; b < nBatches; b++) {
            CLXRefArray<CLogMsg> aplm;
            for (ULONG i = 0; i < nBatch; i++)
                aplm.Add(MakeMessage(pool, nMessages + static_cast<ULONG>(b) * nBatch + i, dwlStart));
            timer.restart();
            pDoc->AddMessages(aplm, nullptr, FALSE);
            amsBatch.push_back(Milliseconds(timer));
            Settle(pView);
            amsPainted.push_back(Milliseconds(timer));
        }
        const int nShown = pView->GetItemCount();
        if (std::getenv("LXVIEWERBENCH_BATCHES") != nullptr) {
            for (size_t b = 0; b < amsBatch.size(); b++)
                std::printf("batch %zu: %.1f ms\n", b, amsBatch[b]);
        }
        std::sort(amsBatch.begin(), amsBatch.end());
        std::sort(amsPainted.begin(), amsPainted.end());

        const double dPerMessageDoc = static_cast<double>(cbInDocument - cbBefore) / nMessages;
        const double dPerMessageWindow = static_cast<double>(cbWithWindow - cbBefore) / nMessages;
        std::printf("messages %lu, a window over all of them:\n", static_cast<unsigned long>(nMessages));
        std::printf("  open        %8.1f ms\n", msOpen);
        std::printf("  scroll end  %8.1f ms\n", msScroll);
        std::printf("  sort (time) %8.1f ms%s\n", msSort, bSorted ? "" : "  (not sorted!)");
        std::printf("  select all  %8.1f ms (%lu rows selected)\n", msSelectAll, static_cast<unsigned long>(nSelected));
        std::printf("  delete      %8.1f ms (%d rows left, %lu messages in the workspace)\n", msDelete, nLeft,
                    static_cast<unsigned long>(nLeftInWorkspace));
        std::printf("live batches of %lu into an auto-sorted window of %lu (%d batches, %d rows at the end):\n",
                    static_cast<unsigned long>(nBatch), static_cast<unsigned long>(nMessages), nBatches, nShown);
        std::printf("  per batch   median %.1f ms, max %.1f ms; with the repaint of the window that follows it, "
                    "median %.1f ms, max %.1f ms\n",
                    amsBatch[amsBatch.size() / 2], amsBatch.back(), amsPainted[amsPainted.size() / 2], amsPainted.back());
        std::printf("memory beyond the unique strings: %.0f bytes a message in the workspace, %.0f with one window\n",
                    dPerMessageDoc, dPerMessageWindow);
        std::printf("figures open_ms=%.1f scroll_ms=%.1f sort_ms=%.1f selectall_ms=%.1f delete_ms=%.1f "
                    "batch_median_ms=%.1f batch_max_ms=%.1f painted_median_ms=%.1f bytes_per_message=%.0f\n",
                    msOpen, msScroll, msSort, msSelectAll, msDelete, amsBatch[amsBatch.size() / 2], amsBatch.back(),
                    amsPainted[amsPainted.size() / 2], dPerMessageWindow);
        if (!recorder.Boxes().empty())
            std::printf("unexpected boxes: %zu, the first: %s\n", recorder.Boxes().size(),
                        recorder.Boxes().front().strText.toLocal8Bit().constData());
        if (!bSorted || nSelected != nMessages || nLeft != 0 || nLeftInWorkspace != 0 ||
            nShown != static_cast<int>(nMessages + nBatch * nBatches) || !recorder.Boxes().empty())
            nStatus = 1;
        app.ExitInstance();
    }
    return nStatus;
}
