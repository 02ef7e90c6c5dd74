/*
 * Runs a real distribution thread on top of the CLifeTest surroundings, so that messages a test
 * logs reach the cache as they would in a running server. Log queues messages and returns once the
 * cache has grown; the other helpers then inspect the cache, the thread lists or the registry.
 * Since other threads change this state, the cache and the thread lists are read under their
 * locks, and results that arrive later are awaited by polling. CWorkerTest adds the registered
 * handler modules and a view of the service messages.
 */
#include "WorkerTestSupport.h"

void CRunningServerTest::SetUp()
{
    CLifeTest::SetUp();
    WcsCpy(gbls.m_szMachine, u"SERVER");
    // Both events are manual-reset, so one signal releases all waiters and stays set. They must
    // exist before the distribution thread starts.
    gbls.m_hevtStart = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    gbls.m_hevtStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_pDist = std::make_unique<CDistThread>(u"SERVER");
    gbls.m_pDistThread = m_pDist.get();
    ASSERT_TRUE(m_pDist->CreateThread());
    // The state becomes running only after the start event has been set.
    ASSERT_EQ(WaitForSingleObject(gbls.m_hevtStart, kWorkerWaitMs), WAIT_OBJECT_0);
    gbls.SetState(SERVER_RUNNING);
}

void CRunningServerTest::TearDown()
{
    // Request threads are stopped first, while the distribution thread still runs.
    StopRequestThreads();
    m_pDist->PostThreadMessage(MSG_DIST_STOP, 0, 0);
    // The thread must have ended before reset destroys its object.
    WaitForSingleObject(m_pDist->m_hThread, INFINITE);
    m_pDist.reset();
    CloseHandle(gbls.m_hevtStart);
    CloseHandle(gbls.m_hevtStop);
    gbls.m_hevtStart = nullptr;
    gbls.m_hevtStop = nullptr;
    CLifeTest::TearDown();
}

void CRunningServerTest::StopRequestThreads()
{
    // The state is set before the event, so a thread woken by it already finds the server stopped.
    gbls.SetState(SERVER_STOPPED);
    SetEvent(gbls.m_hevtStop);
    gbls.m_rtl.PostToAll(MSG_DIST_STOP, 0, 0);
    EXPECT_TRUE(gbls.m_thdmgr.WaitOnThreads(kWorkerWaitMs));
}

void CRunningServerTest::Log(const std::vector<CLXRefPtr<CLogMsg>>& aplm)
{
    const ULONG ulBefore = CacheCount();
    auto* paplm = new CLXRefArray<CLogMsg>;
    for (const CLXRefPtr<CLogMsg>& plm : aplm)
        paplm->Add(plm);
    gbls.QueueMessages(paplm);
    // With 3 messages cached and 2 logged, this waits for a count of at least 5.
    EXPECT_TRUE(WaitFor([&] { return CacheCount() >= ulBefore + aplm.size(); }));
}

ULONG CRunningServerTest::CacheCount()
{
    CCriticalSectionLock lock(gbls.m_csCache);
    return gbls.m_aplm.GetSize();
}

std::vector<CLXRefPtr<CLogMsg>> CRunningServerTest::Cache()
{
    CCriticalSectionLock lock(gbls.m_csCache);
    // Copies the references under the lock, so the caller can walk the result without holding it.
    return std::vector<CLXRefPtr<CLogMsg>>(gbls.m_aplm.begin(), gbls.m_aplm.end());
}

ULONG CRunningServerTest::DeliveryCount()
{
    CCriticalSectionLock lock(gbls.m_rtl.m_csDelivery);
    return gbls.m_rtl.m_aprtDelivery.GetSize();
}

ULONG CRunningServerTest::ForwarderCount()
{
    CCriticalSectionLock lock(gbls.m_rtl.m_csForwarders);
    return gbls.m_rtl.m_aprtForwarders.GetSize();
}

void CWorkerTest::SetUp()
{
    CRunningServerTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(RegisterTestModules());
}

void CWorkerTest::TearDown()
{
    CRunningServerTest::TearDown();
    unsetenv("LEXVAN_NO_COM");
}

std::vector<CLXRefPtr<CLogMsg>> CWorkerTest::LogRange(ULONG ulFirst, ULONG ulEnd)
{
    std::vector<CLXRefPtr<CLogMsg>> aplm;
    for (ULONG i = ulFirst; i < ulEnd; i++)
        aplm.push_back(NewTestMsg(i));
    Log(aplm);
    return aplm;
}

std::vector<CWorkerTest::CServiceMsg> CWorkerTest::ServiceMsgs()
{
    std::vector<CServiceMsg> msgs;
    // Works on one snapshot, so messages cached during the loop are not seen until the next call.
    for (const CLXRefPtr<CLogMsg>& plm : Cache()) {
        if (plm->m_ulType == _LX_INTERNAL)
            msgs.push_back({plm->m_ulLine, Text(plm->m_lxsContext), Text(plm->m_lxsMessage)});
    }
    return msgs;
}

std::vector<ULONG> CWorkerTest::ServiceCodes()
{
    std::vector<ULONG> codes;
    for (const CServiceMsg& m : ServiceMsgs())
        codes.push_back(m.ulCode);
    return codes;
}

bool CWorkerTest::WaitForServiceMsg(ULONG ulCode, size_t n)
{
    // Counts over the whole cache, not from the time of the call. To wait for a second message of
    // the same code, pass n = 2.
    return WaitFor([&] {
        const std::vector<ULONG> codes = ServiceCodes();
        return static_cast<size_t>(std::count(codes.begin(), codes.end(), ulCode)) >= n;
    });
}

std::string CWorkerTest::ServiceText(ULONG ulCode, const char* pszInsert)
{
    // The converted insert is a temporary that lives until the end of this full expression, so its
    // pointer is valid during the call.
    return ToUtf8(FormatServiceMsgText(GetServiceMsgText(ulCode), {MTOW(pszInsert).c_str()}).c_str());
}

std::optional<std::string> CWorkerTest::KeyText(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue)
{
    return GetText((std::u16string(pszBase) + u"\\" + strName).c_str(), pszValue);
}

std::optional<DWORD> CWorkerTest::KeyDWORD(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue)
{
    DWORD dw = 0;
    // A failed read gives nullopt, which keeps it apart from a stored 0.
    if (GetRegValue(&dw, HKEY_LOCAL_MACHINE, (std::u16string(pszBase) + u"\\" + strName).c_str(), pszValue) != 0)
        return std::nullopt;
    return dw;
}

void CWorkerTest::SetKeyText(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue, LPCWSTR pszText)
{
    // A failed ASSERT leaves only this helper; the calling test carries on unless it checks for
    // fatal failures.
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, (std::u16string(pszBase) + u"\\" + strName).c_str(), pszValue,
                          pszText, TRUE),
              0);
}

void CWorkerTest::SetKeyDWORD(LPCWSTR pszBase, const std::u16string& strName, LPCWSTR pszValue, DWORD dw)
{
    ASSERT_EQ(SetRegValue(HKEY_LOCAL_MACHINE, (std::u16string(pszBase) + u"\\" + strName).c_str(), pszValue, dw,
                          TRUE),
              0);
}

CLXRefPtr<CLogMsg> NewTestMsg(ULONG i, LPCWSTR pszKey, LPCWSTR pszMachine)
{
    CLXRefPtr<CLogMsg> plm(new CLogMsg);
    plm->m_ulType = _LX_INFO;
    // FILETIME counts 100 ns units, so neighbouring messages lie 1 microsecond apart: message 3
    // gets kWorkerT0 + 30. Times therefore rise with i.
    plm->m_dwlGMT = kWorkerT0 + i * 10;
    plm->m_ulLine = i;
    plm->m_lxsKey = CLXString(pszKey);
    plm->m_lxsMachine = CLXString(pszMachine);
    plm->m_lxsComponent = CLXString(u"Component");
    plm->m_lxsMessage = CLXString(MTOW("m" + std::to_string(i)));
    CoCreateGuid(&plm->m_guid);
    return plm;
}

CRetrySchedule OneStep(ULONG ulInterval, USHORT usAttempts, USHORT usLogging)
{
    CRetrySchedule rs;
    rs.SetSize(1);
    // Set takes the attempts before the interval, the reverse of this function's parameters.
    rs[0].Set(usAttempts, ulInterval, usLogging);
    return rs;
}
