/*
 * Builds the viewer's text tables at compile time and adds them to the shared string table at run
 * time. The fixed texts and the message-field names sit in two constant arrays;
 * RegisterViewerStrings hands over both and then calls RegisterConnectionStrings, all under one
 * once-flag. Code that loads one of these texts by id needs that call to have run first.
 */
#include "viewer/ViewerStrings.h"

#include "core/LogMsg.h"
#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"
#include "platform/qt/FrameworkStrings.h"
#include "viewer/ConnectionStrings.h"

#include <array>
#include <iterator>
#include <mutex>

namespace {

// Placeholders come in two styles, printf-like (%u, %d, %x, %s) and numbered (%1), so a caller
// must format each text in its own style. The parts of IDR_LXTYPE count by position: the leading
// '\n' holds the place of an empty window title, which keeps "Untitled Log" the second part.
constexpr std::array<STRING_RESOURCE, 18> kViewerStrings{{
    {AFX_IDS_APP_TITLE, u"LXViewer"},
    {IDR_LXTYPE, u"\nUntitled Log\nLXLog\nLexvan Workspaces (*.lxw)\n.lxw\nLXW.Document\nLX Log"},
    {IDS_NO_VERSION_INFO, u"(Version information not available)"},
    {IDS_VERSION_FORMAT, u"Version %u.%u.%u"},
    {IDS_NOTIFICATION_HEADER, u"Notification # %d:\n\n%s"},
    {IDS_SOCKET_RECEIVE_ERROR, u"socket receive error"},
    {IDS_SOCKET_SEND_ERROR, u"socket send error"},
    {IDS_SOCKET_CORRUPT_DATA, u"socket received corrupted data"},
    {IDS_SOCKET_PROTOCOL_ERROR, u"protocol error"},
    {IDS_SOCKET_OUT_OF_MEMORY, u"out of memory"},
    {IDS_SOCKET_BAD_VERSION, u"invalid version for this request"},
    {IDS_SOCKET_UNKNOWN_ERROR, u"unknown socket error"},
    {IDS_SOCKET_CREATE_ERROR, u"socket creation error"},
    {IDS_SOCKET_CONNECT_ERROR, u"socket connection attempt failed"},
    {IDS_HELP_PAGE_NOT_WEB, u"The help page is not opened: its address \"%1\" is not a web address (http or https)."},
    {IDS_HELP_PAGE_NOT_OPENED, u"The help page %1 could not be opened: no web browser took it."},
    {IDP_UNHANDLED_EXCEPTION, u"An unhandled exception of type %x has occurred in %s.\n\n"
                              u"Please report the conditions under which it occurred to %s."},
    {IDP_SOCKETS_INIT_FAILED, u"Windows sockets initialization failed."},
}};
static_assert(KeysAreUnique(kViewerStrings, &STRING_RESOURCE::nID), "a viewer text id is given twice");

// The names of the message fields: a field's id is the id of its name.
constexpr STRING_RESOURCE kFieldNames[] = {
    {fieldType, u"Type"},
    {fieldLine, u"Line"},
    {fieldPID, u"PID"},
    {fieldTID, u"TID"},
    {fieldGMT, u"GMT"},
    {fieldLocalTime, u"Local Time"},
    {fieldSourceTime, u"Source Time"},
    {fieldComponent, u"Component"},
    {fieldContext, u"Context"},
    {fieldFile, u"File"},
    {fieldMachine, u"Machine"},
    {fieldMessage, u"Message"},
    {fieldModule, u"Module"},
    {fieldProcess, u"Process"},
};
// Raising FIELD_COUNT without adding a row stops the build here.
static_assert(std::size(kFieldNames) == FIELD_COUNT, "every field has a name");

} // namespace

void RegisterViewerStrings() noexcept
{
    static std::once_flag once;
    try {
        // If the lambda throws, the flag stays unset and a later call starts again from the first
        // table; the catch keeps the exception from ending the program at the noexcept boundary.
        std::call_once(once, [] {
            RegisterStringTable(kViewerStrings.data(), kViewerStrings.size());
            RegisterStringTable(kFieldNames, std::size(kFieldNames));
            RegisterConnectionStrings();
        });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
