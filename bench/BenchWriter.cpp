// lxbenchwriter: one writer of the benchmark. It opens the IPC buffer through the client
// library, says "ready" on its standard output, waits for one byte on its standard input (the
// start shot, so that every writer begins at once), logs its messages and says
// "done <logged>" before it ends. Usage:
//
//   lxbenchwriter --id W --messages N [--batch B] [--length L]
//
// Message i of writer W has the text "W<W> #<i>", padded with dots to L characters (default
// 48), so that every text is unique and a subscriber can check each writer's order. --batch is
// the number of messages handed to the library in one call (default 1: one call per message).
// Exit status 0 when every message was logged.
#include "client/LXClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Usage()
{
    std::fprintf(stderr, "usage: lxbenchwriter --id W --messages N [--batch B] [--length L]\n");
    std::exit(2);
}

unsigned long Number(const char* psz)
{
    char* pszEnd = nullptr;
    const unsigned long ul = std::strtoul(psz, &pszEnd, 10);
    if (!*psz || *pszEnd)
        Usage();
    return ul;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long ulId = 0, ulMessages = 0, ulBatch = 1, ulLength = 48;
    bool bId = false;
    for (int i = 1; i < argc; i++) {
        if (i + 1 >= argc)
            Usage();
        const std::string strOpt = argv[i];
        const unsigned long ul = Number(argv[++i]);
        if (strOpt == "--id") {
            ulId = ul;
            bId = true;
        } else if (strOpt == "--messages") {
            ulMessages = ul;
        } else if (strOpt == "--batch") {
            ulBatch = ul;
        } else if (strOpt == "--length") {
            ulLength = ul;
        } else {
            Usage();
        }
    }
    if (!bId || ulBatch == 0 || ulLength > 4000)
        Usage();

    CLXClient client;
    CLXClient::OPTIONS options;
    options.dwTimeout = 30000;
    if (!client.Open(options)) {
        std::fprintf(stderr, "lxbenchwriter: %s\n", client.ErrorText().c_str());
        return 1;
    }

    // Every text is made before the start shot; the timed part is the logging alone.
    std::vector<std::u16string> astrTexts(ulMessages);
    for (unsigned long i = 0; i < ulMessages; i++) {
        const std::string str = "W" + std::to_string(ulId) + " #" + std::to_string(i);
        std::u16string& rstr = astrTexts[i];
        rstr.assign(str.begin(), str.end());
        if (rstr.size() < ulLength)
            rstr.append(ulLength - rstr.size(), u'.');
    }
    std::vector<LXMESSAGE> aMsgs(ulMessages);
    for (unsigned long i = 0; i < ulMessages; i++) {
        aMsgs[i].ulLine = static_cast<ULONG>(i);
        aMsgs[i].svComponent = u"Bench";
        aMsgs[i].svContext = u"Road";
        aMsgs[i].svFile = u"BenchWriter.cpp";
        aMsgs[i].svMessage = astrTexts[i];
    }

    std::printf("ready\n");
    std::fflush(stdout);
    char ch;
    if (read(0, &ch, 1) != 1)
        return 1;

    size_t cLogged = 0;
    for (size_t i = 0; i < aMsgs.size(); i += ulBatch) {
        const size_t c = std::min<size_t>(ulBatch, aMsgs.size() - i);
        const size_t cDone = client.Log(aMsgs.data() + i, c);
        cLogged += cDone;
        if (cDone != c) {
            std::fprintf(stderr, "lxbenchwriter %lu: %s\n", ulId, client.ErrorText().c_str());
            break;
        }
    }
    client.Close();
    std::printf("done %zu\n", cLogged);
    std::fflush(stdout);
    return cLogged == ulMessages ? 0 : 1;
}
