/*
 * Answers the options common to the command-line tools: Answer sorts an argument into help,
 * version, unknown option or no option, and each answer prints its text and returns the exit
 * status, leaving the exit itself to the caller.
 */
#include "platform/base/ToolOptions.h"

#include "platform/base/OSVersion.h"

#include <cstdio>

std::optional<int> CToolOptions::Answer(std::string_view svArg) const
{
    if (svArg == "--help" || svArg == "-h")
        return Help();
    if (svArg == "--version")
        return Version();
    // The size test comes first, so that an empty argument is never indexed.
    if (svArg.size() < 2 || svArg[0] != '-' || svArg == "--")
        return std::nullopt;
    return UnknownOption(svArg);
}

int CToolOptions::Help() const
{
    std::fputs(m_pszUsage, stdout);
    return TOOL_EXIT_OK;
}

int CToolOptions::Version() const
{
    std::printf("%s (Lexvan) %s\n", m_pszName, VersionText().c_str());
    return TOOL_EXIT_OK;
}

int CToolOptions::UnknownOption(std::string_view svArg) const
{
    // An option given with its value ("--frob=1") is named without the value.
    const std::string_view svName = svArg.starts_with("--") ? svArg.substr(0, svArg.find('=')) : svArg;
    return UsageError("unknown option '" + std::string(svName) + "'");
}

int CToolOptions::UsageError(std::string_view svText) const
{
    // A string_view need not end in a NUL, so its length is passed as the precision.
    std::fprintf(stderr, "%s: %.*s; try --help\n", m_pszName, static_cast<int>(svText.size()), svText.data());
    return TOOL_EXIT_USAGE;
}

std::string CToolOptions::VersionText()
{
    const unsigned long ul = GetOwnVersion();
    return std::to_string(ul >> 24) + "." + std::to_string((ul >> 16) & 0xFF) + "." + std::to_string((ul >> 8) & 0xFF) +
           "." + std::to_string(ul & 0xFF);
}
