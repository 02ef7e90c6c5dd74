// The client library: the bytes of its records, and how it keeps the buffer's header (used
// bytes, checksum, counters and incident times) and signals the events.
#include "ClientTestSupport.h"

#include "client/LXClient.h"
#include "platform/threads/ThreadObject.h"
#include "platform/base/Time.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>

namespace {
// All eight bytes differ, so a wrong byte order or a shifted byte shows in a comparison.
constexpr DWORDLONG kTime = 0x01DA1B2C3D4E5F60;
// Negative, so that the sign is tested too: in 16 bits it is 0xFFC4, which the tests read back
// through a cast to SHORT.
constexpr SHORT kBias = -60;

// The example message of docs/ipc.md.
LXMESSAGE ExampleMessage()
{
    // The fields not set here keep their defaults; the process name comes from the writer or the
    // client's options instead.
    LXMESSAGE msg;
    msg.ulType = 4;
    msg.ulLine = 42;
    msg.svComponent = u"C";
    msg.svMessage = u"Hi";
    return msg;
}

// Its records (process id 1234, thread id 1235), byte by byte.
const std::vector<BYTE> kExample2 = {
    0x6c, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x60, 0x5f, 0x4e, 0x3d, 0x2c, 0x1b, 0xda, 0x01,
    0x04, 0x00, 0x00, 0x00, 0x2a, 0x00, 0x00, 0x00, 0xd2, 0x04, 0x00, 0x00, 0xd3, 0x04, 0x00, 0x00,
    0x42, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00, 0x4a, 0x00, 0x00, 0x00,
    0x56, 0x00, 0x00, 0x00, 0x62, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x66, 0x00, 0x00, 0x00,
    0xc4, 0xff, 0x00, 0x00, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6c, 0x00, 0x78, 0x00, 0x6c, 0x00,
    0x6f, 0x00, 0x67, 0x00, 0x00, 0x00, 0x6c, 0x00, 0x78, 0x00, 0x6c, 0x00, 0x6f, 0x00, 0x67, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x00, 0x69, 0x00, 0x00, 0x00,
};
// The same message in format 1, which has no machine text and so one offset less: its fixed part
// is 62 bytes instead of 66.
const std::vector<BYTE> kExample1 = {
    0x68, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x60, 0x5f, 0x4e, 0x3d, 0x2c, 0x1b, 0xda, 0x01,
    0x04, 0x00, 0x00, 0x00, 0x2a, 0x00, 0x00, 0x00, 0xd2, 0x04, 0x00, 0x00, 0xd3, 0x04, 0x00, 0x00,
    0x3e, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0x00, 0x46, 0x00, 0x00, 0x00,
    0x52, 0x00, 0x00, 0x00, 0x5e, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0xc4, 0xff, 0x00, 0x00,
    0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6c, 0x00, 0x78, 0x00, 0x6c, 0x00, 0x6f, 0x00, 0x67, 0x00,
    0x00, 0x00, 0x6c, 0x00, 0x78, 0x00, 0x6c, 0x00, 0x6f, 0x00, 0x67, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x48, 0x00, 0x69, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// The record as stored with encryption type usEncryption: bytes 16 on scrambled, and the
// encryption type at offset 6.
std::vector<BYTE> Stored(std::vector<BYTE> ab, USHORT usEncryption)
{
    // The type lies in the first 16 bytes, which stay plain, so a reader can find it before it
    // unscrambles the rest. ab is a copy, and the shared examples stay unchanged.
    StoreLE16(ab.data() + 6, usEncryption);
    ScrambleStream(ab.data() + 16, static_cast<ULONG>(ab.size() - 16), usEncryption);
    return ab;
}

// The defaults suit tests in which logging succeeds. Tests that provoke a full buffer, a held
// mutex or a damaged header pass a timeout of 100, so that the client gives up quickly.
CLXClient::OPTIONS Options(USHORT usFormat = 2, USHORT usEncryption = 0, DWORD dwTimeout = 5000)
{
    CLXClient::OPTIONS o;
    o.usFormat = usFormat;
    o.usEncryption = usEncryption;
    o.dwTimeout = dwTimeout;
    o.strProcess = u"lxlog";
    return o;
}

// Fixes the clock and the zone for the records' times and the incident times.
struct CFixedClock {
    // The clock and zone are set for the whole process, not for one client, so an object of this
    // type has to live as long as the calls it is meant to affect. The destructor also runs when
    // an ASSERT leaves the test early, and no later test inherits the fixed time.
    CFixedClock()
    {
        SetTestSystemTime(kTime);
        SetTestTimeZoneBias(kBias);
    }
    ~CFixedClock()
    {
        SetTestSystemTime(std::nullopt);
        SetTestTimeZoneBias(std::nullopt);
    }
};

// Adds nothing to the fixture; it gives the tests below the suite name Client.
class Client : public CIPCBufferTest {};
} // namespace

// Checks the record writer alone, without a buffer file or a client, for both formats, each plain
// and scrambled. Process id, thread id, time and bias are passed in, so the result can be compared
// with fixed bytes.
TEST_F(Client, RecordsAreWrittenByteByByte)
{
    struct {
        USHORT usFormat, usEncryption;
        const std::vector<BYTE>& plain;
    } const cases[] = {{2, 0, kExample2}, {1, 0, kExample1}, {2, 17, kExample2}, {1, 17, kExample1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.usFormat << ", encryption " << c.usEncryption);
        const CRecordWriter writer(c.usFormat, c.usEncryption, u"lxlog", u"lxlog");
        // The one byte already there shifts the record to index 1, so a writer that took offsets
        // from the start of the vector instead of the start of the record would fail the
        // comparison.
        std::vector<BYTE> ab = {0xEE}; // appended behind what is there
        EXPECT_EQ(writer.Length(ExampleMessage()), c.plain.size());
        writer.Append(ab, ExampleMessage(), kTime, kBias, 1234, 1235);
        const std::vector<BYTE> expected = Stored(c.plain, c.usEncryption);
        EXPECT_EQ(std::vector<BYTE>(ab.begin() + 1, ab.end()), expected);
        // The expected bytes come from ScrambleStream itself, so the comparison above would also
        // pass if scrambling changed nothing. This makes sure that type 17 does change them.
        if (c.usEncryption == 17) {
            EXPECT_NE(std::vector<BYTE>(expected.begin() + 16, expected.end()),
                      std::vector<BYTE>(c.plain.begin() + 16, c.plain.end()));
        }
    }
    // Other tests compare the client's checksum with WordSum; this literal pins down WordSum
    // itself.
    EXPECT_EQ(WordSum(kExample2.data(), kExample2.size()), 0x41EF89A5u);
}

// Logs 3 and then 5 messages per encryption type and checks after each batch that used bytes and
// checksum describe exactly what lies in the data area. The drain at the end of a pass lets the
// next one start with an empty buffer again.
TEST_F(Client, AppendsKeepUsedBytesAndChecksumAndSignalTheServer)
{
    const CFixedClock clock;
    CreateBuffer(1024 + 1024);
    OpenServerObjects();
    for (USHORT usEncryption : {0, 17}) {
        SCOPED_TRACE(usEncryption);
        CLXClient client;
        ASSERT_TRUE(client.Open(Options(2, usEncryption))) << client.ErrorText();
        const LXMESSAGE amsg[] = {ExampleMessage(), ExampleMessage(), ExampleMessage()};
        EXPECT_EQ(client.Log(amsg, 3), 3u);
        EXPECT_TRUE(IsSignalled(m_hevtNewMsgs));
        EXPECT_FALSE(IsSignalled(m_hevtLowMem)); // 1024 - 324 left: more than a quarter

        const std::vector<BYTE> ab = ReadFile();
        ASSERT_EQ(Pair(ab, 0x30), 3 * kExample2.size());
        EXPECT_EQ(Pair(ab, 0x38), WordSum(ab.data() + 1024, 3 * kExample2.size()));
        std::vector<BYTE> expected = kExample2;
        // The example holds made-up ids, the client writes the real ones. They have to be put in
        // before Stored runs, because offsets 24 and 28 lie in the part that gets scrambled.
        StoreLE32(expected.data() + 24, static_cast<ULONG>(getpid()));
        StoreLE32(expected.data() + 28, GetCurrentThreadId());
        expected = Stored(expected, usEncryption);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(std::vector<BYTE>(ab.begin() + 1024 + i * expected.size(), ab.begin() + 1024 + (i + 1) * expected.size()),
                      expected);
        for (size_t off = 0x40; off < 0x58; off += 8)
            EXPECT_EQ(Pair(ab, off), 0u) << "no trouble counted at " << off;

        // Another batch crosses into the last quarter: 1024 - 8 * 108 left.
        const LXMESSAGE amsg5[] = {ExampleMessage(), ExampleMessage(), ExampleMessage(), ExampleMessage(), ExampleMessage()};
        EXPECT_EQ(client.Log(amsg5, 5), 5u);
        // 1024 - 864 = 160 bytes are left, less than the quarter of 256. Asking also uses the
        // signal up, so the second pass can expect the event to be unsignalled after its first
        // batch.
        EXPECT_TRUE(IsSignalled(m_hevtLowMem));
        const std::vector<BYTE> ab2 = ReadFile();
        EXPECT_EQ(Pair(ab2, 0x30), 8 * kExample2.size());
        EXPECT_EQ(Pair(ab2, 0x38), WordSum(ab2.data() + 1024, 8 * kExample2.size()));
        Drain();
        EXPECT_EQ(m_cBadChecksums, 0);
    }
    // Two passes of 8 records. Drain appends, so the last one, at index 15, comes from the pass
    // with type 17.
    ASSERT_EQ(m_aRecords.size(), 16u);
    EXPECT_EQ(m_aRecords[15].usEncryption, 17);
    EXPECT_EQ(m_aRecords[15].Message(), u"Hi");
}

// Three records are logged by the main thread, a second thread and a forked child, one after the
// other: join and waitpid finish each writer before the next step, so the order in the buffer is
// known.
TEST_F(Client, RecordsCarryTheIdsOfTheThreadAndProcessThatLogThem)
{
    // The ids are asked once per thread: another thread, and a child made by fork() that goes
    // on with its parent's client, have ids of their own.
    CreateBuffer(1024 + 1024);
    OpenServerObjects();
    CLXClient client;
    ASSERT_TRUE(client.Open(Options())) << client.ErrorText();
    ASSERT_TRUE(client.Log(ExampleMessage()));
    ULONG ulOtherThread = 0;
    std::thread([&] {
        ulOtherThread = GetCurrentThreadId();
        EXPECT_TRUE(client.Log(ExampleMessage()));
    }).join();
    const pid_t pid = fork();
    // The child reports through its exit code, because a failed EXPECT in it would not reach the
    // parent's results. _exit leaves out the exit handlers and stream buffers copied from the
    // parent, which would otherwise run or be written twice.
    if (pid == 0)
        _exit(client.Log(ExampleMessage()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::vector<BYTE> ab = ReadFile();
    ASSERT_EQ(Pair(ab, 0x30), 3 * kExample2.size());
    // The records are equally long, so record i starts at i * 108 in the data area; the process id
    // is at offset 24 and the thread id at 28.
    const auto Ids = [&](size_t i) {
        const BYTE* pb = ab.data() + 1024 + i * kExample2.size();
        return std::pair{LoadLE32(pb + 24), LoadLE32(pb + 28)};
    };
    const auto ulMe = static_cast<ULONG>(getpid());
    EXPECT_EQ(Ids(0), std::pair(ulMe, GetCurrentThreadId()));
    EXPECT_EQ(Ids(1), std::pair(ulMe, ulOtherThread));
    EXPECT_EQ(Ids(2), std::pair(static_cast<ULONG>(pid), static_cast<ULONG>(pid))); // the child's one thread
}

// The checksum adds whole 32-bit words counted from the start of the data area, while a record may
// start between two of them. The client then has to begin at the last word boundary, not at its
// own first byte.
TEST_F(Client, ChecksumWordsThatStraddleAnotherWritersEndAreCounted)
{
    CreateBuffer(4096);
    std::vector<BYTE> ab = ReadFile();
    // Another writer left 6 bytes: its whole word is in the checksum, its last 2 bytes not yet.
    const BYTE abOld[] = {1, 2, 3, 4, 5, 6};
    std::copy(std::begin(abOld), std::end(abOld), ab.begin() + 1024);
    SetPair(ab.data(), 0x30, 6);
    // Only bytes 0 to 3 make a whole word. Bytes 4 and 5 join the sum once the next record's first
    // two bytes complete their word.
    SetPair(ab.data(), 0x38, LoadLE32(abOld));
    WriteFile(ab);
    CLXClient client;
    ASSERT_TRUE(client.Open(Options()));
    ASSERT_TRUE(client.Log(ExampleMessage()));
    ab = ReadFile();
    const ULONG ulUsed = Pair(ab, 0x30);
    EXPECT_EQ(ulUsed, 6 + kExample2.size());
    // 6 + 108 = 114 bytes are 28 whole words; the last 2 bytes stay out of the sum until another
    // record follows.
    EXPECT_EQ(Pair(ab, 0x38), WordSum(ab.data() + 1024, ulUsed));
}

// Nothing drains the buffer during a call to Log, so a record that does not fit waits out the 100
// ms and is lost. Three rounds cover a full buffer, a message that could never fit, and both
// together.
TEST_F(Client, AFullBufferCountsTheLostMessagesWithTheirTimes)
{
    const CFixedClock clock;
    // A data area of 266 bytes: two records of 108 fit, and the remaining 50 bytes are too few for
    // a third.
    CreateBuffer(1024 + 2 * 108 + 50);
    OpenServerObjects();
    CLXClient client;
    ASSERT_TRUE(client.Open(Options(2, 0, 100)));
    const std::vector<LXMESSAGE> amsg(5, ExampleMessage());
    EXPECT_EQ(client.Log(amsg.data(), amsg.size()), 2u);
    EXPECT_NE(client.ErrorText().find("stayed full: 3 messages lost"), std::string::npos) << client.ErrorText();
    EXPECT_TRUE(IsSignalled(m_hevtLowMem));
    std::vector<BYTE> ab = ReadFile();
    EXPECT_EQ(Pair(ab, 0x30), 2 * 108u);
    EXPECT_EQ(Pair(ab, 0x40), 3u);
    // The clock stands still, so both times kept for this kind of loss are kTime, and both biases
    // are kBias.
    EXPECT_EQ(FileTimeAt(ab, 0x60), kTime);
    EXPECT_EQ(FileTimeAt(ab, 0x68), kTime);
    EXPECT_EQ(static_cast<SHORT>(LoadLE16(ab.data() + 0x90)), kBias);
    EXPECT_EQ(static_cast<SHORT>(LoadLE16(ab.data() + 0x92)), kBias);

    // A message larger than the whole data area is lost at once; the others still go in.
    Drain();
    // 1000 characters take 2000 bytes, far more than the 266 of the data area, so no drain could
    // make room.
    const std::u16string strHuge(1000, u'x');
    LXMESSAGE huge = ExampleMessage();
    huge.svMessage = strHuge;
    const LXMESSAGE amsg2[] = {ExampleMessage(), huge, ExampleMessage()};
    EXPECT_EQ(client.Log(amsg2, 3), 2u);
    EXPECT_EQ(client.ErrorText(), "a message too long for the IPC buffer: 1 message lost");
    ab = ReadFile();
    EXPECT_EQ(Pair(ab, 0x30), 2 * 108u);
    // 1 and not 4: the drain before this round set the counter back to 0.
    EXPECT_EQ(Pair(ab, 0x40), 1u);

    // Both kinds in one call: the text names the last trouble and counts every message lost.
    Drain();
    const LXMESSAGE amsg3[] = {huge, ExampleMessage(), ExampleMessage(), ExampleMessage()};
    // The huge message is lost at once, two of the others fill the buffer and the last one times
    // out: 2 written, 2 lost.
    EXPECT_EQ(client.Log(amsg3, 4), 2u);
    EXPECT_EQ(client.ErrorText(), "the IPC buffer stayed full: 2 messages lost");
    EXPECT_EQ(Pair(ReadFile(), 0x40), 2u);
}

// One call logs far more than the buffer holds while a second thread drains it. Nothing may be
// lost, doubled or put out of order, and the checksum has to match at each drain.
TEST_F(Client, AFullBufferIsWaitedForWhileTheServerMakesRoom)
{
    // 200 records, each longer than the example's 108 bytes, need over 21600 bytes. Fewer than ten
    // fit at a time, so Log has to wait for room again and again.
    CreateBuffer(1024 + 1000);
    OpenServerObjects();
    CLXClient client;
    ASSERT_TRUE(client.Open(Options()));
    std::vector<std::u16string> astr;
    for (int i = 0; i < 200; ++i)
        astr.push_back(u"message " + Utf8ToUtf16(std::to_string(i)));
    std::vector<LXMESSAGE> amsg;
    for (const auto& str : astr) {
        amsg.push_back(ExampleMessage());
        amsg.back().svMessage = str;
    }
    bool bDone = false;
    std::mutex mtx;
    // This thread alone drains until it is joined, so m_aRecords needs no lock; mtx guards only
    // bDone.
    std::thread server([&] {
        // Drains when told, as the server's readers do.
        const HANDLE ah[] = {m_hevtNewMsgs, m_hevtLowMem};
        for (;;) {
            // Either event ends the wait. The 50 ms limit lets the thread notice bDone when no
            // signal comes any more.
            const DWORD dw = WaitForMultipleObjects(2, ah, FALSE, 50);
            Drain();
            std::lock_guard<std::mutex> lock(mtx);
            // Both conditions are needed: a quiet moment may come while Log is still running, and
            // after the last message a signal may still be pending.
            if (bDone && dw == WAIT_TIMEOUT)
                return;
        }
    });
    EXPECT_EQ(client.Log(amsg.data(), amsg.size()), amsg.size()) << client.ErrorText();
    {
        std::lock_guard<std::mutex> lock(mtx);
        bDone = true;
    }
    server.join();
    // Takes whatever the thread left behind; after the join nobody else touches m_aRecords.
    Drain();
    ASSERT_EQ(m_aRecords.size(), amsg.size());
    for (size_t i = 0; i < astr.size(); ++i)
        EXPECT_EQ(m_aRecords[i].Message(), astr[i]);
    EXPECT_EQ(m_cBadChecksums, 0);
}

// While the mutex is held elsewhere the client cannot write to the header, not even to count a
// loss. It has to remember the lost messages and enter them the next time it gets the mutex.
TEST_F(Client, AMutexThatCannotBeTakenIsCountedOnceItCanBe)
{
    const CFixedClock clock;
    CreateBuffer(4096);
    OpenServerObjects();
    CLXClient client;
    ASSERT_TRUE(client.Open(Options(2, 0, 100)));
    // Taken by the test's own thread. A mutex lets its owner in again, so a Log call from this
    // thread would not be kept out.
    ASSERT_EQ(WaitForSingleObject(m_hMutex, 0), WAIT_OBJECT_0);
    const LXMESSAGE amsg[] = {ExampleMessage(), ExampleMessage()};
    std::thread([&] { EXPECT_EQ(client.Log(amsg, 2), 0u); }).join(); // another thread: the mutex excludes it
    EXPECT_NE(client.ErrorText().find("the wait timed out"), std::string::npos) << client.ErrorText();
    ReleaseMutex(m_hMutex);

    // This call gets the mutex, writes its own record and enters the earlier loss: 108 bytes are
    // used by the one message, and the counter at 0x48 shows the 2 that failed on the other
    // thread.
    EXPECT_TRUE(client.Log(ExampleMessage()));
    const std::vector<BYTE> ab = ReadFile();
    EXPECT_EQ(Pair(ab, 0x30), 108u);
    EXPECT_EQ(Pair(ab, 0x48), 2u);
    EXPECT_EQ(FileTimeAt(ab, 0x70), kTime);
    EXPECT_EQ(FileTimeAt(ab, 0x78), kTime);
    EXPECT_EQ(static_cast<SHORT>(LoadLE16(ab.data() + 0x94)), kBias);
    EXPECT_EQ(LoadLE32(ab.data() + 0x9C), 0u); // 0: timed out
}

// A pair whose halves do not match makes the header unusable. The client waits for a repair until
// its timeout, signals the server and gives up without changing the file.
TEST_F(Client, ADamagedHeaderIsLeftToTheServer)
{
    CreateBuffer(4096);
    OpenServerObjects();
    std::vector<BYTE> ab = ReadFile();
    // Flipping one bit in the upper half of the pair at 0x40 is enough: its value is still 0, but
    // the complement no longer fits.
    ab[0x44] ^= 1; // the memory over-run pair's complement
    WriteFile(ab);
    CLXClient client;
    ASSERT_TRUE(client.Open(Options(2, 0, 100)));
    EXPECT_FALSE(client.Log(ExampleMessage()));
    EXPECT_NE(client.ErrorText().find("header stayed damaged"), std::string::npos) << client.ErrorText();
    EXPECT_TRUE(IsSignalled(m_hevtNewMsgs)); // the server's reader rebuilds it
    // The whole file is compared, so neither a record nor an attempted repair by the client would
    // go unnoticed.
    EXPECT_EQ(ReadFile(), ab);
}

// The client has the file mapped at its old size when the data area grows. It must take the new
// size from the header and map the file again, or the further records would find no room.
TEST_F(Client, AFileTheServerGrewIsMappedAgain)
{
    // 200 bytes hold one record; the 92 left after it are too few for a second.
    CreateBuffer(1024 + 200);
    OpenServerObjects();
    CLXClient client;
    ASSERT_TRUE(client.Open(Options(2, 0, 100)));
    ASSERT_TRUE(client.Log(ExampleMessage()));
    ASSERT_EQ(WaitForSingleObject(m_hMutex, kLongWait), WAIT_OBJECT_0);
    std::vector<BYTE> ab = ReadFile();
    ab.resize(1024 + 2000);
    // The header's own data size has to grow along with the file. The used bytes and checksum read
    // back above stay valid, since the added bytes lie behind the first record.
    SetPair(ab.data(), 0x28, 2000);
    WriteFile(ab);
    ReleaseMutex(m_hMutex);
    const std::vector<LXMESSAGE> amsg(10, ExampleMessage());
    EXPECT_EQ(client.Log(amsg.data(), amsg.size()), amsg.size()) << client.ErrorText();
    // The first record is still there: 11 * 108 = 1188 of the 2000 bytes are used.
    EXPECT_EQ(Pair(ReadFile(), 0x30), 11 * 108u);
}

// Client and server would miss each other if one used the names with "Global\" and the other those
// without. Open has to fail with a text that names both, in either direction, yet succeed when
// neither name is in use.
TEST_F(Client, AServerThatNamesItsObjectsTheOtherWayIsAClearError)
{
    CreateBuffer(4096);
    // This process names the objects with "Global\"; a server that reports Windows 9x holds
    // them without it.
    HANDLE hServerMutex = CreateMutexW(nullptr, FALSE, u"LX_MTX");
    ASSERT_NE(hServerMutex, nullptr);
    CLXClient client;
    EXPECT_FALSE(client.Open(Options()));
    EXPECT_NE(client.ErrorText().find("the IPC buffer's mutex Global\\LX_MTX is not in use but LX_MTX is: the message "
                                      "server names its objects without \"Global\\\""),
              std::string::npos)
        << client.ErrorText();
    // Closed before the second half, so that the name without the prefix is no longer in use when
    // lxlog looks for it.
    CloseHandle(hServerMutex);

    // The other way round: lxlog reporting Windows 9x, the server with "Global\".
    OpenServerObjects();
    const char* pszDir = std::getenv("LX_TEST_BIN_DIR");
    const std::string strLxlog = std::string(pszDir ? pszDir : ".") + "/client/lxlog";
    // The variable is set for this one command only, so the test's own process keeps its naming.
    // Error output is merged into the pipe, which would otherwise carry standard output alone.
    const std::string strCommand = "LEXVAN_OS_9X=1 '" + strLxlog + "' hello 2>&1";
    FILE* pf = popen(strCommand.c_str(), "r");
    ASSERT_NE(pf, nullptr);
    std::string strOut;
    // c is an int so that a byte 0xFF can be told from EOF.
    for (int c; (c = std::fgetc(pf)) != EOF;)
        strOut += static_cast<char>(c);
    // pclose returns a wait status, not the plain exit code, hence the macros below.
    const int status = pclose(pf);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(strOut.find("the IPC buffer's mutex LX_MTX is not in use but Global\\LX_MTX is"), std::string::npos) << strOut;
    // The failed program must not have put its message into the buffer.
    EXPECT_EQ(Pair(ReadFile(), 0x30), 0u);

    // With no server at all the client logs: the records wait for the server's start.
    CloseServerObjects();
    // The same object whose Open failed above; a failure does not keep it from being opened later.
    ASSERT_TRUE(client.Open(Options())) << client.ErrorText();
    EXPECT_TRUE(client.Log(ExampleMessage())) << client.ErrorText();
}

// Rebuilds by hand what a running program of the earlier layout leaves in the run directory, a
// mutex file and a locked users file, and expects Open to refuse rather than use a mutex that the
// other program would not respect.
TEST_F(Client, ObjectsOfAnOlderProtocolAreAClearError)
{
    // A program of the flock protocol still has the mutex open: its one-byte file.
    CreateBuffer(4096);
    const std::filesystem::path run = Root() / "run";
    std::filesystem::create_directories(run);
    // The backslash of the object's name appears in the file name as its character code, 005c.
    const std::string strMutex = (run / "Global%005cLX_MTX.mutex").string();
    std::ofstream(strMutex) << '\0';
    const int fdUsers = open((strMutex + ".users").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // The shared lock is what marks the mutex as in use, so the descriptor has to stay open until
    // Open has been tried.
    ASSERT_EQ(flock(fdUsers, LOCK_SH), 0);
    CLXClient client;
    EXPECT_FALSE(client.Open(Options()));
    EXPECT_NE(client.ErrorText().find("cannot open the IPC buffer's mutex Global\\LX_MTX: its files are of an older "
                                      "layout, so a program of an older version uses it"),
              std::string::npos)
        << client.ErrorText();
    close(fdUsers);
}

// Two different causes must give two different texts: the file is missing from a configured
// directory, or the directory is not configured at all.
TEST_F(Client, NoBufferIsAClearError)
{
    // SetUp has made the directory and the registry value, but CreateBuffer was not called, so
    // just the file is missing; 2 is ENOENT.
    CLXClient client;
    ASSERT_FALSE(client.Open(Options()));
    EXPECT_NE(client.ErrorText().find("cannot open the IPC buffer " + BufferPath().string() +
                                      ": no such file or directory (2)"),
              std::string::npos)
        << client.ErrorText();
    EXPECT_FALSE(client.Log(ExampleMessage()));
    // Neither Open nor Log may create the file, since making the buffer is the server's task.
    EXPECT_FALSE(std::filesystem::exists(BufferPath()));

    // Without the value the client has no path to try, so the text names the setting instead of a
    // file.
    ASSERT_EQ(DeleteRegValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan", u"IPC buffer directory"), ERROR_SUCCESS);
    ASSERT_FALSE(client.Open(Options()));
    EXPECT_NE(client.ErrorText().find("\"IPC buffer directory\" is not set"), std::string::npos) << client.ErrorText();
}
