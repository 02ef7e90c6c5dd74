// Decimal numbers typed into controls, as the data exchange and the up-down control read them:
// blanks (space, tab) around, an optional sign ('+', and '-' when signed numbers are asked
// for), at least one digit, nothing else (no "0x", no group separators). The number is read in
// 64 bits, so that a text beyond the 32-bit range is refused, never wrapped into it.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The number, or nothing when the text is no such number or its magnitude is above 2^32.
std::optional<std::int64_t> ParseDecimal(const QString& text, bool bSigned);
