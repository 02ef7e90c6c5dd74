/*
 * Hands a fixed table of texts, looked up by id, to the program's string table, at most once
 * however often it is asked.
 */
#include "platform/qt/DocumentStrings.h"

#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 11> kDocumentStrings{{
    {AFX_IDS_OPENFILE, u"Open"},
    {AFX_IDS_SAVEFILE, u"Save As"},
    {AFX_IDS_ALLFILTER, u"All Files (*.*)"},
    {AFX_IDS_UNTITLED, u"Untitled"},
    {AFX_IDS_MORE_WINDOWS, u"&More Windows..."},
    {AFX_IDS_SELECT_WINDOW, u"Select Window"},
    {AFX_IDP_FILE_REPLACE, u"%1 already exists.\nDo you want to replace it?"},
    {AFX_IDP_FILE_MUST_EXIST, u"%1\nFile not found.\nCheck the file name and try again."},
    {AFX_IDP_PATH_MUST_EXIST, u"%1\nPath does not exist.\nCheck the path and try again."},
    {AFX_IDS_RECENT_FILE, u"Recent File"},
    {AFX_IDP_COMMAND_FAILURE, u"Command failed."},
}};

} // namespace

void RegisterDocumentStrings() noexcept
{
    static std::once_flag once;
    try {
        // The table has static storage, so the pointer passed stays valid for the whole run. The
        // function is noexcept, so an exception leaving it would end the program; caught here, it
        // leaves the flag unset and a later call tries again.
        std::call_once(once, [] { RegisterStringTable(kDocumentStrings.data(), kDocumentStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
