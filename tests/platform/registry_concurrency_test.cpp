// The registry used by several processes and threads at once.
#include "RegistryTestSupport.h"

#include "platform/base/Utf16.h"

#include <algorithm>
#include <cerrno>

#include <string>
#include <thread>
#include <vector>

namespace {

using RegistryConcurrency = CSandboxTest;

// A gate that children wait on, so that they start their work at the same moment.
class CStartGate {
public:
    // The gate is the end of file on a pipe; no byte is ever written. A read returns 0 once the
    // last copy of the write end is closed, in whichever process it is.
    CStartGate() { EXPECT_EQ(pipe(m_fds), 0); }
    ~CStartGate()
    {
        close(m_fds[0]);
        if (m_fds[1] >= 0)
            close(m_fds[1]);
    }
    // In a child: blocks until the parent opens the gate.
    void Wait()
    {
        // The child inherited a write end too and would wait for itself forever if it kept it.
        // Since children forked earlier or later hold copies as well, the gate really opens when
        // the parent has called Open and all the children have reached this line.
        close(m_fds[1]);
        char c;
        // A signal may interrupt the read, which is then repeated. End of file gives 0 and leaves
        // the loop.
        while (read(m_fds[0], &c, 1) < 0 && errno == EINTR) {
        }
    }
    // In the parent: lets every child go.
    void Open()
    {
        close(m_fds[1]);
        // Marks the write end as closed, so that the destructor does not close the number a second
        // time, when it may already belong to another file.
        m_fds[1] = -1;
    }

private:
    int m_fds[2] = {-1, -1};
};

std::u16string Name(char prefix, int i)
{
    // Name('A', 7) gives "A7".
    return std::u16string(1, static_cast<char16_t>(prefix)) + Utf8ToUtf16(std::to_string(i));
}

// Writes count values "<prefix><i>" = i into the key; the exit status of a child.
int WriteValues(const char16_t* pszKey, char prefix, int count)
{
    // Each writer opens a handle of its own instead of sharing the caller's. Exit status 10 means
    // the open failed, 11 that a write failed.
    CTestKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, pszKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return 10;
    for (int i = 0; i < count; ++i) {
        if (SetDword(key, Name(prefix, i).c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS)
            return 11;
    }
    return 0;
}

void ExpectValues(HKEY hKey, char prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        // The size is both input and output of the query, so it is set anew for each value.
        DWORD dw = 0, cb = sizeof dw;
        ASSERT_EQ(RegQueryValueExW(hKey, Name(prefix, i).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&dw), &cb),
                  ERROR_SUCCESS)
            << prefix << i;
        EXPECT_EQ(dw, static_cast<DWORD>(i));
    }
}

TEST_F(RegistryConcurrency, TwoProcessesWritingOneKeyLoseNoValue)
{
    constexpr int kCount = 100;
    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan", key), ERROR_SUCCESS);
    CStartGate gate;
    // The prefixes keep the names apart, so all 200 values must exist at the end. A writer that
    // stored the key from a stale copy would wipe out values of the other.
    pid_t a = ForkChild([&] { gate.Wait(); return WriteValues(u"SOFTWARE\\Tandrel\\Lexvan", 'A', kCount); });
    pid_t b = ForkChild([&] { gate.Wait(); return WriteValues(u"SOFTWARE\\Tandrel\\Lexvan", 'B', kCount); });
    gate.Open();
    EXPECT_EQ(WaitChild(a), 0);
    EXPECT_EQ(WaitChild(b), 0);
    ExpectValues(key, 'A', kCount);
    ExpectValues(key, 'B', kCount);
}

TEST_F(RegistryConcurrency, ThreadsWritingOneKeyLoseNoValue)
{
    constexpr int kCount = 50;
    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Threads", key), ERROR_SUCCESS);
    std::vector<std::thread> threads;
    // Each thread writes just its own element and the results are read after the joins, so no lock
    // is needed. An element still at -1 would show a thread that never finished its work.
    std::vector<int> results(4, -1);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { results[t] = WriteValues(u"Threads", static_cast<char>('A' + t), kCount); });
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(results[t], 0);
        ExpectValues(key, static_cast<char>('A' + t), kCount);
    }
}

TEST_F(RegistryConcurrency, ThreadsListingThroughOneHandleSeeEverySubkey)
{
    constexpr DWORD kSubkeys = 20;
    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Listed", key), ERROR_SUCCESS);
    for (DWORD i = 0; i < kSubkeys; ++i) {
        CTestKey sub;
        ASSERT_EQ(CreateKey(key, Name('K', static_cast<int>(i)).c_str(), sub), ERROR_SUCCESS);
    }
    std::vector<int> incomplete(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                DWORD seen = 0;
                char16_t sz[32];
                // The index is the number of names seen so far, and the name length has to be
                // reset to the full buffer before each call. Any failure ends the listing, so an
                // early error appears as a count below 20.
                for (DWORD cch = 32; RegEnumKeyExW(key, seen, sz, &cch, nullptr, nullptr, nullptr, nullptr) ==
                                     ERROR_SUCCESS;
                     cch = 32)
                    ++seen;
                // Adds one for each incomplete listing. The threads only count; the check is made
                // after the joins.
                incomplete[t] += seen != kSubkeys;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(incomplete, std::vector<int>(4, 0));
}

TEST_F(RegistryConcurrency, AReaderSeesTheOldOrTheNewValueNeverATornOne)
{
    constexpr size_t kLength = 40000;   // a key file of some 80 KB, written in many pieces
    constexpr int kRewrites = 100;
    const std::u16string a(kLength, u'a'), b(kLength, u'b');
    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Torn", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, u"Other", a), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, u"Value", a), ERROR_SUCCESS);

    CStartGate gate;
    pid_t writer = ForkChild([&] {
        gate.Wait();
        CTestKey k;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Torn", 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS)
            return 10;
        for (int i = 0; i < kRewrites; ++i) {
            // Round 0 writes b over the initial a, and the rounds then alternate, so each write
            // changes the whole text.
            if (SetString(k, u"Value", i % 2 ? a : b) != ERROR_SUCCESS)
                return 11;
        }
        return 0;
    });
    gate.Open();
    std::vector<char16_t> buffer(kLength + 1);
    int reads = 0, torn = 0, failed = 0;
    int status = -1;
    for (;;) {
        int w = 0;
        // The writer is polled before the reads, so the round that finds it ended still reads the
        // final state once more.
        pid_t done = waitpid(writer, &w, WNOHANG);
        for (const char16_t* name : {u"Value", u"Other"}) {
            // Reset for each read, since the query overwrites it with the size of the value.
            DWORD cb = static_cast<DWORD>(buffer.size() * 2);
            LONG l = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &cb);
            ++reads;
            if (l != ERROR_SUCCESS) {
                ++failed;
                continue;
            }
            std::u16string text(buffer.data());
            // A whole value is 80002 bytes: 40000 characters of two bytes and the terminator. Text
            // mixing a and b, or cut short, matches neither string.
            if (cb != (kLength + 1) * 2 || (text != a && text != b))
                ++torn;
        }
        if (done == writer) {
            status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
            break;
        }
    }
    EXPECT_EQ(status, 0);
    // One round makes two reads, so more than two means that at least one round began before the
    // writer was seen to have ended.
    EXPECT_GT(reads, 2);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0);
}

TEST_F(RegistryConcurrency, ProcessesCreatingOneKeyMakeItOnce)
{
    constexpr int kProcesses = 4;
    // The spellings differ in case alone and must all lead to the same key, on both levels of the
    // path.
    const char16_t* paths[kProcesses] = {u"Shared\\Handler", u"SHARED\\handler", u"shared\\HANDLER", u"Shared\\Handler"};
    CStartGate gate;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        children.push_back(ForkChild([&, i] {
            gate.Wait();
            CTestKey key;
            DWORD dwDisposition = 0;
            if (CreateKey(HKEY_LOCAL_MACHINE, paths[i], key, &dwDisposition) != ERROR_SUCCESS ||
                SetDword(key, Name('P', i).c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS)
                return 10;
            // The exit status carries the disposition to the parent: 1 for the process that
            // created the key, 2 for one that found it, 10 for a failure.
            return dwDisposition == REG_CREATED_NEW_KEY ? 1 : 2;
        }));
    }
    gate.Open();
    int created = 0;
    for (pid_t pid : children) {
        int status = WaitChild(pid);
        EXPECT_TRUE(status == 1 || status == 2) << status;
        created += status == 1;
    }
    EXPECT_EQ(created, 1);
    CTestKey shared;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Shared", 0, KEY_READ, &shared), ERROR_SUCCESS);
    DWORD cSubKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyW(shared, nullptr, nullptr, nullptr, &cSubKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(cSubKeys, 1u);
    CTestKey handler;
    ASSERT_EQ(RegOpenKeyExW(shared, u"handler", 0, KEY_READ, &handler), ERROR_SUCCESS);
    for (int i = 0; i < kProcesses; ++i) {
        // 99 is none of the values written, which are 0 to 3, so an untouched result cannot pass.
        DWORD dw = 99, cb = 4;
        EXPECT_EQ(RegQueryValueExW(handler, Name('P', i).c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&dw), &cb),
                  ERROR_SUCCESS);
        EXPECT_EQ(dw, static_cast<DWORD>(i));
    }
}

TEST_F(RegistryConcurrency, AWriterMeetingADeletionFindsTheKeyDeleted)
{
    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Gone\\Handler\\Below", key), ERROR_SUCCESS);
    // A plain pipe, because the signal goes the other way than with the gate: here the child tells
    // the parent.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t writer = ForkChild([&] {
        close(fds[0]);
        CTestKey k;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Gone\\Handler", 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS)
            return 10;
        // The loop is bounded, so a writer that never notices the deletion ends with 12 instead of
        // running on.
        for (int i = 0; i < 100000; ++i) {
            LONG l = SetDword(k, u"Status", static_cast<DWORD>(i));
            if (i == 0)
                close(fds[1]);   // tell the parent that writing has begun
            if (l == ERROR_KEY_DELETED)
                return 0;
            if (l != ERROR_SUCCESS)
                return 11;
        }
        return 12;
    });
    // The parent must drop its own write end first, or the read below would never meet the end of
    // file. If the child fails early, its exit closes the other end and the parent still goes on.
    close(fds[1]);
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 0);
    close(fds[0]);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Gone\\Handler"), ERROR_SUCCESS);
    // Status 0 is returned solely on ERROR_KEY_DELETED, so it proves that a write met the
    // deletion.
    EXPECT_EQ(WaitChild(writer), 0);
    // The deleted tree is gone from the disk; the parent holds its own files only.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(Machine() / "gone"))
        left.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".lock", ".values"}));
}

} // namespace
