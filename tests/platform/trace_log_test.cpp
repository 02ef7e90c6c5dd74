// The trace log is set up once per process, so every case runs in a child process.
#include "RegistryTestSupport.h"

#include "platform/files/TraceLog.h"

#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each case builds a directory prefix inside the sandbox, lets a child write through TraceLog and
// reads the resulting file back in the parent.
class TraceLogTest : public CSandboxTest {
protected:
    // Runs fn in a child whose LXLogDir is pszLogDir (unset when null).
    template <class F>
    static void InChild(const char* pszLogDir, F&& fn)
    {
        // The variable is set in the child before fn makes the child's first TraceLog call, so the
        // parent's own environment does not change.
        pid_t pid = ForkChild([&] {
            if (pszLogDir)
                setenv("LXLogDir", pszLogDir, 1);
            else
                unsetenv("LXLogDir");
            fn();
            return 0;
        });
        ASSERT_EQ(WaitChild(pid), 0);
    }

    // The banner as the log's first line names the trace module's file.
    static std::string Banner(const std::string& log)
    {
        // The first ":48>" ends the path, so the banner matches whatever source directory the
        // build used. In "<a/b.cpp:48>" it is found at 8, and the 7 characters from index 1 are
        // "a/b.cpp".
        std::string file = log.substr(1, log.find(":48>") - 1);
        EXPECT_TRUE(file.ends_with("platform/files/TraceLog.cpp")) << file;
        return "<" + file + ":48>\t\t\n\n\n\n" +
               "<" + file + ":49>\t\t--------------------------------------\n" +
               "<" + file + ":50>\t\t--           Ver: 3.0.0.5           --\n" +
               "<" + file + ":51>\t\t--                                  --\n";
    }
};

TEST_F(TraceLogTest, BannerOnceThenOneWholeLinePerCallFromEveryThread)
{
    std::string dir = Root().string() + "/";
    auto run = [] {
        // The barrier makes the two threads race for the one-time setup, which must still write a
        // single banner.
        std::barrier start(2);
        auto work = [&](int t) {
            start.arrive_and_wait();   // both threads make the first call at once
            for (int i = 0; i < 200; ++i)
                TraceLog("Request.cpp", 100 + t, "thread %d line %d %s", t, i, std::string(300, 'x').c_str());
        };
        std::thread a(work, 0), b(work, 1);
        a.join();
        b.join();
    };
    // InChild waits for its child, so the two processes write one after the other and their lines
    // cannot mix.
    InChild(dir.c_str(), run);
    InChild(dir.c_str(), run);   // a second start appends after a new banner

    std::string log = ReadFile(Root() / "Server.log");
    std::string banner = Banner(log);
    ASSERT_EQ(log.rfind(banner, 0), 0u);
    size_t second = log.find(banner, banner.size());
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(log.find(banner, second + banner.size()), std::string::npos);
    // Each part holds the lines of one child: from the first banner to the second, then from the
    // second to the end of the file.
    for (std::string part : {log.substr(banner.size(), second - banner.size()), log.substr(second + banner.size())}) {
        std::vector<int> next(2, 0);
        size_t lines = 0;
        for (size_t b = 0; b < part.size(); ++lines) {
            size_t e = part.find('\n', b);
            ASSERT_NE(e, std::string::npos);
            std::string line = part.substr(b, e - b);
            b = e + 1;
            // '<' is index 0, "Request.cpp" fills 1 to 11, ':' is 12 and "10" is 13 and 14, which
            // leaves the thread's digit at 15.
            int t = line.size() > 16 ? line[15] - '0' : -1;   // "<Request.cpp:10T>"
            ASSERT_TRUE(t == 0 || t == 1) << line;
            // The threads may interleave freely, but each one's numbers must rise by one, so a
            // lost, doubled, torn or reordered line fails here.
            EXPECT_EQ(line, "<Request.cpp:10" + std::to_string(t) + ">\t\tthread " + std::to_string(t) + " line " +
                                std::to_string(next[t]++) + " " + std::string(300, 'x'));
        }
        EXPECT_EQ(lines, 400u);
    }
}

TEST_F(TraceLogTest, TheDirectoryIsAPrefixOfTheFileName)
{
    // There is no slash at the end, so the file name is joined on directly and gives
    // "traceServer.log".
    std::string prefix = Root().string() + "/trace";
    InChild(prefix.c_str(), [] { TraceLog("a.cpp", 1, "%s", std::string(2000, 'y').c_str()); });
    EXPECT_FALSE(std::filesystem::exists(Root() / "trace" / "Server.log"));
    std::string log = ReadFile(Root() / "traceServer.log");
    EXPECT_TRUE(log.ends_with("<a.cpp:1>\t\t" + std::string(999, 'y') + "\n"));   // the text is cut

    InChild(nullptr, [] { TraceLog("a.cpp", 1, "no log"); });
    EXPECT_EQ(ReadFile(Root() / "traceServer.log"), log);
}

TEST_F(TraceLogTest, APathOfMoreThan999BytesDisablesTheLog)
{
    // Both prefixes name the sandbox folder ("/./" repeated); the file name adds 10 bytes.
    auto prefix = [&](size_t cbPath) {
        std::string p = Root().string() + "/";
        while (p.size() + 2 + 10 <= cbPath)
            p += "./";
        // With a root of 20 bytes p starts at 21 and the loop stops at 989. A path of 999 then
        // needs no filler, and one of 1000 needs one extra slash.
        p.insert(p.size() - 1, std::string(cbPath - 10 - p.size(), '/'));
        EXPECT_EQ(p.size() + 10, cbPath);
        return p;
    };
    std::string tooLong = prefix(1000), longest = prefix(999);
    InChild(tooLong.c_str(), [] { TraceLog("a.cpp", 1, "too long"); });
    // Both prefixes lead to the same file, so its absence has to be checked before the longest
    // path creates it.
    EXPECT_FALSE(std::filesystem::exists(Root() / "Server.log"));
    InChild(longest.c_str(), [] { TraceLog("a.cpp", 1, "fits"); });
    EXPECT_TRUE(ReadFile(Root() / "Server.log").ends_with("<a.cpp:1>\t\tfits\n"));
}

} // namespace
