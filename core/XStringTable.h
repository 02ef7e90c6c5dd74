// The write-side string table of a stream: numbers the distinct strings written into one
// stream 0, 1, 2, ... in the order of their first use. Since equal texts are one interned
// node, the table is keyed by the node: an open-addressing hash of text pointers that holds
// one reference to each string until it is emptied, so a number can never be reused for
// another text while the stream is being built.
#pragma once

#include "core/LXString.h"

#include <vector>

class CXStringTable {
public:
    CXStringTable() = default;
    CXStringTable(const CXStringTable&) = delete;
    CXStringTable& operator=(const CXStringTable&) = delete;

    // TRUE with the next number when the string is new to the table; FALSE with its number
    // when it was added before.
    BOOL LookupOrAdd(const CLXString& lxs, ULONG& rulNumber);
    ULONG GetCount() const noexcept { return static_cast<ULONG>(m_alxs.size()); }
    // Forgets every string; small tables keep their storage for the next stream.
    void RemoveAll() noexcept;

private:
    struct SLOT {
        LPCWSTR psz;
        ULONG ulNumber;
    };
    static size_t Hash(LPCWSTR psz) noexcept;
    void Rehash(size_t cSlots);

    std::vector<SLOT> m_aSlots;   // size is a power of two, or 0
    std::vector<CLXString> m_alxs; // by number; holds the references
};
