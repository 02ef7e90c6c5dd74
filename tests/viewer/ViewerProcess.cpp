/*
 * Starts the built viewer as a child process and then polls its /proc status until a signal's bit
 * shows in the mask of caught signals. Polling stops early when the child has ended, as its mask
 * can no longer change.
 */
#include "ViewerProcess.h"

#include "support/BuiltProgram.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

bool Catches(pid_t pid, int nSignal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The mask is hexadecimal with signal n at bit n - 1: SIGTERM, 15, is bit 14, so a mask of
        // 4000 shifted right by 14 gives 1.
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (nSignal - 1)) & 1;
    }
    return false;
}

} // namespace

bool StartViewer(CChildProcess& viewer)
{
    CChildProcess::SETUP setup;
    setup.argv = {BuiltProgram("viewer/LXViewer").string()};
    setup.env = CChildProcess::Environment({"QT_QPA_PLATFORM="});
    setup.env->push_back("QT_QPA_PLATFORM=offscreen");
    setup.input = CChildProcess::Input::null;
    setup.out = CChildProcess::Output::capture;
    setup.err = CChildProcess::Output::capture;
    return viewer.Start(setup);
}

bool WaitUntilItCatches(CChildProcess& viewer, int nSignal)
{
    const auto limit = std::chrono::steady_clock::now() + CChildProcess::kDefaultWait;
    while (viewer.IsRunning() && std::chrono::steady_clock::now() < limit) {
        if (Catches(viewer.Pid(), nSignal))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
