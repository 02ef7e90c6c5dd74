// Opens of the server's files by path: the sequential read that denies sharing, the log
// opened for appending, and the new file with a name of its own.
#include "RegistryTestSupport.h"

#include "platform/files/FileOpen.h"
#include "platform/base/WinError.h"

#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class FileOpen : public CSandboxTest {
protected:
    std::string Path(const char* pszName) const { return (Root() / pszName).string(); }

    void WriteBytes(const char* pszName, const std::string& strBytes) const
    {
        CUniqueFd file(::open(Path(pszName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_EQ(::write(file.Get(), strBytes.data(), strBytes.size()), static_cast<ssize_t>(strBytes.size()));
    }

    static mode_t ModeOf(const std::string& strPath)
    {
        struct stat st{};
        return ::lstat(strPath.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // Sets the umask for the scope.
    static std::unique_ptr<mode_t, void (*)(mode_t*)> Umask(mode_t mask)
    {
        return {new mode_t(::umask(mask)), [](mode_t* p) {
                    ::umask(*p);
                    delete p;
                }};
    }
};
} // namespace

TEST_F(FileOpen, SequentialReadOpensARegularFileAndLocksItAgainstSharing)
{
    WriteBytes("config.lxc", "abc");
    CUniqueFd file(OpenForSequentialRead(Path("config.lxc"), TRUE));
    ASSERT_TRUE(file.IsValid());
    // Blocking again once open, and at its start.
    EXPECT_EQ(::fcntl(file.Get(), F_GETFL) & O_NONBLOCK, 0);
    char ab[4] = {};
    EXPECT_EQ(::read(file.Get(), ab, sizeof ab), 3);
    // A second open, by this process or another, is a sharing violation while the first lasts.
    SetLastError(0);
    EXPECT_EQ(OpenForSequentialRead(Path("config.lxc"), FALSE), -1);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    file.Reset();
    CUniqueFd again(OpenForSequentialRead(Path("config.lxc"), FALSE));
    EXPECT_TRUE(again.IsValid());
}

TEST_F(FileOpen, SequentialReadRefusesWhatIsNotARegularFile)
{
    WriteBytes("target", "abc");
    ASSERT_EQ(::symlink(Path("target").c_str(), Path("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
    struct Case {
        const char* pszName;
        BOOL blNoFollow;
        DWORD dwError; // 0: opens
    } cases[] = {
        {"link", TRUE, ERROR_CANTOPEN},
        {"link", FALSE, 0},
        // Refused without waiting for a writer.
        {"fifo", FALSE, ERROR_ACCESS_DENIED},
        {"folder", FALSE, ERROR_ACCESS_DENIED},
        {"missing", FALSE, ERROR_FILE_NOT_FOUND},
        {"missing/below", FALSE, ERROR_FILE_NOT_FOUND},
        {"target/below", FALSE, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        CUniqueFd file(OpenForSequentialRead(Path(c.pszName), c.blNoFollow));
        EXPECT_EQ(file.IsValid(), c.dwError == 0) << c.pszName;
        if (c.dwError != 0) {
            EXPECT_EQ(GetLastError(), c.dwError) << c.pszName;
        }
    }
}

TEST_F(FileOpen, AppendMakesTheFileWithTheModeAndAppendsToWhatIsThere)
{
    const auto mask = Umask(027);
    {
        CUniqueFd file = OpenForAppend(Path("log"), 0666);
        ASSERT_TRUE(file.IsValid());
        ASSERT_EQ(::write(file.Get(), "one ", 4), 4);
    }
    EXPECT_EQ(ModeOf(Path("log")), 0640u);
    {
        CUniqueFd file = OpenForAppend(Path("log"), 0600);
        ASSERT_TRUE(file.IsValid());
        ASSERT_EQ(::lseek(file.Get(), 0, SEEK_SET), 0);
        ASSERT_EQ(::write(file.Get(), "two", 3), 3);
    }
    EXPECT_EQ(ModeOf(Path("log")), 0640u);
    EXPECT_EQ(ReadFile(Root() / "log"), "one two");

    // Never through a symbolic link; a missing folder is the system's error.
    ASSERT_EQ(::symlink(Path("log").c_str(), Path("link").c_str()), 0);
    SetLastError(0);
    EXPECT_FALSE(OpenForAppend(Path("link"), 0600).IsValid());
    EXPECT_EQ(GetLastError(), ERROR_CANTOPEN);
    EXPECT_FALSE(OpenForAppend(Path("missing/log"), 0600).IsValid());
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadFile(Root() / "log"), "one two");
}

TEST_F(FileOpen, UniqueFilesGetNamesOfTheirOwnAndMode0600)
{
    const auto mask = Umask(0);
    std::set<std::string> names;
    for (int i = 0; i < 3; i++) {
        std::string strPath = Path("LXTXXXXXX.tmp");
        CUniqueFd file = CreateUniqueFile(strPath, 4);
        ASSERT_TRUE(file.IsValid());
        const std::string strName = strPath.substr(Root().string().size() + 1);
        EXPECT_EQ(strName.size(), 13u);
        EXPECT_EQ(strName.substr(0, 3), "LXT");
        EXPECT_EQ(strName.substr(9), ".tmp");
        EXPECT_NE(strName, "LXTXXXXXX.tmp");
        EXPECT_EQ(ModeOf(strPath), 0600u);
        EXPECT_EQ(std::filesystem::file_size(strPath), 0u);
        names.insert(strName);
    }
    EXPECT_EQ(names.size(), 3u);

    // Without its six X, or in a folder that is not there: the file is not made.
    std::string strBad = Path("LXT.tmp");
    SetLastError(0);
    EXPECT_FALSE(CreateUniqueFile(strBad, 4).IsValid());
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    std::string strMissing = Path("missing/.cache.XXXXXX");
    EXPECT_FALSE(CreateUniqueFile(strMissing, 0).IsValid());
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}
