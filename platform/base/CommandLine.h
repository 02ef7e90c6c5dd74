// Command lines the Windows way: one text that the started program splits into its arguments.
// The rules are those of the Windows C runtime, so that a command line built for Windows gives
// the same argument vector here:
//   - the program name (the first argument) ends at the first blank or tab outside double
//     quotes; its quotes are dropped and backslashes are plain characters;
//   - the other arguments are separated by blanks and tabs outside double quotes;
//   - 2n backslashes before a double quote give n backslashes, and the quote opens or closes a
//     quoted part; 2n+1 backslashes before a double quote give n backslashes and a literal
//     quote; backslashes before any other character are plain characters;
//   - inside a quoted part, two double quotes give one literal quote and the part goes on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The arguments of a command line, the program name first; leading blanks and tabs are
// skipped, and an empty line gives no argument.
std::vector<std::string> SplitCommandLine(std::string_view cmdLine);

// The command line that gives these arguments (none of them a program name) back: each
// argument as it is when it is not empty and holds no blank, tab or double quote, else quoted;
// the arguments separated by one blank.
std::string JoinCommandLineArguments(const std::vector<std::string>& args);
