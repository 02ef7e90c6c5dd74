// The map that interns UTF-16 texts: a chained hash map from text to one reference-counted
// node per distinct text. CLXString::m_map is the process-wide instance; it starts with 10007
// buckets. When the nodes outnumber the buckets two to one, the bucket array doubles (and
// the nodes are relinked) so that interning stays cheap for the millions of texts a large
// message cache or workspace holds; a failed growth leaves the map as it was.
//
// A node is one block: the CMapData header, then the NUL-terminated text; a text pointer
// handed out by the map points at the characters, and the header lies at a fixed distance
// before them. The empty text is not stored in the map: every map hands out the one static
// empty text, which has no node and no count and is valid for the life of the process.
//
// Locking: every operation on the chains and counters runs under the mutex of the map's part
// (shard) that holds the text. Reference counts are atomic so that copying a string (AddRef)
// and dropping a reference other than the last one take no lock; a count falls from 1 to 0
// only under the mutex, where the node is also unlinked, so a concurrent Intern never finds a
// node that is being freed.
#pragma once

#include "platform/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <mutex>

struct CMapData {
    CMapData* m_pNext;           // next node of the bucket's chain
    std::atomic<ULONG> m_ulRefs; // references held by strings
    ULONG m_ulHash;              // full hash of the text (the bucket is hash % bucket count)
    // The node's size is not stored: it follows from the text's length (NodeSize), and the
    // header stays at 16 bytes, so that a node takes 2 x length + 18 bytes.

    LPWSTR Text() noexcept { return reinterpret_cast<LPWSTR>(reinterpret_cast<BYTE*>(this) + sizeof(CMapData)); }
    static CMapData* FromText(LPCWSTR psz) noexcept
    {
        return reinterpret_cast<CMapData*>(reinterpret_cast<BYTE*>(const_cast<LPWSTR>(psz)) - sizeof(CMapData));
    }
    // Bytes of a node holding a text of cch units (header, units and NUL).
    static constexpr size_t NodeSize(size_t cch) noexcept { return sizeof(CMapData) + 2 * (cch + 1); }
};

class CLXStringMap {
public:
    // ulBuckets: the first bucket count (at least 1). A map of 1024 buckets or more is split
    // into SHARDS parts by hash, each with its own lock and buckets (the bucket count is their
    // sum), so that threads interning and releasing different texts seldom wait for each other.
    static constexpr ULONG SHARDS = 16;
    constexpr explicit CLXStringMap(ULONG ulBuckets) noexcept : m_ulShards(ulBuckets >= 1024 ? SHARDS : 1)
    {
        for (ULONG i = 0; i < m_ulShards; i++)
            m_aShards[i].m_ulBuckets = (ulBuckets + m_ulShards - 1) / m_ulShards;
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
    // One more reference to an interned text (the caller already holds one).
    void AddRef(LPCWSTR psz) noexcept
    {
        if (psz != m_szEmpty)
            CMapData::FromText(psz)->m_ulRefs.fetch_add(1, std::memory_order_relaxed);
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
    // Frees every node and the bucket array (texts handed out become invalid); the bucket
    // count stays as it has grown.
    void RemoveAll() noexcept;

    ULONG GetBucketCount() const;
    ULONG GetCount() const;
    // Bytes taken by the bucket array and every node (the server's cache purge counts them).
    ULONG GetByteCount() const;

private:
    // One part of the map: the nodes whose hash % the shard count is its index; within it the
    // bucket of a node is (hash / the shard count) % its bucket count.
    struct CShard {
        mutable std::mutex m_cs;
        CMapData** m_ppmdHashTable = nullptr;
        ULONG m_ulBuckets = 1;
        ULONG m_ulCount = 0;
        ULONG m_ulBytes = 0;
    };

    CShard& ShardOf(ULONG ulHash) noexcept { return m_aShards[ulHash % m_ulShards]; }
    ULONG BucketOf(const CShard& shard, ULONG ulHash) const noexcept { return ulHash / m_ulShards % shard.m_ulBuckets; }
    void ReleaseLast(LPCWSTR psz) noexcept;
    // Makes the bucket arrays of every shard that has none (each under its lock), so that the
    // map's bucket arrays come into being together with its first text.
    void InitHashTables();
    void GrowHashTable(CShard& shard) noexcept;
    CMapData* GetNodeAt(const CShard& shard, LPCWSTR pch, size_t cch, ULONG ulHash) const noexcept;
    LPCWSTR NewNode(CShard& shard, LPCWSTR pch, size_t cch, ULONG ulHash);

    static constexpr WCHAR m_szEmpty[1] = {0};

    const ULONG m_ulShards;
    std::atomic<bool> m_blTables{false}; // the bucket arrays exist
    CShard m_aShards[SHARDS];
};
