// Helpers of the tests of the request threads: a running server state (the start and stop
// events, a distribution thread feeding the cache; CRunningServerTest) and, for the
// message-handler and forwarder threads (CWorkerTest), the message-handler modules of tools/
// registered, messages logged into the cache, the cache's service messages,
// the values of a handler's or forwarder's registry key, and waits on conditions.
#pragma once

#include "LifeTestSupport.h"
#include "platform/ComTestSupport.h"
#include "support/GuidString.h"
#include "support/TestFilters.h"

#include "core/Selector.h"
#include "core/XTypes.h"
#include "platform/com/ClassRegistry.h"
#include "platform/base/Guid.h"
#include "platform/base/GuidText.h"
#include "platform/base/TextConvert.h"
#include "server/ServiceMsgTexts.h"
#include "tools/samplehandler/SampleHandler.h"
#include "tools/testhandler/TestHandler.h"

#include <memory>

inline constexpr DWORDLONG kWorkerT0 = 130000000000000000ull; // a FILETIME in 2012
inline constexpr DWORD kWorkerWaitMs = 30000;

// A logged message: type info, line i, text "m<i>", a new GUID.
CLXRefPtr<CLogMsg> NewTestMsg(ULONG i, LPCWSTR pszKey = u"", LPCWSTR pszMachine = u"CLIENTPC");


// A retry schedule of one step.
CRetrySchedule OneStep(ULONG ulInterval, USHORT usAttempts, USHORT usLogging = RETRY_LOG_EACH);


// A running server's state for the threads under test: the start and stop events, a
// distribution thread feeding the cache, the state "running"; the stop as the server makes it.
class CRunningServerTest : public CLifeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The stop as the server makes it: stopped, the stop event, MSG_DIST_STOP to every
    // request thread, and their end.
    static void StopRequestThreads();

    // Queues the messages to the distribution thread and waits until they are cached.
    static void Log(const std::vector<CLXRefPtr<CLogMsg>>& aplm);
    static ULONG CacheCount();
    static std::vector<CLXRefPtr<CLogMsg>> Cache();
    static ULONG DeliveryCount();
    static ULONG ForwarderCount();

    template <class PRED>
    static bool WaitFor(PRED pred)
    {
        for (DWORD dwStart = GetTickCount(); !pred(); Sleep(5)) {
            if (GetTickCount() - dwStart > kWorkerWaitMs)
                return false;
        }
        return true;
    }

private:
    std::unique_ptr<CDistThread> m_pDist;
};

class CWorkerTest : public CRunningServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Messages m<ulFirst> .. m<ulEnd - 1>, logged; they are returned.
    static std::vector<CLXRefPtr<CLogMsg>> LogRange(ULONG ulFirst, ULONG ulEnd);
    // The cached service messages, as (code, context, text), in order.
    struct CServiceMsg {
        ULONG ulCode;
        std::string strContext, strText;
    };
    static std::vector<CServiceMsg> ServiceMsgs();
    static std::vector<ULONG> ServiceCodes();
    // Waits until a service message of the code is cached.
    static bool WaitForServiceMsg(ULONG ulCode, size_t n = 1);
    // The text of a service-message code with %s filled.
    static std::string ServiceText(ULONG ulCode, const char* pszInsert = "");

    // The values of a handler's or forwarder's key.
    static std::optional<std::string> KeyText(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue);
    static std::optional<DWORD> KeyDWORD(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue);
    static void SetKeyText(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue, LPCWSTR pszText);
    static void SetKeyDWORD(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue, DWORD dw);
};
