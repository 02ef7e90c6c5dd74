// The server's message table, registered with the event log under the source "Lexvan": the
// names of its event ids and, in one table beside them, their texts (%n are the inserts).
// An id's top two bits are its severity (1 information, 2 warning, 3 error) and
// (id & 0xFFFF) / 100 its category, named by the table's entries 1 to 8. The ids are what the
// event log and its readers see: a value never changes.
#pragma once

#include "platform/service/EventLog.h"

// RegisterServerMessageTable registers the table under this name. The event log looks texts up by
// source, so an event reported under another name would not find them.
inline constexpr const char16_t* LX_EVENT_SOURCE = u"Lexvan";

// The server's own events (ReportServiceEvent, EventReport.h).
inline constexpr DWORD EVT_MEMORY_RESUMED = 0x400001C3;
// 0x119 is 281, which gives category 2, MS Init; the leading 8 is binary 1000, whose top two bits
// 10 make it a warning. The text uses %2 and no %1, so the detail has to be passed as the second
// insert.
inline constexpr DWORD EVT_WORKING_SET = 0x80000119;
// %1 is the name of the registry entry. The text has no place for an error text, so a second
// insert would not show.
inline constexpr DWORD EVT_REGISTRY_ENTRY = 0x8000011A;
// A warning because the text announces another attempt with the last known good values;
// EVT_LISTENER is the error for a listener socket that could not be initialized.
inline constexpr DWORD EVT_LISTENER_FALLBACK = 0x8000011B;
// 0x12D is 301, which gives category 3, MS Cache.
inline constexpr DWORD EVT_CACHE_NOT_OPENED = 0x8000012D;
// Kept apart from EVT_CACHE_NOT_OPENED: this one is about the content of the file, not about
// access to it.
inline constexpr DWORD EVT_CACHE_NOT_READ = 0x8000012E;
// Takes no insert. One text serves both reading and writing, so the event does not tell which of
// the two ran out of memory.
inline constexpr DWORD EVT_CACHE_MEMORY = 0x80000130;
// 0x15E is 350. This event says that the last known good location was tried, not how that ended:
// EVT_CACHE_SAVED_LKG reports the success and EVT_CACHE_LOST the failure.
inline constexpr DWORD EVT_CACHE_LKG_TRIED = 0x8000015E;
inline constexpr DWORD EVT_CACHE_SAVED_LKG = 0x8000015F;
inline constexpr DWORD EVT_CACHE_LOST = 0x80000160;
// The startup counterpart of EVT_CACHE_LKG_TRIED: here the last known good location is to be read,
// not written.
inline constexpr DWORD EVT_CACHE_USE_LKG = 0x80000161;
// The order of the inserts matters: %1 stands in quotes as the place the cache was to be saved to,
// %2 follows the colon as the detail.
inline constexpr DWORD EVT_CACHE_SAVE_FAILED = 0x80000162;
// Differs from EVT_CACHE_LOST in that no second location was tried.
inline constexpr DWORD EVT_CACHE_NOT_SAVED = 0x80000163;
// 0x1A4 is 420, which gives category 4, MS Runtime. The text is fixed and takes no insert.
inline constexpr DWORD EVT_TAXING_RESOURCES = 0x800001A4;
inline constexpr DWORD EVT_NO_SERVICE_PROCESS = 0x800001A5;
// 0x1C2 is 450, a warning; its counterpart EVT_MEMORY_RESUMED is 0x1C3, 451, with the top bits 01
// of an information event. %1 is the number of bytes that was exceeded, while the resumed text
// takes no insert.
inline constexpr DWORD EVT_MEMORY_SUSPENDED = 0x800001C2;
// 0xC9 is 201, category 2, and the leading C is binary 1100, whose top two bits 11 make it an
// error. From here to EVT_CONFIG_VERSION (0xD7, 215) each text opens with the statement that the
// server could not be initialized.
inline constexpr DWORD EVT_REGISTER_HANDLER = 0xC00000C9;
inline constexpr DWORD EVT_CREATE_EVENTS = 0xC00000CA;
// %1 is the name of the registry value and %2 the detail. EVT_REGISTRY_ENTRY is the warning for a
// registry entry that could not be accessed, without the failed start.
inline constexpr DWORD EVT_INIT_REGISTRY_VALUE = 0xC00000CB;
// Takes two error inserts: %1 for the Windows error and %2 for the socket error.
inline constexpr DWORD EVT_SOCKET_INIT = 0xC00000CD;
inline constexpr DWORD EVT_LISTENER = 0xC00000CF;
// Takes no insert, unlike EVT_THREAD_START_WAIT, which is about the wait for the thread's creation
// and gives its detail in %1.
inline constexpr DWORD EVT_THREAD_START = 0xC00000D1;
inline constexpr DWORD EVT_THREAD_START_WAIT = 0xC00000D2;
inline constexpr DWORD EVT_DISPATCHER_FAILED = 0xC00000D3;
inline constexpr DWORD EVT_COM_INIT = 0xC00000D4;
// %1 is the registry entry that specifies the configuration file, not the file itself; the same
// holds for EVT_CONFIG_CORRUPT and EVT_CONFIG_VERSION. Of the three, this one alone has a detail
// in %2.
inline constexpr DWORD EVT_CONFIG_NOT_OPENED = 0xC00000D5;
inline constexpr DWORD EVT_CONFIG_CORRUPT = 0xC00000D6;
inline constexpr DWORD EVT_CONFIG_VERSION = 0xC00000D7;
// 0xDC is 220, and 220 / 100 is 2 in integer division, so the shutdown events 220 to 222 are
// listed under MS Init as well.
inline constexpr DWORD EVT_THREADS_TERMINATED = 0xC00000DC;
inline constexpr DWORD EVT_STOP_INCOMPLETE = 0xC00000DD;
inline constexpr DWORD EVT_TERMINATED_ABNORMALLY = 0xC00000DE;
// 0x191 is 401, category 4 again, now with the severity of an error.
inline constexpr DWORD EVT_CONNECTION_REQUEST = 0xC0000191;
inline constexpr DWORD EVT_CLIENT_SOCKET_ERROR = 0xC0000193;
inline constexpr DWORD EVT_WAIT_FAILURE = 0xC0000194;
inline constexpr DWORD EVT_UPLOAD_NOT_SAVED = 0xC0000195;
// %1 is the backup file, not the reason of the failure. It follows a failed save of an upload, the
// case EVT_UPLOAD_NOT_SAVED reports.
inline constexpr DWORD EVT_UPLOAD_NOT_RESTORED = 0xC0000196;
// 0x197 is 407, so this event is listed under MS Runtime although its text is about the start.
inline constexpr DWORD EVT_CANNOT_START = 0xC0000197;
// 0x1F5 is 501, category 5, Exception. %1 is the exception's type and %2 the place. The next
// number, 502, belongs to EVT_LIB_UNHANDLED_EXCEPTION, which is why the server's own ids go on at
// 503.
inline constexpr DWORD EVT_UNHANDLED_EXCEPTION = 0xC00001F5;
// The three memory events differ in their outcome: 503 says that the server aborts, 504 that data
// was probably lost, 505 that a single request could not be processed.
inline constexpr DWORD EVT_NO_MEMORY_ABORT = 0xC00001F7;
inline constexpr DWORD EVT_NO_MEMORY = 0xC00001F8;
inline constexpr DWORD EVT_NO_MEMORY_REQUEST = 0xC00001F9;

// The logging library's events: the server reports those of its IPC buffer
// (CIPCBuffer::ReportEvent, IPCBuffer.h). Category 1 "Lib Init" opens the buffer, 7 "Lib Term"
// releases it.
inline constexpr DWORD EVT_LIB_SECURITY = 0xC0000065;
// The library's errors 101 to 116 (0x65 to 0x74) are category 1. Each of their texts begins with
// %1 and %2 for where the library runs, so what is particular to the event starts at %3.
inline constexpr DWORD EVT_LIB_CREATE_MUTEX = 0xC0000066;
inline constexpr DWORD EVT_LIB_EARLIER_OPEN_FAILED = 0xC0000067;
inline constexpr DWORD EVT_LIB_OPEN_UNEXPECTED = 0xC0000068;
inline constexpr DWORD EVT_LIB_ACQUIRE_MUTEX = 0xC0000069;
inline constexpr DWORD EVT_LIB_CREATE_EVENTS = 0xC000006A;
// %3 is the registry value that names the directory, which moves the error detail to %4.
inline constexpr DWORD EVT_LIB_OPEN_FILE = 0xC000006B;
// Has the same first three inserts as EVT_LIB_OPEN_FILE but no %4, so an error text passed there
// would not show.
inline constexpr DWORD EVT_LIB_NO_FILE = 0xC000006C;
inline constexpr DWORD EVT_LIB_FILE_SIZE = 0xC000006D;
// Takes five inserts: %3 is the registry value for the directory, %4 the one for the size, and %5
// the error detail.
inline constexpr DWORD EVT_LIB_SET_FILE_SIZE = 0xC000006E;
inline constexpr DWORD EVT_LIB_CREATE_MAPPING = 0xC000006F;
inline constexpr DWORD EVT_LIB_MAP_VIEW = 0xC0000070;
inline constexpr DWORD EVT_LIB_INIT_HEADER = 0xC0000071;
inline constexpr DWORD EVT_LIB_SIGNAL_EVENTS = 0xC0000072;
// %3 is the registry value's name; the directory that was too long does not appear in the text.
inline constexpr DWORD EVT_LIB_DIR_TOO_LONG = 0xC0000073;
inline constexpr DWORD EVT_LIB_UNSUPPORTED_OS = 0xC0000074;
// 0x96 is 150, still category 1, but a warning. The texts of 150 to 153 name no program or module,
// so their inserts start with the registry value in %1. The range 10000 to 100000000 is written
// out in this text and does not follow a change of the limits in code.
inline constexpr DWORD EVT_LIB_SIZE_OUT_OF_RANGE = 0x80000096;
inline constexpr DWORD EVT_LIB_NEXT_DIR_UNREAD = 0x80000097;
// A warning, since the text says that the buffer stays in use in its current directory.
inline constexpr DWORD EVT_LIB_MOVE_FAILED = 0x80000098;
inline constexpr DWORD EVT_LIB_MOVE_NOT_RECORDED = 0x80000099;
// 0xFA is 250, so the category is 2 and not 1 as for the ids around it; the leading 4 gives the
// top bits 01, information. %3 is the size that will be used instead of the value that could not
// be read.
inline constexpr DWORD EVT_LIB_SIZE_UNREAD = 0x400000FA;
// 0x2BD is 701, which gives category 7, Lib Term. The errors 701 to 706 keep the insert order of
// the opening errors: %1 and %2 for the place, %3 for the detail.
inline constexpr DWORD EVT_LIB_TERM_SECURITY = 0xC00002BD;
// The wait ran out of time here; a wait that itself failed is EVT_LIB_TERM_WAIT_FAILED.
inline constexpr DWORD EVT_LIB_TERM_TIMEOUT = 0xC00002BE;
inline constexpr DWORD EVT_LIB_TERM_WAIT_FAILED = 0xC00002BF;
inline constexpr DWORD EVT_LIB_TERM_RELEASE = 0xC00002C0;
inline constexpr DWORD EVT_LIB_TERM_ACQUIRE_MUTEX = 0xC00002C1;
inline constexpr DWORD EVT_LIB_TERM_CREATE_EVENT = 0xC00002C2;
// 0x2EE is 750, category 7 as a warning. The text ends at %2 and has no detail.
inline constexpr DWORD EVT_LIB_USED_AFTER_RELEASE = 0x800002EE;
// 0x1F6 is 502, which puts it in category 5 beside the server's own exception events and not with
// the library's 1 or 7.
inline constexpr DWORD EVT_LIB_UNHANDLED_EXCEPTION = 0xC00001F6;
// 0x259 is 601, the one event of category 6, General.
inline constexpr DWORD EVT_LIB_ERROR = 0xC0000259;

// The IPC buffer's file resized under the running server (CIPCBuffer::FollowFileSize).
inline constexpr DWORD EVT_IPC_RESIZED = 0x8000009A;
// 0x9B is 155, category 1. %1 to %4 are those of EVT_IPC_RESIZED, but there is no %5: with the
// header damaged, the number of lost bytes is unknown.
inline constexpr DWORD EVT_IPC_RESIZED_UNSOUND = 0x8000009B;
// 0x9C is 156, an error where the two before it are warnings. %5 is the reason here, whereas in
// EVT_IPC_RESIZED it is the number of bytes lost.
inline constexpr DWORD EVT_IPC_RESIZE_FAILED = 0xC000009C;

// The categories' names, then the text of each event; every text ends with "\r\n".
inline constexpr MESSAGE_TABLE_ENTRY kServerMessageTable[] = {
    {1, u"Lib Init\r\n"},
    {2, u"MS Init\r\n"},
    {3, u"MS Cache\r\n"},
    {4, u"MS Runtime\r\n"},
    {5, u"Exception\r\n"},
    {6, u"General\r\n"},
    {7, u"Lib Term\r\n"},
    {8, u"Setup\r\n"},
    // The server's own events.
    {EVT_MEMORY_RESUMED, u"Lexvan message server memory use reduced to normal levels.  Data processing resumed.\r\n"},
    {EVT_WORKING_SET, u"The Lexvan message server could not obtain a working set large enough to accommodate memory use specified in the configuration file:  %2  Reduced performance may result.\r\n"},
    {EVT_REGISTRY_ENTRY, u"The Lexvan message server could not access registry entry '%1'.\r\n"},
    {EVT_LISTENER_FALLBACK, u"The Lexvan message server configuration values for IP, port could not be used:  %1  An attempt will be made to use the last known good values.\r\n"},
    {EVT_CACHE_NOT_OPENED, u"The Lexvan message server could not open its cache file:  %1\r\n"},
    {EVT_CACHE_NOT_READ, u"The Lexvan message server could not interpret its cache file:  %1\r\n"},
    {EVT_CACHE_MEMORY, u"The Lexvan message server encountered a memory exception while reading/writing the cache file.  The existing cache was lost.\r\n"},
    {EVT_CACHE_LKG_TRIED, u"The Lexvan message server could not save its cache at shutdown and attempted to use the last known good cache file location.\r\n"},
    {EVT_CACHE_SAVED_LKG, u"The Lexvan message server could not save to new cache file but the last known good cache file location was used successfully.\r\n"},
    {EVT_CACHE_LOST, u"The Lexvan message server could not save to the new cache file location and the last known good cache file location could not be used either.  The cache could not be saved.\r\n"},
    {EVT_CACHE_USE_LKG, u"The Lexvan message server could not read its cache file at startup:  %1  An attempt will be made to use the last known good cache location.\r\n"},
    {EVT_CACHE_SAVE_FAILED, u"The Lexvan message server could not save its cache to '%1':  %2\r\n"},
    {EVT_CACHE_NOT_SAVED, u"The Lexvan message server could not save its cache at shutdown.  No other cache file location was tried.\r\n"},
    {EVT_TAXING_RESOURCES, u"Warning:  current conditions are taxing available resources.  Messages may be lost if the IPC buffer size is not increased.\r\n"},
    {EVT_NO_SERVICE_PROCESS, u"Register service process failed.  The message server will terminate if a user logs off.\r\n"},
    {EVT_MEMORY_SUSPENDED, u"Lexvan message server memory use exceeded %1 bytes.  New data processing suspended.\r\n"},
    {EVT_REGISTER_HANDLER, u"The Lexvan message server could not be initialized.  RegisterServiceCtrlHandler failed:  %1\r\n"},
    {EVT_CREATE_EVENTS, u"The Lexvan message server could not be initialized.  Event creation failed:  %1\r\n"},
    {EVT_INIT_REGISTRY_VALUE, u"The Lexvan message server could not be initialized.  Cannot access registry value '%1':  %2\r\n"},
    {EVT_SOCKET_INIT, u"The Lexvan message server could not be initialized.  Socket initialization failed, Windows error:  %1  Socket error %2.\r\n"},
    {EVT_LISTENER, u"The Lexvan message server could not be initialized.  Failed to initialize listener socket:  %1.\r\n"},
    {EVT_THREAD_START, u"The Lexvan message server could not be initialized.  Thread creation failed.\r\n"},
    {EVT_THREAD_START_WAIT, u"The Lexvan message server could not be initialized.  Wait for thread creation failed:  %1\r\n"},
    {EVT_DISPATCHER_FAILED, u"The Lexvan message server could not be initialized.  StartServiceCtrlDispatcher failed:  %1\r\n"},
    {EVT_COM_INIT, u"The Lexvan message server could not be initialized.  COM initialization failed:  %1\r\n"},
    {EVT_CONFIG_NOT_OPENED, u"The Lexvan message server could not be initialized.  Cannot open configuration file specified by registry entry '%1':  %2\r\n"},
    {EVT_CONFIG_CORRUPT, u"The Lexvan message server could not be initialized.  The configuration file specified by registry entry '%1' is corrupt.\r\n"},
    {EVT_CONFIG_VERSION, u"The Lexvan message server could not be initialized.  The configuration file specified by registry entry '%1' is an invalid version.\r\n"},
    {EVT_THREADS_TERMINATED, u"The Lexvan message server encountered an error while shutting down.  One or more threads were forcibly terminated.\r\n"},
    {EVT_STOP_INCOMPLETE, u"The Lexvan message server was unable to complete its shutdown routine.\r\n"},
    {EVT_TERMINATED_ABNORMALLY, u"The Lexvan message server was terminated abnormally and did not execute its shutdown routine.\r\n"},
    {EVT_CONNECTION_REQUEST, u"The Lexvan message server was unable to process a socket connection request:  %1\r\n"},
    {EVT_CLIENT_SOCKET_ERROR, u"Client socket error in Lexvan message server:  %1\r\n"},
    {EVT_WAIT_FAILURE, u"Wait object failure in Lexvan message server:  %1\r\n"},
    {EVT_UPLOAD_NOT_SAVED, u"The Lexvan message server was unable to save an uploaded configuration:  %1\r\n"},
    {EVT_UPLOAD_NOT_RESTORED, u"After an uploaded configuration could not be saved, the attempt to restore the previous configuration file from the backup '%1' failed.  The message server will fail to start until a valid configuration is put in place.\r\n"},
    {EVT_CANNOT_START, u"The Lexvan message server could not be started:  %1\r\n"},
    {EVT_UNHANDLED_EXCEPTION, u"An unhandled exception of type %1 occured in %2.\r\n"},
    {EVT_NO_MEMORY_ABORT, u"The Lexvan message server was not able to allocate memory and is aborting.\r\n"},
    {EVT_NO_MEMORY, u"The Lexvan message server was not able to allocate memory.  Data was most likely lost.\r\n"},
    {EVT_NO_MEMORY_REQUEST, u"The Lexvan message server was unable to process a socket connection, message handler, or forwarding request:  insufficient memory.\r\n"},
    // The logging library's events.
    {EVT_LIB_SECURITY, u"The Lexvan logging library in %1 (module %2) could not create the security attributes of the IPC buffer:  %3\r\n"},
    {EVT_LIB_CREATE_MUTEX, u"The Lexvan logging library in %1 (module %2) could not create the IPC buffer mutex:  %3\r\n"},
    {EVT_LIB_EARLIER_OPEN_FAILED, u"The Lexvan logging library in %1 (module %2) could not open the IPC buffer because an earlier attempt failed:  %3\r\n"},
    {EVT_LIB_OPEN_UNEXPECTED, u"The Lexvan logging library in %1 (module %2) encountered an unexpected error while opening the IPC buffer:  %3\r\n"},
    {EVT_LIB_ACQUIRE_MUTEX, u"The Lexvan logging library in %1 (module %2) could not acquire the IPC buffer mutex:  %3\r\n"},
    {EVT_LIB_CREATE_EVENTS, u"The Lexvan logging library in %1 (module %2) could not create the IPC buffer events:  %3\r\n"},
    {EVT_LIB_OPEN_FILE, u"The Lexvan logging library in %1 (module %2) could not open the IPC buffer file in the directory named by registry value '%3':  %4\r\n"},
    {EVT_LIB_NO_FILE, u"The Lexvan logging library in %1 (module %2) found no IPC buffer file in the directory named by registry value '%3'.\r\n"},
    {EVT_LIB_FILE_SIZE, u"The Lexvan logging library in %1 (module %2) could not read the size of the IPC buffer file:  %3\r\n"},
    {EVT_LIB_SET_FILE_SIZE, u"The Lexvan logging library in %1 (module %2) could not size the IPC buffer file in the directory named by registry value '%3' as registry value '%4' asks:  %5\r\n"},
    {EVT_LIB_CREATE_MAPPING, u"The Lexvan logging library in %1 (module %2) could not create the mapping of the IPC buffer file:  %3\r\n"},
    {EVT_LIB_MAP_VIEW, u"The Lexvan logging library in %1 (module %2) could not map a view of the IPC buffer file:  %3\r\n"},
    {EVT_LIB_INIT_HEADER, u"The Lexvan logging library in %1 (module %2) could not initialize the IPC buffer header:  %3\r\n"},
    {EVT_LIB_SIGNAL_EVENTS, u"The Lexvan logging library in %1 (module %2) could not signal the IPC buffer events:  %3\r\n"},
    {EVT_LIB_DIR_TOO_LONG, u"The Lexvan logging library in %1 (module %2) found the directory named by registry value '%3' too long for the IPC buffer file.\r\n"},
    {EVT_LIB_UNSUPPORTED_OS, u"The Lexvan logging library in %1 (module %2) cannot run on this operating system:  %3\r\n"},
    {EVT_LIB_SIZE_OUT_OF_RANGE, u"The registry value '%1' is outside 10000 to 100000000.  The IPC buffer size %2 will be used.\r\n"},
    {EVT_LIB_NEXT_DIR_UNREAD, u"The registry value '%1' could not be read:  %2  The IPC buffer was not moved.\r\n"},
    {EVT_LIB_MOVE_FAILED, u"The IPC buffer could not be moved to the directory named by registry value '%1':  %2  The current directory will be used.\r\n"},
    {EVT_LIB_MOVE_NOT_RECORDED, u"The registry values of the moved IPC buffer could not all be updated ('%1'):  %2\r\n"},
    {EVT_LIB_SIZE_UNREAD, u"The registry value '%1' could not be read:  %2  The IPC buffer size %3 will be used.\r\n"},
    {EVT_IPC_RESIZED, u"The IPC buffer file %1 was resized from %2 to %3 bytes while the message server was using it.  The buffer was rebuilt for %4 bytes; %5 bytes of logged messages were lost.\r\n"},
    {EVT_IPC_RESIZED_UNSOUND, u"The IPC buffer file %1 was resized from %2 to %3 bytes while the message server was using it.  The buffer was rebuilt for %4 bytes.  Its header was cut or damaged:  an unknown number of logged messages were lost.\r\n"},
    {EVT_IPC_RESIZE_FAILED, u"The IPC buffer file %1 was resized from %2 to %3 bytes while the message server was using it, and the buffer could not be rebuilt for %4 bytes:  %5  Logging waits until it can be rebuilt.\r\n"},
    {EVT_LIB_TERM_SECURITY, u"The Lexvan logging library in %1 (module %2) could not create the security attributes needed to release the IPC buffer:  %3\r\n"},
    {EVT_LIB_TERM_TIMEOUT, u"The Lexvan logging library in %1 (module %2) timed out waiting for IPC buffer operations in progress while releasing the buffer:  %3\r\n"},
    {EVT_LIB_TERM_WAIT_FAILED, u"The Lexvan logging library in %1 (module %2) failed to wait for IPC buffer operations in progress while releasing the buffer:  %3\r\n"},
    {EVT_LIB_TERM_RELEASE, u"The Lexvan logging library in %1 (module %2) could not release the IPC buffer:  %3\r\n"},
    {EVT_LIB_TERM_ACQUIRE_MUTEX, u"The Lexvan logging library in %1 (module %2) could not acquire the IPC buffer mutex while releasing the buffer:  %3\r\n"},
    {EVT_LIB_TERM_CREATE_EVENT, u"The Lexvan logging library in %1 (module %2) could not create the event needed to release the IPC buffer:  %3\r\n"},
    {EVT_LIB_USED_AFTER_RELEASE, u"The Lexvan logging library in %1 (module %2) was used after the IPC buffer had been released.\r\n"},
    {EVT_LIB_UNHANDLED_EXCEPTION, u"An unhandled exception occurred in the Lexvan logging library in %1 (module %2).\r\n"},
    {EVT_LIB_ERROR, u"The Lexvan logging library in %1 (module %2) encountered an error:  %3\r\n"},
};

// Whether the table holds a text for the id; also in constant expressions, so that a table of
// ids can be checked where it is written.
constexpr bool HasServerEventText(DWORD dwId)
{
    // Compares whole ids, severity bits included: 0x80000119 is found, but 0x119 alone is not. The
    // category entries count too, so the ids 1 to 8 also give true.
    for (const MESSAGE_TABLE_ENTRY& e : kServerMessageTable)
        if (e.dwId == dwId)
            return true;
    // Reached after every entry was compared, as for 0x80000118, which lies just below the first
    // warning and has no text.
    return false;
}

// Writes the number of entries, the eight category names included, through pcEntries, which must
// not be null. The array returned is static, so the pointer stays valid and is not to be freed.
const MESSAGE_TABLE_ENTRY* GetServerMessageTable(size_t* pcEntries);
// Passes the whole table from GetServerMessageTable to RegisterMessageTable under LX_EVENT_SOURCE.
// It returns nothing, so a caller cannot tell from it how the registration went.
void RegisterServerMessageTable();
