// CLXQuery: one query of a workspace, a named, filtered and sorted view of its messages: the
// name, the filter, four behaviour flags, the display settings of the 14 message fields and a
// time format per time scale. The workspace document owns its queries and stores each as a
// query record in the workspace stream; an open query window shows the messages that pass
// the filter, in the column and sort order given here.
//
// Query record (numbers big-endian):
//   flags          USHORT: 0x1 m_bAutoRefresh, 0x2 m_bAutoDelete, 0x4 m_bAutoSort, 0x8 m_bOpen
//   name           indexed string
//   time formats   ULONG count, then that many indexed strings (three are written)
//   fields         14 ULONGs, field 0 first: sort byte, position byte, width (FieldInfo.h)
//   filter         filter record (Filter.h); in a workspace its selectors go by index into
//                  the workspace's selector list
//
// A record read is repaired, never trusted: the first three time formats are kept and missing
// ones are empty (the default); positions above 13 read as hidden and priorities above 13 as
// not sorted; the shown fields are renumbered 0 to n-1 and the sorted ones 0 to m-1, in the
// order of their stored values (field id order among equal ones). A record cut short, and a
// filter that names a selector outside the list, throw CXException(XERR_CORRUPT).
#pragma once

#include "core/Filter.h"
#include "core/LogMsg.h"
#include "viewer/FieldInfo.h"

#include <array>
#include <string>
#include <string_view>

class CLXFrame;
class CXStream;

class CLXQuery {
public:
    // One format per time scale (ETimeScale: timeGMT, timeLocal, timeSource).
    static constexpr int TIME_FORMAT_COUNT = 3;
    // The menu mnemonic of each field, by field id.
    static constexpr std::u16string_view FIELD_MNEMONICS = u"enPDGLSCxFhMur";

    // Name empty; filter empty (an exclusion filter); every flag TRUE; the fields at their
    // defaults, none sorted; three empty (default) time formats; no window.
    CLXQuery();
    // The default state, then assignment from the source, then the source's name; m_bOpen
    // FALSE and no window.
    CLXQuery(const CLXQuery& other);
    // Takes over the filter (sharing its selectors), the four flags, the fields and the time
    // formats. The name becomes empty (a caller copying a whole query names the copy) and the
    // window pointer stays.
    CLXQuery& operator=(const CLXQuery& other);
    ~CLXQuery() = default;

    // Some field is the primary sort key (priority 0).
    BOOL IsSorted() const noexcept;
    // The column heading of field nField into pszBuffer of cch units, always terminated: the
    // field's name, then for a sorted field " (%d%c)" with its priority + 1 and '+' ascending
    // or '-' descending ("Local Time (1+)"), cut to cch - 1 units. An unknown field gives the
    // empty text; with no buffer or no room nothing is written.
    void GetFieldHeading(int nField, LPWSTR pszBuffer, int cch) const noexcept;

    // The query record; Read changes nothing when it throws.
    void Write(CXStream& rxs) const;
    void Read(CXStream& rxs);

    // The field menu lists the fields in an order of its own: the field shown at menu
    // position nPosition (0-13), or -1 for any other position.
    static int GetMenuField(int nPosition) noexcept;
    // The field's menu item text: its name with '&' before the first occurrence of its
    // mnemonic ("Typ&e"); empty for an unknown field.
    static std::u16string GetFieldMenuText(int nField);

    std::u16string m_strName;
    CFilter m_filter;
    BOOL m_bAutoRefresh = TRUE; // messages arriving from connections are added as they come
    BOOL m_bAutoDelete = TRUE;  // messages deleted in another window are removed, not marked
    BOOL m_bAutoSort = TRUE;    // added messages are sorted in at once, else appended
    BOOL m_bOpen = TRUE;        // the query's window is open (reopened with the workspace)
    std::array<FIELDINFO, FIELD_COUNT> m_aFields;                    // by field id
    std::array<std::u16string, TIME_FORMAT_COUNT> m_astrTimeFormats; // by time scale; empty: default
    CLXFrame* m_pFrame = nullptr; // the open window, not owned
};
