#include "client/HandOff.h"

#include "platform/objects/MutexObject.h"
#include "platform/objects/NamedObject.h"
#include "platform/objects/Wait.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::uint32_t kStateMask = 3;

std::uint32_t StateOf(std::uint32_t ul) { return ul & kStateMask; }
std::uint32_t With(std::uint32_t ul, std::uint32_t uState) { return (ul & ~kStateMask) | uState; }
std::uint32_t Word(std::uint32_t ulGeneration, std::uint32_t uState) { return ulGeneration << 2 | uState; }

std::atomic_ref<std::uint32_t> StateWord(CHandOff::SLOT& slot) { return std::atomic_ref<std::uint32_t>(slot.ulState); }
} // namespace

bool CHandOff::Open(LPCWSTR pszMutex, CMutexObject& mutex, DWORD dwTimeout)
{
    Close();
    std::string strPath;
    if (!GetNamedObjectPath(pszMutex, "handoff", strPath))
        return false;
    CUniqueFd fd = OpenNamedObjectFile(strPath);
    struct stat st{};
    if (!fd.IsValid() || fstat(fd.Get(), &st) != 0)
        return false;
    // The first user finds it empty: a file of zeros is a laid-out file without its tag.
    if (st.st_size < static_cast<off_t>(kFileSize) && ftruncate(fd.Get(), kFileSize) != 0)
        return false;
    void* pv = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
    if (pv == MAP_FAILED)
        return false;
    auto* pb = static_cast<BYTE*>(pv);
    std::atomic_ref<std::uint32_t> tag(*reinterpret_cast<std::uint32_t*>(pb));
    std::uint32_t ulTag = 0;
    if (!tag.compare_exchange_strong(ulTag, kTag) && ulTag != kTag) {
        munmap(pv, kFileSize); // another layout: not ours to use
        return false;
    }
    m_pbFile = pb;
    m_fd = fd.Release();
    for (std::uint32_t i = 0; i < kSlots; ++i) {
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = static_cast<off_t>(kHeaderSize + i * kSlotSize);
        lock.l_len = 1;
        if (fcntl(m_fd, F_OFD_SETLK, &lock) != 0)
            continue;
        // The last owner left the slot in whatever state it was in. Only a slot left taken
        // needs the mutex: its holder appends it while it holds the mutex, or died doing so.
        SLOT& slot = Slot(i);
        std::uint32_t ul = StateWord(slot).load();
        for (;;) {
            if (StateOf(ul) == kTaken) {
                DWORD dwWait = WAIT_FAILED;
                if (!mutex.WaitAlone(dwTimeout, &dwWait) || (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED_0)) {
                    Close();
                    return false;
                }
                StateWord(slot).store(Word((StateWord(slot).load() >> 2) + 1, kFree));
                mutex.Release();
                break;
            }
            if (StateWord(slot).compare_exchange_strong(ul, Word((ul >> 2) + 1, kFree)))
                break;
        }
        m_iSlot = i;
        m_ulGeneration = StateWord(slot).load() >> 2;
        m_uFork = CurrentForkGeneration();
        m_bBroken = false;
        return true;
    }
    Close();
    return false;
}

void CHandOff::Close()
{
    if (m_pbFile != nullptr)
        munmap(m_pbFile, kFileSize);
    m_pbFile = nullptr;
    if (m_fd >= 0)
        close(m_fd); // and the slot's lock with it
    m_fd = -1;
}

bool CHandOff::CanPublish() const
{
    return m_pbFile != nullptr && !m_bBroken && m_uFork != 0 && m_uFork == CurrentForkGeneration();
}

void CHandOff::NextGeneration()
{
    ++m_ulGeneration;
    StateWord(Slot(m_iSlot)).store(Word(m_ulGeneration, kFree), std::memory_order_release);
}

bool CHandOff::Publish(const BYTE* pb, const size_t* acbEnds, size_t cRecords)
{
    if (!CanPublish() || cRecords == 0 || cRecords > kMostRecords || acbEnds[cRecords - 1] > kMostBytes)
        return false;
    SLOT& slot = Slot(m_iSlot);
    size_t cbBefore = 0;
    for (size_t i = 0; i < cRecords; ++i) {
        if (acbEnds[i] <= cbBefore)
            return false; // an empty record: a message too long for any record, lost alone
        slot.acbEnds[i] = static_cast<std::uint16_t>(acbEnds[i]);
        cbBefore = acbEnds[i];
    }
    slot.cRecords = static_cast<std::uint32_t>(cRecords);
    m_cPublished = cRecords;
    slot.cbRecords = static_cast<std::uint32_t>(cbBefore);
    std::memcpy(slot.abRecords, pb, cbBefore);
    StateWord(slot).store(Word(m_ulGeneration, kReady), std::memory_order_release);
    std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(m_pbFile + kReadyOffset))
        .fetch_or(std::uint64_t{1} << m_iSlot, std::memory_order_release);
    return true;
}

bool CHandOff::Served(size_t* pcStored)
{
    SLOT& slot = Slot(m_iSlot);
    if (StateWord(slot).load(std::memory_order_acquire) != Word(m_ulGeneration, kDone))
        return false;
    // The counts in the file are anyone's to write: no more than this writer published.
    *pcStored = std::min<size_t>(slot.cStored, m_cPublished);
    NextGeneration();
    return true;
}

size_t CHandOff::SettleHolding()
{
    size_t cStored = 0;
    if (!Served(&cStored))
        NextGeneration(); // ready: no holder can take it while the caller holds the mutex; taken: its holder died
    return cStored;
}

size_t CHandOff::SettleNotHolding()
{
    SLOT& slot = Slot(m_iSlot);
    std::uint32_t ul = Word(m_ulGeneration, kReady);
    if (StateWord(slot).compare_exchange_strong(ul, Word(m_ulGeneration + 1, kFree), std::memory_order_acquire)) {
        ++m_ulGeneration;
        return 0;
    }
    size_t cStored = 0;
    if (Served(&cStored))
        return cStored;
    m_bBroken = true;
    return 0;
}

size_t CHandOff::TakeWaiting(std::uint32_t* aiSlots)
{
    if (m_pbFile == nullptr)
        return 0;
    std::atomic_ref<std::uint64_t> ready(*reinterpret_cast<std::uint64_t*>(m_pbFile + kReadyOffset));
    // Looked at before it is emptied: while no writer waits, the word's line stays shared.
    if (ready.load(std::memory_order_relaxed) == 0)
        return 0;
    std::uint64_t bits = ready.exchange(0, std::memory_order_acq_rel);
    size_t cTaken = 0;
    while (bits != 0) {
        const auto i = static_cast<std::uint32_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        // A bit can outlast its publication (the writer withdrew it): only a ready slot counts.
        SLOT& slot = Slot(i);
        std::uint32_t ul = StateWord(slot).load(std::memory_order_acquire);
        if (StateOf(ul) != kReady ||
            !StateWord(slot).compare_exchange_strong(ul, With(ul, kTaken), std::memory_order_acquire))
            continue;
        m_aulTaken[i] = With(ul, kTaken);
        aiSlots[cTaken++] = i;
    }
    return cTaken;
}

const BYTE* CHandOff::Records(std::uint32_t iSlot, std::uint16_t* acbEnds, size_t* pcRecords) const
{
    // Any local account can write the file: the counts are copied and checked before they
    // are used.
    const SLOT& slot = Slot(iSlot);
    const std::uint32_t cRecords = slot.cRecords;
    const std::uint32_t cbRecords = slot.cbRecords;
    if (cRecords == 0 || cRecords > kMostRecords || cbRecords > kMostBytes)
        return nullptr;
    std::memcpy(acbEnds, slot.acbEnds, cRecords * sizeof *acbEnds);
    std::uint32_t cbBefore = 0;
    for (std::uint32_t i = 0; i < cRecords; ++i) {
        if (acbEnds[i] <= cbBefore)
            return nullptr;
        cbBefore = acbEnds[i];
    }
    if (cbBefore != cbRecords)
        return nullptr;
    *pcRecords = cRecords;
    return slot.abRecords;
}

void CHandOff::Finish(std::uint32_t iSlot, size_t cStored)
{
    SLOT& slot = Slot(iSlot);
    slot.cStored = static_cast<std::uint32_t>(cStored);
    std::uint32_t ul = m_aulTaken[iSlot];
    StateWord(slot).compare_exchange_strong(ul, With(ul, kDone), std::memory_order_release);
}
