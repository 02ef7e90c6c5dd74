// Helpers of the tests of the request threads: a running server state (the start and stop
// events, a distribution thread feeding the cache; CRunningServerTest) and, for the
// message-handler and forwarder threads (CWorkerTest), the message-handler modules of tools/
// registered, messages logged into the cache, the cache's service messages,
// the values of a handler's or forwarder's registry key, and waits on conditions.
#pragma once

#include "LifeTestSupport.h"
#include "platform/ComTestSupport.h"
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
inline CLXRefPtr<CLogMsg> NewTestMsg(ULONG i, LPCWSTR pszKey = u"", LPCWSTR pszMachine = u"CLIENTPC")
{
    CLXRefPtr<CLogMsg> plm(new CLogMsg);
    plm->m_ulType = _LX_INFO;
    plm->m_dwlGMT = kWorkerT0 + i * 10;
    plm->m_ulLine = i;
    plm->m_lxsKey = CLXString(pszKey);
    plm->m_lxsMachine = CLXString(pszMachine);
    plm->m_lxsComponent = CLXString(u"Component");
    plm->m_lxsMessage = CLXString(MTOW("m" + std::to_string(i)));
    CoCreateGuid(&plm->m_guid);
    return plm;
}


// A retry schedule of one step.
inline CRetrySchedule OneStep(ULONG ulInterval, USHORT usAttempts, USHORT usLogging = RETRY_LOG_EACH)
{
    CRetrySchedule rs;
    rs.SetSize(1);
    rs[0].Set(usAttempts, ulInterval, usLogging);
    return rs;
}

inline std::string GuidText(const GUID& guid)
{
    WCHAR sz[GUID_STRING_CHARS];
    StringFromGUID2(guid, sz, GUID_STRING_CHARS);
    return ToUtf8(sz);
}

// A running server's state for the threads under test: the start and stop events, a
// distribution thread feeding the cache, the state "running"; the stop as the server makes it.
class CRunningServerTest : public CLifeTest {
protected:
    void SetUp() override
    {
        CLifeTest::SetUp();
        WcsCpy(gbls.m_szMachine, u"SERVER");
        gbls.m_hevtStart = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        gbls.m_hevtStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_pDist = std::make_unique<CDistThread>(u"SERVER");
        gbls.m_pDistThread = m_pDist.get();
        ASSERT_TRUE(m_pDist->CreateThread());
        ASSERT_EQ(WaitForSingleObject(gbls.m_hevtStart, kWorkerWaitMs), WAIT_OBJECT_0);
        gbls.SetState(SERVER_RUNNING);
    }
    void TearDown() override
    {
        StopRequestThreads();
        m_pDist->PostThreadMessage(MSG_DIST_STOP, 0, 0);
        WaitForSingleObject(m_pDist->m_hThread, INFINITE);
        m_pDist.reset();
        CloseHandle(gbls.m_hevtStart);
        CloseHandle(gbls.m_hevtStop);
        gbls.m_hevtStart = nullptr;
        gbls.m_hevtStop = nullptr;
        CLifeTest::TearDown();
    }

    // The stop as the server makes it: stopped, the stop event, MSG_DIST_STOP to every
    // request thread, and their end.
    static void StopRequestThreads()
    {
        gbls.SetState(SERVER_STOPPED);
        SetEvent(gbls.m_hevtStop);
        gbls.m_rtl.PostToAll(MSG_DIST_STOP, 0, 0);
        EXPECT_TRUE(gbls.m_thdmgr.WaitOnThreads(kWorkerWaitMs));
    }

    // Queues the messages to the distribution thread and waits until they are cached.
    static void Log(const std::vector<CLXRefPtr<CLogMsg>>& aplm)
    {
        const ULONG ulBefore = CacheCount();
        auto* paplm = new CLXRefArray<CLogMsg>;
        for (const CLXRefPtr<CLogMsg>& plm : aplm)
            paplm->Add(plm);
        gbls.QueueMessages(paplm);
        EXPECT_TRUE(WaitFor([&] { return CacheCount() >= ulBefore + aplm.size(); }));
    }
    static ULONG CacheCount()
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        return gbls.m_aplm.GetSize();
    }
    static std::vector<CLXRefPtr<CLogMsg>> Cache()
    {
        CCriticalSectionLock lock(gbls.m_csCache);
        return std::vector<CLXRefPtr<CLogMsg>>(gbls.m_aplm.begin(), gbls.m_aplm.end());
    }
    static ULONG DeliveryCount()
    {
        CCriticalSectionLock lock(gbls.m_rtl.m_csDelivery);
        return gbls.m_rtl.m_aprtDelivery.GetSize();
    }
    static ULONG ForwarderCount()
    {
        CCriticalSectionLock lock(gbls.m_rtl.m_csForwarders);
        return gbls.m_rtl.m_aprtForwarders.GetSize();
    }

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
    void SetUp() override
    {
        CRunningServerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(RegisterTestModules());
    }
    void TearDown() override
    {
        CRunningServerTest::TearDown();
        unsetenv("LEXVAN_NO_COM");
    }

    // Messages m<ulFirst> .. m<ulEnd - 1>, logged; they are returned.
    static std::vector<CLXRefPtr<CLogMsg>> LogRange(ULONG ulFirst, ULONG ulEnd)
    {
        std::vector<CLXRefPtr<CLogMsg>> aplm;
        for (ULONG i = ulFirst; i < ulEnd; i++)
            aplm.push_back(NewTestMsg(i));
        Log(aplm);
        return aplm;
    }
    // The cached service messages, as (code, context, text), in order.
    struct CServiceMsg {
        ULONG ulCode;
        std::string strContext, strText;
    };
    static std::vector<CServiceMsg> ServiceMsgs()
    {
        std::vector<CServiceMsg> msgs;
        for (const CLXRefPtr<CLogMsg>& plm : Cache()) {
            if (plm->m_ulType == _LX_INTERNAL)
                msgs.push_back({plm->m_ulLine, Text(plm->m_lxsContext), Text(plm->m_lxsMessage)});
        }
        return msgs;
    }
    static std::vector<ULONG> ServiceCodes()
    {
        std::vector<ULONG> codes;
        for (const CServiceMsg& m : ServiceMsgs())
            codes.push_back(m.ulCode);
        return codes;
    }
    // Waits until a service message of the code is cached.
    static bool WaitForServiceMsg(ULONG ulCode, size_t n = 1)
    {
        return WaitFor([&] {
            const std::vector<ULONG> codes = ServiceCodes();
            return static_cast<size_t>(std::count(codes.begin(), codes.end(), ulCode)) >= n;
        });
    }
    // The text of a service-message code with %s filled.
    static std::string ServiceText(ULONG ulCode, const char* pszInsert = "")
    {
        return ToUtf8(FormatServiceMsgText(GetServiceMsgText(ulCode), {MTOW(pszInsert).c_str()}).c_str());
    }

    // The values of a handler's or forwarder's key.
    static std::optional<std::string> KeyText(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue)
    {
        return GetText((std::u16string(pszBase) + u"\\" + strName).c_str(), pszValue);
    }
    static std::optional<DWORD> KeyDWORD(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue)
    {
        DWORD dw = 0;
        if (GetRegValue(&dw, HKEY_LOCAL_MACHINE, (std::u16string(pszBase) + u"\\" + strName).c_str(), pszValue) != 0)
            return std::nullopt;
        return dw;
    }
    static void SetKeyText(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue, LPCWSTR pszText)
    {
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, (std::u16string(pszBase) + u"\\" + strName).c_str(), pszValue,
                              pszText, TRUE),
                  0);
    }
    static void SetKeyDWORD(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue, DWORD dw)
    {
        ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, (std::u16string(pszBase) + u"\\" + strName).c_str(), pszValue, dw,
                              TRUE),
                  0);
    }
};
