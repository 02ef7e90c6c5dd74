/*
 * Formats the GUID as UTF-16 in a fixed buffer, then converts it to UTF-8.
 */
#include "support/GuidString.h"

#include "platform/base/GuidText.h"
#include "platform/base/Utf16.h"

std::string GuidText(const GUID& guid)
{
    WCHAR sz[GUID_STRING_CHARS];
    StringFromGUID2(guid, sz, GUID_STRING_CHARS);
    return Utf16ToUtf8(std::u16string(sz));
}
