/*
 * Escapes control characters byte by byte in the UTF-8 form; the bytes of non-ASCII characters are
 * 0x80 or above and pass unchanged.
 */
#include "platform/base/PrintableText.h"

#include "platform/base/Utf16.h"

std::string PrintableText(std::u16string_view svText, bool bEscapeBackslash)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string strOut;
    for (const char c : Utf16ToUtf8(svText)) {
        // Unsigned, because a negative char would pass the test for below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t') {
            strOut += "\\t";
        } else if (c == '\n') {
            strOut += "\\n";
        } else if (c == '\r') {
            strOut += "\\r";
        } else if (c == '\\' && bEscapeBackslash) {
            strOut += "\\\\";
        } else if (u < 0x20 || u == 0x7F) {
            strOut += "\\x";
            // The byte 0x1B becomes \x1b.
            strOut += kHex[u >> 4];
            strOut += kHex[u & 0xF];
        } else {
            strOut += c;
        }
    }
    return strOut;
}
