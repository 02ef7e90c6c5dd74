/*
 * Holds a compile-time table that pairs ids with UTF-16 texts for the main window, and one
 * function that hands the whole table to the string table. A text changes or joins here without
 * touching the registering code, which takes address and size from the array itself. The ids come
 * from three headers: the strings' own, the platform's command ids and the viewer's command ids,
 * so a clash between them shows up only where they meet, in this table. Registration has to run
 * before a text is looked up by its id.
 */
#include "viewer/MainFrameStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"
#include "platform/qt/CommandIds.h"
#include "viewer/ViewerCommandIds.h"

#include <array>
#include <mutex>

namespace {

// The element type and the count are deduced from the rows, so a new row needs no size to be
// updated. Rows with %d or %s are formats: the placeholder's kind and number must match what the
// code that formats the text passes, as "W %d" with 3 gives "W 3", and the compiler does not check
// this across the table. In the command rows the one \n parts the two texts: ID_FILE_SAVE_AS has
// the prompt "Save the workspace with a new name" and the tip "Save As". A row without it would
// have no separate tip.
constexpr std::array kMainFrameStrings{
    STRING_RESOURCE{IDS_LIST_OF_ITEMS, u"List of items"},
    STRING_RESOURCE{ID_INDICATOR_WORKSPACE, u"W %d"},
    STRING_RESOURCE{ID_INDICATOR_QUERY, u"Q %d"},
    STRING_RESOURCE{ID_INDICATOR_LINE, u"L %d"},
    STRING_RESOURCE{ID_INDICATOR_CONNECTION, u"C  %s"},
    STRING_RESOURCE{IDS_NO_WORKSPACE, u"No WS"},
    STRING_RESOURCE{IDS_NOT_CONNECTED, u"Not connected."},
    STRING_RESOURCE{IDS_CONNECTION_COUNT, u"%d connections"},
    STRING_RESOURCE{IDP_CREATE_FRAME_FAILED, u"Unable to create frame window."},
    STRING_RESOURCE{IDS_OPEN_QUERY, u"Open query '%s'"},
    STRING_RESOURCE{IDS_ACTIVATE_QUERY, u"Activate query '%s'"},
    STRING_RESOURCE{IDS_NO_QUERIES, u"Empty list of queries"},
    STRING_RESOURCE{IDS_CONNECT_TO, u"Connect to '%s'"},
    STRING_RESOURCE{IDS_DISCONNECT_FROM, u"Disconnect from '%s'"},
    STRING_RESOURCE{IDS_NO_CONNECTIONS, u"Empty list of connections"},
    STRING_RESOURCE{IDS_DISPLAY_FIELD, u"Display field:  %s"},
    STRING_RESOURCE{IDS_HIDE_FIELD, u"Hide field:  %s"},
    STRING_RESOURCE{IDS_QUERY_NAME_FORMAT, u"Query %d"},
    // The commands' prompts and tips.
    STRING_RESOURCE{ID_FILE_NEW, u"Create a new workspace\nNew Workspace"},
    STRING_RESOURCE{ID_FILE_OPEN, u"Open an existing workspace or archive\nOpen"},
    STRING_RESOURCE{ID_FILE_CLOSE, u"Close the workspace\nClose"},
    STRING_RESOURCE{ID_FILE_SAVE, u"Save the workspace\nSave"},
    STRING_RESOURCE{ID_FILE_SAVE_AS, u"Save the workspace with a new name\nSave As"},
    STRING_RESOURCE{ID_FILE_IMPORT, u"Import objects of another workspace\nImport"},
    STRING_RESOURCE{ID_FILE_EXPORT, u"Export the messages of the query to a text file\nExport"},
    STRING_RESOURCE{ID_FILE_MESSAGE_KEYS, u"Edit the message keys of the workspace\nMessage Keys"},
    STRING_RESOURCE{ID_FILE_SELECTORS, u"Edit the selectors of the workspace\nSelectors"},
    STRING_RESOURCE{ID_FILE_CONFIGURATIONS, u"Edit the server configurations\nConfigurations"},
    STRING_RESOURCE{ID_FILE_PRINT_SETUP, u"Change the printer and printing options\nPrint Setup"},
    STRING_RESOURCE{ID_APP_EXIT, u"Quit the application\nExit"},
    STRING_RESOURCE{ID_APP_ABOUT, u"Display program information and version\nAbout"},
    STRING_RESOURCE{ID_HELP_FINDER, u"Open the support pages\nHelp Topics"},
    STRING_RESOURCE{ID_HELP_HOME_PAGE, u"Open the home page\nHome Page"},
    STRING_RESOURCE{ID_HELP_CONTACT, u"Open the contact page\nContact"},
    STRING_RESOURCE{ID_HELP_SUPPORT, u"Open the support page\nSupport"},
    STRING_RESOURCE{ID_EDIT_SELECT_ALL, u"Select every message of the list\nSelect All"},
    STRING_RESOURCE{ID_EDIT_DELETE, u"Delete the selected messages\nDelete"},
    STRING_RESOURCE{ID_EDIT_DELETE_ALL, u"Delete every message of the workspace\nDelete All"},
    STRING_RESOURCE{ID_EDIT_RESTORE, u"Restore the selected deleted messages\nRestore"},
    STRING_RESOURCE{ID_EDIT_TOGGLE_BOOKMARKS, u"Set or clear the bookmarks of the selected messages\nToggle Bookmark(s)"},
    STRING_RESOURCE{ID_EDIT_NEXT_BOOKMARK, u"Go to the next bookmark\nNext Bookmark"},
    STRING_RESOURCE{ID_EDIT_PREV_BOOKMARK, u"Go to the previous bookmark\nPrevious Bookmark"},
    STRING_RESOURCE{ID_EDIT_CLEAR_BOOKMARKS, u"Clear every bookmark of the list\nClear All Bookmarks"},
    STRING_RESOURCE{ID_EDIT_TOGGLE_MARKS, u"Set or clear the marks of the selected messages\nToggle Mark(s)"},
    STRING_RESOURCE{ID_EDIT_CLEAR_MARKS, u"Clear every mark of the list\nClear All Marks"},
    STRING_RESOURCE{ID_EDIT_FIND, u"Search the messages for a text\nFind"},
    STRING_RESOURCE{ID_EDIT_FIND_NEXT, u"Find the next message with the text\nFind Next"},
    STRING_RESOURCE{ID_EDIT_FIND_PREVIOUS, u"Find the previous message with the text\nFind Previous"},
    STRING_RESOURCE{ID_EDIT_GOTO, u"Go to a line of the list\nGo To"},
    STRING_RESOURCE{ID_EDIT_REMEMBER_TIME, u"Remember the time of the focused message\nRemember Time"},
    STRING_RESOURCE{ID_EDIT_GOTO_TIME, u"Go to the message of the remembered time\nGo To Time"},
    STRING_RESOURCE{ID_EDIT_PROPERTIES, u"Show the details of the selected messages\nProperties"},
    STRING_RESOURCE{ID_VIEW_ICONS, u"Show or hide the type icons\nIcons"},
    STRING_RESOURCE{ID_VIEW_GRID_LINES, u"Show or hide the grid lines\nGrid Lines"},
    STRING_RESOURCE{ID_VIEW_OPTIONS, u"Change the preferences\nOptions"},
    STRING_RESOURCE{ID_QUERY_NEW, u"Open a new query window\nNew Query"},
    STRING_RESOURCE{ID_WINDOW_NEW, u"Open a copy of the active query\nCopy Query"},
    STRING_RESOURCE{ID_FILTER, u"Edit the filter of the query\nFilter"},
    STRING_RESOURCE{ID_QUERY_FILTER, u"Edit the filter of the query\nFilter"},
    STRING_RESOURCE{ID_QUERY_SORT_ORDER, u"Change the sort order of the query\nSort Order"},
    STRING_RESOURCE{ID_QUERY_DISPLAY_ORDER, u"Change the order of the columns\nDisplay Order"},
    STRING_RESOURCE{ID_QUERY_COLUMN_WIDTHS, u"Change the widths of the columns\nColumn Widths"},
    STRING_RESOURCE{ID_QUERY_TIME_FORMATS, u"Change the time formats of the query\nTime Formats"},
    STRING_RESOURCE{ID_QUERY_SORT, u"Sort the messages of the query\nSort"},
    STRING_RESOURCE{ID_QUERY_REFRESH, u"Apply the query to every message again\nRefresh"},
    STRING_RESOURCE{ID_QUERY_QUERIES, u"Manage the queries of the workspace\nQueries"},
    STRING_RESOURCE{ID_CONNECT_CONNECTIONS, u"Manage the connections to message servers\nConnections"},
    STRING_RESOURCE{ID_WINDOW_CASCADE, u"Arrange the windows so they overlap\nCascade"},
    STRING_RESOURCE{ID_WINDOW_TILE_HORZ, u"Arrange the windows as tiles\nTile"},
    STRING_RESOURCE{ID_WINDOW_ARRANGE, u"Arrange the icons at the bottom of the window\nArrange Icons"},
    STRING_RESOURCE{ID_WINDOW_SPLIT, u"Split the query window into two panes\nSplit"},
    STRING_RESOURCE{ID_WINDOW_CLOSE, u"Close the query window\nClose"},
    STRING_RESOURCE{ID_WINDOW_CLOSE_ALL, u"Close every query window\nClose All"},
};
// Compares the rows by nID while compiling, so a repeated id stops the build instead of leaving
// two texts to compete for one id at run time. Equal texts are allowed: ID_FILTER and
// ID_QUERY_FILTER carry the same prompt and tip under different ids.
static_assert(KeysAreUnique(kMainFrameStrings, &STRING_RESOURCE::nID), "a main window text id is given twice");

} // namespace

// May be called from several places and threads: the first call registers, and a call that arrives
// meanwhile waits until that is done, so on a normal return the texts are there. Nothing is
// reported to the caller on failure.
void RegisterMainFrameStrings() noexcept
{
    // The flag lives as long as the program and is initialized at compile time, so the function
    // can be called even while other static objects are still being constructed.
    static std::once_flag once;
    // The function is noexcept, so an exception that left it would end the program. Catching it
    // here costs only the texts, and since a call that throws leaves the flag unset, a later call
    // tries again.
    try {
        // The lambda needs no capture because the table is at namespace scope. For the same reason
        // the address passed stays valid until the program ends, and so do the literals the rows
        // refer to.
        std::call_once(once, [] { RegisterStringTable(kMainFrameStrings.data(), kMainFrameStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
