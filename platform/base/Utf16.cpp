/*
 * Provides string functions for NUL-terminated UTF-16 text and the conversions between UTF-8 and
 * UTF-16. The conversions share two loops, Convert8To16 and Convert16To8, which decode one code
 * point at a time and append it in the other encoding; a strict flag decides whether ill-formed
 * input stops them or becomes U+FFFD. The string-returning functions, the strict ones and the two
 * Win32-style calls are thin layers over these loops. The Win32-style calls add argument checks,
 * buffer sizes and the last error.
 */
#include "platform/base/Utf16.h"

#include "platform/base/WinError.h"

size_t WcsLen(LPCWSTR psz)
{
    size_t n = 0;
    while (psz[n])
        ++n;
    return n;
}

size_t WcsNLen(LPCWSTR psz, size_t cchMax)
{
    // The limit is tested before the unit is read, so at most cchMax units are touched; a result
    // of cchMax means no NUL was found among them.
    size_t n = 0;
    while (n < cchMax && psz[n])
        ++n;
    return n;
}

int WcsCmp(LPCWSTR a, LPCWSTR b)
{
    // Orders by code unit and not by code point: U+1F600 begins with D83D and so sorts before
    // U+FFFD.
    for (;; ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (!*a)
            return 0;
    }
}

int WcsNCmp(LPCWSTR a, LPCWSTR b, size_t n)
{
    // Running out of n counts as equal, so n = 0 gives 0 without reading either text.
    for (; n; --n, ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (!*a)
            return 0;
    }
    return 0;
}

int WcsICmp(LPCWSTR a, LPCWSTR b)
{
    for (;; ++a, ++b) {
        // The folded units are compared, so the order can differ from that of WcsCmp.
        WCHAR ca = WcToLowerAscii(*a), cb = WcToLowerAscii(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

int WcsNICmp(LPCWSTR a, LPCWSTR b, size_t n)
{
    for (; n; --n, ++a, ++b) {
        WCHAR ca = WcToLowerAscii(*a), cb = WcToLowerAscii(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
    return 0;
}

LPCWSTR WcsChr(LPCWSTR psz, WCHAR ch)
{
    for (;; ++psz) {
        // Testing for ch before the end lets a search for 0 find the terminator; WcsRChr does the
        // same.
        if (*psz == ch)
            return psz;
        if (!*psz)
            return nullptr;
    }
}

LPCWSTR WcsRChr(LPCWSTR psz, WCHAR ch)
{
    LPCWSTR found = nullptr;
    for (;; ++psz) {
        if (*psz == ch)
            found = psz;
        if (!*psz)
            return found;
    }
}

LPCWSTR WcsStr(LPCWSTR psz, LPCWSTR pszFind)
{
    // An empty search text matches at the start, even in an empty psz.
    if (!*pszFind)
        return psz;
    for (; *psz; ++psz) {
        size_t i = 0;
        // No check for the end of psz is needed: its NUL differs from any unit of pszFind that is
        // not 0, which stops the loop.
        while (pszFind[i] && psz[i] == pszFind[i])
            ++i;
        if (!pszFind[i])
            return psz;
    }
    return nullptr;
}

LPWSTR WcsCpy(LPWSTR pszDest, LPCWSTR pszSrc)
{
    // The NUL is copied too. pszDest must have room for the whole source, since no size is checked
    // here.
    LPWSTR d = pszDest;
    while ((*d++ = *pszSrc++) != 0) {
    }
    return pszDest;
}

LPWSTR WcsCpyN(LPWSTR pszDest, size_t cchDest, LPCWSTR pszSrc)
{
    if (cchDest == 0)
        return pszDest;
    size_t i = 0;
    // i + 1 keeps one unit free for the NUL: with cchDest 4, "Hello" is cut to "Hel".
    for (; i + 1 < cchDest && pszSrc[i]; ++i)
        pszDest[i] = pszSrc[i];
    pszDest[i] = 0;
    return pszDest;
}

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[i]; advances i past it. Returns false for an ill-formed
// subpart (i then points past its maximal ill-formed prefix).
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp)
{
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    int len;
    char32_t min;
    // lo and hi bound the next byte. Some lead bytes narrow them for the second byte, which rules
    // out overlong forms, surrogates and values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2; cp = b0 & 0x1F; min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3; cp = b0 & 0x0F; min = 0x800;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4; cp = b0 & 0x07; min = 0x10000;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or F5 and above can start nothing; stepping over it
        // keeps the caller's loop moving.
        ++i;
        return false;
    }
    ++i;
    for (int k = 1; k < len; ++k) {
        if (i >= s.size())
            return false;
        auto b = static_cast<unsigned char>(s[i]);
        // The unexpected byte is not consumed and is decoded next as a start of its own: E2 41
        // gives U+FFFD and then "A".
        if (b < lo || b > hi)
            return false;
        lo = 0x80; hi = 0xBF;
        // Each further byte adds six bits: E2 82 AC goes from 2 over 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp >= min;
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    // cp must not exceed U+10FFFF; DecodeUtf8 accepts nothing higher.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // Takes the shortest form for each range; U+20AC becomes E2 82 AC. The caller has already
    // replaced lone surrogates.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool Convert8To16(std::string_view s, std::u16string& out, bool strict)
{
    out.clear();
    // Enough for any input: up to three bytes give one unit, four give two, and each U+FFFD stands
    // for at least one byte.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        if (!DecodeUtf8(s, i, cp)) {
            // In strict mode out keeps what was converted before the ill-formed part.
            if (strict)
                return false;
            cp = kReplacement;
        }
        AppendUtf16(out, cp);
    }
    return true;
}

bool Convert16To8(std::u16string_view s, std::string& out, bool strict)
{
    out.clear();
    // Only a starting size, since one unit can take three bytes; the string grows as needed.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
            // of i skips the second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict)
                return false;
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return true;
}
} // namespace

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    Convert8To16(s, out, false);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    Convert16To8(s, out, false);
    return out;
}

bool Utf8ToUtf16Strict(std::string_view s, std::u16string& out) { return Convert8To16(s, out, true); }
bool Utf16ToUtf8Strict(std::u16string_view s, std::string& out) { return Convert16To8(s, out, true); }

int MultiByteToWideChar(UINT, DWORD dwFlags, const char* pszSrc, int cbMultiByte, LPWSTR pszDest,
                        int cchWideChar)
{
    // The code page is not looked at, and of the flags only MB_ERR_INVALID_CHARS has an effect.
    if (!pszSrc || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && !pszDest)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the NUL is converted and counted as well; with an explicit count the result is
    // terminated only if the counted bytes include a NUL.
    size_t n = cbMultiByte == -1 ? std::strlen(pszSrc) + 1 : static_cast<size_t>(cbMultiByte);
    // Converting into a temporary first means that pszDest stays unwritten when the input is
    // refused or the result does not fit.
    std::u16string w;
    if (!Convert8To16(std::string_view(pszSrc, n), w, (dwFlags & MB_ERR_INVALID_CHARS) != 0)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // A size of 0 asks for the number of units needed.
    if (cchWideChar == 0)
        return static_cast<int>(w.size());
    if (w.size() > static_cast<size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(pszDest, w.data(), w.size() * sizeof(WCHAR));
    return static_cast<int>(w.size());
}

int WideCharToMultiByte(UINT, DWORD dwFlags, LPCWSTR pszSrc, int cchWideChar, char* pszDest, int cbMultiByte,
                        const char*, BOOL* pblUsedDefault)
{
    // Cleared before the checks, so it is set to FALSE on failure as well.
    if (pblUsedDefault)
        *pblUsedDefault = FALSE;
    if (!pszSrc || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !pszDest)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cchWideChar == -1 ? WcsLen(pszSrc) + 1 : static_cast<size_t>(cchWideChar);
    std::string m;
    if (!Convert16To8(std::u16string_view(pszSrc, n), m, (dwFlags & WC_ERR_INVALID_CHARS) != 0)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // As above, 0 asks for the size, here in bytes; otherwise the result is copied whole or not at
    // all.
    if (cbMultiByte == 0)
        return static_cast<int>(m.size());
    if (m.size() > static_cast<size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(pszDest, m.data(), m.size());
    return static_cast<int>(m.size());
}
