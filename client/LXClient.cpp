#include "client/LXClient.h"

#include "client/IPCLayout.h"
#include "core/ByteOrder.h"
#include "core/XScrambler.h"
#include "platform/objects/EventObject.h"
#include "platform/files/FileMapping.h"
#include "platform/files/GuardedCopy.h"
#include "platform/files/Process.h"
#include "platform/objects/MutexObject.h"
#include "platform/base/OSVersion.h"
#include "platform/registry/Registry.h"
#include "platform/files/ServerHelpers.h"
#include "platform/threads/ForkHandlers.h"
#include "platform/threads/ThreadObject.h"
#include "platform/base/Time.h"
#include "platform/base/Utf16.h"
#include "platform/objects/Wait.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {
constexpr size_t kChunkBytes = 256 * 1024; // records built ahead of one store
// Brings a cache line in to be written (where the processor has no such hint, to be read).
#if defined(__x86_64__) || defined(__i386__)
const bool g_blPrefetchW = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && (c & (1u << 8)) != 0; // PRFCHW
}();
#endif
inline void PrefetchForWrite(const void* pv) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (g_blPrefetchW)
        asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(pv)));
    else
        __builtin_prefetch(pv, 0, 3);
#else
    __builtin_prefetch(pv, 1, 3);
#endif
}
constexpr size_t kHeaderLine = 64;         // a cache line of the header, written back only when it changed
constexpr DWORD kCloseTimeout = 1000;      // ms the close waits to write pending counts
constexpr auto kFirstPause = std::chrono::microseconds(50);
constexpr auto kLongestPause = std::chrono::microseconds(2000);
// A writer whose records wait in the hand-off file looks for its count this long, and tries
// the mutex at every kLooksPerTry-th look, before it waits for the mutex as usual.
constexpr auto kHandOffSpin = std::chrono::microseconds(12);
constexpr unsigned kLooksPerTry = 8;

ULONG GetPairValue(const BYTE* pbHeader, size_t off) { return LoadLE32(pbHeader + off); }
bool IsPairValid(const BYTE* pbHeader, size_t off) { return LoadLE32(pbHeader + off + 4) == ~LoadLE32(pbHeader + off); }
void SetPair(BYTE* pbHeader, size_t off, ULONG ul)
{
    StoreLE32(pbHeader + off, ul);
    StoreLE32(pbHeader + off + 4, ~ul);
}

bool IsValidHeader(const BYTE* pbHeader, DWORD cbFile)
{
    if (cbFile < IPC_DATA_OFFSET || GetPairValue(pbHeader, IPCH_MAGIC) != IPC_MAGIC)
        return false;
    for (size_t off = 0; off < IPCH_PAIRS_END; off += 8) {
        if (!IsPairValid(pbHeader, off))
            return false;
    }
    const ULONG ulKind = GetPairValue(pbHeader, IPCH_VERSION1) >> 24;
    return ulKind == IPC_CHECKSUM_WORD_SUM && GetPairValue(pbHeader, IPCH_VERSION2) >> 24 == ulKind &&
           GetPairValue(pbHeader, IPCH_DATA_OFFSET) == IPC_DATA_OFFSET &&
           GetPairValue(pbHeader, IPCH_DATA_SIZE) == cbFile - IPC_DATA_OFFSET &&
           GetPairValue(pbHeader, IPCH_USED) <= GetPairValue(pbHeader, IPCH_DATA_SIZE);
}

// Adds ulCount incidents to a counter of the header: the first time when the counter was 0,
// and always the last time.
void AddToCounter(BYTE* pbHeader, EIPCCounter eCounter, ULONG ulCount, DWORDLONG dwlFirst, SHORT sFirstBias,
                  DWORDLONG dwlLast, SHORT sLastBias)
{
    if (ulCount == 0)
        return;
    static constexpr size_t kPairs[] = {IPCH_MEM_OVERRUNS, IPCH_SEM_FAILURES, IPCH_ACCESS_VIOLATIONS};
    const auto i = static_cast<size_t>(eCounter);
    const ULONG ulOld = GetPairValue(pbHeader, kPairs[i]);
    const size_t offFirst = IPCH_TIMES + 16 * i;
    const size_t offBias = IPCH_BIASES + 4 * i;
    if (ulOld == 0) {
        StoreLE32(pbHeader + offFirst, static_cast<ULONG>(dwlFirst));
        StoreLE32(pbHeader + offFirst + 4, static_cast<ULONG>(dwlFirst >> 32));
        StoreLE16(pbHeader + offBias, static_cast<WORD>(sFirstBias));
    }
    StoreLE32(pbHeader + offFirst + 8, static_cast<ULONG>(dwlLast));
    StoreLE32(pbHeader + offFirst + 12, static_cast<ULONG>(dwlLast >> 32));
    StoreLE16(pbHeader + offBias + 2, static_cast<WORD>(sLastBias));
    SetPair(pbHeader, kPairs[i], ulOld > 0xFFFFFFFFu - ulCount ? 0xFFFFFFFFu : ulOld + ulCount);
}

SHORT CurrentBias() { return static_cast<SHORT>(GetTimeZoneBias()); }

ULONG WordSum(const BYTE* pb, size_t cb)
{
    ULONG ulSum = 0;
    for (size_t i = 0; i + 4 <= cb; i += 4)
        ulSum += LoadLE32(pb + i);
    return ulSum;
}

std::u16string ProgramName()
{
    char szPath[4096];
    if (GetModulePath(szPath, sizeof szPath) == 0)
        return u"lxclient";
    const char* pszName = std::strrchr(szPath, '/');
    return Utf8ToUtf16(pszName ? pszName + 1 : szPath);
}

// The process and thread ids of the records, asked of the system once per thread: a child
// made by fork() asks again (its forking thread keeps the parent's copy otherwise).
std::atomic<unsigned> g_uForkGeneration{1};
void OnForkChild() { g_uForkGeneration.fetch_add(1, std::memory_order_relaxed); }

struct CThreadIds {
    unsigned uGeneration = 0;
    ULONG ulPID = 0;
    ULONG ulTID = 0;
};
thread_local CThreadIds t_ids;

const CThreadIds& CurrentIds()
{
    const unsigned uGeneration = CurrentForkGeneration();
    // Without the handler every call asks.
    if (t_ids.uGeneration != uGeneration || uGeneration == 0) {
        t_ids.ulPID = static_cast<ULONG>(GetCurrentProcessId());
        t_ids.ulTID = GetCurrentThreadId();
        t_ids.uGeneration = uGeneration;
    }
    return t_ids;
}

} // namespace

unsigned CurrentForkGeneration()
{
    static const bool s_bRegistered = RegisterForkHandlers(nullptr, nullptr, &OnForkChild);
    return s_bRegistered ? g_uForkGeneration.load(std::memory_order_relaxed) : 0;
}

namespace {
// Why a named object of the buffer cannot be opened.
std::string ObjectErrorText(DWORD dwError)
{
    if (dwError == ERROR_BAD_FORMAT)
        return "its files are of an older layout, so a program of an older version uses it - stop that program "
               "(an older message server or client) and start again";
    return ErrorWordsWithNumber(dwError);
}

ULONG ToUlongCount(size_t c) { return c > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(c); }

void CloseAndClear(HANDLE& h)
{
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    h = nullptr;
}
} // namespace

void CLXClient::PENDING::Add(ULONG ulMore)
{
    const DWORDLONG dwlNow = GetSystemTimeU64();
    const SHORT sBias = CurrentBias();
    if (ulCount == 0) {
        dwlFirst = dwlNow;
        sFirstBias = sBias;
    }
    dwlLast = dwlNow;
    sLastBias = sBias;
    ulCount = ulCount > 0xFFFFFFFFu - ulMore ? 0xFFFFFFFFu : ulCount + ulMore;
}

bool CLXClient::Open(const OPTIONS& options)
{
    Close();
    std::lock_guard<std::mutex> lock(m_mtx);
    m_strError.clear();
    if ((options.usFormat != IPC_FORMAT_1 && options.usFormat != IPC_FORMAT_2) ||
        (options.usEncryption != ENCRYPTION_TYPE_NONE && options.usEncryption != ENCRYPTION_TYPE_4BYTE)) {
        Fail("unknown record format or encryption type");
        return false;
    }
    m_options = options;

    HKEY hKey = nullptr;
    LONG l = RegOpenKeyExW(HKEY_LOCAL_MACHINE, IPC_KEY, 0, KEY_QUERY_VALUE, &hKey);
    if (l != ERROR_SUCCESS) {
        Fail(std::string("no IPC buffer: the registry key HKLM\\SOFTWARE\\Tandrel\\Lexvan ") +
             (l == ERROR_FILE_NOT_FOUND ? std::string("does not exist")
                                        : "cannot be read: " + ErrorWordsWithNumber(static_cast<DWORD>(l))) +
             " - is the message server set up?");
        return false;
    }
    WCHAR szDir[4096] = {};
    DWORD cb = sizeof szDir - sizeof(WCHAR);
    DWORD dwType = 0;
    l = RegQueryValueExW(hKey, IPC_DIRECTORY_VALUE, nullptr, &dwType, reinterpret_cast<BYTE*>(szDir), &cb);
    RegCloseKey(hKey);
    if (l == ERROR_SUCCESS && dwType != REG_SZ)
        l = ERROR_INVALID_DATATYPE;
    if (l != ERROR_SUCCESS || szDir[0] == 0) {
        Fail(std::string("no IPC buffer: the registry value \"IPC buffer directory\" ") +
             (l == ERROR_FILE_NOT_FOUND ? "is not set"
              : l == ERROR_SUCCESS      ? "is empty"
                                        : "cannot be read: " + ErrorWordsWithNumber(static_cast<DWORD>(l))) +
             " - is the message server set up?");
        return false;
    }
    m_strPath = ToUtf8(szDir);
    if (m_strPath.back() != '/')
        m_strPath += '/';
    m_strPath += IPC_FILE_NAME;
    m_hFile = CreateFileA(m_strPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
        m_hFile = nullptr;
        Fail("cannot open the IPC buffer " + m_strPath + ": " + ErrorWordsWithNumber(GetLastError()));
        return false;
    }
    if (!OpenObjects()) {
        m_pMutex.reset();
        m_pevtNewMsgs.reset();
        m_pevtLowMem.reset();
        CloseAndClear(m_hMutex);
        CloseAndClear(m_hevtNewMsgs);
        CloseAndClear(m_hevtLowMem);
        CloseAndClear(m_hFile);
        return false;
    }
    // The view is made at the first store, under the mutex: a server that is making the
    // file may not have given it its size yet.
    const std::u16string strProcess = options.strProcess.empty() ? ProgramName() : options.strProcess;
    const std::u16string strModule = options.strModule.empty() ? strProcess : options.strModule;
    m_pWriter = std::make_unique<CRecordWriter>(options.usFormat, options.usEncryption, strProcess, strModule);
    return true;
}

bool CLXClient::OpenObjects()
{
    // Windows 2000 and later name the objects in the global namespace.
    const std::u16string strPrefix = g_osv.IsNT() && g_osv.dwMajorVersion >= 5 ? IPC_GLOBAL_PREFIX : u"";
    const std::u16string strMutex = strPrefix + IPC_MUTEX_NAME;
    const std::u16string strNewMsgs = strPrefix + IPC_NEW_MSGS_NAME;
    const std::u16string strLowMem = strPrefix + IPC_LOW_MEM_NAME;
    m_hMutex = CreateMutexW(nullptr, FALSE, strMutex.c_str());
    if (m_hMutex == nullptr) {
        Fail("cannot open the IPC buffer's mutex " + ToUtf8(strMutex.c_str()) + ": " + ObjectErrorText(GetLastError()));
        return false;
    }
    const DWORD dwCreated = GetLastError();
    // Taken and released through the object itself: the handle's lookup would lengthen every
    // hold.
    m_pMutex = ReferenceKernelObjectAs<CMutexObject>(m_hMutex);
    SetLastError(dwCreated);
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        // No other process has this mutex open: the server is not running (its records then
        // wait for it), or it names its objects the other way. Records written under a mutex
        // that the server does not use would reach it late or torn: that is an error.
        const std::u16string strOther = (strPrefix.empty() ? std::u16string(IPC_GLOBAL_PREFIX) : u"") + IPC_MUTEX_NAME;
        const HANDLE hOther = CreateMutexW(nullptr, FALSE, strOther.c_str());
        const bool bOtherInUse = hOther != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
        if (hOther != nullptr)
            CloseHandle(hOther);
        if (bOtherInUse) {
            Fail("the IPC buffer's mutex " + ToUtf8(strMutex.c_str()) + " is not in use but " + ToUtf8(strOther.c_str()) +
                 " is: the message server names its objects " + (strPrefix.empty() ? "with" : "without") +
                 " \"Global\\\" - run this program with the server's LEXVAN_OS_9X setting" +
                 (strPrefix.empty() ? " (not 1)" : " (1)"));
            return false;
        }
    }
    for (auto [phEvent, pstrName] : {std::pair{&m_hevtNewMsgs, &strNewMsgs}, std::pair{&m_hevtLowMem, &strLowMem}}) {
        *phEvent = CreateEvent(nullptr, FALSE, FALSE, pstrName->c_str());
        if (*phEvent == nullptr) {
            Fail("cannot open the IPC buffer's event " + ToUtf8(pstrName->c_str()) + ": " +
                 ObjectErrorText(GetLastError()));
            return false;
        }
    }
    // Set through the objects themselves, as the mutex is taken: a store sets one each time.
    m_pevtNewMsgs = ReferenceKernelObjectAs<CEventBase>(m_hevtNewMsgs);
    m_pevtLowMem = ReferenceKernelObjectAs<CEventBase>(m_hevtLowMem);
    if (!m_pevtNewMsgs || !m_pevtLowMem) {
        Fail("cannot open the IPC buffer's events: " + ObjectErrorText(ERROR_INVALID_HANDLE));
        return false;
    }
    // Without a hand-off file every store takes the mutex itself, which is slower but the same.
    m_handOff.Open(strMutex.c_str(), *m_pMutex, m_options.dwTimeout);
    return true;
}

size_t CLXClient::Log(const LXMESSAGE* pMsgs, size_t cMsgs)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_strError.clear();
    if (!m_pWriter) {
        Fail("the IPC buffer is not open");
        return 0;
    }
    const SHORT sBias = CurrentBias();
    const CThreadIds& ids = CurrentIds();
    const ULONG ulPID = ids.ulPID;
    const ULONG ulTID = ids.ulTID;
    size_t cLogged = 0;
    for (size_t iNext = 0; iNext < cMsgs;) {
        m_abChunk.clear();
        m_acbEnds.clear();
        const size_t iFirst = iNext;
        while (iNext < cMsgs && m_abChunk.size() < kChunkBytes) {
            // A message too long for any record gets an empty place, which never fits.
            if (m_pWriter->Length(pMsgs[iNext]) != 0)
                m_pWriter->Append(m_abChunk, pMsgs[iNext], GetSystemTimeU64(), sBias, ulPID, ulTID);
            m_acbEnds.push_back(m_abChunk.size());
            ++iNext;
        }
        size_t cStored = 0;
        const bool bGoOn = LogChunk(iNext - iFirst, cMsgs - iFirst, &cStored);
        cLogged += cStored;
        if (!bGoOn)
            break;
    }
    // The reason of the last loss, with the count of the whole call.
    if (cLogged < cMsgs) {
        const size_t cLost = cMsgs - cLogged;
        m_strError += ": " + std::to_string(cLost) + (cLost == 1 ? " message lost" : " messages lost");
    }
    return cLogged;
}

bool CLXClient::TryTakeMutex()
{
    DWORD dwWait = WAIT_FAILED;
    return m_pMutex->WaitAlone(0, &dwWait) && (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0);
}

bool CLXClient::LogChunk(size_t cRecords, size_t cLeftInCall, size_t* pcStored)
{
    size_t iRecord = 0;
    size_t& cStored = *pcStored;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_options.dwTimeout);
    auto pause = kFirstPause;
    // A mutex that is taken: the records go to its holder through the hand-off file, and
    // this writer looks whether they were stored, or whether the mutex came free, for a
    // while before it waits for the mutex as usual.
    bool bHeld = false;
    bool bPublished = false;
    const bool bNothingPending = m_semFailures.ulCount == 0 && m_accessViolations.ulCount == 0;
    if (bNothingPending && m_handOff.CanPublish() && !(bHeld = TryTakeMutex()) &&
        (bPublished = m_handOff.Publish(m_abChunk.data(), m_acbEnds.data(), cRecords))) {
        const Clock::time_point spinEnd = Clock::now() + kHandOffSpin;
        for (unsigned uLook = 1;; ++uLook) {
            if (m_handOff.Served(&iRecord)) {
                bPublished = false;
                break;
            }
            if (uLook % kLooksPerTry == 0) {
                if ((bHeld = TryTakeMutex()))
                    break;
                if (Clock::now() >= spinEnd)
                    break;
            }
            PauseInSpin();
        }
        cStored += iRecord;
    }
    while (iRecord < cRecords) {
        const bool bLastTry = Clock::now() >= deadline;
        DWORD dwWait = WAIT_OBJECT_0;
        if (!bHeld && !m_pMutex->WaitAlone(m_options.dwTimeout, &dwWait))
            dwWait = WaitForSingleObject(m_hMutex, m_options.dwTimeout);
        bHeld = false;
        if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED_0) {
            const DWORD dwError = dwWait == WAIT_TIMEOUT ? 0 : GetLastError();
            if (bPublished) {
                const size_t cServed = m_handOff.SettleNotHolding();
                iRecord += cServed;
                cStored += cServed;
                if (iRecord == cRecords)
                    return true;
            }
            m_semFailures.Add(ToUlongCount(cLeftInCall - iRecord));
            m_dwSemError = dwError;
            Fail("the IPC buffer's mutex could not be taken: " +
                 (dwError == 0 ? std::string("the wait timed out") : ErrorWordsWithNumber(dwError)));
            return false;
        }
        if (bPublished) {
            // Stored by a holder while this writer waited, withdrawn, or left by a holder
            // that died: in the last two cases this writer stores them itself.
            bPublished = false;
            const size_t cServed = m_handOff.SettleHolding();
            iRecord += cServed;
            cStored += cServed;
            if (iRecord == cRecords) {
                m_pMutex->Release();
                return true;
            }
        }
        const STORED stored = StoreUnderMutex(iRecord, cRecords, bLastTry, cLeftInCall - iRecord);
        m_pMutex->Release();
        if (stored.cStored > 0 || stored.cServed > 0)
            m_pevtNewMsgs->Set();
        if (stored.bLow)
            m_pevtLowMem->Set();
        iRecord += stored.cStored + stored.cSkipped;
        cStored += stored.cStored;
        if (stored.cSkipped > 0)
            Fail("a message too long for the IPC buffer");
        if (stored.cStored > 0 || stored.cSkipped > 0) {
            deadline = Clock::now() + std::chrono::milliseconds(m_options.dwTimeout);
            pause = kFirstPause;
        }
        switch (stored.eStore) {
        case EStore::kAllStored:
            continue;
        case EStore::kGaveUp:
            Fail("the IPC buffer stayed full");
            return false;
        case EStore::kDamaged:
        case EStore::kFault:
            // The server's reader rebuilds a damaged header once it is told.
            SetEvent(m_hevtNewMsgs);
            if (bLastTry) {
                Fail(stored.eStore == EStore::kDamaged ? "the IPC buffer's header stayed damaged"
                                                       : "the IPC buffer file was cut short");
                return false;
            }
            break;
        case EStore::kNoRoom:
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
    return true;
}

CLXClient::STORED CLXClient::StoreUnderMutex(size_t iFirst, size_t cRecords, bool bLastTry, size_t cLeftInCall)
{
    STORED stored;
    BYTE abHeader[IPCH_WRITER_PART];
    bool bFault = false;
    // The line of the used bytes and the checksum is read and then written: asked for at once
    // for writing, it comes from the last owner's processor in one move instead of two.
    if (m_pbView != nullptr)
        PrefetchForWrite(m_pbView + IPCH_USED);
    if (!ReadHeaderOfFile(abHeader, &bFault)) {
        stored.eStore = bFault ? EStore::kFault : EStore::kDamaged;
        return stored;
    }
    if (!IsValidHeader(abHeader, m_cbView)) {
        stored.eStore = EStore::kDamaged;
        return stored;
    }
    BYTE abRead[IPCH_WRITER_PART];
    std::memcpy(abRead, abHeader, sizeof abRead);
    WritePending(abHeader);
    const ULONG ulUsed = GetPairValue(abHeader, IPCH_USED);
    const ULONG cbData = GetPairValue(abHeader, IPCH_DATA_SIZE);
    const auto Begin = [&](size_t i) { return i == 0 ? size_t{0} : m_acbEnds[i - 1]; };

    size_t i = iFirst;
    const size_t start = Begin(iFirst);
    const size_t cbFirst = m_acbEnds[iFirst] - start;
    if (cbFirst == 0 || cbFirst > cbData) {
        // Can never fit: lost at once.
        const DWORDLONG dwlNow = GetSystemTimeU64();
        const SHORT sBias = CurrentBias();
        AddToCounter(abHeader, EIPCCounter::kMemOverrun, 1, dwlNow, sBias, dwlNow, sBias);
        stored.cSkipped = 1;
        ++i;
    } else {
        while (i < cRecords && m_acbEnds[i] - start <= cbData - ulUsed) {
            const size_t cbRecord = m_acbEnds[i] - Begin(i);
            if (cbRecord == 0 || cbRecord > cbData)
                break;
            ++i;
        }
        stored.cStored = i - iFirst;
    }
    const size_t cbCopy = stored.cStored > 0 ? m_acbEnds[i - 1] - start : 0;
    if (cbCopy > 0 && !AppendToView(abHeader, m_abChunk.data() + start, cbCopy))
        return STORED{0, 0, false, EStore::kFault};
    const bool bAllFit = i == cRecords;
    // The waiting writers' records go behind these, when all of these fitted.
    std::uint32_t aiSlots[CHandOff::kSlots];
    size_t acServed[CHandOff::kSlots];
    size_t cSlots = 0;
    bool bServedShort = false;
    if (bAllFit)
        stored.cServed = ServeWaiting(abHeader, aiSlots, acServed, &cSlots, &bServedShort);
    const auto FinishServing = [&](bool bWritten) {
        for (size_t k = 0; k < cSlots; ++k)
            m_handOff.Finish(aiSlots[k], bWritten ? acServed[k] : 0);
    };
    if (m_pbView == nullptr) {
        FinishServing(false); // a waiter's copy faulted: the header is not written
        return STORED{0, 0, false, EStore::kFault};
    }
    if (!bAllFit && stored.cStored == 0 && stored.cSkipped == 0 && bLastTry) {
        const DWORDLONG dwlNow = GetSystemTimeU64();
        const SHORT sBias = CurrentBias();
        AddToCounter(abHeader, EIPCCounter::kMemOverrun, ToUlongCount(cLeftInCall), dwlNow, sBias, dwlNow, sBias);
        stored.eStore = EStore::kGaveUp;
    } else if (!bAllFit) {
        stored.eStore = EStore::kNoRoom;
    }
    const ULONG ulFree = cbData - GetPairValue(abHeader, IPCH_USED);
    stored.bLow = !bAllFit || bServedShort || ulFree < cbData / 4;
    const bool bWritten = WriteChangedHeader(abHeader, abRead);
    // A waiter learns its count only once the header that holds its records is written.
    FinishServing(bWritten);
    if (!bWritten) {
        m_accessViolations.Add(1);
        Unmap();
        return STORED{0, 0, false, EStore::kFault};
    }
    m_semFailures = PENDING();
    m_dwSemError = 0;
    m_accessViolations = PENDING();
    return stored;
}

bool CLXClient::AppendToView(BYTE* pbHeader, const BYTE* pb, size_t cbCopy)
{
    const ULONG ulUsed = GetPairValue(pbHeader, IPCH_USED);
    if (!GuardedCopy(m_pbView + IPC_DATA_OFFSET + ulUsed, pb, cbCopy)) {
        m_accessViolations.Add(1);
        Unmap(); // the file was cut: the next try asks for its size
        return false;
    }
    // The words from the one holding the old end up to the new end; normally the old end
    // lies on a word and these are the words just copied.
    ULONG ulSum = 0;
    if (ulUsed % 4 == 0) {
        ulSum = WordSum(pb, cbCopy);
    } else {
        const size_t offFrom = ulUsed & ~3u;
        const size_t cbWords = ((ulUsed + cbCopy) & ~static_cast<size_t>(3)) - offFrom;
        std::vector<BYTE> abWords(cbWords);
        if (!GuardedCopy(abWords.data(), m_pbView + IPC_DATA_OFFSET + offFrom, cbWords)) {
            m_accessViolations.Add(1);
            Unmap();
            return false;
        }
        ulSum = WordSum(abWords.data(), cbWords);
    }
    SetPair(pbHeader, IPCH_CHECKSUM, GetPairValue(pbHeader, IPCH_CHECKSUM) + ulSum);
    SetPair(pbHeader, IPCH_USED, static_cast<ULONG>(ulUsed + cbCopy));
    return true;
}

size_t CLXClient::ServeWaiting(BYTE* pbHeader, std::uint32_t* aiSlots, size_t* acStored, size_t* pcSlots, bool* pbShort)
{
    *pcSlots = m_handOff.TakeWaiting(aiSlots);
    const ULONG cbData = GetPairValue(pbHeader, IPCH_DATA_SIZE);
    size_t cServed = 0;
    for (size_t k = 0; k < *pcSlots; ++k) {
        acStored[k] = 0;
        std::uint16_t acbEnds[CHandOff::kMostRecords];
        size_t cRecords = 0;
        const BYTE* pb = m_pbView != nullptr ? m_handOff.Records(aiSlots[k], acbEnds, &cRecords) : nullptr;
        if (pb == nullptr)
            continue;
        // The first records that fit; the writer tries the others itself, as it would.
        const size_t cbFree = cbData - GetPairValue(pbHeader, IPCH_USED);
        size_t n = 0;
        while (n < cRecords && acbEnds[n] <= cbFree)
            ++n;
        *pbShort = *pbShort || n < cRecords;
        if (n == 0 || !AppendToView(pbHeader, pb, acbEnds[n - 1]))
            continue;
        acStored[k] = n;
        cServed += n;
    }
    return cServed;
}

bool CLXClient::ReadHeaderOfFile(BYTE* pbHeader, bool* pbFault)
{
    // The size is asked of the system only when the header does not describe the view: at
    // the first store, after a resize that the server has followed (its data size changed),
    // with a damaged header, and after a copy faulted (which unmaps the view).
    if (m_pbView != nullptr) {
        if (!GuardedCopy(pbHeader, m_pbView, IPCH_WRITER_PART)) {
            m_accessViolations.Add(1);
            Unmap();
            *pbFault = true;
            return false;
        }
        if (IsValidHeader(pbHeader, m_cbView))
            return true;
    }
    DWORD dwHigh = 0;
    const DWORD cbFile = GetFileSize(m_hFile, &dwHigh);
    if (dwHigh != 0 || cbFile < IPC_DATA_OFFSET) {
        Unmap();
        return false;
    }
    if (cbFile == m_cbView)
        return true; // the header read is the file's: damaged
    if (!MapFileOfSize(cbFile))
        return false;
    if (!GuardedCopy(pbHeader, m_pbView, IPCH_WRITER_PART)) {
        m_accessViolations.Add(1);
        Unmap();
        *pbFault = true;
        return false;
    }
    return true;
}

bool CLXClient::WriteChangedHeader(const BYTE* pbHeader, const BYTE* pbRead)
{
    // Only the cache lines that changed are written back: an append changes the used bytes
    // and the checksum, and the counters' lines then stay shared by the writers' processors
    // instead of moving to each next owner of the mutex.
    for (size_t off = 0; off < IPCH_WRITER_PART; off += kHeaderLine) {
        const size_t cb = std::min(kHeaderLine, IPCH_WRITER_PART - off);
        if (std::memcmp(pbHeader + off, pbRead + off, cb) != 0 && !GuardedCopy(m_pbView + off, pbHeader + off, cb))
            return false;
    }
    return true;
}

void CLXClient::WritePending(BYTE* pbHeader)
{
    AddToCounter(pbHeader, EIPCCounter::kSemFailure, m_semFailures.ulCount, m_semFailures.dwlFirst,
                 m_semFailures.sFirstBias, m_semFailures.dwlLast, m_semFailures.sLastBias);
    if (m_semFailures.ulCount > 0)
        StoreLE32(pbHeader + IPCH_SEM_ERROR, m_dwSemError);
    AddToCounter(pbHeader, EIPCCounter::kAccessViolation, m_accessViolations.ulCount, m_accessViolations.dwlFirst,
                 m_accessViolations.sFirstBias, m_accessViolations.dwlLast, m_accessViolations.sLastBias);
}

bool CLXClient::MapFileOfSize(DWORD cbFile)
{
    Unmap();
    m_hMapping = CreateFileMappingW(m_hFile, nullptr, PAGE_READWRITE, 0, cbFile, nullptr);
    if (m_hMapping == nullptr)
        return false;
    m_pbView = static_cast<BYTE*>(MapViewOfFile(m_hMapping, FILE_MAP_WRITE, 0, 0, cbFile));
    if (m_pbView == nullptr) {
        Unmap();
        return false;
    }
    m_cbView = cbFile;
    return true;
}

void CLXClient::Unmap()
{
    if (m_pbView != nullptr)
        UnmapViewOfFile(m_pbView);
    m_pbView = nullptr;
    m_cbView = 0;
    CloseAndClear(m_hMapping);
}

void CLXClient::Close()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_hMutex != nullptr && (m_semFailures.ulCount > 0 || m_accessViolations.ulCount > 0)) {
        const DWORD dwWait = WaitForSingleObject(m_hMutex, std::min(m_options.dwTimeout, kCloseTimeout));
        if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0) {
            BYTE abHeader[IPCH_WRITER_PART];
            bool bFault = false;
            if (ReadHeaderOfFile(abHeader, &bFault) && IsValidHeader(abHeader, m_cbView)) {
                WritePending(abHeader);
                GuardedCopy(m_pbView, abHeader, sizeof abHeader);
                SetEvent(m_hevtNewMsgs);
            }
            ReleaseMutex(m_hMutex);
        }
    }
    m_semFailures = PENDING();
    m_accessViolations = PENDING();
    m_handOff.Close();
    Unmap();
    m_pMutex.reset();
    m_pevtNewMsgs.reset();
    m_pevtLowMem.reset();
    CloseAndClear(m_hMutex);
    CloseAndClear(m_hevtNewMsgs);
    CloseAndClear(m_hevtLowMem);
    CloseAndClear(m_hFile);
    m_pWriter.reset();
}

void CLXClient::Fail(std::string strText) { m_strError = std::move(strText); }
