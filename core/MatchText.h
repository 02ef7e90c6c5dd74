// MatchText: compares one message field with one pattern. Selectors use it for their seven
// text criteria, the viewer's find for its search text.
//
// Case-insensitive comparisons fold A-Z only, as the C library's wide functions do in the C
// locale; every other unit compares exactly.
#pragma once

#include "platform/base/WinTypes.h"

// Match flags. A selector's match flags are MATCH_WHOLE_TEXT, MATCH_CASE_SENSITIVE and
// MATCH_FULL_PATH; the find adds MATCH_NEVER and MATCH_BEGINS_WITH.
inline constexpr ULONG MATCH_WHOLE_TEXT = 0x0100;     // the text equals the pattern
inline constexpr ULONG MATCH_CASE_SENSITIVE = 0x0200; // compare case-sensitively
inline constexpr ULONG MATCH_NEVER = 0x0400;          // never match
inline constexpr ULONG MATCH_BEGINS_WITH = 0x1000;    // the text begins with the pattern
inline constexpr ULONG MATCH_FULL_PATH = 0x2000;      // selectors: Process, Module and File compared whole,
                                                      // not only their file-name part (MatchText ignores it)

// In this order: MATCH_NEVER gives FALSE; MATCH_WHOLE_TEXT compares whole texts;
// MATCH_BEGINS_WITH compares the text's first characters with the whole pattern; otherwise the
// pattern may occur anywhere in the text (a pattern longer than the text never matches).
// Both texts are NUL-terminated; null stands for the empty text.
BOOL MatchText(LPCWSTR pszText, LPCWSTR pszPattern, ULONG ulFlags) noexcept;
