// The server's message table: the category names (entries 1 to 8), the server's own event
// texts and the logging library's texts. Every text is stored with its trailing "\r\n".
#include "server/MessageTable.h"

#include "platform/service/EventLog.h"

namespace {
const MESSAGE_TABLE_ENTRY kMessageTable[] = {
    {1, u"Lib Init\r\n"},
    {2, u"MS Init\r\n"},
    {3, u"MS Cache\r\n"},
    {4, u"MS Runtime\r\n"},
    {5, u"Exception\r\n"},
    {6, u"General\r\n"},
    {7, u"Lib Term\r\n"},
    {8, u"Setup\r\n"},
    // The server's own events.
    {0x400001C3u, u"Lexvan message server memory use reduced to normal levels.  Data processing resumed.\r\n"},
    {0x80000119u, u"The Lexvan message server could not obtain a working set large enough to accommodate memory use specified in the configuration file:  %2  Reduced performance may result.\r\n"},
    {0x8000011Au, u"The Lexvan message server could not access registry entry '%1'.\r\n"},
    {0x8000011Bu, u"The Lexvan message server configuration values for IP, port could not be used:  %1  An attempt will be made to use the last known good values.\r\n"},
    {0x8000012Du, u"The Lexvan message server could not open its cache file:  %1\r\n"},
    {0x8000012Eu, u"The Lexvan message server could not interpret its cache file:  %1\r\n"},
    {0x80000130u, u"The Lexvan message server encountered a memory exception while reading/writing the cache file.  The existing cache was lost.\r\n"},
    {0x8000015Eu, u"The Lexvan message server could not save its cache at shutdown and attempted to use the last known good cache file location.\r\n"},
    {0x8000015Fu, u"The Lexvan message server could not save to new cache file but the last known good cache file location was used successfully.\r\n"},
    {0x80000160u, u"The Lexvan message server could not save to the new cache file location and the last known good cache file location could not be used either.  The cache could not be saved.\r\n"},
    {0x80000161u, u"The Lexvan message server could not read its cache file at startup:  %1  An attempt will be made to use the last known good cache location.\r\n"},
    {0x80000162u, u"The Lexvan message server could not save its cache to '%1':  %2\r\n"},
    {0x80000163u, u"The Lexvan message server could not save its cache at shutdown.  No other cache file location was tried.\r\n"},
    {0x800001A4u, u"Warning:  current conditions are taxing available resources.  Messages may be lost if the IPC buffer size is not increased.\r\n"},
    {0x800001A5u, u"Register service process failed.  The message server will terminate if a user logs off.\r\n"},
    {0x800001C2u, u"Lexvan message server memory use exceeded %1 bytes.  New data processing suspended.\r\n"},
    {0xC00000C9u, u"The Lexvan message server could not be initialized.  RegisterServiceCtrlHandler failed:  %1\r\n"},
    {0xC00000CAu, u"The Lexvan message server could not be initialized.  Event creation failed:  %1\r\n"},
    {0xC00000CBu, u"The Lexvan message server could not be initialized.  Cannot access registry value '%1':  %2\r\n"},
    {0xC00000CDu, u"The Lexvan message server could not be initialized.  Socket initialization failed, Windows error:  %1  Socket error %2.\r\n"},
    {0xC00000CFu, u"The Lexvan message server could not be initialized.  Failed to initialize listener socket:  %1.\r\n"},
    {0xC00000D1u, u"The Lexvan message server could not be initialized.  Thread creation failed.\r\n"},
    {0xC00000D2u, u"The Lexvan message server could not be initialized.  Wait for thread creation failed:  %1\r\n"},
    {0xC00000D3u, u"The Lexvan message server could not be initialized.  StartServiceCtrlDispatcher failed:  %1\r\n"},
    {0xC00000D4u, u"The Lexvan message server could not be initialized.  COM initialization failed:  %1\r\n"},
    {0xC00000D5u, u"The Lexvan message server could not be initialized.  Cannot open configuration file specified by registry entry '%1':  %2\r\n"},
    {0xC00000D6u, u"The Lexvan message server could not be initialized.  The configuration file specified by registry entry '%1' is corrupt.\r\n"},
    {0xC00000D7u, u"The Lexvan message server could not be initialized.  The configuration file specified by registry entry '%1' is an invalid version.\r\n"},
    {0xC00000DCu, u"The Lexvan message server encountered an error while shutting down.  One or more threads were forcibly terminated.\r\n"},
    {0xC00000DDu, u"The Lexvan message server was unable to complete its shutdown routine.\r\n"},
    {0xC00000DEu, u"The Lexvan message server was terminated abnormally and did not execute its shutdown routine.\r\n"},
    {0xC0000191u, u"The Lexvan message server was unable to process a socket connection request:  %1\r\n"},
    {0xC0000193u, u"Client socket error in Lexvan message server:  %1\r\n"},
    {0xC0000194u, u"Wait object failure in Lexvan message server:  %1\r\n"},
    {0xC0000195u, u"The Lexvan message server was unable to save an uploaded configuration:  %1\r\n"},
    {0xC0000196u, u"After an uploaded configuration could not be saved, the attempt to restore the previous configuration file from the backup '%1' failed.  The message server will fail to start until a valid configuration is put in place.\r\n"},
    {0xC0000197u, u"The Lexvan message server could not be started:  %1\r\n"},
    {0xC00001F5u, u"An unhandled exception of type %1 occured in %2.\r\n"},
    {0xC00001F7u, u"The Lexvan message server was not able to allocate memory and is aborting.\r\n"},
    {0xC00001F8u, u"The Lexvan message server was not able to allocate memory.  Data was most likely lost.\r\n"},
    {0xC00001F9u, u"The Lexvan message server was unable to process a socket connection, message handler, or forwarding request:  insufficient memory.\r\n"},
    // The logging library's events (the server reports those of its IPC buffer code).
    {0xC0000065u, u"The Lexvan logging library in %1 (module %2) could not create the security attributes of the IPC buffer:  %3\r\n"},
    {0xC0000066u, u"The Lexvan logging library in %1 (module %2) could not create the IPC buffer mutex:  %3\r\n"},
    {0xC0000067u, u"The Lexvan logging library in %1 (module %2) could not open the IPC buffer because an earlier attempt failed:  %3\r\n"},
    {0xC0000068u, u"The Lexvan logging library in %1 (module %2) encountered an unexpected error while opening the IPC buffer:  %3\r\n"},
    {0xC0000069u, u"The Lexvan logging library in %1 (module %2) could not acquire the IPC buffer mutex:  %3\r\n"},
    {0xC000006Au, u"The Lexvan logging library in %1 (module %2) could not create the IPC buffer events:  %3\r\n"},
    {0xC000006Bu, u"The Lexvan logging library in %1 (module %2) could not open the IPC buffer file in the directory named by registry value '%3':  %4\r\n"},
    {0xC000006Cu, u"The Lexvan logging library in %1 (module %2) found no IPC buffer file in the directory named by registry value '%3'.\r\n"},
    {0xC000006Du, u"The Lexvan logging library in %1 (module %2) could not read the size of the IPC buffer file:  %3\r\n"},
    {0xC000006Eu, u"The Lexvan logging library in %1 (module %2) could not size the IPC buffer file in the directory named by registry value '%3' as registry value '%4' asks:  %5\r\n"},
    {0xC000006Fu, u"The Lexvan logging library in %1 (module %2) could not create the mapping of the IPC buffer file:  %3\r\n"},
    {0xC0000070u, u"The Lexvan logging library in %1 (module %2) could not map a view of the IPC buffer file:  %3\r\n"},
    {0xC0000071u, u"The Lexvan logging library in %1 (module %2) could not initialize the IPC buffer header:  %3\r\n"},
    {0xC0000072u, u"The Lexvan logging library in %1 (module %2) could not signal the IPC buffer events:  %3\r\n"},
    {0xC0000073u, u"The Lexvan logging library in %1 (module %2) found the directory named by registry value '%3' too long for the IPC buffer file.\r\n"},
    {0xC0000074u, u"The Lexvan logging library in %1 (module %2) cannot run on this operating system:  %3\r\n"},
    {0x80000096u, u"The registry value '%1' is outside 10000 to 100000000.  The IPC buffer size %2 will be used.\r\n"},
    {0x80000097u, u"The registry value '%1' could not be read:  %2  The IPC buffer was not moved.\r\n"},
    {0x80000098u, u"The IPC buffer could not be moved to the directory named by registry value '%1':  %2  The current directory will be used.\r\n"},
    {0x80000099u, u"The registry values of the moved IPC buffer could not all be updated ('%1'):  %2\r\n"},
    {0x400000FAu, u"The registry value '%1' could not be read:  %2  The IPC buffer size %3 will be used.\r\n"},
    {0x8000009Au, u"The IPC buffer file %1 was resized from %2 to %3 bytes while the message server was using it.  The buffer was rebuilt for %4 bytes; %5 bytes of logged messages were lost.\r\n"},
    {0x8000009Bu, u"The IPC buffer file %1 was resized from %2 to %3 bytes while the message server was using it.  The buffer was rebuilt for %4 bytes.  Its header was cut or damaged:  an unknown number of logged messages were lost.\r\n"},
    {0xC000009Cu, u"The IPC buffer file %1 was resized from %2 to %3 bytes while the message server was using it, and the buffer could not be rebuilt for %4 bytes:  %5  Logging waits until it can be rebuilt.\r\n"},
    {0xC00002BDu, u"The Lexvan logging library in %1 (module %2) could not create the security attributes needed to release the IPC buffer:  %3\r\n"},
    {0xC00002BEu, u"The Lexvan logging library in %1 (module %2) timed out waiting for IPC buffer operations in progress while releasing the buffer:  %3\r\n"},
    {0xC00002BFu, u"The Lexvan logging library in %1 (module %2) failed to wait for IPC buffer operations in progress while releasing the buffer:  %3\r\n"},
    {0xC00002C0u, u"The Lexvan logging library in %1 (module %2) could not release the IPC buffer:  %3\r\n"},
    {0xC00002C1u, u"The Lexvan logging library in %1 (module %2) could not acquire the IPC buffer mutex while releasing the buffer:  %3\r\n"},
    {0xC00002C2u, u"The Lexvan logging library in %1 (module %2) could not create the event needed to release the IPC buffer:  %3\r\n"},
    {0x800002EEu, u"The Lexvan logging library in %1 (module %2) was used after the IPC buffer had been released.\r\n"},
    {0xC00001F6u, u"An unhandled exception occurred in the Lexvan logging library in %1 (module %2).\r\n"},
    {0xC0000259u, u"The Lexvan logging library in %1 (module %2) encountered an error:  %3\r\n"},
};
} // namespace

const MESSAGE_TABLE_ENTRY* GetServerMessageTable(size_t* pcEntries)
{
    *pcEntries = sizeof kMessageTable / sizeof kMessageTable[0];
    return kMessageTable;
}

void RegisterServerMessageTable()
{
    size_t count = 0;
    const MESSAGE_TABLE_ENTRY* entries = GetServerMessageTable(&count);
    RegisterMessageTable(LX_EVENT_SOURCE, entries, count);
}
