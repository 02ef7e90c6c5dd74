/*
 * Puts the UTF-8 and UTF-16 conversions behind two overloaded names: the buffer forms check their
 * arguments, measure the text and pass it on with its NUL, while the string forms ignore the code
 * page and convert directly.
 */
#include "platform/base/TextConvert.h"

#include "platform/base/WinError.h"

#include <climits>
#include <cstring>

LPCWSTR MTOW(WCHAR* pszDest, const char* pszSrc, int sizeChars, UINT uiCodePage)
{
    if (!pszDest || !pszSrc || sizeChars < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto cbText = static_cast<int>(strnlen(pszSrc, static_cast<size_t>(sizeChars)));
    // A length equal to the limit means that no NUL was found within it.
    if (cbText == sizeChars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nullptr;
    }
    // Counting cbText + 1 takes the NUL along, and that is what terminates pszDest.
    if (MultiByteToWideChar(uiCodePage, MB_COMPOSITE, pszSrc, cbText + 1, pszDest, sizeChars) == 0)
        return nullptr;
    return pszDest;
}

const char* WTOM(char* pszDest, LPCWSTR pszSrc, int sizeChars, UINT uiCodePage)
{
    // Above INT_MAX / 2 the byte size 2 * sizeChars passed below would overflow an int.
    if (!pszDest || !pszSrc || sizeChars < 1 || sizeChars > INT_MAX / 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto cchText = static_cast<int>(WcsNLen(pszSrc, static_cast<size_t>(sizeChars)));
    if (cchText == sizeChars) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nullptr;
    }
    if (WideCharToMultiByte(uiCodePage, WC_COMPOSITECHECK | WC_SEPCHARS, pszSrc, cchText + 1, pszDest,
                            2 * sizeChars, nullptr, nullptr) == 0)
        return nullptr;
    return pszDest;
}

std::u16string MTOW(std::string_view strSrc, UINT)
{
    return Utf8ToUtf16(strSrc);
}

std::string WTOM(std::u16string_view strSrc, UINT)
{
    return Utf16ToUtf8(strSrc);
}
