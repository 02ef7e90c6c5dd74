/*
 * Splits a command line by moving one index over the text, and builds such a line from a list of
 * arguments. The splitter reads the program name by toggling quotes alone, then the other
 * arguments with the backslash rules; the joiner quotes by the same rules, so that its text, put
 * after a program name, splits back into the same arguments.
 */
#include "platform/base/CommandLine.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string QuoteArgument(std::string_view arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(arg);
    std::string quoted = "\"";
    // A run of backslashes is held back, since how many to write depends on the character that
    // ends it.
    size_t nBackslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++nBackslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote itself escaped.
        quoted.append(c == '"' ? 2 * nBackslashes + 1 : nBackslashes, '\\');
        nBackslashes = 0;
        quoted += c;
    }
    // Backslashes before the closing quote are doubled too.
    quoted.append(2 * nBackslashes, '\\');
    quoted += '"';
    return quoted;
}
} // namespace

std::vector<std::string> SplitCommandLine(std::string_view cmdLine)
{
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = cmdLine.size();
    while (i < n && IsBlank(cmdLine[i]))
        ++i;
    if (i == n)
        return args;

    std::string program;
    bool bInQuotes = false;
    for (; i < n && (bInQuotes || !IsBlank(cmdLine[i])); ++i) {
        if (cmdLine[i] == '"')
            bInQuotes = !bInQuotes;
        else
            program += cmdLine[i];
    }
    args.push_back(std::move(program));

    for (;;) {
        while (i < n && IsBlank(cmdLine[i]))
            ++i;
        if (i == n)
            return args;
        std::string arg;
        bInQuotes = false;
        for (;;) {
            size_t nBackslashes = 0;
            while (i < n && cmdLine[i] == '\\') {
                ++nBackslashes;
                ++i;
            }
            // False only for a quote that opens or closes a part; such a quote is passed over but
            // not copied.
            bool bCopy = true;
            if (i < n && cmdLine[i] == '"') {
                if (nBackslashes % 2 == 0) {
                    if (bInQuotes && i + 1 < n && cmdLine[i + 1] == '"') {
                        ++i; // two quotes inside a quoted part: one literal quote
                    } else {
                        bCopy = false;
                        bInQuotes = !bInQuotes;
                    }
                }
                // With three backslashes before a quote this leaves one, and the quote is copied;
                // with two it also leaves one, but the quote has toggled the part.
                nBackslashes /= 2;
            }
            arg.append(nBackslashes, '\\');
            // Tested after the backslashes are appended, so that a run at the very end of the text
            // is kept.
            if (i == n || (!bInQuotes && IsBlank(cmdLine[i])))
                break;
            if (bCopy)
                arg += cmdLine[i];
            ++i;
        }
        // An empty argument is kept too: "" in the line gives one.
        args.push_back(std::move(arg));
    }
}

std::string JoinCommandLineArguments(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += ' ';
        line += QuoteArgument(arg);
    }
    return line;
}
