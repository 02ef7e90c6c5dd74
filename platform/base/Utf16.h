// UTF-16 text helpers in place of the C library's wide functions (whose wchar_t is 32 bits
// here), and the UTF-8 <-> UTF-16 codec that stands in for the ANSI code page.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>
#include <string_view>

// --- NUL-terminated UTF-16 text -----------------------------------------------------------
size_t WcsLen(LPCWSTR psz);
size_t WcsNLen(LPCWSTR psz, size_t cchMax);
int WcsCmp(LPCWSTR a, LPCWSTR b);
int WcsNCmp(LPCWSTR a, LPCWSTR b, size_t n);
// Case-insensitive comparisons fold A-Z only, as the wide functions do in the C locale.
int WcsICmp(LPCWSTR a, LPCWSTR b);
int WcsNICmp(LPCWSTR a, LPCWSTR b, size_t n);
LPCWSTR WcsChr(LPCWSTR psz, WCHAR ch);
LPCWSTR WcsRChr(LPCWSTR psz, WCHAR ch);
LPCWSTR WcsStr(LPCWSTR psz, LPCWSTR pszFind);
// Copies with the NUL; the destination must have room. Returns the destination.
LPWSTR WcsCpy(LPWSTR pszDest, LPCWSTR pszSrc);
// Copies at most cchDest - 1 units and always terminates (cchDest > 0). Returns the destination.
LPWSTR WcsCpyN(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc);
inline WCHAR WcToLowerAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }
inline WCHAR WcToUpperAscii(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }

// --- the codec ------------------------------------------------------------------------------
// UTF-8 -> UTF-16. Ill-formed input becomes U+FFFD per maximal ill-formed subpart.
std::u16string Utf8ToUtf16(std::string_view s);
// UTF-16 -> UTF-8. A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
// Strict forms: false on ill-formed input.
bool Utf8ToUtf16Strict(std::string_view s, std::u16string& out);
bool Utf16ToUtf8Strict(std::u16string_view s, std::string& out);

inline std::string ToUtf8(LPCWSTR psz) { return psz ? Utf16ToUtf8(std::u16string_view(psz, WcsLen(psz))) : std::string(); }
inline std::u16string ToUtf16(const char* psz) { return psz ? Utf8ToUtf16(psz) : std::u16string(); }

// --- the Windows conversion calls over the codec ---------------------------------------------
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_PRECOMPOSED = 0x01;
inline constexpr DWORD MB_COMPOSITE = 0x02;      // no decomposition is done
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
inline constexpr DWORD WC_COMPOSITECHECK = 0x200;
inline constexpr DWORD WC_DISCARDNS = 0x10;
inline constexpr DWORD WC_SEPCHARS = 0x20;
inline constexpr DWORD WC_DEFAULTCHAR = 0x40;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// As on Windows: cbMultiByte / cchWideChar of -1 means "NUL-terminated, NUL included";
// a destination size of 0 asks for the needed size. Returns the units written (or needed),
// 0 on failure with the last error set (ERROR_INSUFFICIENT_BUFFER, ERROR_NO_UNICODE_TRANSLATION,
// ERROR_INVALID_PARAMETER). Every code page is UTF-8 here.
int MultiByteToWideChar(UINT uiCodePage, DWORD dwFlags, const char* pszSrc, int cbMultiByte,
                        LPWSTR pszDest, int cchWideChar);
int WideCharToMultiByte(UINT uiCodePage, DWORD dwFlags, LPCWSTR pszSrc, int cchWideChar,
                        char* pszDest, int cbMultiByte, const char* pszDefaultChar, BOOL* pblUsedDefault);
