#include "platform/windows/WindowHost.h"

#include "platform/objects/Wait.h"
#include "platform/windows/Wnd.h"

#include <algorithm>
#include <csignal>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

CWindowHost& CWindowHost::Instance()
{
    static CWindowHost* s_pHost = new CWindowHost; // never destroyed: its thread may outlive main
    return *s_pHost;
}

CWindowHost::CWindowHost() : m_fdWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void CWindowHost::Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_fdWake, &one, sizeof one);
}

void CWindowHost::Add(HWND hWnd, std::unique_ptr<CWindowEndpoint> pEndpoint)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_entries.push_back(CEntry{hWnd, std::move(pEndpoint)});
    if (m_bRunning) {
        Wake();
        return;
    }
    // Without the signals (a service dispatcher has them) the windows get no end of session;
    // they are served all the same.
    if (m_pfnControl)
        m_signals.Open({SIGINT, SIGTERM, SIGPWR, SIGUSR1, SIGUSR2, SIGHUP});
    else
        m_signals.Open({SIGINT, SIGTERM, SIGPWR});
    m_bRunning = true;
    std::thread([this] { Run(); }).detach();
}

void CWindowHost::SetControlHandler(LPHANDLER_FUNCTION pfnHandler)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_pfnControl = pfnHandler;
}

void CWindowHost::Remove(HWND hWnd)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    std::erase_if(m_entries, [&](const CEntry& entry) { return entry.hWnd == hWnd; });
    Wake();
}

DWORD CWindowHost::ControlOfSignal(int nSignal)
{
    switch (nSignal) {
    case SIGUSR1: return SERVICE_CONTROL_PAUSE;
    case SIGUSR2: return SERVICE_CONTROL_CONTINUE;
    case SIGHUP: return SERVICE_CONTROL_INTERROGATE;
    default: return 0; // SIGINT, SIGTERM, SIGPWR: the end of the session
    }
}

// The signals are touched only by the running thread, or by Add while no thread runs.
void CWindowHost::Run()
{
    std::vector<pollfd> fds;
    std::vector<HWND> windows;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            if (m_entries.empty()) {
                m_signals.Close();
                m_bRunning = false;
                return;
            }
            fds.assign({pollfd{m_fdWake, POLLIN, 0}, pollfd{m_signals.ReadFd(), POLLIN, 0}});
            windows.clear();
            for (const CEntry& entry : m_entries) {
                fds.push_back(pollfd{entry.pEndpoint->ListenFd(), POLLIN, 0});
                windows.push_back(entry.hWnd);
            }
        }
        poll(fds.data(), fds.size(), -1);
        std::uint64_t value;
        [[maybe_unused]] ssize_t n = read(m_fdWake, &value, sizeof value);

        // The controls in their order; the session ends once for the signals read together.
        bool bSessionEnded = false;
        while (const int nSignal = m_signals.Read()) {
            const DWORD dwControl = ControlOfSignal(nSignal);
            if (dwControl == 0) {
                if (!bSessionEnded)
                    EndSession();
                bSessionEnded = true;
                continue;
            }
            LPHANDLER_FUNCTION pfnControl;
            {
                std::lock_guard<std::mutex> lock(m_mtx);
                pfnControl = m_pfnControl;
            }
            if (pfnControl)
                pfnControl(dwControl);
        }

        for (size_t i = 0; i < windows.size(); ++i) {
            if ((fds[i + 2].revents & POLLIN) == 0)
                continue;
            int fdClient = -1;
            {
                // The window may have gone meanwhile, and its descriptor with it.
                std::lock_guard<std::mutex> lock(m_mtx);
                auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                       [&](const CEntry& entry) { return entry.hWnd == windows[i]; });
                if (it != m_entries.end())
                    fdClient = it->pEndpoint->Accept();
            }
            if (fdClient >= 0) {
                const HWND hWnd = windows[i];
                CWindowEndpoint::Serve(fdClient, [hWnd](const WINDOW_REQUEST& request, const WINDOW_ANSWER& answer) {
                    HandleRequest(hWnd, request, answer);
                });
            }
        }
    }
}

void CWindowHost::HandleRequest(HWND hWnd, const WINDOW_REQUEST& request, const WINDOW_ANSWER& answer)
{
    if (!request.bPost) {
        SendMessageAndAnswer(hWnd, request.message, request.wParam, request.lParam, request.dwTimeoutMs, answer);
        return;
    }
    if (!IsWindow(hWnd)) {
        answer(ERROR_INVALID_WINDOW_HANDLE, 0);
        return;
    }
    // The answer goes first: the message may end the window's process before this thread
    // would get to answer. A window destroyed in between drops the message, as it drops every
    // message posted to it.
    answer(0, 0);
    ::PostMessage(hWnd, request.message, request.wParam, request.lParam);
}

void CWindowHost::EndSession()
{
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        for (const CEntry& entry : m_entries)
            windows.push_back(entry.hWnd);
    }
    // lParam 0: the whole session ends (a shut-down), not a log-off.
    std::vector<HWND> asked;
    bool bEnding = true;
    for (HWND hWnd : windows) {
        DWORD_PTR dwAgreed = 0;
        if (SendMessageTimeout(hWnd, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, INFINITE, &dwAgreed)) {
            asked.push_back(hWnd);
            bEnding = bEnding && dwAgreed != 0;
        }
    }
    for (HWND hWnd : asked)
        SendMessageTimeout(hWnd, WM_ENDSESSION, bEnding ? TRUE : FALSE, 0, SMTO_NORMAL, INFINITE, nullptr);
}
