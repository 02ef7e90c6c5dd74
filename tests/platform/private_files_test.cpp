// The files the viewer writes for the user: the private temporary folder (0700, its files
// 0600 whatever the umask, removed whole) and the replacement writer, whose file replaces its
// target only when every write succeeded, also when a write fails after earlier ones went
// through.
#include "RegistryTestSupport.h"

#include "platform/base/WinError.h"
#include "platform/files/PrivateTempFolder.h"
#include "platform/files/ReplacementWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class PrivateFilesTest : public CSandboxTest {
protected:
    void SetUp() override
    {
        CSandboxTest::SetUp();
        if (const char* psz = std::getenv("TMPDIR"))
            m_oldTmp = psz;
        m_temp = Root() / "tmp";
        fs::create_directories(m_temp);
        ::setenv("TMPDIR", m_temp.c_str(), 1);
        m_oldMask = ::umask(0); // the most permissive: the modes must not depend on it
    }
    void TearDown() override
    {
        ::umask(m_oldMask);
        if (m_oldTmp)
            ::setenv("TMPDIR", m_oldTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        CSandboxTest::TearDown();
    }

    fs::path m_temp;
    std::optional<std::string> m_oldTmp;
    mode_t m_oldMask = 022;
};

TEST_F(PrivateFilesTest, TheFolderAndItsFilesAreTheUsersAloneAndGoWithTheFolder)
{
    std::string strFirst, strSecond;
    fs::path folder;
    {
        CPrivateTempFolder temp("lxtest");
        EXPECT_TRUE(temp.GetPath().empty());
        ASSERT_TRUE(temp.WriteFile("message", ".txt", "abc\r\n", 5, strFirst));
        folder = temp.GetPath();
        EXPECT_EQ(folder.parent_path(), m_temp);
        EXPECT_EQ(folder.filename().string().rfind("lxtest-", 0), 0u);
        EXPECT_EQ(ModeOf(folder), 0700u);
        EXPECT_EQ(ModeOf(strFirst), 0600u);
        EXPECT_EQ(fs::path(strFirst).extension(), ".txt");
        EXPECT_EQ(ReadFile(strFirst), "abc\r\n");
        // The next file is another one in the same folder; an empty one is a file too.
        ASSERT_TRUE(temp.WriteFile("message", ".txt", "", 0, strSecond));
        EXPECT_NE(strSecond, strFirst);
        EXPECT_EQ(fs::path(strSecond).parent_path(), folder);
        EXPECT_EQ(fs::file_size(strSecond), 0u);
        // A name that would leave the folder is refused.
        std::string strPath;
        EXPECT_FALSE(temp.WriteFile("../message", ".txt", "x", 1, strPath));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_empty(m_temp));
}

TEST_F(PrivateFilesTest, AWriteThatFailsAfterEarlierOnesLeavesTheTargetAsItWas)
{
    const fs::path target = Root() / "export.txt";
    std::ofstream(target, std::ios::binary) << "old";
    // The first buffer is written, the second fails as a full disk.
    int nWrites = 0;
    CReplacementWriter::WriteFunction previous = CReplacementWriter::SetWriteFunction([&](int fd, const void* pv, size_t cb) {
        return ++nWrites == 1 ? static_cast<DWORD>(::write(fd, pv, cb) == static_cast<ssize_t>(cb) ? 0 : ERROR_WRITE_FAULT)
                              : ERROR_DISK_FULL;
    });
    CReplacementWriter writer;
    ASSERT_TRUE(writer.Create(target.string()));
    const std::string strLine(1000, 'x');
    for (int i = 0; i < 200; i++)
        writer.Write(strLine);
    EXPECT_EQ(writer.GetWriteError(), ERROR_DISK_FULL);
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    CReplacementWriter::SetWriteFunction(std::move(previous));
    EXPECT_EQ(nWrites, 2);
    EXPECT_EQ(ReadFile(target), "old");
    for (const fs::directory_entry& entry : fs::directory_iterator(Root()))
        EXPECT_EQ(entry.path().filename().string().find(".export.txt."), std::string::npos) << entry.path();

    // Without the failure the same writes replace it.
    ASSERT_TRUE(writer.Create(target.string()));
    for (int i = 0; i < 200; i++)
        writer.Write(strLine);
    EXPECT_TRUE(writer.Commit());
    EXPECT_EQ(fs::file_size(target), 200000u);
}

} // namespace
