// What every command-line tool of the system answers alike:
//   --help (and -h)  the tool's usage on standard output; exit status 0
//   --version        "NAME (Lexvan) VERSION" on standard output, VERSION the program's
//                    compiled-in version (GetOwnVersion, "3.0.0.5"); exit status 0
//   another option   one line "NAME: unknown option '--frob'; try --help" on standard error;
//                    exit status 2
// and the one line of any other bad usage ("NAME: TEXT; try --help", exit status 2).
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr int TOOL_EXIT_OK = 0;
inline constexpr int TOOL_EXIT_USAGE = 2;

class CToolOptions {
public:
    // Both texts must outlive the object (string literals).
    CToolOptions(const char* pszName, const char* pszUsage) : m_pszName(pszName), m_pszUsage(pszUsage) {}

    // For an argument that is none of the tool's own: its exit status when it is an option
    // (--help, -h and --version answered, any other refused as unknown); nullopt when it is no
    // option at all, that is "-", "--" or a word that does not start with '-'.
    std::optional<int> Answer(std::string_view svArg) const;

    int Help() const;
    int Version() const;
    int UnknownOption(std::string_view svArg) const;
    // "NAME: TEXT; try --help" on standard error; TOOL_EXIT_USAGE.
    int UsageError(std::string_view svText) const;

    const char* Name() const { return m_pszName; }
    // The program's version as text: "3.0.0.5".
    static std::string VersionText();

private:
    const char* m_pszName;
    const char* m_pszUsage;
};
