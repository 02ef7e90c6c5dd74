// The message-handler modules of tools/, created through the registry as the server creates
// them: the sample handler's file, the test handler's told results, and the interface's layout.
#include "ComTestSupport.h"

#include "platform/base/Time.h"

#include <stdexcept>
#include <sys/stat.h>

namespace {

using MessageHandler = CComTest;

// Feeds the handler one batch of three records and one of a single record, then compares the file
// with four exact lines; a second object on the same file must make it five, not start it over.
TEST_F(MessageHandler, SampleHandlerAppendsOneLinePerMessage)
{
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(PROGID_SampleHandler, &clsid), S_OK);
    CInterface<IMessageHandler> handler;
    ASSERT_EQ(Create(clsid, handler), S_OK);
    std::string file = SandboxFile("received.txt");
    ASSERT_EQ(handler->OnInitialize(u"Sample", Utf8ToUtf16(file).c_str()), S_OK);

    // The third field is the day of the week, which SystemTimeToFileTime ignores, so 2026, 12, 0,
    // 19 is 19 December 2026.
    SYSTEMTIME st{2026, 12, 0, 19, 1, 2, 3, 456};
    CTestMessage m;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &m.ftGMT));
    m.sLocalOffset = -300;
    m.dwType = 0x8000;
    m.dwPID = 42;
    m.dwTID = 43;
    m.dwLine = 1019;
    m.strComponent = u"Comp";
    m.strContext = u"Ctx\tTab";
    m.strMachine = u"host";
    m.strProcess = u"proc";
    m.strModule = u"mod.so";
    m.strFile = u"C:\\src\\file.cpp";
    m.strMessage = u"two\nlines, \u00e9";
    CTestBatch batch(2);
    std::vector<HANDLERMSG> records{m.Record(), batch.aRecords[0], batch.aRecords[1]};
    records[1].pszContext = nullptr;   // a missing text is an empty field
    // The count goes in as the number offered and comes back as the number accepted, so it is
    // checked after the call and set again before the next one.
    USHORT count = 3;
    ASSERT_EQ(handler->OnReceive(&count, records.data()), S_OK);
    EXPECT_EQ(count, 3);
    count = 1;
    ASSERT_EQ(handler->OnReceive(&count, &records[2]), S_OK);   // appended, and in the file at once

    std::vector<std::string> lines = ReadLines(file);
    ASSERT_EQ(lines.size(), 4u);
    // One tab separates the fields, so a tab, newline or backslash inside a text is written as a
    // two-character escape and a record stays on one line. The offset -300 is a field of its own
    // and does not shift the UTC time; 0x8000 is padded to eight digits, and U+00E9 comes out as
    // the UTF-8 bytes c3 a9.
    EXPECT_EQ(lines[0], "2026-12-19T01:02:03.456Z\t-300\t0x00008000\t42\t43\tComp\tCtx\\tTab\thost\tproc\tmod.so\t"
                        "C:\\\\src\\\\file.cpp\t1019\ttwo\\nlines, \xc3\xa9");
    // A zero FILETIME is the start of 1601. The seven tabs after the thread id 0 enclose six empty
    // texts, from component to file; the null context here gives the same result as the unset one
    // in the next line.
    EXPECT_EQ(lines[1], "1601-01-01T00:00:00.000Z\t0\t0x00000004\t0\t0\t\t\t\t\t\t\t0\tm1");
    EXPECT_EQ(lines[2], "1601-01-01T00:00:00.000Z\t0\t0x00000004\t0\t0\t\t\t\t\t\t\t0\tm2");
    EXPECT_EQ(lines[3], lines[2]);

    // A second object appends to what the first wrote.
    CInterface<IMessageHandler> second;
    ASSERT_EQ(Create(CLSID_SampleHandler, second), S_OK);
    ASSERT_EQ(second->OnInitialize(u"Sample", Utf8ToUtf16(file).c_str()), S_OK);
    // The count is still the 1 left by the previous call.
    ASSERT_EQ(second->OnReceive(&count, &records[1]), S_OK);
    EXPECT_EQ(ReadLines(file).size(), 5u);
}

TEST_F(MessageHandler, SampleHandlerRefusesFilesItMustNotWrite)
{
    std::string target = SandboxFile("target.txt");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // handler is tried.
    std::ofstream(target) << "keep\n";
    std::filesystem::create_symlink(target, SandboxFile("link.txt"));
    std::filesystem::create_directory(SandboxFile("dir"));
    // A plain open of a FIFO for writing blocks until a reader comes, so a handler that did not
    // refuse it could hang the test here.
    ASSERT_EQ(mkfifo(SandboxFile("fifo").c_str(), 0600), 0);

    CInterface<IMessageHandler> handler;
    ASSERT_EQ(Create(CLSID_SampleHandler, handler), S_OK);
    CTestBatch batch(1);
    USHORT count = 1;
    EXPECT_EQ(handler->OnReceive(&count, batch.aRecords.data()), E_UNEXPECTED);   // not initialised
    for (const std::string& init : {std::string(), std::string("received.txt"), SandboxFile("link.txt"),
                                    SandboxFile("dir"), SandboxFile("fifo"), SandboxFile("no/such/dir/x.txt")}) {
        EXPECT_TRUE(FAILED(handler->OnInitialize(u"Sample", Utf8ToUtf16(init).c_str()))) << init;
        // One object goes through all the bad paths, so this also shows that a failed OnInitialize
        // leaves it uninitialised.
        EXPECT_EQ(handler->OnReceive(&count, batch.aRecords.data()), E_UNEXPECTED) << init;
    }
    // The link points at this file: unchanged text shows that nothing was written through it.
    EXPECT_EQ(ReadFile(target), "keep\n");
    EXPECT_EQ(handler->OnInitialize(u"Sample", nullptr), E_INVALIDARG);
    // No OnInitialize has succeeded, yet the result is E_POINTER and not E_UNEXPECTED: the null
    // count is checked before the state.
    EXPECT_EQ(handler->OnReceive(nullptr, batch.aRecords.data()), E_POINTER);
}

// The test handler, created and initialised with the init string, logging to calls.log.
class TestHandler : public CComTest {
protected:
    // Uses EXPECT rather than ASSERT, since ASSERT can only return from a void function. The log
    // setting comes first, so an empty init leaves a trailing semicolon, which the handler must
    // accept.
    CInterface<IMessageHandler>& Make(const std::string& init, HRESULT hrInit = S_OK, const char16_t* pszName = u"T")
    {
        // Each holder is allocated separately, so the reference returned stays valid when the
        // vector grows on a later call.
        m_handlers.emplace_back(std::make_unique<CInterface<IMessageHandler>>());
        CInterface<IMessageHandler>& handler = *m_handlers.back();
        EXPECT_EQ(Create(CLSID_TestHandler, handler), S_OK);
        EXPECT_EQ(handler->OnInitialize(pszName, Utf8ToUtf16("log=" + Log() + ";" + init).c_str()), hrInit) << init;
        return handler;
    }
    std::string Log() const { return SandboxFile("calls.log"); }

private:
    std::vector<std::unique_ptr<CInterface<IMessageHandler>>> m_handlers;
};

// Covers named and hexadecimal results, a list of results used up across objects, and init strings
// that must be refused, such as 70000, which does not fit a USHORT count, or a count given to
// init.
TEST_F(TestHandler, OnInitializeReturnsWhatItIsTold)
{
    const std::pair<const char*, HRESULT> results[] = {
        {"S_OK", S_OK}, {"S_FALSE", S_FALSE}, {"E_FAIL", E_FAIL}, {"E_OUTOFMEMORY", E_OUTOFMEMORY},
        {"0x80070005", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
    };
    for (const auto& [text, hr] : results)   // each under a name of its own
        Make(std::string("init=") + text, hr, Utf8ToUtf16(text).c_str());
    // Successive objects of one handler name take the results in turn, the last repeating.
    // (The module counts for the life of the process: the name is this test's own.)
    std::u16string strName = u"Retried " + Utf8ToUtf16(Root().string());
    for (HRESULT hr : {S_FALSE, E_FAIL, S_OK, S_OK})
        Make("init=S_FALSE,E_FAIL,S_OK", hr, strName.c_str());
    // Bad init strings.
    for (const char* bad : {"init=S_MAYBE", "receive=S_OK:x", "receive=S_OK:70000", "colour=red", "release=later",
                            "init=S_OK:3", "log=relative.log"})
        Make(bad, E_INVALIDARG);

    CInterface<IMessageHandler> thrower;
    ASSERT_EQ(Create(CLSID_TestHandler, thrower), S_OK);
    EXPECT_THROW(thrower->OnInitialize(u"T", u"init=throw"), std::runtime_error);

    std::vector<std::string> lines = ReadLines(Log());
    // Five single results and four retries make nine lines; the bad strings may or may not add
    // more. It is an ASSERT because the indexing below needs the lines to exist.
    ASSERT_GE(lines.size(), 9u);
    // The fields are the method, the handler name, the whole init string and the result.
    EXPECT_EQ(lines[0], "OnInitialize\tS_OK\tlog=" + Log() + ";init=S_OK\t0x00000000");
    EXPECT_EQ(lines[4], "OnInitialize\t0x80070005\tlog=" + Log() + ";init=0x80070005\t0x80070005");
}

TEST_F(TestHandler, OnReceiveAcceptsAndReturnsWhatItIsTold)
{
    // In the steps, the number after the colon is the count to report, even above the number
    // offered (101 of 100); without it the count stays as offered. The last step repeats, so
    // "S_OK:40,S_OK" gives 40, 100, 100.
    struct Case {
        const char* steps;
        USHORT offered;
        std::vector<std::pair<USHORT, HRESULT>> calls;   // accepted count and result of each call
    } cases[] = {
        {"", 100, {{100, S_OK}, {100, S_OK}}},
        {"receive=S_OK:40,S_OK", 100, {{40, S_OK}, {100, S_OK}, {100, S_OK}}},
        {"receive=S_OK:0", 100, {{0, S_OK}, {0, S_OK}}},
        {"receive=S_OK:101", 100, {{101, S_OK}}},
        {"receive=S_FALSE:5", 100, {{5, S_FALSE}}},
        {"receive=S_FALSE:0", 50, {{0, S_FALSE}}},
        {"receive=E_FAIL:0", 1, {{0, E_FAIL}}},
        {"receive=E_FAIL", 7, {{7, E_FAIL}}},
        {"receive=E_NOTIMPL:0", 3, {{0, E_NOTIMPL}}},
    };
    for (const auto& c : cases) {
        // Every case uses the name T and still begins at its first step: receive steps are counted
        // per object, unlike the init results, which run on across objects of one name.
        CInterface<IMessageHandler>& handler = Make(c.steps);
        CTestBatch batch(c.offered);
        for (const auto& [accepted, hr] : c.calls) {
            USHORT count = c.offered;
            EXPECT_EQ(handler->OnReceive(&count, batch.aRecords.data()), hr) << c.steps;
            EXPECT_EQ(count, accepted) << c.steps;
        }
    }

    CInterface<IMessageHandler>& thrower = Make("receive=S_OK:3,throw");
    CTestBatch batch(4);
    USHORT count = 4;
    EXPECT_EQ(thrower->OnReceive(&count, batch.aRecords.data()), S_OK);
    EXPECT_EQ(count, 3);
    // The count is not reset, so this call offers the 3 that the previous one left, which is why
    // its log line starts with 3 and ends with m3.
    EXPECT_THROW(thrower->OnReceive(&count, batch.aRecords.data()), std::runtime_error);

    std::vector<std::string> lines = ReadLines(Log());
    EXPECT_EQ(lines.back(), "OnReceive\t3\t3\tthrow\tm1\tm3");
    // The fields are the count offered, the count reported, the result, and the first and last
    // texts offered: m4 is logged although only 3 were accepted.
    EXPECT_EQ(lines[lines.size() - 2], "OnReceive\t4\t3\t0x00000000\tm1\tm4");
}

TEST_F(TestHandler, ReleaseThrowsAfterFreeingWhenTold)
{
    CInterface<IMessageHandler> handler;
    ASSERT_EQ(Create(CLSID_TestHandler, handler), S_OK);
    ASSERT_EQ(handler->OnInitialize(u"T", Utf8ToUtf16("release=throw;log=" + Log()).c_str()), S_OK);
    EXPECT_EQ(handler->AddRef(), 2u);
    EXPECT_EQ(handler->Release(), 1u);   // only the last one throws
    // Detach gives up the wrapper's reference without releasing it, so the explicit Release is the
    // last one and the wrapper does not touch the freed object afterwards.
    IMessageHandler* p = handler.Detach();
    EXPECT_THROW(p->Release(), std::runtime_error);   // and the object is gone (the sanitizers check)
    EXPECT_EQ(ReadLines(Log()).back(), "Release");
}

// The interface as a table of plain functions: what a module written in C implements.
TEST_F(MessageHandler, InterfaceIsATableOfFunctionsInItsOrder)
{
    using PFN_ADDREF = ULONG (*)(IMessageHandler*);
    using PFN_INIT = HRESULT (*)(IMessageHandler*, LPCWSTR, LPCWSTR);
    using PFN_RECEIVE = HRESULT (*)(IMessageHandler*, USHORT*, HANDLERMSG*);
    using PFN_QI = HRESULT (*)(IMessageHandler*, const IID*, void**);

    CInterface<IMessageHandler> handler;
    ASSERT_EQ(Create(CLSID_TestHandler, handler), S_OK);
    // The first word of the object points to its function table, and each entry takes the object
    // as an explicit first argument.
    void* const* vtbl = *reinterpret_cast<void* const* const*>(handler.Get());
    IMessageHandler* self = handler.Get();
    std::string log = SandboxFile("calls.log");

    void* pv = nullptr;
    EXPECT_EQ(reinterpret_cast<PFN_QI>(vtbl[0])(self, &IID_IMessageHandler, &pv), S_OK);
    EXPECT_EQ(pv, self);
    // Create holds one reference and QueryInterface added a second, so this makes three; the two
    // releases leave the one that the wrapper drops.
    EXPECT_EQ(reinterpret_cast<PFN_ADDREF>(vtbl[1])(self), 3u);
    EXPECT_EQ(reinterpret_cast<PFN_ADDREF>(vtbl[2])(self), 2u);   // Release
    EXPECT_EQ(reinterpret_cast<PFN_ADDREF>(vtbl[2])(self), 1u);
    EXPECT_EQ(reinterpret_cast<PFN_INIT>(vtbl[3])(self, u"C", Utf8ToUtf16("receive=S_OK:2;log=" + log).c_str()), S_OK);
    CTestBatch batch(5);
    USHORT count = 5;
    // Slots 3 and 4 are OnInitialize and OnReceive. Reordering or inserting interface methods
    // would make these calls reach the wrong function.
    EXPECT_EQ(reinterpret_cast<PFN_RECEIVE>(vtbl[4])(self, &count, batch.aRecords.data()), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ReadLines(log).back(), "OnReceive\t5\t2\t0x00000000\tm1\tm5");
}

} // namespace
