/*
 * Keeps the framework's texts in a constant table, has the compiler check that no id occurs twice
 * in it, and passes it to RegisterStringTable through a once flag. Repeated or simultaneous calls
 * therefore register it one time.
 */
#include "platform/qt/FrameworkStrings.h"

#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

// The size is part of the type, so change it together with the rows: a 27th row does not compile,
// while a removed row leaves a value-initialised entry at the end, which is registered like the
// others.
constexpr std::array<STRING_RESOURCE, 26> kFrameworkStrings{{
    {AFX_IDS_IDLEMESSAGE, u"Ready"},
    {AFX_IDS_MEMORY_EXCEPTION, u"Out of memory."},
    {AFX_IDP_INVALID_FILENAME, u"Invalid filename."},
    {AFX_IDP_FAILED_TO_OPEN_DOC, u"Failed to open document."},
    {AFX_IDP_FAILED_TO_SAVE_DOC, u"Failed to save document."},
    {AFX_IDP_ASK_TO_SAVE, u"Save changes to %1?"},
    {AFX_IDP_FAILED_TO_CREATE_DOC, u"Failed to create empty document."},
    {AFX_IDP_PARSE_INT, u"Please enter an integer."},
    {AFX_IDP_PARSE_INT_RANGE, u"Please enter an integer between %1 and %2."},
    {AFX_IDP_PARSE_STRING_SIZE, u"Please enter no more than %1 characters."},
    {AFX_IDP_PARSE_UINT, u"Please enter a positive integer."},
    {AFX_IDP_FILE_NONE, u"No error occurred."},
    {AFX_IDP_FILE_GENERIC, u"An unknown error occurred while accessing %1."},
    {AFX_IDP_FILE_NOT_FOUND, u"%1 was not found."},
    {AFX_IDP_FILE_BAD_PATH, u"%1 contains an invalid path."},
    {AFX_IDP_FILE_TOO_MANY_OPEN, u"%1 could not be opened because there are too many open files."},
    {AFX_IDP_FILE_ACCESS_DENIED, u"Access to %1 was denied."},
    {AFX_IDP_FILE_INVALID_FILE, u"An invalid file handle was associated with %1."},
    {AFX_IDP_FILE_REMOVE_CURRENT, u"%1 could not be removed because it is the current directory."},
    {AFX_IDP_FILE_DIR_FULL, u"%1 could not be created because the directory is full."},
    {AFX_IDP_FILE_BAD_SEEK, u"Seek failed on %1"},
    {AFX_IDP_FILE_HARD_IO, u"A hardware I/O error was reported while accessing %1."},
    {AFX_IDP_FILE_SHARING, u"A sharing violation occurred while accessing %1."},
    {AFX_IDP_FILE_LOCKING, u"A locking violation occurred while accessing %1."},
    {AFX_IDP_FILE_DISKFULL, u"Disk full while accessing %1."},
    {AFX_IDP_FILE_EOF, u"An attempt was made to access %1 past its end."},
}};

// Compares each pair one time, since b starts after a: 26 rows take 325 comparisons, all during
// compilation.
constexpr bool IdsAreUnique()
{
    for (size_t a = 0; a < kFrameworkStrings.size(); ++a)
        for (size_t b = a + 1; b < kFrameworkStrings.size(); ++b)
            if (kFrameworkStrings[a].nID == kFrameworkStrings[b].nID)
                return false;
    return true;
}
// A repeated id stops the build here, before two texts can compete for it at run time.
static_assert(IdsAreUnique(), "a framework text id is given twice");

} // namespace

void RegisterFrameworkStrings() noexcept
{
    static std::once_flag once;
    try {
        // The table has static storage, so the pointer stays valid after this call. An exception
        // leaving the lambda would keep the flag unset and let a later call try again; it must be
        // caught here because the function is noexcept.
        std::call_once(once, [] { RegisterStringTable(kFrameworkStrings.data(), kFrameworkStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
