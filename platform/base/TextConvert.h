// Conversion between UTF-16 and the 8-bit code pages, which are all UTF-8 here.
//
// The forms with a caller's buffer never fail into an empty text: a failure returns nullptr
// with the last error set, so that a path that could not be converted is never taken for
// the empty path. The forms that return a string size themselves and cannot fail.
#pragma once

#include "platform/base/Utf16.h"

#include <string>
#include <string_view>

// Converts the 8-bit text pszSrc, of which at most sizeChars bytes are read (its NUL
// included, as the caller counts it), into pszDest, which holds sizeChars units; the result
// is always terminated. UTF-8 never needs more units than bytes, so the destination always
// has room. Returns pszDest; nullptr (ERROR_INVALID_PARAMETER) for a null pointer or a
// sizeChars below 1, and nullptr (ERROR_INSUFFICIENT_BUFFER) when pszSrc has no NUL within
// sizeChars bytes.
[[nodiscard]] LPCWSTR MTOW(WCHAR* pszDest, const char* pszSrc, int sizeChars, UINT uiCodePage);

// Converts the UTF-16 text pszSrc, of which at most sizeChars units are read (its NUL
// included), into pszDest, which holds 2 x sizeChars bytes; the result is always terminated.
// UTF-8 takes up to 3 bytes for one unit, so a text with many characters beyond U+07FF may
// not fit: that returns nullptr (ERROR_INSUFFICIENT_BUFFER), as does a text without a NUL
// within sizeChars units; a null pointer or a sizeChars below 1 returns nullptr
// (ERROR_INVALID_PARAMETER). A lone surrogate becomes U+FFFD.
[[nodiscard]] const char* WTOM(char* pszDest, LPCWSTR pszSrc, int sizeChars, UINT uiCodePage);

// The self-sizing forms. Ill-formed input becomes U+FFFD.
std::u16string MTOW(std::string_view strSrc, UINT uiCodePage = CP_ACP);
std::string WTOM(std::u16string_view strSrc, UINT uiCodePage = CP_ACP);
