// The text test of the find commands for one query: a message matches when one of the text
// fields that the options name and the query displays, taken in field order (Component,
// Context, File, Machine, Message, Module, Process), matches the search text under the
// options' match flags (FindOptions.h). The test reads the stored strings, never the cells'
// texts; File, Module and Process are reduced to their file names unless the viewer's
// full-path preference of that field is on. Type, line, ids and times are never searched.
#pragma once

#include "core/LogMsg.h"
#include "platform/base/WinTypes.h"
#include "viewer/FindOptions.h"

#include <QString>

#include <array>
#include <string>

class CLXQuery;

class CFindTextTest {
public:
    // The test of strText under the options word dwFindFlags on the fields rQuery displays;
    // options gives the full-path preferences.
    CFindTextTest(const CLXQuery& rQuery, DWORD dwFindFlags, const QString& strText, const FIELDTEXTOPTIONS& options);

    // A search needs a text and at least one field bit in the options (displayed or not).
    BOOL CanSearch() const noexcept { return m_bCanSearch; }
    BOOL Matches(const CLogMsg* plm) const noexcept;

    // The query displays at least one text field (the find commands' enable rule).
    static BOOL HasTextField(const CLXQuery& rQuery) noexcept;
    // The query displays the field.
    static BOOL IsDisplayed(const CLXQuery& rQuery, int nField) noexcept;

private:
    struct FIELD {
        int nField = 0;
        BOOL bFullPath = FALSE;
    };
    std::u16string m_strText;
    ULONG m_ulMatchFlags = 0;
    BOOL m_bCanSearch = FALSE;
    std::array<FIELD, FIND_FIELD_COUNT> m_aFields{};
    size_t m_nFields = 0;
};
