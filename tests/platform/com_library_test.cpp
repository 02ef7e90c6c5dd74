// The COM-like library bound at run time: its switches, apartments and object creation.
#include "ComTestSupport.h"

#include "platform/files/ServerHelpers.h"

#include <fstream>
#include <thread>

namespace {

using ComLibrary = CComTest;

// Runs fn on a thread of its own, which starts outside any apartment.
template <class F>
void OnNewThread(F&& fn)
{
    // Forwarding keeps an rvalue lambda an rvalue, so fn is moved into the new thread and not
    // copied.
    std::thread thread(std::forward<F>(fn));
    // Joining before the return lets fn capture the caller's locals by reference, and it makes the
    // two threads run strictly one after the other. The tests rely on that order when a lambda
    // changes the environment that the caller then goes on using.
    thread.join();
}

TEST_F(ComLibrary, SwitchesTakeTheLibraryOrItsDCOMEntriesAway)
{
    EXPECT_TRUE(IsDCOMAvailable());

    // Without DCOM the library still enters single-threaded apartments.
    setenv("LEXVAN_NO_DCOM", "1", 1);
    // The switch is expected to count from the very next call, although the library answered as
    // available a moment ago.
    EXPECT_FALSE(IsDCOMAvailable());
    CInterface<IMessageHandler> handler;
    EXPECT_EQ(Create(CLSID_SampleHandler, handler), E_NOTIMPL);
    OnNewThread([] {
        EXPECT_EQ(CallCoInitializeEx(COINIT_MULTITHREADED), E_NOTIMPL);
        EXPECT_EQ(InitializeCOM(COINIT_MULTITHREADED), S_OK);   // CoInitialize: an apartment thread
        // With the switch gone the extended entry works again on this same thread, which lets the
        // next call reveal the kind of apartment entered above. It asks for a multithreaded one
        // and is refused, so InitializeCOM entered a single-threaded one in spite of its argument.
        unsetenv("LEXVAN_NO_DCOM");
        EXPECT_EQ(CallCoInitializeEx(COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        // One call is enough here, since the refused entry did not count. The S_OK after it, where
        // S_FALSE would mean a nested entry, shows that the thread had left its apartment.
        CallCoUninitialize();
        EXPECT_EQ(CallCoInitializeEx(COINIT_MULTITHREADED), S_OK);
        CallCoUninitialize();
    });

    // Without the library nothing is there.
    setenv("LEXVAN_NO_COM", "1", 1);
    // The lambda removed LEXVAN_NO_DCOM for the whole process, so from here on LEXVAN_NO_COM alone
    // causes the failures.
    EXPECT_FALSE(IsDCOMAvailable());
    EXPECT_EQ(Create(CLSID_SampleHandler, handler), E_NOTIMPL);
    OnNewThread([] {
        EXPECT_EQ(CallCoInitializeEx(COINIT_MULTITHREADED), E_NOTIMPL);
        EXPECT_EQ(InitializeCOM(COINIT_MULTITHREADED), E_NOTIMPL);
        CallCoUninitialize();   // does nothing
    });

    // Only "1" switches.
    setenv("LEXVAN_NO_COM", "0", 1);
    setenv("LEXVAN_NO_DCOM", "yes", 1);
    EXPECT_TRUE(IsDCOMAvailable());
    EXPECT_EQ(Create(CLSID_SampleHandler, handler), S_OK);
}

TEST_F(ComLibrary, ApartmentsArePerThreadAndKeepTheirKind)
{
    OnNewThread([] {
        EXPECT_EQ(CallCoInitializeEx(COINIT_APARTMENTTHREADED), S_OK);
        // The extra flag does not change the apartment's kind, so this is a nested entry of the
        // same kind. S_FALSE is a success and needs its own CallCoUninitialize.
        EXPECT_EQ(CallCoInitializeEx(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
        EXPECT_EQ(CallCoInitializeEx(COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        // This is the third entry that counts. The refused call for the other kind and the one
        // with the unknown flag leave the count alone.
        EXPECT_EQ(InitializeCOM(COINIT_APARTMENTTHREADED), S_FALSE);
        EXPECT_EQ(CallCoInitializeEx(0x100), E_INVALIDARG);
        // Three entries are left by three calls.
        for (int i = 0; i < 3; ++i) {
            // Each round probes before it leaves, so the probes see counts of 3, 2 and 1 and are
            // all refused. Only after the third leave can the thread change its kind.
            EXPECT_EQ(CallCoInitializeEx(COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
            CallCoUninitialize();
        }
        EXPECT_EQ(CallCoInitializeEx(COINIT_MULTITHREADED), S_OK);
        CallCoUninitialize();
        CallCoUninitialize();   // one too many: nothing happens
        // S_OK again means that the surplus leave did not push the count below zero, where this
        // entry would have been lost.
        EXPECT_EQ(CallCoInitializeEx(COINIT_MULTITHREADED), S_OK);
        CallCoUninitialize();
    });
    // The test's own thread kept its multithreaded apartment meanwhile.
    EXPECT_EQ(CallCoInitializeEx(COINIT_MULTITHREADED), S_FALSE);
    CallCoUninitialize();
}

TEST_F(ComLibrary, CreatesOnlyRegisteredInProcessClasses)
{
    constexpr CLSID kUnregistered = {0x0BADC0DE, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    constexpr CLSID kNotServed = {0x0BADC0DE, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
    constexpr CLSID kRelative = {0x0BADC0DE, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
    constexpr CLSID kMissingFile = {0x0BADC0DE, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
    constexpr CLSID kNotAModule = {0x0BADC0DE, 0, 0, {0, 0, 0, 0, 0, 0, 0, 5}};
    constexpr CLSID kNoEntry = {0x0BADC0DE, 0, 0, {0, 0, 0, 0, 0, 0, 0, 6}};
    // The module loads and has its creation entry but does not know this class, so the error must
    // come from the module and not from loading it.
    ASSERT_EQ(RegisterInprocServer(kNotServed, ToolPath("lxtesthandler.so"), u""), ERROR_SUCCESS);
    {
        CTestKey key;
        // The text in braces is kRelative written out, with 0BADC0DE in front and 3 as its last
        // byte. Both must change together, or the case would end as an unregistered class.
        ASSERT_EQ(CreateKey(HKEY_CLASSES_ROOT, u"CLSID\\{0BADC0DE-0000-0000-0000-000000000003}\\InprocServer32", key),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetString(key, nullptr, u"lxtesthandler.so"), ERROR_SUCCESS);
    }
    ASSERT_EQ(RegisterInprocServer(kMissingFile, SandboxFile("missing.so"), u""), ERROR_SUCCESS);
    // The unnamed stream is destroyed at the end of this statement, so the text is on disk and the
    // file closed before anything tries to load it.
    std::ofstream(SandboxFile("text.so")) << "not a module\n";
    ASSERT_EQ(RegisterInprocServer(kNotAModule, SandboxFile("text.so"), u""), ERROR_SUCCESS);
    // A shared library that is no module: the library itself.
    std::string lib = (BuildDir() / "lib/lexvan" / COM_LIBRARY_NAME).string();
    ASSERT_EQ(RegisterInprocServer(kNoEntry, lib, u""), ERROR_SUCCESS);

    // The structure wants a writable string, hence the cast. The name alone makes its case fail,
    // because CLSCTX_ALL also allows the in-process server that succeeds without it.
    COSERVERINFO remote{0, const_cast<LPWSTR>(u"otherhost"), nullptr, 0};
    COSERVERINFO unnamed{0, nullptr, nullptr, 0};
    struct Case {
        const char* what;
        CLSID clsid;
        DWORD dwClsCtx;
        COSERVERINFO* pServerInfo;
        HRESULT hr;
    } cases[] = {
        {"sample, every context", CLSID_SampleHandler, CLSCTX_ALL, nullptr, S_OK},
        {"sample, in process", CLSID_SampleHandler, CLSCTX_INPROC_SERVER, nullptr, S_OK},
        {"server information without a name", CLSID_SampleHandler, CLSCTX_ALL, &unnamed, S_OK},
        {"remote server only", CLSID_SampleHandler, CLSCTX_REMOTE_SERVER, nullptr, REGDB_E_CLASSNOTREG},
        {"local server only", CLSID_SampleHandler, CLSCTX_LOCAL_SERVER, nullptr, REGDB_E_CLASSNOTREG},
        {"a named server", CLSID_SampleHandler, CLSCTX_ALL, &remote, REGDB_E_CLASSNOTREG},
        {"unregistered", kUnregistered, CLSCTX_ALL, nullptr, REGDB_E_CLASSNOTREG},
        {"not served by its module", kNotServed, CLSCTX_ALL, nullptr, CLASS_E_CLASSNOTAVAILABLE},
        {"relative module path", kRelative, CLSCTX_ALL, nullptr, CO_E_BAD_PATH},
        {"missing module", kMissingFile, CLSCTX_ALL, nullptr, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"not a shared library", kNotAModule, CLSCTX_ALL, nullptr, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
        {"no creation entry", kNoEntry, CLSCTX_ALL, nullptr, CO_E_ERRORINDLL},
        {"creation throws", CLSID_TestHandlerThrowingFactory, CLSCTX_ALL, nullptr, CO_E_SERVER_EXEC_FAILURE},
    };
    for (const auto& c : cases) {
        // A new handler for each case keeps an object of an earlier success from hiding a missing
        // or stray pointer in this one.
        CInterface<IMessageHandler> handler;
        EXPECT_EQ(Create(c.clsid, handler, c.dwClsCtx, c.pServerInfo), c.hr) << c.what;
        EXPECT_EQ(handler.Get() != nullptr, c.hr == S_OK) << c.what;
    }
}

TEST_F(ComLibrary, CreationChecksItsCallerFirst)
{
    OnNewThread([] {   // outside any apartment
        // The result starts as S_OK so that the error found in it afterwards must have been
        // written by the call.
        MULTI_QI qi{&IID_IMessageHandler, nullptr, S_OK};
        EXPECT_EQ(CallCoCreateInstanceEx(CLSID_SampleHandler, nullptr, CLSCTX_ALL, nullptr, 1, &qi),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(qi.hr, CO_E_NOTINITIALIZED);
        EXPECT_EQ(qi.pItf, nullptr);
    });
    CInterface<IMessageHandler> outer;
    ASSERT_EQ(Create(CLSID_SampleHandler, outer), S_OK);
    // From here the thread is in an apartment and the class can be created, so each call fails for
    // its one bad argument: an outer object, a count of zero, no array, or an entry without an
    // interface identifier.
    MULTI_QI qi{&IID_IMessageHandler, nullptr, S_OK};
    EXPECT_EQ(CallCoCreateInstanceEx(CLSID_SampleHandler, outer.Get(), CLSCTX_ALL, nullptr, 1, &qi),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CallCoCreateInstanceEx(CLSID_SampleHandler, nullptr, CLSCTX_ALL, nullptr, 0, &qi), E_INVALIDARG);
    EXPECT_EQ(CallCoCreateInstanceEx(CLSID_SampleHandler, nullptr, CLSCTX_ALL, nullptr, 1, nullptr), E_INVALIDARG);
    qi.pIID = nullptr;
    EXPECT_EQ(CallCoCreateInstanceEx(CLSID_SampleHandler, nullptr, CLSCTX_ALL, nullptr, 1, &qi), E_INVALIDARG);
}

TEST_F(ComLibrary, HandsOutEachInterfaceAskedFor)
{
    constexpr IID kOther = {0x12345678, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    MULTI_QI aqi[3] = {{&IID_IMessageHandler, nullptr, E_FAIL}, {&kOther, nullptr, E_FAIL},
                       {&IID_IUnknown, nullptr, E_FAIL}};
    // This is a success code although one interface is missing, so a caller has to look at the
    // result of each entry before using its pointer.
    ASSERT_EQ(CallCoCreateInstanceEx(CLSID_TestHandler, nullptr, CLSCTX_ALL, nullptr, 3, aqi), CO_S_NOTALLINTERFACES);
    EXPECT_EQ(aqi[0].hr, S_OK);
    EXPECT_EQ(aqi[1].hr, E_NOINTERFACE);
    EXPECT_EQ(aqi[1].pItf, nullptr);
    EXPECT_EQ(aqi[2].hr, S_OK);
    ASSERT_NE(aqi[0].pItf, nullptr);
    ASSERT_NE(aqi[2].pItf, nullptr);
    // One object behind both; each interface holds one reference.
    EXPECT_EQ(static_cast<void*>(static_cast<IMessageHandler*>(aqi[0].pItf)), static_cast<void*>(aqi[2].pItf));
    // Two pointers were handed out, so the count goes from 2 to 1 and then to 0. A reference kept
    // by the creation itself would show here as 2 and 1.
    EXPECT_EQ(aqi[0].pItf->Release(), 1u);
    EXPECT_EQ(aqi[2].pItf->Release(), 0u);

    MULTI_QI qi{&kOther, nullptr, E_FAIL};
    // When no interface at all is found the call fails outright, unlike the partial success above,
    // and leaves no object to release.
    EXPECT_EQ(CallCoCreateInstanceEx(CLSID_TestHandler, nullptr, CLSCTX_ALL, nullptr, 1, &qi), E_NOINTERFACE);
    EXPECT_EQ(qi.hr, E_NOINTERFACE);
    EXPECT_EQ(qi.pItf, nullptr);
}

TEST_F(ComLibrary, ModulesStayLoadedWhileTheirObjectsLive)
{
    // Declared outside the lambda, the handler outlives the thread that created its object.
    CInterface<IMessageHandler> handler;
    OnNewThread([&] {
        ASSERT_EQ(CallCoInitializeEx(COINIT_APARTMENTTHREADED), S_OK);
        ASSERT_EQ(Create(CLSID_TestHandler, handler), S_OK);
        CallCoUninitialize();   // the last apartment of that thread goes; the object lives on
    });
    CallCoUninitialize();       // and so does the test's own apartment
    std::string log = SandboxFile("calls.log");
    // This call runs code inside the module, which would crash had the module been unloaded with
    // the last apartment. The line in the log proves that the handler did its work.
    EXPECT_EQ(handler->OnInitialize(u"late", (u"log=" + Utf8ToUtf16(log)).c_str()), S_OK);
    EXPECT_EQ(ReadLines(log).size(), 1u);
    EXPECT_EQ(CallCoInitializeEx(COINIT_MULTITHREADED), S_OK);   // for the fixture's balance
}

TEST(ComErrorTexts, TheHResultsTheServerReports)
{
    struct Case {
        HRESULT hr;
        const char* text;
    } cases[] = {
        {E_FAIL, "Unspecified error"},
        {E_NOTIMPL, "Not implemented"},
        {E_NOINTERFACE, "No such interface supported"},
        {E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
        {E_INVALIDARG, "The parameter is incorrect."},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
        {CO_E_CLASSSTRING, "Invalid class string"},
        {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
        {RPC_E_CHANGED_MODE, "Cannot change thread mode after it is set."},
        {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
        {CO_E_SERVER_EXEC_FAILURE, "Server execution failed"},
        {CO_E_BAD_PATH, "Bad path to object"},
        {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "The specified module could not be found."},
    };
    for (const auto& c : cases) {
        char sz[256];
        // The cast passes the signed HRESULT on with its bits unchanged. For the last case, error
        // 126 becomes 0x8007007E. None of the expected texts equals the default given here, so
        // getting that default back fails the comparison.
        GetSystemErrorText(static_cast<DWORD>(c.hr), sz, sizeof sz, "HRESULT == default.");
        EXPECT_STREQ(sz, c.text) << std::hex << c.hr;
    }
}

} // namespace
