// Files by handle, shared mappings of them, and the guarded copy over a file that another
// process shrinks.
#include "RegistryTestSupport.h"

#include "platform/files/FileMapping.h"
#include "platform/files/GuardedCopy.h"
#include "platform/objects/SecurityAttributes.h"
#include "platform/base/Utf16.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <vector>

namespace {
class FileMapping : public CSandboxTest {
protected:
    std::u16string PathW(const char* pszName) const { return Utf8ToUtf16((Root() / pszName).string()); }

    // Creates the file when it is missing and opens it otherwise. Both succeed, so a caller that
    // must know which happened reads GetLastError before making another call.
    static HANDLE OpenAlways(const std::u16string& strPath, LPSECURITY_ATTRIBUTES psa = nullptr)
    {
        return CreateFileW(strPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, psa,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    }

    // A file of cb bytes mapped for writing; the handles are closed, the view stays.
    BYTE* MapNewFile(const char* pszName, DWORD cb)
    {
        // An existing file is opened, not replaced, so a second call with the same name gives
        // another view of the same bytes. The caller checks the result for null and unmaps it.
        HANDLE hFile = OpenAlways(PathW(pszName));
        EXPECT_NE(hFile, INVALID_HANDLE_VALUE);
        // A cb of 0 takes the file's present length; a larger one than the file has lengthens it.
        HANDLE hMap = CreateFileMappingW(hFile, nullptr, PAGE_READWRITE, 0, cb, nullptr);
        EXPECT_NE(hMap, nullptr);
        // Offset 0 and length 0 map the whole of the mapping.
        auto* pb = static_cast<BYTE*>(MapViewOfFile(hMap, FILE_MAP_WRITE, 0, 0, 0));
        CloseHandle(hMap);
        CloseHandle(hFile);
        return pb;
    }
};

// Gives the permission bits, or 0 when the file cannot be examined, which matches neither mode
// expected below.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

TEST_F(FileMapping, OpenAlwaysTellsWhetherTheFileExistedAndMakesItForEveryAccountOnRequest)
{
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    // A DACL that is present but null grants access to everyone; this is the request that should
    // lead to mode 0666.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};

    // This mask would cut 0666 down to 0600, so the shared file shows that its mode is set in
    // spite of it. The mask belongs to the whole process and is put back before the assertions
    // that can leave the test.
    const mode_t old = umask(077);
    HANDLE hShared = OpenAlways(PathW("shared.lxd"), &sa);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE hPrivate = OpenAlways(PathW("private.lxd"));
    umask(old);
    ASSERT_NE(hShared, INVALID_HANDLE_VALUE);
    ASSERT_NE(hPrivate, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ModeOf(Root() / "shared.lxd"), 0666u);
    EXPECT_EQ(ModeOf(Root() / "private.lxd"), 0600u);

    HANDLE hAgain = OpenAlways(PathW("shared.lxd"), &sa);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    for (HANDLE h : {hShared, hPrivate, hAgain})
        CloseHandle(h);

    EXPECT_EQ(CreateFileW(PathW("missing.lxd").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(DeleteFileW(PathW("private.lxd").c_str()));
    EXPECT_FALSE(std::filesystem::exists(Root() / "private.lxd"));
    EXPECT_FALSE(DeleteFileW(PathW("private.lxd").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileMapping, ALinkOrAFolderInPlaceOfTheFileIsRefusedAndLeftAlone)
{
    const std::filesystem::path target = Root() / "target";
    { std::ofstream(target) << "keep"; }
    std::filesystem::create_symlink(target, Root() / "link.lxd");
    std::filesystem::create_directory(Root() / "dir.lxd");
    // The link leads to an existing ordinary file, so an open that followed it would succeed; the
    // refusal is of the link itself.
    for (const char* pszName : {"link.lxd", "dir.lxd"}) {
        EXPECT_EQ(OpenAlways(PathW(pszName)), INVALID_HANDLE_VALUE) << pszName;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << pszName;
    }
    EXPECT_EQ(ReadFile(target), "keep");
}

TEST_F(FileMapping, TheFilePointerSetsTheEndOfTheFile)
{
    HANDLE h = OpenAlways(PathW("size.lxd"));
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Starts nonzero to show that the high half of the size is written even when it is 0.
    DWORD dwHigh = 7;
    EXPECT_EQ(GetFileSize(h, &dwHigh), 0u);
    EXPECT_EQ(dwHigh, 0u);
    // Moving the pointer past the end does not change the size; SetEndOfFile then makes the
    // pointer's place the end, whether that lengthens or cuts the file.
    EXPECT_EQ(SetFilePointer(h, 1000000, nullptr, FILE_BEGIN), 1000000u);
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 1000000u);
    // Counted back from the end: 1000000 - 1000 = 999000, so the next SetEndOfFile shortens the
    // file.
    EXPECT_EQ(SetFilePointer(h, -1000, nullptr, FILE_END), 999000u);
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 999000u);
    // The high half goes in and comes back through this variable, and the return value carries the
    // low half alone.
    LONG lHigh = 1;
    EXPECT_EQ(SetFilePointer(h, 16, &lHigh, FILE_BEGIN), 16u); // 4 GiB + 16
    EXPECT_EQ(lHigh, 1);
    // 7 is none of the three starting points a move can be counted from.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(h);
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileMapping, ViewsOfOneFileShareTheirBytesWithTheFile)
{
    // Size 0 means the length of the file, and with an empty file that leaves nothing to map.
    HANDLE hEmpty = OpenAlways(PathW("empty.lxd"));
    EXPECT_EQ(CreateFileMappingW(hEmpty, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    CloseHandle(hEmpty);

    BYTE* pb1 = MapNewFile("shared.lxd", 8192); // the mapping makes the file that long
    BYTE* pb2 = MapNewFile("shared.lxd", 0);
    ASSERT_NE(pb1, nullptr);
    ASSERT_NE(pb2, nullptr);
    EXPECT_EQ(std::filesystem::file_size(Root() / "shared.lxd"), 8192u);
    // Offset 5000 lies in the second 4096-byte page, so sharing is shown beyond the start of the
    // view.
    std::memcpy(pb1 + 5000, "LXIPC", 5);
    EXPECT_EQ(std::memcmp(pb2 + 5000, "LXIPC", 5), 0);
    // The flushed range may begin anywhere inside a view, unlike the address given to
    // UnmapViewOfFile.
    EXPECT_TRUE(FlushViewOfFile(pb1 + 5000, 5));
    EXPECT_EQ(ReadFile(Root() / "shared.lxd").substr(5000, 5), "LXIPC");

    // A view is released by its first address; one further in is refused, even on a page boundary,
    // and the view stays mapped.
    EXPECT_FALSE(UnmapViewOfFile(pb1 + 4096));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_TRUE(UnmapViewOfFile(pb1));
    EXPECT_FALSE(FlushViewOfFile(pb1, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_TRUE(UnmapViewOfFile(pb2));

    // A read-only file maps read-only only.
    HANDLE hRead = CreateFileW(PathW("shared.lxd").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(CreateFileMappingW(hRead, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE hMap = CreateFileMappingW(hRead, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(hMap, nullptr);
    // A view cannot ask for more access than its mapping was created with.
    EXPECT_EQ(MapViewOfFile(hMap, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The view begins at file offset 4096, so the bytes at 5000 are found 904 bytes into it.
    auto* pbRead = static_cast<const BYTE*>(MapViewOfFile(hMap, FILE_MAP_READ, 0, 4096, 0));
    ASSERT_NE(pbRead, nullptr);
    EXPECT_EQ(std::memcmp(pbRead + 5000 - 4096, "LXIPC", 5), 0);
    EXPECT_EQ(MapViewOfFile(hMap, FILE_MAP_READ, 0, 100, 0), nullptr); // not on a page
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(UnmapViewOfFile(pbRead));
    CloseHandle(hMap);
    CloseHandle(hRead);
}

TEST_F(FileMapping, AGuardedCopyFailsWhereAnotherProcessCutTheFileShort)
{
    BYTE* pb = MapNewFile("cut.lxd", 65536);
    ASSERT_NE(pb, nullptr);
    std::memset(pb, 0x5A, 65536);
    const std::string path = (Root() / "cut.lxd").string();
    // The child cuts the file to its first 4096 bytes while this process keeps its view of 65536.
    // Touching a page past the new end now raises SIGBUS. Waiting for exit status 0 ensures that
    // the cut is done before the copies begin.
    ASSERT_EQ(WaitChild(ForkChild([&] { return truncate(path.c_str(), 4096) == 0 ? 0 : 1; })), 0);

    std::vector<BYTE> ab(8192, 0);
    EXPECT_TRUE(GuardedCopy(ab.data(), pb, 4096));
    EXPECT_EQ(ab[4095], 0x5A);
    SetLastError(0);
    EXPECT_FALSE(GuardedCopy(ab.data(), pb, 8192)); // runs past the new end
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    // Here the source lies wholly past the end, where the copy above began on good bytes.
    EXPECT_FALSE(GuardedCopy(ab.data(), pb + 32768, 16));
    EXPECT_TRUE(GuardedCopy(pb + 100, "ok", 2)); // writing within the file still works
    // The guard covers the destination as well: this time the fault comes from the write, not the
    // read.
    EXPECT_FALSE(GuardedCopy(pb + 40000, "no", 2));
    EXPECT_EQ(std::memcmp(pb + 100, "ok", 2), 0);
    EXPECT_TRUE(UnmapViewOfFile(pb));
}

namespace {
// A status that FaultOutsideAGuardedCopy does not use itself, so 42 proves that this handler ran.
void ExitOnBusError(int) { _exit(42); }

// Touches a page of a file mapping past the end of its (shrunk) file, outside a guarded
// copy, after a first guarded copy has installed the guard.
void FaultOutsideAGuardedCopy()
{
    char templ[] = "/tmp/lxbuserror-XXXXXX";
    const int fd = mkstemp(templ);
    // Unlinked at once: the file lives on through its descriptor and leaves nothing behind when
    // the process dies.
    unlink(templ);
    if (fd < 0 || ftruncate(fd, 65536) != 0)
        _exit(1);
    // Volatile keeps the compiler from dropping the later read, whose value is not used.
    auto* pb = static_cast<volatile BYTE*>(mmap(nullptr, 65536, PROT_READ, MAP_SHARED, fd, 0));
    if (pb == MAP_FAILED || ftruncate(fd, 4096) != 0)
        _exit(1);
    BYTE b = 0;
    // The first page is still in the file, so this copy does not fault; it is made for its effect
    // of installing the guard.
    GuardedCopy(&b, const_cast<BYTE*>(pb), 1);
    // 20000 is past the 4096 bytes left, and no guarded copy is running to catch the fault.
    [[maybe_unused]] BYTE bFault = pb[20000];
    // Reached if the read raised no fatal signal; status 0 then fails both expectations of the
    // test.
    _exit(0);
}
} // namespace

TEST(GuardedCopy, ABusErrorOutsideAGuardedCopyReachesTheHandlerBeforeIt)
{
    // Each statement runs in a new process, where the guard is installed for the first time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler is set before the first guarded copy, so the guard is installed over it and has
    // to pass the foreign fault on.
    EXPECT_EXIT(
        {
            struct sigaction sa{};
            sa.sa_handler = ExitOnBusError;
            sigaction(SIGBUS, &sa, nullptr);
            FaultOutsideAGuardedCopy();
        },
        ::testing::ExitedWithCode(42), "");
    // With no handler set before, the fault must still end the process instead of being swallowed
    // or retried for ever.
    EXPECT_DEATH(FaultOutsideAGuardedCopy(), "");
}
