/*
 * Adds the import's message and title texts to the program's string table, taking them from an
 * array built at compile time.
 */
#include "viewer/ImportStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 8> kImportStrings{{
    {IDS_IMPORT_UNIQUE_NAME, u"%s (%d)"},
    {IDS_IMPORT_CHOOSE_SOURCE, u"Choose Import Source:"},
    {IDS_IMPORT_CAPTION, u"Import from:  %s"},
    {IDS_IMPORT_CONFIGURATIONS, u"Configurations"},
    {IDP_IMPORT_SAME_FILE, u"You have chosen to import from and to the same file.\nPlease try again."},
    {IDP_IMPORT_OPEN_FAILED, u"Failed to open import workspace."},
    {IDP_IMPORT_CORRUPT, u"The file chosen for import is corrupted or is not a valid LX workspace."},
    {IDP_IMPORT_INCOMPATIBLE, u"The file chosen for import is an invalid or incompatible version."},
}};
// A second entry with an id already in the array stops the build here, so each id names one text.
static_assert(KeysAreUnique(kImportStrings, &STRING_RESOURCE::nID), "an import text id is given twice");

} // namespace

void RegisterImportStrings() noexcept
{
    static std::once_flag once;
    try {
        // An exception leaves the flag unset, so a later call tries again; it must not leave this
        // noexcept function, which would end the program.
        std::call_once(once, [] { RegisterStringTable(kImportStrings.data(), kImportStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
