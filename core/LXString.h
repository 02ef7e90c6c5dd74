// CLXString: an immutable UTF-16 text interned in the process-wide map CLXString::m_map, so
// that equal texts share one node and equality is one comparison. A CLXString is never
// null; the default value is the empty text.
//
// A string is 4 bytes: its node's offset in the small-block heap's range (where the map keeps
// every node) in units of 8 bytes, or 0 for the empty text, so that the eight strings of a
// message take 32 bytes and equality stays one comparison; the text is one add away.
//
// Process exit: the process map is never destroyed and has no exit routine. A node lives
// exactly as long as strings refer to it, so strings held by static objects stay valid while
// those objects are destroyed, in whatever order that happens, and strings may still be made
// and dropped from exit handlers. Nodes still referenced at exit stay reachable from the map.
#pragma once

#include "core/LXStringMap.h"
#include "core/SmallBlockHeap.h"

#include <cstdint>
#include <string_view>
#include <vector>

class CLXString {
public:
    CLXString() noexcept : m_ulText(0) {}
    // Interns a NUL-terminated text; null is the empty text.
    CLXString(LPCWSTR psz) : m_ulText(ToOffset(m_map.Intern(psz))) {}
    // Interns the units of the view before its first NUL.
    explicit CLXString(std::u16string_view sv) : m_ulText(ToOffset(m_map.Intern(sv.data(), sv.size()))) {}
    // Interns the units of a view that the caller knows to hold no NUL (it has found the
    // text's end already), without looking for one: CLXString(CLXString::UNITS, sv).
    struct UnitsTag {
        explicit constexpr UnitsTag() = default;
    };
    static constexpr UnitsTag UNITS{};
    CLXString(UnitsTag, std::u16string_view sv) : m_ulText(ToOffset(m_map.InternUnits(sv.data(), sv.size()))) {}
    CLXString(const CLXString& other) noexcept : m_ulText(other.m_ulText) { m_map.AddRef(GetText()); }
    // The moved-from string becomes the empty text.
    CLXString(CLXString&& other) noexcept : m_ulText(other.m_ulText) { other.m_ulText = 0; }
    ~CLXString() { m_map.Release(GetText()); }

    CLXString& operator=(const CLXString& other) noexcept
    {
        m_map.AddRef(other.GetText());
        m_map.Release(GetText());
        m_ulText = other.m_ulText;
        return *this;
    }
    CLXString& operator=(CLXString&& other) noexcept
    {
        if (this != &other) {
            m_map.Release(GetText());
            m_ulText = other.m_ulText;
            other.m_ulText = 0;
        }
        return *this;
    }

    // The NUL-terminated characters (valid while this string holds them).
    LPCWSTR GetText() const noexcept
    {
        return m_ulText == 0 ? CLXStringMap::EmptyText()
                             : reinterpret_cast<LPCWSTR>(CSmallBlockHeap::GetRangeStart() + size_t{m_ulText} * 8 + sizeof(CMapData));
    }
    std::u16string_view View() const noexcept
    {
        LPCWSTR const psz = GetText();
        return std::u16string_view(psz, CLXStringMap::TextLength(psz));
    }
    ULONG GetLength() const noexcept { return static_cast<ULONG>(View().size()); }
    bool IsEmpty() const noexcept { return m_ulText == 0; }
    // The file name of a path held in this string: the whole text when bFullPath is TRUE, else
    // the text after its last '/' or '\\' (Linux paths and those of Windows machines alike),
    // or the whole text when it has neither. Points into this string's text.
    LPCWSTR GetFileName(BOOL bFullPath) const noexcept;

    // Interns 8-bit text of the ANSI code page (UTF-8 here); null and "" give the empty text.
    static CLXString FromAnsi(const char* psz);

    // Equal texts are the same node.
    friend bool operator==(const CLXString& a, const CLXString& b) noexcept { return a.m_ulText == b.m_ulText; }

    static CLXStringMap& m_map;

private:
    friend class CLXStringCopier;
    friend class CLXStringBatch;
    friend class CXStringTable; // keyed by m_ulText

    // A text of the map: the empty one, or a node's, whose node lies in the heap's range at a
    // multiple of 8.
    static ULONG ToOffset(LPCWSTR psz) noexcept
    {
        if (psz == CLXStringMap::EmptyText())
            return 0;
        const char* pbNode = reinterpret_cast<const char*>(CMapData::FromText(psz));
        return static_cast<ULONG>(static_cast<std::size_t>(pbNode - CSmallBlockHeap::GetRangeStart()) / 8);
    }

    ULONG m_ulText; // the node's offset in the heap's range / 8; 0 for the empty text
};
static_assert(sizeof(CLXString) == 4);

// Interns texts in batches (CLXStringMap::InternMany): a reader making a message for each of
// many records, nearly each with a text of its own, gives each message's string and its text
// here, and the strings get their texts together at Flush.
class CLXStringBatch {
public:
    // At most this many texts wait; Add tells when to flush.
    static constexpr size_t MAX_TEXTS = 512;

    CLXStringBatch()
    {
        m_aTexts.reserve(MAX_TEXTS);
        m_aplxs.reserve(MAX_TEXTS);
    }
    CLXStringBatch(const CLXStringBatch&) = delete;
    CLXStringBatch& operator=(const CLXStringBatch&) = delete;

    // lxsTo (an empty string, which must stay where it is until Flush) is to hold the units of
    // sv (no NUL among them; they must stay as they are until Flush). True when the batch is
    // full and the caller is to flush it.
    bool Add(std::u16string_view sv, CLXString& lxsTo)
    {
        m_aTexts.push_back({sv.data(), sv.size(), nullptr});
        m_aplxs.push_back(&lxsTo);
        return m_aTexts.size() >= MAX_TEXTS;
    }
    // Interns the texts into their strings and empties the batch. When memory runs out the
    // strings stay empty, the batch is emptied, and the memory exception is raised.
    void Flush()
    {
        if (m_aTexts.empty())
            return;
        try {
            CLXString::m_map.InternMany(m_aTexts.data(), m_aTexts.size());
        } catch (...) {
            m_aTexts.clear();
            m_aplxs.clear();
            throw;
        }
        for (size_t i = 0; i < m_aTexts.size(); i++)
            m_aplxs[i]->m_ulText = CLXString::ToOffset(m_aTexts[i].pszText);
        m_aTexts.clear();
        m_aplxs.clear();
    }

private:
    std::vector<CLXStringMap::CBatchText> m_aTexts;
    std::vector<CLXString*> m_aplxs;
};

// Copies one string into many (a reader giving a field that repeats from record to record to
// each message it makes) and counts their references in one step: every copy of a text is a
// write to the one count of its node, which several threads making messages at once would
// otherwise pass between them for each copy. The copies of the text held take their references
// when the copier is flushed, destroyed or given another text; until then the copier holds the
// text, and the strings filled must not be dropped or handed to another thread.
class CLXStringCopier {
public:
    CLXStringCopier() noexcept = default;
    CLXStringCopier(const CLXStringCopier&) = delete;
    CLXStringCopier& operator=(const CLXStringCopier&) = delete;
    ~CLXStringCopier() { Flush(); }

    // lxsTo (an empty string) becomes a copy of lxs.
    void CopyTo(const CLXString& lxs, CLXString& lxsTo)
    {
        if (lxs == m_lxsHeld && !lxs.IsEmpty()) {
            lxsTo.m_ulText = lxs.m_ulText; // its reference is counted by Flush
            m_ulUncounted++;
            return;
        }
        Flush();
        lxsTo = lxs;
        m_lxsHeld = lxs;
    }
    // Counts the references of the copies made so far.
    void Flush() noexcept
    {
        if (m_ulUncounted != 0) {
            CLXString::m_map.AddRef(m_lxsHeld.GetText(), m_ulUncounted);
            m_ulUncounted = 0;
        }
    }

private:
    CLXString m_lxsHeld;
    ULONG m_ulUncounted = 0;
};
