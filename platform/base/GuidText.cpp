/*
 * Converts between a GUID and its text through 16 bytes in the order their digits appear. Data1 to
 * Data3 are built and split by shifts, so the text does not depend on the machine's byte order,
 * while Data4 is copied byte by byte. Both directions use the same dash table, as indexes into the
 * whole text with its brace at 0.
 */
#include "platform/base/GuidText.h"

#include "platform/base/WinError.h"

namespace {

// Positions of the hex digits of each byte group in "{00112233-4455-6677-8899-AABBCCDDEEFF}".
constexpr int kDashes[] = {9, 14, 19, 24};

// The terminator gives -1 like any other character that is no hex digit, which stops the parser at
// the end of a short text.
int HexValue(WCHAR c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The 16 bytes of the text in order of appearance, or false when it is not the form.
bool ParseDigits(LPCWSTR psz, BYTE (&ab)[16])
{
    if (psz[0] != u'{')
        return false;
    int iByte = 0, iDash = 0;
    int i = 1;
    // Indexes 1 to 36 lie between the braces; a digit pair takes two of them, one stepped over in
    // the body and one here.
    for (; i < 37; ++i) {
        if (iDash < 4 && i == kDashes[iDash]) {
            if (psz[i] != u'-')
                return false;
            ++iDash;
            continue;
        }
        int hi = HexValue(psz[i]);
        // The second digit is read only after a valid first one, so the parser does not read past
        // the terminator.
        int lo = hi < 0 ? -1 : HexValue(psz[i + 1]);
        if (lo < 0)
            return false;
        ab[iByte++] = static_cast<BYTE>(hi << 4 | lo);
        ++i;
    }
    return psz[37] == u'}' && psz[38] == 0;
}

} // namespace

HRESULT CLSIDFromString(LPCWSTR lpsz, CLSID* pclsid)
{
    if (!pclsid)
        return E_INVALIDARG;
    *pclsid = GUID_NULL;
    BYTE ab[16];
    if (!lpsz || !ParseDigits(lpsz, ab))
        return CO_E_CLASSSTRING;
    // Widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    pclsid->Data1 = static_cast<DWORD>(ab[0]) << 24 | static_cast<DWORD>(ab[1]) << 16 |
                    static_cast<DWORD>(ab[2]) << 8 | ab[3];
    pclsid->Data2 = static_cast<WORD>(ab[4] << 8 | ab[5]);
    pclsid->Data3 = static_cast<WORD>(ab[6] << 8 | ab[7]);
    for (int i = 0; i < 8; ++i)
        pclsid->Data4[i] = ab[8 + i];
    return S_OK;
}

int StringFromGUID2(REFGUID rguid, LPWSTR lpsz, int cchMax)
{
    if (!lpsz || cchMax < GUID_STRING_CHARS)
        return 0;
    const BYTE ab[16] = {
        static_cast<BYTE>(rguid.Data1 >> 24), static_cast<BYTE>(rguid.Data1 >> 16),
        static_cast<BYTE>(rguid.Data1 >> 8),  static_cast<BYTE>(rguid.Data1),
        static_cast<BYTE>(rguid.Data2 >> 8),  static_cast<BYTE>(rguid.Data2),
        static_cast<BYTE>(rguid.Data3 >> 8),  static_cast<BYTE>(rguid.Data3),
        rguid.Data4[0], rguid.Data4[1], rguid.Data4[2], rguid.Data4[3],
        rguid.Data4[4], rguid.Data4[5], rguid.Data4[6], rguid.Data4[7],
    };
    static constexpr char kHex[] = "0123456789ABCDEF";
    int i = 0, iDash = 0;
    lpsz[i++] = u'{';
    for (BYTE b : ab) {
        // After four bytes i is 1 + 8 = 9, the first dash position.
        if (iDash < 4 && i == kDashes[iDash]) {
            lpsz[i++] = u'-';
            ++iDash;
        }
        lpsz[i++] = static_cast<WCHAR>(kHex[b >> 4]);
        lpsz[i++] = static_cast<WCHAR>(kHex[b & 0xF]);
    }
    lpsz[i++] = u'}';
    lpsz[i++] = 0;
    // One brace, 32 digits, 4 dashes, one brace and the NUL make 39.
    return i;
}
