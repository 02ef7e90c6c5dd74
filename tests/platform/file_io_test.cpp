// Reads, writes and sizes through file descriptors: whole transfers across short reads, the
// end of a file, and the Windows errors of failures.
#include "RegistryTestSupport.h"

#include "platform/files/FileIO.h"
#include "platform/files/UniqueFd.h"
#include "platform/base/WinError.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
// The fixture numbers its files so that one test can hold several at once, as
// FailuresAreTheWindowsErrorsOfTheSystemErrors does with two of the same bytes but different
// access.
class FileIO : public CSandboxTest {
protected:
    // A file of the bytes, open as oflags.
    CUniqueFd FileWith(const std::string& strBytes, int oflags = O_RDWR)
    {
        const std::string strPath = (Root() / ("f" + std::to_string(m_cFiles++))).string();
        // Opened for reading and writing whatever the caller asked for, because the bytes must be
        // written first.
        CUniqueFd file(::open(strPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        EXPECT_EQ(::write(file.Get(), strBytes.data(), strBytes.size()), static_cast<ssize_t>(strBytes.size()));
        // A second open has a position of its own, so such a descriptor starts at 0. With O_RDWR
        // the caller gets the descriptor just written through, which stands at the end of the
        // bytes; tests that read or write at a position seek first.
        if (oflags != O_RDWR)
            file.Reset(::open(strPath.c_str(), oflags | O_CLOEXEC));
        EXPECT_TRUE(file.IsValid());
        return file;
    }

    // The i / 251 term shifts the letters as the offset grows, so a block put at a wrong offset
    // shows up. Without it the text would repeat after 26 bytes: offsets 0 and 26 both give 'a',
    // but 260 gives (1820 + 1) % 26 = 1, a 'b'.
    static std::string Pattern(size_t cb)
    {
        std::string str(cb, '\0');
        for (size_t i = 0; i < cb; i++)
            str[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
        return str;
    }

    // A seek by zero from the current position reports it without moving it.
    static off_t Position(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

private:
    int m_cFiles = 0;
};

// Owns both ends: fds[0] reads, fds[1] writes. A test may close the writer early to give the
// reader an end of file.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe()
    {
        CloseWriter();
        ::close(fds[0]);
    }
    void CloseWriter()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        // Marks the end as closed, so the destructor does not close a number that another file may
        // have by then.
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};
} // namespace

TEST_F(FileIO, ReadAllGathersShortReadsUntilTheCountOrTheEnd)
{
    // A pipe hands each write over as a read of its own: ReadAll goes on to the count.
    Pipe pipe;
    ASSERT_EQ(::write(pipe.fds[1], "abc", 3), 3);
    ASSERT_EQ(::write(pipe.fds[1], "defg", 4), 4);
    char ab[16] = {};
    size_t cb = 99;
    // Seven bytes wait in the pipe; five are taken across both writes and "fg" stays for the next
    // read.
    EXPECT_EQ(ReadAll(pipe.fds[0], ab, 5, &cb), 0u);
    EXPECT_EQ(cb, 5u);
    EXPECT_EQ(std::string(ab, cb), "abcde");
    // With a writer still open, a read of 16 bytes would wait for more after "fg" instead of
    // meeting the end.
    pipe.CloseWriter();
    EXPECT_EQ(ReadAll(pipe.fds[0], ab, sizeof ab, &cb), 0u);
    EXPECT_EQ(std::string(ab, cb), "fg");
    // Being at the end already is a success with a count of 0, not an error.
    EXPECT_EQ(ReadAll(pipe.fds[0], ab, sizeof ab, &cb), 0u);
    EXPECT_EQ(cb, 0u);

    // A regular file: fewer bytes only where it ends; the count may be left out.
    CUniqueFd file = FileWith("0123456789");
    ASSERT_EQ(::lseek(file.Get(), 4, SEEK_SET), 4);
    EXPECT_EQ(ReadAll(file.Get(), ab, sizeof ab, &cb), 0u);
    EXPECT_EQ(std::string(ab, cb), "456789");
    EXPECT_EQ(ReadAll(file.Get(), ab, 0, nullptr), 0u);
}

TEST_F(FileIO, ReadAllAtReadsFromTheOffsetAndLeavesThePosition)
{
    const std::string strBytes = Pattern(100000);
    CUniqueFd file = FileWith(strBytes);
    ASSERT_EQ(::lseek(file.Get(), 3, SEEK_SET), 3);
    std::string str(70000, '\0');
    size_t cb = 0;
    // 70000 bytes are asked for at 40000 of 100000, so 60000 remain to be read.
    EXPECT_EQ(ReadAllAt(file.Get(), str.data(), str.size(), 40000, &cb), 0u);
    EXPECT_EQ(cb, 60000u);
    EXPECT_EQ(str.substr(0, cb), strBytes.substr(40000));
    EXPECT_EQ(Position(file.Get()), 3);
    // An offset past the end also succeeds with nothing read.
    EXPECT_EQ(ReadAllAt(file.Get(), str.data(), 10, 200000, &cb), 0u);
    EXPECT_EQ(cb, 0u);
}

TEST_F(FileIO, FailuresAreTheWindowsErrorsOfTheSystemErrors)
{
    CUniqueFd readOnly = FileWith("abc", O_RDONLY);
    CUniqueFd writeOnly = FileWith("abc", O_WRONLY);
    CUniqueFd folder(::open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // This device opens normally and fails each write for want of space.
    CUniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(folder.IsValid() && full.IsValid());
    Pipe pipe;
    char ab[8];
    // Both start at 99 so that the checks after the loop can tell a value that was set from one
    // left alone.
    size_t cb = 99;
    DWORDLONG cbFile = 99;
    // The calls run while the array is initialized, in the order of the list; the loop below
    // merely compares their results.
    struct Case {
        const char* pszWhat;
        DWORD dwGot;
        DWORD dwExpected;
    } cases[] = {
        {"read of a write-only file", ReadAll(writeOnly.Get(), ab, sizeof ab, &cb), ERROR_INVALID_HANDLE},
        {"read of a folder", ReadAll(folder.Get(), ab, sizeof ab, nullptr), ERROR_ACCESS_DENIED},
        {"read at an offset of a pipe", ReadAllAt(pipe.fds[0], ab, sizeof ab, 0, nullptr), ERROR_SEEK},
        {"read of no descriptor", ReadAll(-1, ab, sizeof ab, nullptr), ERROR_INVALID_HANDLE},
        {"write of a read-only file", WriteAll(readOnly.Get(), "x", 1), ERROR_INVALID_HANDLE},
        {"write to a full device", WriteAll(full.Get(), "x", 1), ERROR_DISK_FULL},
        {"size of no descriptor", GetOpenFileSize(-1, &cbFile), ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.dwGot, c.dwExpected) << c.pszWhat;
    // A failed read still reports its count, here 0, while a failed size query leaves its output
    // as it was.
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(cbFile, 99u);
}

TEST_F(FileIO, WriteAllWritesEveryByteAtThePosition)
{
    CUniqueFd file = FileWith("0123456789");
    // Writing from 8 replaces "89" and then lengthens the file to 8 + 300000 bytes.
    ASSERT_EQ(::lseek(file.Get(), 8, SEEK_SET), 8);
    const std::string strBytes = Pattern(300000);
    EXPECT_EQ(WriteAll(file.Get(), strBytes.data(), strBytes.size()), 0u);
    DWORDLONG cbFile = 0;
    EXPECT_EQ(GetOpenFileSize(file.Get(), &cbFile), 0u);
    EXPECT_EQ(cbFile, 8u + strBytes.size());
    std::string str(cbFile, '\0');
    size_t cb = 0;
    EXPECT_EQ(ReadAllAt(file.Get(), str.data(), str.size(), 0, &cb), 0u);
    EXPECT_EQ(str, "01234567" + strBytes);
}

TEST_F(FileIO, CopyFileDataCopiesFromThePositionToTheEnd)
{
    // More than one round of the copy's buffer, and not a multiple of it.
    const std::string strBytes = Pattern(3 * 65536 + 123);
    CUniqueFd in = FileWith(strBytes, O_RDONLY);
    ASSERT_EQ(::lseek(in.Get(), 5, SEEK_SET), 5);
    CUniqueFd out = FileWith("head:");
    ASSERT_EQ(::lseek(out.Get(), 0, SEEK_END), 5);
    // Of 196731 bytes the first 5 are skipped, which leaves 196726: three rounds of 65536 and a
    // last one of 118.
    EXPECT_EQ(CopyFileData(in.Get(), out.Get()), 0u);
    std::string str(5 + strBytes.size(), '\0');
    size_t cb = 0;
    EXPECT_EQ(ReadAllAt(out.Get(), str.data(), str.size(), 0, &cb), 0u);
    EXPECT_EQ(str.substr(0, cb), "head:" + strBytes.substr(5));

    // An empty rest copies nothing; a failure on either side is its error.
    EXPECT_EQ(CopyFileData(in.Get(), out.Get()), 0u);
    CUniqueFd writeOnly = FileWith("abc", O_WRONLY);
    CUniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    // A fresh input is needed here: in stands at its end, so copying it would write nothing and
    // never meet the full device.
    CUniqueFd again = FileWith("abc", O_RDONLY);
    EXPECT_EQ(CopyFileData(writeOnly.Get(), out.Get()), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CopyFileData(again.Get(), full.Get()), ERROR_DISK_FULL);
}

TEST_F(FileIO, BytesLeftAreKnownOnlyForRegularFiles)
{
    CUniqueFd file = FileWith("0123456789");
    struct Case {
        off_t pos;
        DWORDLONG cbLeft;
    } cases[] = {{0, 10}, {4, 6}, {10, 0}, {25, 0}};
    // Position 25 lies past the 10 bytes and must give 0, not a difference wrapped round to a huge
    // unsigned number.
    for (const Case& c : cases) {
        ASSERT_EQ(::lseek(file.Get(), c.pos, SEEK_SET), c.pos);
        EXPECT_EQ(GetBytesLeft(file.Get()), c.cbLeft) << "at " << c.pos;
    }
    Pipe pipe;
    // All bits set stands for an unknown amount, which callers must tell apart from 0, nothing
    // left.
    EXPECT_EQ(GetBytesLeft(pipe.fds[0]), ~0ull);
    EXPECT_EQ(GetBytesLeft(-1), ~0ull);
}
