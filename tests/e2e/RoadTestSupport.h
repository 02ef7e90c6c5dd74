// The main road as a whole: LXServer running windowed as a real process, messages logged
// through the client library in this process (it writes the server's IPC buffer under the
// same sandbox root), and viewers and forwarders subscribed over loopback TCP.
#pragma once

#include "E2ETestSupport.h"

#include "client/LXClient.h"
#include "core/Filter.h"
#include "core/Selector.h"
#include "platform/base/Guid.h"
#include "support/TestFilters.h"
#include "subscriber/Subscriber.h"

#include <initializer_list>
#include <memory>

namespace e2e {

inline constexpr DWORD kWaitMs = 60000;

std::string Text(const CLXString& lxs);

// The texts of the logged messages (service messages left out), in order.
std::vector<std::string> LoggedTexts(const std::vector<CLogMsg*>& aplm);

// "prefix-first" .. "prefix-(end-1)".
std::vector<std::string> Numbered(const std::string& strPrefix, int iFirst, int iEnd);

// The process's anonymous resident memory in kB ("RssAnon" of /proc/<pid>/status), or -1.
long RssAnonKb(pid_t pid);

class CMainRoadTest : public CE2ETest {
protected:
    void TearDown() override;

    // Starts the server windowed and waits until it runs. Then logs "warm-up" and waits until
    // the cache holds it and the notice that the first reading of a new IPC buffer gives
    // (before or after the message, as the first reading comes): from then on the cache gets
    // only what the test logs, and the service messages that its connections cause. The
    // subscriber of that wait stays connected until the server has stopped: its close could
    // otherwise put a socket-error service message into the cache at any moment of the test.
    void StartServer();
    // Stops the windowed server and waits for its end: its exit status.
    int StopServer();

    // Logs one message per text through the client library, in one call.
    void LogTexts(const std::vector<std::string>& texts, const std::u16string& strKey = u"");

    // A viewer (or a forwarder) connected, subscribed, and holding its first batch.
    std::unique_ptr<CSubscriber> Subscribe(const GUID& guidFrom, std::initializer_list<LPCWSTR> keys = {},
                                           const CFilter& filter = CFilter(), BOOL blForwarder = FALSE);
    // Waits until the subscriber holds a logged message of this text.
    static bool WaitForText(CSubscriber& sub, const std::string& strText)
    {
        return e2e::WaitForText(sub, strText, kWaitMs);
    }

private:
    std::unique_ptr<CLXClient> m_pClient;
    std::unique_ptr<CSubscriber> m_pWarmUp; // the wait of StartServer, connected until the stop
};

} // namespace e2e
