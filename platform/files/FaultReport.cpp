/*
 * Builds every crash text at installation, so that the signal handler only has to pick a finished
 * string and write it out. InstallFaultReport fills a CFaultTexts with one text per entry of
 * kCases and publishes it through an atomic pointer. OnFault loads that pointer, finds the entry
 * for its signal and code, and ends the process. The pointer must be stored before the handlers go
 * in, because a fault can arrive right after the first sigaction.
 */
#include "platform/files/FaultReport.h"

#include "platform/files/ExceptionFilter.h"
#include "platform/files/SandboxPaths.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

struct CFaultCase {
    int nSignal;
    int nCode;   // an si_code the signal comes with (0: any)
    const char* pszName;
};

// One case for each exception code a crash signal can stand for.
constexpr CFaultCase kCases[] = {
    {SIGSEGV, 0, "SIGSEGV"},         {SIGBUS, 0, "SIGBUS"},           {SIGILL, 0, "SIGILL"},
    {SIGFPE, FPE_FLTDIV, "SIGFPE"},  {SIGFPE, FPE_FLTRES, "SIGFPE"},  {SIGFPE, FPE_FLTINV, "SIGFPE"},
    {SIGFPE, FPE_FLTOVF, "SIGFPE"},  {SIGFPE, FPE_FLTUND, "SIGFPE"},  {SIGFPE, FPE_INTOVF, "SIGFPE"},
    {SIGFPE, 0, "SIGFPE"},           {SIGABRT, 0, "SIGABRT"},
};
constexpr size_t kCaseCount = sizeof kCases / sizeof kCases[0];
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The prepared report: read-only once published.
struct CFaultTexts {
    std::string strPath;
    // adwCodes[i] and astrTexts[i] belong to kCases[i]; the handler uses one index for all three.
    DWORD adwCodes[kCaseCount] = {};
    std::string astrTexts[kCaseCount];
};

// Held for a whole installation and guards g_bInstalled. The handler never takes it: locking a
// mutex is not async-signal-safe.
std::mutex g_mtxInstall;
std::atomic<const CFaultTexts*> g_pTexts{nullptr};
std::atomic<int> g_nEntries{0};
bool g_bInstalled = false;

static_assert(std::atomic<const CFaultTexts*>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the fault handler needs lock-free atomics");

void WriteAll(int fd, const std::string& strText)
{
    // One write may take only part of the text, so each pass goes on from done.
    for (size_t done = 0; done < strText.size();) {
        const ssize_t n = write(fd, strText.data() + done, strText.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Async-signal-safe throughout: atomics, a table lookup, open, write, close and _exit.
void OnFault(int nSignal, siginfo_t* pInfo, void*)
{
    if (g_nEntries.fetch_add(1) != 0)
        _exit(FAULT_REPORT_EXIT_CODE);
    const CFaultTexts* pTexts = g_pTexts.load();
    if (pTexts != nullptr) {
        const DWORD dwCode = ExceptionCodeOfSignal(nSignal, pInfo != nullptr ? pInfo->si_code : 0);
        for (size_t i = 0; i < kCaseCount; ++i) {
            // SIGFPE has several entries, so the code must match as well. FPE_INTOVF gives
            // 0xC0000095 and selects index 8; a SIGFPE code without an entry of its own gives
            // 0xC0000094 and selects index 9.
            if (kCases[i].nSignal != nSignal || pTexts->adwCodes[i] != dwCode)
                continue;
            const int fd = open(pTexts->strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                WriteAll(fd, pTexts->astrTexts[i]);
                close(fd);
            }
            // Standard error gets the text even when the file could not be opened.
            WriteAll(STDERR_FILENO, pTexts->astrTexts[i]);
            break;
        }
    }
    _exit(FAULT_REPORT_EXIT_CODE);
}

// "/var/x/report.txt" gives "/var/x"; "report.txt" and "/report.txt" give an empty string, which
// tells the caller that there is no folder to make.
std::string FolderOf(const std::string& strPath)
{
    const size_t slash = strPath.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : strPath.substr(0, slash);
}

} // namespace

BOOL InstallFaultReport(FAULT_TEXT_FUNCTION pfnText, const std::string& strReportPath)
{
    std::lock_guard<std::mutex> lock(g_mtxInstall);
    auto* pTexts = new CFaultTexts;
    pTexts->strPath = strReportPath;
    for (size_t i = 0; i < kCaseCount; ++i) {
        pTexts->adwCodes[i] = ExceptionCodeOfSignal(kCases[i].nSignal, kCases[i].nCode);
        // The text function runs here in normal context, so it may allocate. It must not call
        // InstallFaultReport, since g_mtxInstall is already held.
        pTexts->astrTexts[i] = pfnText(pTexts->adwCodes[i]);
        pTexts->astrTexts[i] += "\n\nSignal: ";
        pTexts->astrTexts[i] += kCases[i].pszName;
        pTexts->astrTexts[i] += '\n';
    }
    const std::string strFolder = FolderOf(strReportPath);
    if (!strFolder.empty())
        MakeDirectories(strFolder);
    // A handler may still read the texts it replaces: they are kept (one set per installation).
    static auto* s_pKept = new std::vector<const CFaultTexts*>;
    s_pKept->push_back(pTexts);
    g_pTexts.store(pTexts);
    if (g_bInstalled)
        return TRUE;
    BOOL bAll = TRUE;
    for (int nSignal : kSignals) {
        struct sigaction action{};
        action.sa_sigaction = &OnFault;
        sigemptyset(&action.sa_mask);
        // A fault inside the report enters the handler again, which then ends the process.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        if (sigaction(nSignal, &action, nullptr) != 0)
            bAll = FALSE;
    }
    g_bInstalled = true;
    return bAll;
}
