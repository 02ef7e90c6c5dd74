// LXServer, the message server: a service under systemd, or windowed with "/Simulate".
#include "platform/base/ConsoleText.h"
#include "platform/files/ServerHelpers.h"
#include "platform/base/ToolOptions.h"
#include "server/LXServerApp.h"

#include <cstring>
#include <string>

CLXServerApp theApp;

namespace {

constexpr const char* kUsage =
    "usage: LXServer              run as the systemd service (lexvan-server.service)\n"
    "       LXServer /Simulate    run in the terminal, windowed\n"
    "       LXServer --help | --version\n"
    "\n"
    "The Lexvan message server: it takes the messages that programs log into the IPC buffer,\n"
    "keeps them in its message cache (saved across restarts) and serves them over TCP to\n"
    "viewers, to other servers' forwarders and to message handlers. Its settings are the\n"
    "registry values of HKLM\\SOFTWARE\\Tandrel\\Lexvan (lxreg); \"Config path\" names its\n"
    "configuration file (lxconfig).\n"
    "\n"
    "Without arguments it runs as the systemd service: outside systemd it cannot reach the\n"
    "service manager and ends with exit status 1. /Simulate (the whole command line, in any\n"
    "letter case) runs it in the terminal; lxwndmsg queries and commands it through its hidden\n"
    "window LXMessageServerWnd. Any other command line runs the service.\n"
    "\n"
    "Signals:\n"
    "  SIGTERM   stop (windowed also SIGINT, Ctrl-C)\n"
    "  SIGUSR1   pause\n"
    "  SIGUSR2   continue\n"
    "  SIGHUP    report the state (to systemd; windowed, on standard output)\n"
    "  SIGPWR    stop, as at a shut-down\n"
    "\n"
    "Exit status: 0 after a stop; 1 when the server could not start or a failure stopped it\n"
    "(windowed, one line on standard error names the cause; the event log has the report).";

} // namespace

int main(int argc, char** argv)
{
    // Exactly one of these as the whole command line; anything else is the server's own.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return WriteConsoleLine(STD_OUTPUT_HANDLE, kUsage) ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return WriteConsoleLine(STD_OUTPUT_HANDLE, "LXServer (Lexvan) " + CToolOptions::VersionText()) ? 0 : 1;

    // The cache grows and is purged for as long as the server runs; the buffers of a burst
    // (batches, queues, arrays of new messages) must not stay with the heap after it.
    UseOwnMappingsForLargeBlocks();
    return AfxWinMain(argc, argv);
}
