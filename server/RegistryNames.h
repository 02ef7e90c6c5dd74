// The server's registry key and the value names of the global state, the event reporting
// and the IPC buffer. The base key is under HKEY_LOCAL_MACHINE.
#pragma once

inline constexpr const char16_t* STR_BASE_KEY = u"SOFTWARE\\Tandrel\\Lexvan";
inline constexpr const char* STR_BASE_KEY_A = "SOFTWARE\\Tandrel\\Lexvan";

inline constexpr const char16_t* STR_EXIT_CODE = u"Exit code";
inline constexpr const char* STR_EVENT_LOG_DIR_A = "Event log directory";
inline constexpr const char16_t* STR_IPC_BUFFER_SIZE = u"IPC buffer size";
inline constexpr const char16_t* STR_IPC_BUFFER_DIR = u"IPC buffer directory";
inline constexpr const char16_t* STR_NEXT_IPC_BUFFER_DIR = u"Next IPC buffer directory";
inline constexpr const char16_t* STR_PREVIOUS_IPC_BUFFER_DIR = u"Previous IPC buffer directory";
// The full path of the server program, read by the windowed server to start itself again.
inline constexpr const char* STR_MESSAGE_SERVER_PATH_A = "Message server path";
