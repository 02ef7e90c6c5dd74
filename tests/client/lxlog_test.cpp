// lxlog: its options, standard input, its errors, and two writers at once.
#include "ClientTestSupport.h"

#include "platform/files/ChildProcess.h"
#include "support/BuiltProgram.h"

#include <map>
#include <regex>
#include <set>
#include <thread>

namespace {
// One run of lxlog with a pipe to its standard input and its output collected.
class CLxlog {
public:
    // A failed start is recorded with EXPECT, and the test goes on to its own checks.
    explicit CLxlog(const std::vector<std::string>& astrArgs)
    {
        CChildProcess::SETUP setup;
        setup.argv = {BuiltProgram("client/lxlog").string()};
        setup.argv.insert(setup.argv.end(), astrArgs.begin(), astrArgs.end());
        setup.input = CChildProcess::Input::pipe;
        setup.out = setup.err = CChildProcess::Output::capture;
        EXPECT_TRUE(m_lxlog.Start(setup)) << setup.argv[0];
    }
    // No run outlives its object, even when a test leaves early. After a test's own Wait this is a
    // second call.
    ~CLxlog() { Wait(); }

    // A fatal failure returns from this method alone; the caller goes on.
    void Write(const std::string& str) { ASSERT_TRUE(m_lxlog.WriteInput(str)); }
    void CloseInput() { m_lxlog.CloseInput(); }
    // The exit status (-1 for a signal).
    int Wait()
    {
        // The output is copied after the process has ended, so Out and Err hold all of it. Before
        // that they are empty.
        m_status = m_lxlog.Wait();
        m_strOut = m_lxlog.Out();
        m_strErr = m_lxlog.Err();
        return m_status;
    }
    // After Wait.
    const std::string& Out() const { return m_strOut; }
    const std::string& Err() const { return m_strErr; }
    // While it runs: waits until its standard error holds the text (or it ended).
    bool WaitForErr(const std::string& strText)
    {
        // The search covers all the standard error collected so far, so a text that arrives in
        // pieces is found too.
        return m_lxlog.WaitForOutput(
            [&](const std::string&, const std::string& strErr) { return strErr.find(strText) != std::string::npos; },
            std::chrono::milliseconds(kLongWait));
    }

private:
    CChildProcess m_lxlog;
    int m_status = -1;
    std::string m_strOut, m_strErr;
};

// The input is written in one go before the wait. Tests that must act while lxlog is running use
// CLxlog directly.
int RunLxlog(const std::vector<std::string>& astrArgs, const std::string& strInput = {}, std::string* pstrErr = nullptr)
{
    CLxlog lxlog(astrArgs);
    lxlog.Write(strInput);
    const int status = lxlog.Wait();
    if (pstrErr)
        *pstrErr = lxlog.Err();
    return status;
}

class Lxlog : public CIPCBufferTest {};
} // namespace

TEST_F(Lxlog, OptionsFillTheRecord)
{
    CreateBuffer(65536);
    OpenServerObjects();
    // Values come both as the next argument and behind an equals sign. 0x2A is read as 42, the
    // bytes C3 A9 as the one character U+00E9, and the last two arguments are joined with a space
    // into one message.
    EXPECT_EQ(RunLxlog({"--type", "warning", "--component", "Comp", "--context=Ctx", "--key", "K1", "--file", "a.c",
                   "--line", "0x2A", "--machine", "M\xc3\xa9", "two", "words"}),
              0);
    // Behind the bare -- an argument is text even if it begins with dashes. The type is given as a
    // number here, not as a name.
    EXPECT_EQ(RunLxlog({"--format", "1", "--encrypt", "--type", "0x10000", "--", "--not-an-option"}), 0);
    // Type names are accepted in capitals as well as in small letters.
    EXPECT_EQ(RunLxlog({"--type", "BUG", "plain"}), 0);
    Drain();
    ASSERT_EQ(m_aRecords.size(), 3u);
    const READRECORD& r = m_aRecords[0];
    EXPECT_EQ(r.usFormat, 2);
    EXPECT_EQ(r.usEncryption, 0);
    EXPECT_EQ(r.ulType, 0x10u);
    EXPECT_EQ(r.ulLine, 42u);
    // The position of a text is fixed: the component is at index 1, which is how other tests tell
    // writers apart.
    const std::vector<std::u16string> texts = {u"K1", u"Comp", u"Ctx", u"lxlog", u"lxlog", u"M\u00e9", u"a.c", u"two words"};
    EXPECT_EQ(r.astrTexts, texts);
    EXPECT_EQ(m_aRecords[1].usFormat, 1);
    EXPECT_EQ(m_aRecords[1].usEncryption, 17);
    EXPECT_EQ(m_aRecords[1].ulType, 0x10000u);
    EXPECT_EQ(m_aRecords[1].Message(), u"--not-an-option");
    EXPECT_EQ(m_aRecords[2].ulType, 0x40u);
    EXPECT_EQ(m_aRecords[2].usFormat, 2);
    EXPECT_EQ(m_cBadChecksums, 0);
}

TEST_F(Lxlog, EveryLineOfStandardInputIsOneMessage)
{
    CreateBuffer(65536);
    OpenServerObjects();
    // Four messages: the empty line counts, the carriage return before the line feed is dropped,
    // and the last line needs no line feed.
    EXPECT_EQ(RunLxlog({"--component", "stdin"}, "first\n\nthird\r\nlast without end"), 0);
    EXPECT_TRUE(IsSignalled(m_hevtNewMsgs));
    Drain();
    ASSERT_EQ(m_aRecords.size(), 4u);
    const std::u16string expected[] = {u"first", u"", u"third", u"last without end"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m_aRecords[i].Message(), expected[i]);
        EXPECT_EQ(m_aRecords[i].astrTexts[1], u"stdin");
        EXPECT_EQ(m_aRecords[i].ulType, 0x4u); // info
    }
    EXPECT_EQ(RunLxlog({}, ""), 0); // no input, no message
}

TEST_F(Lxlog, BadUsageAndMissingBuffersAreErrors)
{
    // The messages are compared in full. 0x100000000 is 2 to the power of 32, one more than a
    // 32-bit line number can hold.
    const struct {
        std::vector<std::string> args;
        std::string strErr;
    } bad[] = {
        {{"--type", "loud", "x"}, "lxlog: unknown message type 'loud'; try --help\n"},
        {{"--format", "3", "x"}, "lxlog: the format is 1 or 2, not '3'; try --help\n"},
        {{"--format", "1", "--machine", "m", "x"}, "lxlog: --machine needs --format 2: format 1 has no machine; try --help\n"},
        {{"--line", "-1", "x"}, "lxlog: bad line number '-1'; try --help\n"},
        {{"--line", "0x100000000", "x"}, "lxlog: bad line number '0x100000000'; try --help\n"},
        {{"--bogus", "x"}, "lxlog: unknown option '--bogus'; try --help\n"},
        {{"--bogus=1", "x"}, "lxlog: unknown option '--bogus'; try --help\n"},
        {{"-x", "message"}, "lxlog: unknown option '-x'; try --help\n"},
        {{"--component"}, "lxlog: option --component needs a value; try --help\n"},
        {{"--help=yes"}, "lxlog: option --help takes no value; try --help\n"},
    };
    for (const auto& c : bad) {
        std::string strErr;
        // This test makes no buffer, so a status of 2 also shows that bad usage is found before
        // the buffer is missed; a missing buffer gives 1.
        EXPECT_EQ(RunLxlog(c.args, {}, &strErr), 2) << c.args[0];
        EXPECT_EQ(strErr, c.strErr);
    }
    for (const char* pszHelp : {"--help", "-h"}) {
        // The message in front does not turn the option into text, and help works without a
        // buffer.
        CLxlog help({"x", pszHelp});
        EXPECT_EQ(help.Wait(), 0);
        // Searching backwards from position 0 can match at the very start alone, so this tests how
        // the output begins.
        EXPECT_EQ(help.Out().rfind("Usage: lxlog [OPTION]... [MESSAGE...]\n", 0), 0u) << pszHelp;
    }

    std::string strErr;
    EXPECT_EQ(RunLxlog({"no buffer"}, {}, &strErr), 1);
    EXPECT_EQ(strErr, "lxlog: cannot open the IPC buffer " + BufferPath().string() + ": no such file or directory (2)\n");
    unsetenv("LEXVAN_ROOT"); // (TearDown removes the sandbox all the same)
    // lxlog is pointed at a root where this test has set up nothing, so the search for a buffer
    // fails earlier than in the run before.
    setenv("LEXVAN_ROOT", (Root() / "empty").c_str(), 1);
    EXPECT_EQ(RunLxlog({"no registry"}, {}, &strErr), 1);
    EXPECT_NE(strErr.find("no IPC buffer"), std::string::npos) << strErr;
}

TEST_F(Lxlog, ABufferThatStaysFullIsAnError)
{
    // 300 bytes for records are too few for the five messages, and nothing drains the buffer while
    // lxlog runs.
    CreateBuffer(1024 + 300);
    OpenServerObjects();
    std::string strErr;
    EXPECT_EQ(RunLxlog({"--timeout", "100"}, "one\ntwo\nthree\nfour\nfive\n", &strErr), 1);
    EXPECT_TRUE(IsSignalled(m_hevtLowMem));
    // The count of lost messages is read from the buffer before Drain, as it stood when lxlog
    // ended. What was stored and what was lost must add up to 5.
    const std::vector<BYTE> ab = ReadFile();
    const ULONG ulLost = Pair(ab, 0x40);
    Drain();
    EXPECT_GT(ulLost, 0u);
    EXPECT_EQ(m_aRecords.size() + ulLost, 5u);
    // The five lines are reported as one batch, although some of them were stored. If 2 were
    // stored, the report would say 3 messages lost, and then 3 of 5.
    EXPECT_EQ(strErr, "lxlog: lines 1-5: the IPC buffer stayed full: " + std::to_string(ulLost) + " messages lost\n" +
                          "lxlog: " + std::to_string(ulLost) + " of 5 messages lost\n");
}

// A server that does not drain (paused): the batches after the first that could not be stored
// are each tried in turn, every one reported with its lines, and the count is exact.
TEST_F(Lxlog, EveryBatchIsTriedAndEveryLossCounted)
{
    constexpr size_t kLines = 20000; // about 400 KB: many reads, so many batches
    CreateBuffer(1024 + 16384);
    OpenServerObjects();
    std::string strInput;
    // Counting starts at 1, so the number in a text equals the line number in lxlog's reports.
    for (size_t i = 1; i <= kLines; ++i)
        strInput += "paused server line " + std::to_string(i) + "\n";
    std::string strErr;
    EXPECT_EQ(RunLxlog({"--timeout", "20"}, strInput, &strErr), 1);
    const ULONG ulOverruns = Pair(ReadFile(), 0x40);
    Drain();
    const size_t cStored = m_aRecords.size();
    ASSERT_GT(cStored, 0u);
    // What was stored must be the first lines without a gap: a later line may not slip in ahead of
    // one that was lost.
    for (size_t i = 0; i < cStored; ++i)
        ASSERT_EQ(m_aRecords[i].Message(), Utf8ToUtf16("paused server line " + std::to_string(i + 1))) << i;
    const size_t cLost = kLines - cStored;
    EXPECT_EQ(ulOverruns, cLost);

    // One line per batch, the batches in order and without gaps up to the last line, their
    // losses adding up; then the total.
    const std::regex batchLine(R"(lxlog: lines? (\d+)(?:-(\d+))?: the IPC buffer stayed full: (\d+) messages? lost)");
    std::istringstream lines(strErr);
    std::string strLine, strLast;
    size_t cBatches = 0, cLostInBatches = 0, iNextLine = 0;
    while (std::getline(lines, strLine)) {
        std::smatch m;
        // The first line of another form must be the total; it is kept and checked after the loop.
        if (!std::regex_match(strLine, m, batchLine)) {
            strLast = strLine;
            break;
        }
        const size_t iFirst = std::stoul(m[1]), iLast = m[2].matched ? std::stoul(m[2]) : iFirst;
        // 0 means that no batch has been seen yet. The first one reported may start at any line,
        // since batches stored in full before it are not reported.
        if (iNextLine != 0) {
            EXPECT_EQ(iFirst, iNextLine) << strLine;
        }
        iNextLine = iLast + 1;
        cLostInBatches += std::stoul(m[3]);
        ++cBatches;
    }
    EXPECT_GT(cBatches, 1u) << strErr;
    EXPECT_EQ(iNextLine, kLines + 1) << strErr;
    EXPECT_EQ(cLostInBatches, cLost);
    EXPECT_EQ(strLast, "lxlog: " + std::to_string(cLost) + " of " + std::to_string(kLines) + " messages lost");
    // Nothing may follow the total.
    EXPECT_FALSE(std::getline(lines, strLine)) << strLine;
}

// The server drains again after a batch was lost: the lines that come later are logged.
TEST_F(Lxlog, LinesAfterALostBatchAreLoggedWhenThereIsRoomAgain)
{
    CreateBuffer(1024 + 2048); // room for about 17 short records
    OpenServerObjects();
    CLxlog lxlog({"--timeout", "50"});
    std::string strFirst;
    for (int i = 1; i <= 40; ++i)
        strFirst += "first " + std::to_string(i) + "\n";
    // The 40 lines take 9 * 8 + 31 * 9 = 351 bytes, and POSIX lets PIPE_BUF be no smaller than
    // 512.
    lxlog.Write(strFirst); // below PIPE_BUF: one read, one batch
    // The drain has to wait for this report. Done earlier, it would make room for lines that are
    // meant to be lost.
    ASSERT_TRUE(lxlog.WaitForErr("lxlog: lines 1-40: the IPC buffer stayed full: "));
    Drain();
    const size_t cFirstStored = m_aRecords.size();
    ASSERT_GT(cFirstStored, 0u);
    ASSERT_LT(cFirstStored, 40u);
    lxlog.Write("second 1\nsecond 2\nsecond 3\n");
    // The status stays 1 although the later lines were stored: a loss is not forgotten.
    EXPECT_EQ(lxlog.Wait(), 1);
    Drain();
    ASSERT_EQ(m_aRecords.size(), cFirstStored + 3);
    for (size_t i = 0; i < cFirstStored; ++i)
        EXPECT_EQ(m_aRecords[i].Message(), Utf8ToUtf16("first " + std::to_string(i + 1)));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(m_aRecords[cFirstStored + i].Message(), Utf8ToUtf16("second " + std::to_string(i + 1)));
    // If 17 of the first lines were stored, 23 are lost, and the total says 23 of 43, with the
    // three later lines counted in.
    const std::string strLost = std::to_string(40 - cFirstStored);
    EXPECT_EQ(lxlog.Err(), "lxlog: lines 1-40: the IPC buffer stayed full: " + strLost + " messages lost\n" +
                               "lxlog: " + strLost + " of 43 messages lost\n");
}

TEST_F(Lxlog, ANulByteIsLoggedAsAReplacementCharacterWithAWarning)
{
    CreateBuffer(65536);
    OpenServerObjects();
    std::string strErr;
    // The length must be given, as the text would otherwise end at the first NUL: 4 + 6 + 3 = 13
    // bytes. The status is 0 because a replaced byte is no lost message.
    EXPECT_EQ(RunLxlog({}, std::string("a\0b\nplain\n\0\0\n", 13), &strErr), 0);
    EXPECT_EQ(strErr, "lxlog: line 1: a NUL byte cannot be logged: it is logged as U+FFFD\n"
                      "lxlog: line 3: NUL bytes cannot be logged: they are logged as U+FFFD\n");
    Drain();
    ASSERT_EQ(m_aRecords.size(), 3u);
    EXPECT_EQ(m_aRecords[0].Message(), u"a\uFFFDb");
    EXPECT_EQ(m_aRecords[1].Message(), u"plain");
    EXPECT_EQ(m_aRecords[2].Message(), u"\uFFFD\uFFFD");
}

TEST_F(Lxlog, TwoWritersAtOnceLoseNothingAndKeepTheirOrder)
{
    constexpr int kLines = 20000;
    CreateBuffer(1024 + 32768); // small: the writers wait for the drain again and again
    OpenServerObjects();
    bool bStop = false;
    std::mutex mtx;
    std::thread server([&] {
        const HANDLE ah[] = {m_hevtLowMem, m_hevtNewMsgs};
        // Each round drains before it looks at bStop, and the limit of 20 ms keeps it from waiting
        // for an event that no longer comes.
        for (;;) {
            WaitForMultipleObjects(2, ah, FALSE, 20);
            Drain();
            std::lock_guard<std::mutex> lock(mtx);
            if (bStop)
                return;
        }
    });
    std::vector<std::string> astrInput(2);
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kLines; ++i)
            astrInput[w] += "writer " + std::to_string(w) + " line " + std::to_string(i) + "\n";
    }
    {
        // One writer encrypts and the other does not, so both kinds of record lie mixed in the
        // same buffer.
        CLxlog a({"--component", "w0"}), b({"--component", "w1", "--encrypt"});
        // Each input has a thread of its own, because Write can block while lxlog waits for room
        // in the buffer. Written one after the other, the inputs would not keep both programs busy
        // together.
        std::thread ta([&] { a.Write(astrInput[0]); a.CloseInput(); });
        std::thread tb([&] { b.Write(astrInput[1]); b.CloseInput(); });
        ta.join();
        tb.join();
        EXPECT_EQ(a.Wait(), 0) << a.Err();
        EXPECT_EQ(b.Wait(), 0) << b.Err();
    }
    {
        std::lock_guard<std::mutex> lock(mtx);
        // Set after both writers have ended, so the server goes on making room for as long as
        // either needs it.
        bStop = true;
    }
    server.join();
    Drain();
    EXPECT_EQ(m_cBadChecksums, 0);

    std::map<std::u16string, std::vector<std::u16string>> byWriter;
    // Each component must show a single process ID, and the two must differ: the records really
    // come from two processes.
    std::map<std::u16string, std::set<ULONG>> pids;
    for (const READRECORD& r : m_aRecords) {
        byWriter[r.astrTexts[1]].push_back(r.Message());
        pids[r.astrTexts[1]].insert(r.ulPID);
    }
    ASSERT_EQ(byWriter.size(), 2u);
    for (int w = 0; w < 2; ++w) {
        const std::u16string strComponent = u"w" + Utf8ToUtf16(std::to_string(w));
        const std::vector<std::u16string>& a = byWriter[strComponent];
        ASSERT_EQ(a.size(), static_cast<size_t>(kLines)) << w;
        for (int i = 0; i < kLines; ++i) {
            ASSERT_EQ(a[i], Utf8ToUtf16("writer " + std::to_string(w) + " line " + std::to_string(i))) << w << " " << i;
        }
        EXPECT_EQ(pids[strComponent].size(), 1u);
    }
    EXPECT_NE(*pids[u"w0"].begin(), *pids[u"w1"].begin());
}
