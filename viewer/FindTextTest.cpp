/*
 * Decides whether a log message contains the search text in one of the chosen fields. The
 * constructor does the work common to all messages: it converts the text and lists the fields that
 * are both chosen and displayed. Matches then only walks that list for each message.
 */
#include "viewer/FindTextTest.h"

#include "core/MatchText.h"
#include "platform/qt/QtString.h"
#include "viewer/FindOptions.h"
#include "viewer/LXQuery.h"

namespace {

// The default branch stands for fieldProcess, so callers must pass searchable fields only.
const CLXString& StoredString(const CLogMsg* plm, int nField) noexcept
{
    switch (nField) {
    case fieldComponent: return plm->m_lxsComponent;
    case fieldContext: return plm->m_lxsContext;
    case fieldFile: return plm->m_lxsFile;
    case fieldMachine: return plm->m_lxsMachine;
    case fieldMessage: return plm->m_lxsMessage;
    case fieldModule: return plm->m_lxsModule;
    default: return plm->m_lxsProcess;
    }
}

BOOL FullPathOf(int nField, const FIELDTEXTOPTIONS& options) noexcept
{
    switch (nField) {
    case fieldFile: return options.bFullPathFile;
    case fieldModule: return options.bFullPathModule;
    case fieldProcess: return options.bFullPathProcess;
    default: return TRUE; // the other fields are never reduced
    }
}

} // namespace

CFindTextTest::CFindTextTest(const CLXQuery& rQuery, DWORD dwFindFlags, const QString& strText,
                             const FIELDTEXTOPTIONS& options)
    : m_strText(ToU16String(strText))
    , m_ulMatchFlags(dwFindFlags & FIND_MATCH_FLAGS)
    , m_bCanSearch(!strText.isEmpty() && (dwFindFlags & FIND_FIELDS) != 0)
{
    // With Component and Message chosen (0x11) but Message hidden, the list holds Component alone.
    // If no chosen field is displayed it stays empty and Matches returns FALSE, although
    // m_bCanSearch may be TRUE.
    for (int nField = FIND_FIRST_FIELD; nField < FIND_FIRST_FIELD + FIND_FIELD_COUNT; nField++) {
        if ((dwFindFlags & FindFieldBit(nField)) && IsDisplayed(rQuery, nField))
            m_aFields[m_nFields++] = FIELD{nField, FullPathOf(nField, options)};
    }
}

BOOL CFindTextTest::Matches(const CLogMsg* plm) const noexcept
{
    if (plm == nullptr)
        return FALSE;
    for (size_t i = 0; i < m_nFields; i++) {
        const FIELD& field = m_aFields[i];
        // The first field that matches ends the test. Each field is compared in the form its path
        // option asks for, so a reduced path is not searched for its folders.
        if (MatchText(StoredString(plm, field.nField).GetFileName(field.bFullPath), m_strText.c_str(), m_ulMatchFlags))
            return TRUE;
    }
    return FALSE;
}

BOOL CFindTextTest::HasTextField(const CLXQuery& rQuery) noexcept
{
    for (int nField = FIND_FIRST_FIELD; nField < FIND_FIRST_FIELD + FIND_FIELD_COUNT; nField++) {
        if (IsDisplayed(rQuery, nField))
            return TRUE;
    }
    return FALSE;
}

BOOL CFindTextTest::IsDisplayed(const CLXQuery& rQuery, int nField) noexcept
{
    // The range is tested first, because the number is used as an array index.
    return nField >= 0 && nField < FIELD_COUNT && !rQuery.m_aFields[static_cast<size_t>(nField)].IsHidden();
}
