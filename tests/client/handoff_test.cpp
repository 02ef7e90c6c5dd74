// Records handed to the holder of the mutex: a writer that finds the mutex taken leaves its
// records in its slot of the hand-off file, and the holder stores them behind its own.
#include "ClientTestSupport.h"

#include "client/HandOff.h"
#include "client/LXClient.h"

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <thread>

namespace {
// The default wait is kLongWait, so that a client kept waiting by a test does not run out of time;
// the test of malformed slots passes 100 instead.
CLXClient::OPTIONS Options(DWORD dwTimeout = kLongWait)
{
    CLXClient::OPTIONS o;
    o.dwTimeout = dwTimeout;
    o.strProcess = u"lxlog";
    return o;
}

// sv is just a view: the characters must stay alive while the message is in use. The callers pass
// literals or strings that outlast their Log call.
LXMESSAGE Message(std::u16string_view sv)
{
    LXMESSAGE msg;
    msg.ulType = 4;
    msg.svComponent = u"C";
    msg.svMessage = sv;
    return msg;
}

// The hand-off file as another process sees it.
class CHandOffFile {
public:
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure is
    // recorded with EXPECT and m_pb stays null. Check IsMapped before calling the other methods:
    // they use m_pb unchecked.
    explicit CHandOffFile(const std::filesystem::path& path)
    {
        const int fd = open(path.c_str(), O_RDWR);
        EXPECT_GE(fd, 0) << path;
        if (fd < 0)
            return;
        // MAP_SHARED is what lets a client with the same file mapped see the stores made here, and
        // this class see the client's.
        void* pv = mmap(nullptr, CHandOff::kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // The mapping stays valid without its descriptor.
        close(fd);
        EXPECT_NE(pv, MAP_FAILED);
        if (pv != MAP_FAILED)
            m_pb = static_cast<BYTE*>(pv);
    }
    ~CHandOffFile()
    {
        if (m_pb != nullptr)
            munmap(m_pb, CHandOff::kFileSize);
    }
    bool IsMapped() const { return m_pb != nullptr; }
    // The slots form an array right behind the header. The index is not checked.
    CHandOff::SLOT& Slot(size_t i) const { return reinterpret_cast<CHandOff::SLOT*>(m_pb + CHandOff::kHeaderSize)[i]; }
    // The low two bits of the word are the slot's state and the bits above them its generation: 7
    // << 2 | kReady is generation 7, ready. Both change in one atomic store.
    std::atomic_ref<std::uint32_t> State(size_t i) const { return std::atomic_ref<std::uint32_t>(Slot(i).ulState); }
    std::uint32_t Tag() const { return *reinterpret_cast<const std::uint32_t*>(m_pb); }
    // Publishes records as a writer of another process would.
    void Publish(size_t i, std::uint32_t ulGeneration, const std::vector<std::vector<BYTE>>& aRecords) const
    {
        CHandOff::SLOT& slot = Slot(i);
        size_t cb = 0;
        for (size_t k = 0; k < aRecords.size(); ++k) {
            std::memcpy(slot.abRecords + cb, aRecords[k].data(), aRecords[k].size());
            cb += aRecords[k].size();
            // An end is the running total, not the record's own length: records of 100 and 60
            // bytes give the ends 100 and 160, and cbRecords becomes 160.
            slot.acbEnds[k] = static_cast<std::uint16_t>(cb);
        }
        slot.cRecords = static_cast<std::uint32_t>(aRecords.size());
        slot.cbRecords = static_cast<std::uint32_t>(cb);
        // The state is stored after the records and their counts, so whoever reads kReady also
        // finds the contents complete. The ready bit comes last, when the slot can already be
        // taken.
        State(i).store(ulGeneration << 2 | CHandOff::kReady);
        SetReadyBit(i);
    }
    void SetReadyBit(size_t i) const
    {
        // The ready bits of the slots share one 64-bit word, so the bit is added atomically and
        // the others stay as they are: slot 5 adds 0x20.
        std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(m_pb + CHandOff::kReadyOffset))
            .fetch_or(std::uint64_t{1} << i);
    }
    // Waits until slot i holds state uState; FALSE after kLongWait.
    bool WaitForState(size_t i, std::uint32_t uState) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWait);
        // The generation is masked off: a wait for kReady ends whichever generation the writer
        // published.
        while ((State(i).load() & 3) != uState) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    BYTE* m_pb = nullptr;
};

// A client that logs on a thread of its own while the test's thread holds the mutex.
class CWaiter {
public:
    explicit CWaiter(std::vector<std::u16string> astrTexts) : m_astrTexts(std::move(astrTexts)) {}
    // An ASSERT that fails between Start and Join leaves the test early, and destroying a
    // std::thread that is still joinable would end the whole test program. Joining here also keeps
    // m_client and m_astrTexts alive until the thread is done with them.
    ~CWaiter()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    CLXClient& Client() { return m_client; }
    void Start()
    {
        m_thread = std::thread([this] {
            std::vector<LXMESSAGE> amsg;
            for (const std::u16string& str : m_astrTexts)
                amsg.push_back(Message(str));
            // All texts go into a single Log call, so they are published together in one slot and
            // come back as one count.
            m_cLogged = m_client.Log(amsg.data(), amsg.size());
        });
    }
    // What its Log returned.
    size_t Join()
    {
        // The join makes m_cLogged readable without a lock, since the thread has written it by
        // then. The destructor afterwards finds nothing left to join.
        m_thread.join();
        return m_cLogged;
    }

private:
    const std::vector<std::u16string> m_astrTexts;
    CLXClient m_client;
    std::thread m_thread;
    size_t m_cLogged = 0;
};

class HandOff : public CIPCBufferTest {
protected:
    // Makes the buffer and opens the waiter's client, the first to claim a slot (slot 0);
    // then this thread takes the mutex and the waiter logs, finds the mutex taken and
    // publishes into its slot. Returns once it has.
    void StartWaiting(CWaiter& waiter, std::optional<CHandOffFile>& file)
    {
        CreateBuffer(1024 + 4096);
        OpenServerObjects();
        ASSERT_TRUE(waiter.Client().Open(Options())) << waiter.Client().ErrorText();
        // The file is mapped after the client's Open because CHandOffFile opens it without O_CREAT
        // and needs it to be there.
        file.emplace(HandOffPath());
        ASSERT_TRUE(file->IsMapped());
        // The mutex has to be taken before the waiter starts, or the waiter would find it free and
        // write its records itself. The timeout of 0 makes the test fail at once if something else
        // holds it.
        ASSERT_EQ(WaitForSingleObject(m_hMutex, 0), WAIT_OBJECT_0);
        waiter.Start();
        // A fatal failure here returns from this helper alone, so the tests call it inside
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(file->WaitForState(0, CHandOff::kReady));
    }

    std::filesystem::path HandOffPath() const { return Root() / "run" / "Global%005cLX_MTX.handoff"; }

    // The bytes of a record that client would write for msg.
    static std::vector<BYTE> RecordOf(const LXMESSAGE& msg)
    {
        // Everything but msg is fixed, so equal messages give equal bytes, and the size can be
        // used to work out how much room a buffer needs.
        const CRecordWriter writer(2, 0, u"lxlog", u"lxlog");
        std::vector<BYTE> ab;
        writer.Append(ab, msg, 0x01DA1B2C3D4E5F60, 0, 1, 2);
        return ab;
    }

    // The order is that of m_aRecords, so comparing the result with a list checks the order of the
    // records as well as their texts.
    std::vector<std::u16string> Messages() const
    {
        std::vector<std::u16string> a;
        for (const READRECORD& r : m_aRecords)
            a.push_back(r.Message());
        return a;
    }
};
} // namespace

// Follows the slot's state word through a whole hand-over: ready, done with the same generation,
// then free with the next one. With generation 1 published, the slot ends as 2 << 2 | kFree.
TEST_F(HandOff, AWriterThatFindsTheMutexTakenHasItsRecordsStoredByTheHolder)
{
    // The holder's client logs on this thread, which owns the mutex already.
    CWaiter waiter({u"waiting 1", u"waiting 2"});
    std::optional<CHandOffFile> file;
    ASSERT_NO_FATAL_FAILURE(StartWaiting(waiter, file));
    EXPECT_EQ(file->Tag(), CHandOff::kTag);
    // Processes of other accounts share this file, so group and others need to read and write it
    // too.
    EXPECT_EQ(std::filesystem::status(HandOffPath()).permissions() & std::filesystem::perms::all,
              static_cast<std::filesystem::perms>(0666));
    CLXClient holder;
    ASSERT_TRUE(holder.Open(Options())) << holder.ErrorText();
    const std::uint32_t ulPublished = file->State(0).load();
    EXPECT_TRUE(holder.Log(Message(u"holding")));
    EXPECT_EQ(file->State(0).load(), (ulPublished & ~3u) | CHandOff::kDone);
    EXPECT_EQ(file->Slot(0).cStored, 2u);
    EXPECT_TRUE(IsSignalled(m_hevtNewMsgs));
    // The slot is examined before the release: once the waiter runs on, it frees the slot, and the
    // kDone expected above would be gone.
    ReleaseMutex(m_hMutex);
    EXPECT_EQ(waiter.Join(), 2u) << waiter.Client().ErrorText();
    // The waiter took its count and freed the slot with the next generation.
    EXPECT_EQ(file->State(0).load(), ((ulPublished >> 2) + 1) << 2 | CHandOff::kFree);

    Drain();
    EXPECT_EQ(m_cBadChecksums, 0);
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"holding", u"waiting 1", u"waiting 2"}));
}

// The slot stays at kTaken when the mutex is released, with no kDone to say what was stored. The
// writer then has to store its records itself, once, and free the slot.
TEST_F(HandOff, RecordsOfAHolderThatDiedAreStoredByTheirWriter)
{
    CWaiter waiter({u"mine"});
    std::optional<CHandOffFile> file;
    ASSERT_NO_FATAL_FAILURE(StartWaiting(waiter, file));
    // A holder takes the slot and ends before it says what it stored.
    std::uint32_t ul = file->State(0).load();
    // The exchange succeeds only if the slot still holds the value just read. On success ul keeps
    // that value, and its generation is used again below.
    ASSERT_TRUE(file->State(0).compare_exchange_strong(ul, (ul & ~3u) | CHandOff::kTaken));
    ReleaseMutex(m_hMutex);
    EXPECT_EQ(waiter.Join(), 1u) << waiter.Client().ErrorText();
    Drain();
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"mine"});
    EXPECT_EQ(file->State(0).load() & 3, CHandOff::kFree);

    // A client that claims a slot left taken frees it under the mutex, for the next generation.
    waiter.Client().Close();
    // Five generations on, with the state bits clear. If generation 1 was published, ulLeft is 6
    // << 2 = 24, and the new client is expected to leave 28, which is generation 7 with state bits
    // 0.
    const std::uint32_t ulLeft = (ul & ~3u) + 4 * 5;
    file->State(0).store(ulLeft | CHandOff::kTaken);
    CLXClient next;
    ASSERT_TRUE(next.Open(Options())) << next.ErrorText();
    EXPECT_EQ(file->State(0).load(), ulLeft + 4);
}

TEST_F(HandOff, AStoredCountInTheFileIsNeverTakenForMoreThanWasPublished)
{
    CWaiter waiter({u"1", u"2"});
    std::optional<CHandOffFile> file;
    ASSERT_NO_FATAL_FAILURE(StartWaiting(waiter, file));
    // Another account's process plays the holder and writes a count of its own.
    std::uint32_t ul = file->State(0).load();
    // The count is written before the state, since kDone tells the waiter that it may read it. The
    // waiter published 2 records, so its Log must return 2 and not 1000.
    file->Slot(0).cStored = 1000;
    ASSERT_TRUE(file->State(0).compare_exchange_strong(ul, (ul & ~3u) | CHandOff::kDone));
    ReleaseMutex(m_hMutex);
    EXPECT_EQ(waiter.Join(), 2u);
}

TEST_F(HandOff, AFileOfAnotherLayoutIsLeftAloneAndAShortOneGrown)
{
    // Each case gives the file as it is before a client opens, then what must be found once the
    // client has logged and closed. A foreign tag has to leave tag, size and slot alone, yet the
    // message must still reach the buffer.
    struct {
        const char* pszCase;
        std::uint32_t ulTag;
        size_t cbFile;
        std::uint32_t ulTagAfter;
        size_t cbAfter;
        std::uint32_t ulSlotAfter; // the first slot's state: claimed (generation 1, free), or untouched
    } const cases[] = {
        {"another layout", 0x12345678, CHandOff::kFileSize, 0x12345678, CHandOff::kFileSize, 0},
        {"a file cut short", CHandOff::kTag, 100, CHandOff::kTag, CHandOff::kFileSize, 1 << 2 | CHandOff::kFree},
        {"an empty file", 0, 0, CHandOff::kTag, CHandOff::kFileSize, 1 << 2 | CHandOff::kFree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CreateBuffer(1024 + 4096);
        OpenServerObjects();
        {
            // No client has opened yet in this case, so the directory may still be absent.
            std::filesystem::create_directories(HandOffPath().parent_path());
            std::vector<BYTE> ab(c.cbFile, 0);
            // The empty file has no room for a tag. The short one gets the right tag followed by
            // zeros up to 100 bytes.
            if (c.cbFile >= 4)
                std::memcpy(ab.data(), &c.ulTag, 4);
            // The stream is a temporary: it is flushed and closed at the end of this statement,
            // before the client opens the file.
            std::ofstream(HandOffPath(), std::ios::binary).write(reinterpret_cast<const char*>(ab.data()), static_cast<std::streamsize>(ab.size()));
        }
        {
            CLXClient client;
            ASSERT_TRUE(client.Open(Options())) << client.ErrorText();
            EXPECT_TRUE(client.Log(Message(u"logged"))) << client.ErrorText();
        }
        EXPECT_EQ(std::filesystem::file_size(HandOffPath()), c.cbAfter);
        std::uint32_t ulTag = 0, ulSlot = 0;
        std::ifstream in(HandOffPath(), std::ios::binary);
        in.read(reinterpret_cast<char*>(&ulTag), 4);
        // The slot's state is read as the first four bytes behind the header, so this check
        // depends on ulState being the first member of SLOT.
        in.seekg(CHandOff::kHeaderSize);
        in.read(reinterpret_cast<char*>(&ulSlot), 4);
        EXPECT_EQ(ulTag, c.ulTagAfter);
        EXPECT_EQ(ulSlot, c.ulSlotAfter);
        // Drain adds to m_aRecords, so the records of the case before have to go first.
        m_aRecords.clear();
        Drain();
        EXPECT_EQ(Messages(), std::vector<std::u16string>{u"logged"});
        CloseServerObjects();
        std::filesystem::remove(HandOffPath());
    }
}

// No process stands behind slot 5: the test fills it by hand, while the holder, the first client
// to open, claims slot 0. Every slot found ready is answered with kDone, a malformed one with a
// count of 0.
TEST_F(HandOff, TheHolderStoresWhatFitsOfEveryWellFormedSlotAndNothingOfOthers)
{
    const std::vector<BYTE> ab1 = RecordOf(Message(u"one")), ab2 = RecordOf(Message(u"two"));
    const size_t cbHolder = RecordOf(Message(u"holding")).size();
    struct {
        const char* pszCase;
        std::function<void(const CHandOffFile&)> fnSlot;
        // Bytes for records behind the 1024 that come first in the buffer. With cbHolder +
        // ab1.size() + 8, the holder's record and "one" fit, and the 8 bytes left are too few for
        // "two": one record is stored and the low memory event is set.
        size_t cbData;
        std::vector<std::u16string> expected;
        std::uint32_t cStored; // in slot 5
        bool bLow;
    } const cases[] = {
        {"two records", [&](const CHandOffFile& f) { f.Publish(5, 7, {ab1, ab2}); }, 4096,
         {u"holding", u"one", u"two"}, 2, false},
        {"room for one of them", [&](const CHandOffFile& f) { f.Publish(5, 7, {ab1, ab2}); }, cbHolder + ab1.size() + 8,
         {u"holding", u"one"}, 1, true},
        {"ends that go back", [&](const CHandOffFile& f) {
             f.Publish(5, 7, {ab1, ab2});
             // Both ends are now equal, which would make the second record empty. The first record
             // is not stored either: a slot is refused as a whole.
             f.Slot(5).acbEnds[1] = f.Slot(5).acbEnds[0];
         }, 4096, {u"holding"}, 0, false},
        {"a byte count beside the ends", [&](const CHandOffFile& f) {
             f.Publish(5, 7, {ab1, ab2});
             // The last end still gives the size of both records, so the two no longer agree.
             f.Slot(5).cbRecords -= 4;
         }, 4096, {u"holding"}, 0, false},
        {"too many records", [&](const CHandOffFile& f) {
             f.Publish(5, 7, {ab1});
             f.Slot(5).cRecords = CHandOff::kMostRecords + 1;
         }, 4096, {u"holding"}, 0, false},
        {"a bit set for a free slot", [&](const CHandOffFile& f) {
             f.Publish(5, 7, {ab1});
             // The ready bit stays set while the state says free, in generation 8. The state
             // decides: the holder must leave the slot as it is.
             f.State(5).store(8 << 2 | CHandOff::kFree);
         }, 4096, {u"holding"}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CreateBuffer(static_cast<DWORD>(1024 + c.cbData));
        OpenServerObjects();
        {
            CLXClient holder;
            ASSERT_TRUE(holder.Open(Options(100))) << holder.ErrorText();
            const CHandOffFile file(HandOffPath());
            ASSERT_TRUE(file.IsMapped());
            // No case expects a count of 99, so finding it afterwards shows that the holder wrote
            // no count.
            file.Slot(5).cStored = 99;
            c.fnSlot(file);
            const std::uint32_t ulBefore = file.State(5).load();
            EXPECT_TRUE(holder.Log(Message(u"holding")));
            EXPECT_EQ(IsSignalled(m_hevtLowMem), c.bLow);
            if ((ulBefore & 3) == CHandOff::kReady) {
                EXPECT_EQ(file.State(5).load(), (ulBefore & ~3u) | CHandOff::kDone);
                EXPECT_EQ(file.Slot(5).cStored, c.cStored);
            } else {
                EXPECT_EQ(file.State(5).load(), ulBefore);
                EXPECT_EQ(file.Slot(5).cStored, 99u);
            }
        }
        m_aRecords.clear();
        Drain();
        EXPECT_EQ(m_cBadChecksums, 0);
        EXPECT_EQ(Messages(), c.expected);
        CloseServerObjects();
        // The next case needs a new file, without the generation and counts left in slot 5.
        std::filesystem::remove(HandOffPath());
    }
}

TEST_F(HandOff, ManyProcessesLoggingOneMessageAtATimeLoseNothingAndKeepTheirOrder)
{
    constexpr int kWriters = 4;
    constexpr int kMessages = 4000;
    CreateBuffer(1024 + 32768); // small: the writers also wait for room
    OpenServerObjects();
    // The pipe is a starting gate. Nothing is ever written to it: a read returns 0 once the last
    // write end is closed, and that lets the writers go together.
    int afdStart[2];
    ASSERT_EQ(pipe(afdStart), 0);
    std::vector<pid_t> apid;
    for (int w = 0; w < kWriters; ++w) {
        // The children are forked before the server thread is started, so none of them inherits
        // locks held by a thread that it does not have.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A child that kept its copy of the write end would hold the gate shut for itself and
            // the others.
            close(afdStart[1]);
            CLXClient client;
            char c = 0;
            // The client is opened before the gate, so that the time for opening does not spread
            // out the starts. Children leave through _exit, which skips the test program's own
            // clean-up; 2 means a failed start and 1 a failed Log.
            if (!client.Open(Options()) || read(afdStart[0], &c, 1) != 0)
                _exit(2);
            const std::u16string strComponent = u"w" + Utf8ToUtf16(std::to_string(w));
            for (int i = 0; i < kMessages; ++i) {
                const std::u16string strText = Utf8ToUtf16(std::to_string(i));
                LXMESSAGE msg = Message(strText);
                msg.svComponent = strComponent;
                if (!client.Log(msg))
                    _exit(1);
            }
            client.Close();
            _exit(0);
        }
        apid.push_back(pid);
    }
    close(afdStart[0]);
    std::atomic<bool> bStop = false;
    std::thread server([&] {
        const HANDLE ah[] = {m_hevtLowMem, m_hevtNewMsgs};
        while (!bStop) {
            // The limit of 20 ms lets the loop see bStop when neither event is set any more.
            WaitForMultipleObjects(2, ah, FALSE, 20);
            Drain();
        }
    });
    close(afdStart[1]); // every writer starts at once
    for (pid_t pid : apid) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    bStop = true;
    server.join();
    // Takes what was logged after the server's last round. With the thread joined, m_aRecords is
    // used by this thread alone.
    Drain();
    EXPECT_EQ(m_cBadChecksums, 0);
    std::map<std::u16string, std::vector<std::u16string>> byWriter;
    for (const READRECORD& r : m_aRecords)
        byWriter[r.astrTexts[1]].push_back(r.Message());
    // Records are grouped by component, one for each writer. The writers' records may mix in any
    // way, but within one group the numbers must run from 0 without gaps or repeats.
    ASSERT_EQ(byWriter.size(), static_cast<size_t>(kWriters));
    for (const auto& [strComponent, a] : byWriter) {
        ASSERT_EQ(a.size(), static_cast<size_t>(kMessages)) << ToUtf8(strComponent.c_str());
        for (int i = 0; i < kMessages; ++i)
            ASSERT_EQ(a[i], Utf8ToUtf16(std::to_string(i))) << ToUtf8(strComponent.c_str());
    }
}
