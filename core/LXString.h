// CLXString: an immutable UTF-16 text interned in the process-wide map CLXString::m_map, so
// that equal texts share one node and equality is a pointer comparison. A CLXString is never
// null; the default value is the empty text.
//
// Process exit: the process map is never destroyed and has no exit routine. A node lives
// exactly as long as strings refer to it, so strings held by static objects stay valid while
// those objects are destroyed, in whatever order that happens, and strings may still be made
// and dropped from exit handlers. Nodes still referenced at exit stay reachable from the map.
#pragma once

#include "core/LXStringMap.h"

#include <string_view>

class CLXString {
public:
    CLXString() noexcept : m_psz(CLXStringMap::EmptyText()) {}
    // Interns a NUL-terminated text; null is the empty text.
    CLXString(LPCWSTR psz) : m_psz(m_map.Intern(psz)) {}
    // Interns the units of the view before its first NUL.
    explicit CLXString(std::u16string_view sv) : m_psz(m_map.Intern(sv.data(), sv.size())) {}
    // Interns the units of a view that the caller knows to hold no NUL (it has found the
    // text's end already), without looking for one: CLXString(CLXString::UNITS, sv).
    struct UnitsTag {
        explicit constexpr UnitsTag() = default;
    };
    static constexpr UnitsTag UNITS{};
    CLXString(UnitsTag, std::u16string_view sv) : m_psz(m_map.InternUnits(sv.data(), sv.size())) {}
    CLXString(const CLXString& other) noexcept : m_psz(other.m_psz) { m_map.AddRef(m_psz); }
    // The moved-from string becomes the empty text.
    CLXString(CLXString&& other) noexcept : m_psz(other.m_psz) { other.m_psz = CLXStringMap::EmptyText(); }
    ~CLXString() { m_map.Release(m_psz); }

    CLXString& operator=(const CLXString& other) noexcept
    {
        m_map.AddRef(other.m_psz);
        m_map.Release(m_psz);
        m_psz = other.m_psz;
        return *this;
    }
    CLXString& operator=(CLXString&& other) noexcept
    {
        if (this != &other) {
            m_map.Release(m_psz);
            m_psz = other.m_psz;
            other.m_psz = CLXStringMap::EmptyText();
        }
        return *this;
    }

    // The NUL-terminated characters (valid while this string holds them).
    LPCWSTR GetText() const noexcept { return m_psz; }
    std::u16string_view View() const noexcept { return std::u16string_view(m_psz); }
    ULONG GetLength() const noexcept { return static_cast<ULONG>(View().size()); }
    bool IsEmpty() const noexcept { return *m_psz == 0; }
    // The file name of a path held in this string: the whole text when bFullPath is TRUE, else
    // the text after its last '/' or '\\' (Linux paths and those of Windows machines alike),
    // or the whole text when it has neither. Points into this string's text.
    LPCWSTR GetFileName(BOOL bFullPath) const noexcept;

    // Interns 8-bit text of the ANSI code page (UTF-8 here); null and "" give the empty text.
    static CLXString FromAnsi(const char* psz);

    // Equal texts are the same node.
    friend bool operator==(const CLXString& a, const CLXString& b) noexcept { return a.m_psz == b.m_psz; }

    static CLXStringMap& m_map;

private:
    friend class CLXStringCopier;

    LPCWSTR m_psz;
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
            lxsTo.m_psz = lxs.m_psz; // its reference is counted by Flush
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
            CLXString::m_map.AddRef(m_lxsHeld.m_psz, m_ulUncounted);
            m_ulUncounted = 0;
        }
    }

private:
    CLXString m_lxsHeld;
    ULONG m_ulUncounted = 0;
};
