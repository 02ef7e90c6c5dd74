/*
 * Builds pieces of text lines: escaped fields and time stamps. Escaping goes byte by byte over
 * UTF-8, where the bytes of a non-ASCII character are 0x80 or above and match no case.
 */
#include "platform/base/LineFields.h"

#include "platform/base/Utf16.h"

#include <cstdio>

void AppendLineField(std::string& strLine, std::u16string_view text)
{
    for (char c : Utf16ToUtf8(text)) {
        switch (c) {
        case '\t': strLine += "\\t"; break;
        case '\n': strLine += "\\n"; break;
        case '\r': strLine += "\\r"; break;
        case '\\': strLine += "\\\\"; break;
        default: strLine += c;
        }
    }
}

std::string FormatUtcStamp(const SYSTEMTIME& st)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds);
    return sz;
}
