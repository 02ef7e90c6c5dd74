// The map that interns UTF-16 texts: an open-addressing hash map from text to one
// reference-counted node per distinct text. CLXString::m_map is the process-wide instance; it
// starts with room for 10007 texts and grows with them, so that interning stays cheap for the
// millions of texts a large message cache or workspace holds; a failed growth leaves the map
// working as it was (it runs fuller).
//
// A node is one block of the small-block heap's range (so that a string can name it by its
// offset there, see LXString.h): the CMapData header (the reference count), then the
// NUL-terminated text; a text pointer handed out by the map points at the characters,
// and the header lies at a fixed distance before them. The empty text is not stored in the
// map: every map hands out the one static empty text, which has no node and no count and is
// valid for the life of the process.
//
// The table: the hash (HashKey) is mixed into 32 well-spread bits; the top six pick the part
// (shard, one of 64), the other 26 the home slot (their top bits, as many as the slot count
// needs). A slot is 8 bytes: the node's offset in the heap's range (in units of its alignment,
// 32 bits, as a CLXString holds it), its distance from its home slot (5 bits, 31 meaning "31 or
// more") and a tag, the low 27 bits of the mixed hash (so all of the 26); 0 is an empty slot.
// Slots are probed linearly from home, so a lookup that misses reads the slot array only (the
// node only when tag and distance both match), and deletion (shifting the following entries
// back, no tombstones), growth (doubling, every entry re-homed) and shrinking find homes from
// the slots alone: no node is read for them. A part grows when it would be more than four
// fifths full: a lookup that misses then probes about 13 slots (two cache lines, adjacent) on
// average, and the slots cost 10 - 20 bytes a text. A part shrinks by half, down to its first
// size, when a release leaves it less than a quarter full, so that the slots of a burst's texts
// go back when the texts go (the message cache's purge counts them): after a purge the slots
// cost at most 32 bytes a text left. A part so shrunk is less than half full, so that a cache
// which the purge keeps between 0.625 and 1 of its largest size (the purge takes it down to 0.7
// in slices of a tenth) neither grows nor shrinks its parts at every purge.
//
// Locking: every operation on a part's slots and counters runs under the mutex of the part
// that holds the text. Reference counts are atomic so that copying a string (AddRef) and
// dropping a reference other than the last one take no lock; a count falls from 1 to 0 only
// under the mutex, where the node also leaves the table, so a concurrent Intern never finds a
// node that is being freed.
#pragma once

#include "core/SmallBlockHeap.h"
#include "platform/threads/AdaptiveMutex.h"
#include "platform/base/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

struct CMapData {
    std::atomic<ULONG> m_ulRefs; // references held by strings
    // Neither the node's size nor the text's hash is stored: they follow from the text
    // (NodeSize, HashKey), and the slots hold what a lookup needs of the hash.

    LPWSTR Text() noexcept { return reinterpret_cast<LPWSTR>(reinterpret_cast<BYTE*>(this) + sizeof(CMapData)); }
    static CMapData* FromText(LPCWSTR psz) noexcept
    {
        return reinterpret_cast<CMapData*>(reinterpret_cast<BYTE*>(const_cast<LPWSTR>(psz)) - sizeof(CMapData));
    }
    // Bytes of a node holding a text of cch units: header, units and NUL, rounded up to the
    // heap's alignment of 8. The node starts at a multiple of 8 and its text 4 bytes after.
    static constexpr size_t NodeSize(size_t cch) noexcept { return (sizeof(CMapData) + 2 * (cch + 1) + 7) & ~size_t{7}; }
};
static_assert(sizeof(CMapData) == 4, "a node's header is its count");

class CLXStringMap {
public:
    // ulSlots: the texts the map is first sized for (at least 1). A map of 1024 or more is
    // split into SHARDS parts by hash, each with its own lock and slots (the slot count is
    // their sum), so that threads interning and releasing different texts seldom wait for
    // each other. Each part starts with the power of two of slots at or above its share.
    static constexpr ULONG SHARDS = 64;
    constexpr explicit CLXStringMap(ULONG ulSlots) noexcept
        : m_ulShards(ulSlots >= 1024 ? SHARDS : 1), m_ulFirstShift(FirstShift(ulSlots, m_ulShards))
    {
        for (ULONG i = 0; i < m_ulShards; i++)
            m_aShards[i].m_ulShift = m_ulFirstShift;
    }
    CLXStringMap(const CLXStringMap&) = delete;
    CLXStringMap& operator=(const CLXStringMap&) = delete;
    ~CLXStringMap() { RemoveAll(); }

    // h = h * 33 + unit over the text's units, in 32-bit arithmetic. Four units at a time
    // (h * 33^4 + u0 * 33^3 + u1 * 33^2 + u2 * 33 + u3: the same sum), so that the
    // multiplications do not wait for each other.
    static ULONG HashKey(LPCWSTR pch, size_t cch) noexcept
    {
        ULONG h = 0;
        size_t i = 0;
        for (; i + 4 <= cch; i += 4)
            h = h * (33u * 33 * 33 * 33) + ULONG{pch[i]} * (33u * 33 * 33) + ULONG{pch[i + 1]} * (33u * 33) +
                ULONG{pch[i + 2]} * 33u + ULONG{pch[i + 3]};
        for (; i < cch; i++)
            h = h * 33 + pch[i];
        return h;
    }

    // The static empty text that stands for "" in every map.
    static LPCWSTR EmptyText() noexcept { return m_szEmpty; }

    // Interns a NUL-terminated text (null means the empty text) and returns its characters,
    // holding one reference for the caller.
    LPCWSTR Intern(LPCWSTR psz);
    // Interns the units before the first NUL among the cch units at pch.
    LPCWSTR Intern(LPCWSTR pch, size_t cch);
    // Interns the cch units at pch, which the caller guarantees hold no NUL.
    LPCWSTR InternUnits(LPCWSTR pch, size_t cch);
    // One text of InternMany: its units (no NUL among them) and, once interned, the map's text
    // holding one reference for the caller.
    struct CBatchText {
        LPCWSTR pch = nullptr;
        size_t cch = 0;
        LPCWSTR pszText = nullptr;
    };
    // Interns n texts at once, part by part: the threads making messages intern a new text
    // for nearly every message, and each one alone would take its part's lock and fetch the
    // part and its home slot from memory (from another processor's cache, as a rule). Here
    // each part's lock is taken once for all of its texts, whose slots were asked for before
    // it. All or nothing: when memory runs out no text holds a reference (std::bad_alloc).
    void InternMany(CBatchText* pTexts, size_t n);
    // ulMore more references to an interned text (the caller already holds one).
    void AddRef(LPCWSTR psz, ULONG ulMore = 1) noexcept
    {
        if (psz != m_szEmpty)
            CMapData::FromText(psz)->m_ulRefs.fetch_add(ulMore, std::memory_order_relaxed);
    }
    // Drops one reference; the last one frees the node. Null and the empty text do nothing.
    void Release(LPCWSTR psz) noexcept
    {
        if (psz == nullptr || psz == m_szEmpty)
            return;
        std::atomic<ULONG>& refs = CMapData::FromText(psz)->m_ulRefs;
        ULONG ul = refs.load(std::memory_order_relaxed);
        while (ul > 1)
            if (refs.compare_exchange_weak(ul, ul - 1, std::memory_order_release, std::memory_order_relaxed))
                return;
        ReleaseLast(psz);
    }
    // Frees every node and the slot arrays (texts handed out become invalid).
    void RemoveAll() noexcept;
    // The units before the NUL of an interned text (or the empty one), read a word at a time.
    static size_t TextLength(LPCWSTR psz) noexcept;

    // The slots of every part (what the buckets of a chained map were).
    ULONG GetBucketCount() const;
    ULONG GetCount() const;
    // Bytes taken by the slot arrays and every node (the server's cache purge counts them).
    ULONG GetByteCount() const;

private:
    using SLOT = std::uint64_t;

    // One part of the map: the texts whose mixed hash has its index in the top six bits.
    // A part's lock is held for a lookup and an insertion (the threads reading the parts of
    // an IPC block intern at once).
    using CShardLock = CAdaptiveMutex;

    struct alignas(64) CShard { // a line each: threads interning at once share none
        mutable CShardLock m_cs;
        SLOT* m_pSlots = nullptr; // 1 << m_ulShift slots, or none yet
        ULONG m_ulShift = 0;
        ULONG m_ulCount = 0;
        ULONG m_ulBytes = 0;
    };

    static constexpr ULONG MIN_SHIFT = 3; // one cache line of slots
    static constexpr ULONG MAX_SHIFT = 26;
    static constexpr ULONG HASH_BITS = 26; // the mixed hash's bits below the shard's
    static_assert(SHARDS == ULONG{1} << (32 - HASH_BITS));
    static constexpr ULONG HASH_MASK = (ULONG{1} << HASH_BITS) - 1;
    static constexpr int ADDR_BITS = 32; // a node's offset in the heap's range / 8 (the range is 2^35 bytes)
    static constexpr int DIST_SHIFT = ADDR_BITS;
    static constexpr ULONG DIST_MAX = 31; // 5 bits: the distance from home, or 31 for more
    static constexpr int TAG_SHIFT = DIST_SHIFT + 5;
    static constexpr ULONG TAG_BITS = 64 - TAG_SHIFT;
    static constexpr SLOT ADDR_MASK = (SLOT{1} << ADDR_BITS) - 1;
    // The tag is the whole of the hash below the part's bits (and one more): an entry's home
    // at any slot count follows from its slot alone.
    static_assert(TAG_BITS >= HASH_BITS);
    static_assert(CSmallBlockHeap::RANGE_SIZE <= (std::size_t{1} << (ADDR_BITS + 3)));

    // A bijective finaliser: every bit of the result depends on every bit of the hash.
    static constexpr ULONG Mix(ULONG h) noexcept
    {
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        return h;
    }
    CShard& ShardOf(ULONG ulMixed) noexcept { return m_aShards[(ulMixed >> HASH_BITS) & (m_ulShards - 1)]; }
    static size_t HomeOf(ULONG ulMixed, ULONG ulShift) noexcept { return (ulMixed & HASH_MASK) >> (HASH_BITS - ulShift); }
    static SLOT TagOf(ULONG ulMixed) noexcept { return SLOT{ulMixed & ((ULONG{1} << TAG_BITS) - 1)}; }
    static SLOT MakeSlot(const CMapData* pmd, size_t cDist, SLOT tag) noexcept
    {
        const auto uOffset = static_cast<std::uintptr_t>(reinterpret_cast<const char*>(pmd) - CSmallBlockHeap::GetRangeStart());
        return (uOffset >> 3) | SLOT{cDist < DIST_MAX ? cDist : DIST_MAX} << DIST_SHIFT | tag << TAG_SHIFT;
    }
    static CMapData* NodeOf(SLOT slot) noexcept
    {
        return reinterpret_cast<CMapData*>(CSmallBlockHeap::GetRangeStart() + ((slot & ADDR_MASK) << 3));
    }
    // The home of a slot's entry in a part of 2^ulShift slots.
    static size_t HomeOfSlot(SLOT slot, ULONG ulShift) noexcept { return HomeOf(static_cast<ULONG>(slot >> TAG_SHIFT), ulShift); }
    // The distance of the entry in slot i from its home.
    static size_t DistanceAt(const CShard& shard, size_t i) noexcept;
    // Asks for the home slot of a mixed hash without the part's lock: the two words are
    // written atomically under it, a prefetch never faults, and a part that grows meanwhile
    // only makes it useless (the lookup reads the slots again under the lock).
    static void PrefetchHome(const CShard& shard, ULONG ulMixed) noexcept
    {
        if (const SLOT* pSlots = __atomic_load_n(&shard.m_pSlots, __ATOMIC_RELAXED))
            __builtin_prefetch(pSlots + HomeOf(ulMixed, __atomic_load_n(&shard.m_ulShift, __ATOMIC_RELAXED)));
    }

    void ReleaseLast(LPCWSTR psz) noexcept;
    // Makes the slot arrays of every part that has none (each under its lock), so that the
    // map's slot arrays come into being together with its first text.
    void InitHashTables();
    LPCWSTR InternHashed(LPCWSTR pch, size_t cch, ULONG ulHash);
    // A new node for the cch units at pch (its count 1, padded with NULs); cbNode is its size.
    static CMapData* MakeNode(LPCWSTR pch, size_t cch, size_t& cbNode);
    static void FreeNode(CMapData* pmd, size_t cbNode) noexcept;
    // Under the part's lock: the text of the node made for it found in the part (with one
    // more reference), or the node put into the part (its text returned, rblInserted set).
    // Null when the text is not there and the part is full and cannot grow.
    LPCWSTR FindOrInsertLocked(CShard& shard, ULONG ulMixed, CMapData* pmdNew, size_t cch, size_t cbNode,
                               bool& rblInserted);
    // Doubles a part's slots; false (and the part as it was) when there is no memory or the
    // part is as large as it may be.
    bool GrowHashTable(CShard& shard) noexcept;
    // Halves a part's slots; false (and the part as it was) when there is no memory.
    static bool ShrinkHashTable(CShard& shard) noexcept;
    // Puts an entry of an old slot array into the new one (of mask + 1 slots) at the first free
    // slot from its home on, with its distance from home.
    static void PlaceSlot(SLOT* pNew, size_t mask, size_t iHome, SLOT slot) noexcept;
    // The shift of each part's first slot count.
    static constexpr ULONG FirstShift(ULONG ulSlots, ULONG ulShards) noexcept
    {
        const ULONG ulShare = (ulSlots + ulShards - 1) / ulShards;
        ULONG ulShift = MIN_SHIFT;
        while (ulShift < MAX_SHIFT && (ULONG{1} << ulShift) < ulShare)
            ulShift++;
        return ulShift;
    }
    // Empties slot i, moving the entries after it back where their homes allow.
    static void EraseAt(CShard& shard, size_t i) noexcept;
    // Whether a node's text is the cch units at pch (which hold no NUL).
    static bool TextEquals(LPCWSTR pszNode, LPCWSTR pch, size_t cch) noexcept;
    static constexpr WCHAR m_szEmpty[1] = {0};

    const ULONG m_ulShards;
    const ULONG m_ulFirstShift; // a part never shrinks below its first size
    std::atomic<bool> m_blTables{false}; // the slot arrays exist
    CShard m_aShards[SHARDS];
};
