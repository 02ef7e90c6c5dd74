#include "viewer/LXQuery.h"

#include "core/XStream.h"
#include "platform/base/StringResource.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

// The flag bits of the record.
constexpr USHORT QUERY_AUTO_REFRESH = 0x1;
constexpr USHORT QUERY_AUTO_DELETE = 0x2;
constexpr USHORT QUERY_AUTO_SORT = 0x4;
constexpr USHORT QUERY_OPEN = 0x8;

using FieldArray = std::array<FIELDINFO, FIELD_COUNT>;

constexpr FIELDINFO DefaultField(USHORT usWidth, BYTE bPosition)
{
    FIELDINFO fi;
    fi.Set(usWidth, bPosition, FIELDINFO::SORT_NONE, FALSE);
    return fi;
}

// The default width and position of each field, by field id.
constexpr BYTE HIDDEN = FIELDINFO::POSITION_HIDDEN;
constexpr FieldArray kDefaultFields = {
    DefaultField(60, 0),       // Type
    DefaultField(60, 9),       // Line
    DefaultField(60, 10),      // PID
    DefaultField(60, 11),      // TID
    DefaultField(135, HIDDEN), // GMT
    DefaultField(135, 1),      // Local Time
    DefaultField(135, HIDDEN), // Source Time
    DefaultField(90, 3),       // Component
    DefaultField(70, 4),       // Context
    DefaultField(60, 8),       // File
    DefaultField(75, 5),       // Machine
    DefaultField(175, 2),      // Message
    DefaultField(70, 7),       // Module
    DefaultField(75, 6),       // Process
};

// The field at each position of the field menu.
constexpr std::array<int, FIELD_COUNT> kMenuFields = {
    fieldType,      fieldLocalTime, fieldSourceTime, fieldGMT,    fieldPID,  fieldTID,  fieldComponent,
    fieldContext,   fieldMachine,   fieldProcess,    fieldModule, fieldFile, fieldLine, fieldMessage,
};

static_assert(CLXQuery::FIELD_MNEMONICS.size() == FIELD_COUNT);

// A field as its record word: sort byte, position byte, width, from the most significant end.
ULONG FieldToULONG(const FIELDINFO& fi) noexcept
{
    return (ULONG{fi.bSort} << 24) | (ULONG{fi.bPosition} << 16) | fi.usWidth;
}

FIELDINFO FieldFromULONG(ULONG ul) noexcept
{
    FIELDINFO fi;
    fi.bSort = static_cast<BYTE>(ul >> 24);
    fi.bPosition = static_cast<BYTE>(ul >> 16);
    fi.usWidth = static_cast<USHORT>(ul);
    return fi;
}

// Gives the fields for which key(field) is below FIELD_COUNT the numbers 0, 1, ... in the
// order of their keys (field id order among equal keys) through assign(field, number), and
// the others none through assign(field, FIELD_COUNT).
template <class Key, class Assign>
void Renumber(FieldArray& aFields, Key key, Assign assign)
{
    std::array<int, FIELD_COUNT> anOrder;
    std::iota(anOrder.begin(), anOrder.end(), 0);
    std::stable_sort(anOrder.begin(), anOrder.end(),
                     [&](int a, int b) { return key(aFields[a]) < key(aFields[b]); });
    int nNext = 0;
    for (int nField : anOrder) {
        if (key(aFields[nField]) < FIELD_COUNT)
            assign(aFields[nField], nNext++);
        else
            assign(aFields[nField], FIELD_COUNT);
    }
}

// Makes fields read from a record sound: shown positions 0 to n-1, sort priorities 0 to m-1,
// everything out of range hidden or not sorted.
void RepairFields(FieldArray& aFields) noexcept
{
    Renumber(
        aFields, [](const FIELDINFO& fi) { return int{fi.bPosition}; },
        [](FIELDINFO& fi, int n) { fi.bPosition = static_cast<BYTE>(n); });
    Renumber(
        aFields, [](const FIELDINFO& fi) { return fi.GetPriority(); },
        [](FIELDINFO& fi, int n) { fi.SetSort(n, fi.IsAscending()); });
}

} // namespace

CLXQuery::CLXQuery() : m_aFields(kDefaultFields) {}

CLXQuery::CLXQuery(const CLXQuery& other) : CLXQuery()
{
    *this = other;
    m_strName = other.m_strName;
    m_bOpen = FALSE;
}

CLXQuery& CLXQuery::operator=(const CLXQuery& other)
{
    m_filter = other.m_filter;
    m_bAutoRefresh = other.m_bAutoRefresh;
    m_bAutoDelete = other.m_bAutoDelete;
    m_bAutoSort = other.m_bAutoSort;
    m_bOpen = other.m_bOpen;
    m_aFields = other.m_aFields;
    m_astrTimeFormats = other.m_astrTimeFormats;
    m_strName.clear();
    return *this;
}

BOOL CLXQuery::IsSorted() const noexcept
{
    return std::any_of(m_aFields.begin(), m_aFields.end(), [](const FIELDINFO& fi) { return fi.GetPriority() == 0; });
}

void CLXQuery::GetFieldHeading(int nField, LPWSTR pszBuffer, int cch) const noexcept
{
    if (!pszBuffer || cch <= 0)
        return;
    pszBuffer[0] = 0;
    if (nField < 0 || nField >= FIELD_COUNT)
        return;
    int nLength = LoadStringW(static_cast<UINT>(nField), pszBuffer, cch);
    const FIELDINFO& fi = m_aFields[static_cast<size_t>(nField)];
    if (!fi.IsSorted())
        return;
    char szSort[16];
    const int cchSort =
        std::snprintf(szSort, sizeof(szSort), " (%d%c)", fi.GetPriority() + 1, fi.IsAscending() ? '+' : '-');
    for (int i = 0; i < cchSort && nLength < cch - 1; i++)
        pszBuffer[nLength++] = static_cast<WCHAR>(szSort[i]);
    pszBuffer[nLength] = 0;
}

void CLXQuery::Write(CXStream& rxs) const
{
    USHORT usFlags = 0;
    if (m_bAutoRefresh)
        usFlags |= QUERY_AUTO_REFRESH;
    if (m_bAutoDelete)
        usFlags |= QUERY_AUTO_DELETE;
    if (m_bAutoSort)
        usFlags |= QUERY_AUTO_SORT;
    if (m_bOpen)
        usFlags |= QUERY_OPEN;
    rxs.WriteUSHORT(usFlags);
    rxs.WriteIndexedString(m_strName);
    rxs.WriteULONG(TIME_FORMAT_COUNT);
    for (const std::u16string& str : m_astrTimeFormats)
        rxs.WriteIndexedString(str);
    for (const FIELDINFO& fi : m_aFields)
        rxs.WriteULONG(FieldToULONG(fi));
    m_filter.Write(rxs);
}

void CLXQuery::Read(CXStream& rxs)
{
    const USHORT usFlags = rxs.ReadUSHORT();
    const CLXString lxsName = rxs.ReadIndexedString();
    // Every stored format is read (later strings may refer to them by number); the first
    // three are kept. The strings stay interned, so that repeats cost no copies.
    std::array<CLXString, TIME_FORMAT_COUNT> alxsFormats;
    const ULONG ulFormats = rxs.ReadCount(4);
    for (ULONG i = 0; i < ulFormats; i++) {
        CLXString lxs = rxs.ReadIndexedString();
        if (i < TIME_FORMAT_COUNT)
            alxsFormats[i] = std::move(lxs);
    }
    FieldArray aFields;
    for (FIELDINFO& fi : aFields)
        fi = FieldFromULONG(rxs.ReadULONG());
    CFilter filter;
    filter.Read(rxs);

    RepairFields(aFields);
    std::array<std::u16string, TIME_FORMAT_COUNT> astrFormats;
    for (int i = 0; i < TIME_FORMAT_COUNT; i++)
        astrFormats[static_cast<size_t>(i)] = alxsFormats[static_cast<size_t>(i)].View();
    std::u16string strName(lxsName.View());

    // The filter's copy is the only step that can fail: it goes first.
    m_filter = filter;
    m_bAutoRefresh = (usFlags & QUERY_AUTO_REFRESH) != 0;
    m_bAutoDelete = (usFlags & QUERY_AUTO_DELETE) != 0;
    m_bAutoSort = (usFlags & QUERY_AUTO_SORT) != 0;
    m_bOpen = (usFlags & QUERY_OPEN) != 0;
    m_strName = std::move(strName);
    m_astrTimeFormats = std::move(astrFormats);
    m_aFields = aFields;
}

int CLXQuery::GetMenuField(int nPosition) noexcept
{
    if (nPosition < 0 || nPosition >= FIELD_COUNT)
        return -1;
    return kMenuFields[static_cast<size_t>(nPosition)];
}

std::u16string CLXQuery::GetFieldMenuText(int nField)
{
    if (nField < 0 || nField >= FIELD_COUNT)
        return {};
    std::u16string str = LoadStringText(static_cast<UINT>(nField));
    const size_t pos = str.find(FIELD_MNEMONICS[static_cast<size_t>(nField)]);
    if (pos != std::u16string::npos)
        str.insert(pos, 1, u'&');
    return str;
}
