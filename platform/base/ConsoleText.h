// Lines for the person at the terminal: a program's own text on its standard output or
// standard error. A stream that nobody reads any more (a closed pipe) never ends the program:
// the line is lost and the call fails with ERROR_BROKEN_PIPE, without SIGPIPE.
#pragma once

#include "platform/base/WinTypes.h"

#include <string_view>

// The two streams, as Windows names them.
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

// Writes the text and a line end to the stream, whole; allocates nothing. FALSE with the last
// error when the stream is not one of the two (ERROR_INVALID_PARAMETER) or the write fails.
BOOL WriteConsoleLine(DWORD nStdHandle, std::string_view text);
