// Texts between the string table, the core and Qt. The viewer's texts are QString at the UI and
// UTF-16 (std::u16string, WCHAR) in the core: both hold the same UTF-16 units, and these
// conversions copy them unchanged.
#pragma once

#include "platform/base/WinTypes.h"

#include <QString>

#include <string>
#include <string_view>

// The string-table text of the id; empty when no text has that id.
QString LoadQString(UINT uID);

QString ToQString(std::u16string_view text);
std::u16string ToU16String(const QString& str);
