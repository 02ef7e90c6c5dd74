/*
 * Both directions copy by explicit length, so embedded nulls survive and neither result points
 * into the source text; only the unit type is recast.
 */
#include "platform/qt/QtString.h"

#include "platform/base/StringResource.h"

QString LoadQString(UINT uID)
{
    return ToQString(LoadStringText(uID));
}

QString ToQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16String(const QString& str)
{
    return std::u16string(reinterpret_cast<const char16_t*>(str.utf16()), static_cast<size_t>(str.size()));
}
