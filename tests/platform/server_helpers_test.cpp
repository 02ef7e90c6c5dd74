/*
 * Checks helpers for paths, modules, memory, error texts and file replacement against the running
 * process and real files. Wide results are turned into UTF-8, so they can be compared with the
 * same narrow texts. Several outputs hold a marker such as "unchanged" or "x" before the call,
 * which tells a helper that clears or overwrites its output from one that leaves it alone. After a
 * failure GetLastError is read before the next helper call can change it.
 */
#include "RegistryTestSupport.h"

#include "platform/files/ServerHelpers.h"
#include "platform/base/Utf16.h"

#include <gnu/libc-version.h>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

TEST(AppendFileName, AddsOneSeparatorAndRefusesWhatDoesNotFit)
{
    struct Case {
        const char* path;
        const char* result;
    } cases[] = {
        {"", "Server.log"},
        {"/var/log", "/var/log/Server.log"},
        {"/var/log/", "/var/log/Server.log"},
        {"/", "/Server.log"},
    };
    for (const auto& c : cases) {
        char sz[64];
        std::strcpy(sz, c.path);
        ASSERT_TRUE(AppendFileName(sz, sizeof sz, "Server.log"));
        EXPECT_STREQ(sz, c.result);
        WCHAR wsz[64];
        WcsCpy(wsz, ToUtf16(c.path).c_str());
        ASSERT_TRUE(AppendFileName(wsz, 64, u"Server.log"));
        EXPECT_EQ(ToUtf8(wsz), c.result);
    }
    char sz[19] = "/var/log";
    EXPECT_TRUE(AppendFileName(sz, sizeof sz, "Server.lo"));   // 18 characters and the NUL
    std::strcpy(sz, "/var/log");
    // The full name needs 8 + 1 + 10 characters and the NUL, 20 bytes for a buffer of 19. A
    // refused append must leave the path as it was, neither cut nor with a separator added.
    EXPECT_FALSE(AppendFileName(sz, sizeof sz, "Server.log"));
    EXPECT_STREQ(sz, "/var/log");
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(ModulePaths, TheProgramAndTheModuleOfAnAddress)
{
    std::string exe = std::filesystem::canonical("/proc/self/exe").string();
    char sz[4096];
    WCHAR wsz[4096];
    EXPECT_EQ(GetModulePath(sz, sizeof sz), exe.size());
    EXPECT_EQ(sz, exe);
    EXPECT_EQ(GetModulePath(wsz, 4096), exe.size());
    EXPECT_EQ(ToUtf8(wsz), exe);
    std::strcpy(sz, "unchanged");
    // The size given is the bare length, one short of what the path and its NUL take. Unlike
    // AppendFileName, a failure here empties the buffer.
    EXPECT_EQ(GetModulePath(sz, static_cast<DWORD>(exe.size())), 0u);   // no room for the NUL
    EXPECT_STREQ(sz, "");
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    std::u16string dir = u"unchanged";
    ASSERT_TRUE(GetModuleDir(dir));
    EXPECT_EQ(Utf16ToUtf8(dir), std::filesystem::path(exe).parent_path().string());

    // Code of this program, code of the C library, and memory that is no module.
    EXPECT_EQ(GetModulePathOfAddress(sz, reinterpret_cast<const void*>(&GetModuleDir), sizeof sz), exe.size());
    EXPECT_EQ(sz, exe);
    // The C library's path differs between systems, so only a nonzero length and "libc" in the
    // path are expected.
    ASSERT_GT(GetModulePathOfAddress(wsz, reinterpret_cast<const void*>(&gnu_get_libc_version), 4096), 0u);
    EXPECT_NE(ToUtf8(wsz).find("libc"), std::string::npos) << ToUtf8(wsz);
    auto heap = std::make_unique<int>(1);
    std::strcpy(sz, "unchanged");
    EXPECT_EQ(GetModulePathOfAddress(sz, heap.get(), sizeof sz), 0u);
    EXPECT_STREQ(sz, "");
}

TEST(PrivateMemory, CountsAnonymousMemoryInUse)
{
    DWORDLONG before = GetPrivateMemoryNT();
    EXPECT_GT(before, 0u);
    constexpr size_t kSize = 64 << 20;
    std::unique_ptr<char[]> block(new char[kSize]);
    std::memset(block.get(), 1, kSize);   // touched, so resident
    DWORDLONG after = GetPrivateMemoryNT();
    // The block is 67108864 bytes. Only half of it is demanded as growth, which leaves room for
    // other memory to be given back between the two readings.
    EXPECT_GE(after, before + kSize / 2);
    EXPECT_GE(GetPrivateMemory9x(), before + kSize / 2);
    EXPECT_EQ(block[kSize - 1], 1);
}

TEST(SystemErrorText, TextsAndTheDefault)
{
    struct Case {
        DWORD error;
        const char* text;
    } cases[] = {
        {0, "Unknown Windows error."},   // even though 0 has a text
        {ERROR_ALREADY_EXISTS, "Unknown Windows error."},
        {ERROR_ACCESS_DENIED, "Access is denied."},
        {0x80070005, "Access is denied."},   // HRESULT_FROM_WIN32
        {WSAECONNREFUSED, "No connection could be made because the target machine actively refused it."},
        {0x12345, "Unknown Windows error."},
    };
    for (const auto& c : cases) {
        char sz[256] = "x";
        GetSystemErrorText(c.error, sz, sizeof sz, "Unknown Windows error.");
        EXPECT_STREQ(sz, c.text) << c.error;
        WCHAR wsz[256] = u"x";
        GetSystemErrorText(c.error, wsz, 256, u"Unknown Windows error.");
        EXPECT_EQ(ToUtf8(wsz), c.text);
    }
    char sz[8] = "x";
    GetSystemErrorText(0, sz, sizeof sz, nullptr);
    EXPECT_STREQ(sz, "");
    // The 17 characters of the access text cannot fit in 8 bytes, so the default is taken instead,
    // and that is cut to 7 characters and the NUL.
    GetSystemErrorText(ERROR_ACCESS_DENIED, sz, sizeof sz, "Default text");   // the text does not fit
    EXPECT_STREQ(sz, "Default");
}

using ReplaceFileByMoveTest = CSandboxTest;

TEST_F(ReplaceFileByMoveTest, RenamesReplacingOnlyWhenAsked)
{
    auto src = Root() / "new.lxc", dst = Root() / "server.lxc";
    // The temporary streams close at the end of each statement, so both files are fully written
    // before the move.
    std::ofstream(src) << "new";
    std::ofstream(dst) << "old";
    EXPECT_FALSE(ReplaceFileByMove(src.c_str(), dst.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFile(dst), "old");
    ASSERT_TRUE(ReplaceFileByMove(src.c_str(), dst.c_str(), TRUE));
    EXPECT_EQ(ReadFile(dst), "new");
    EXPECT_FALSE(std::filesystem::exists(src));
    // The move above used up the source. A missing source must fail without touching the target,
    // even with replacing allowed.
    EXPECT_FALSE(ReplaceFileByMove(src.c_str(), dst.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadFile(dst), "new");
}

TEST_F(ReplaceFileByMoveTest, CopiesAcrossFileSystems)
{
    // /dev/shm is a memory file system; the sandbox normally lies on another.
    struct stat shm {}, sandbox {};
    ASSERT_EQ(stat(Root().c_str(), &sandbox), 0);
    // A rename works only within one file system, so equal device numbers would leave the move
    // across file systems untried.
    if (stat("/dev/shm", &shm) != 0 || shm.st_dev == sandbox.st_dev)
        GTEST_SKIP() << "no second file system to move across";
    std::string src = "/dev/shm/lxmove-test-" + std::to_string(getpid());
    std::string content(200000, 'c');
    std::ofstream(src) << content;
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so the check
    // below shows that the mode was carried over.
    ASSERT_EQ(chmod(src.c_str(), 0640), 0);
    auto dst = Root() / "server.lxc";
    std::ofstream(dst) << "old";

    EXPECT_FALSE(ReplaceFileByMove(src.c_str(), dst.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadFile(dst), "old");
    ASSERT_TRUE(ReplaceFileByMove(src.c_str(), dst.c_str(), TRUE));
    EXPECT_EQ(ReadFile(dst), content);
    EXPECT_FALSE(std::filesystem::exists(src));
    struct stat st {};
    ASSERT_EQ(stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left beside the target.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(Root()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

} // namespace
