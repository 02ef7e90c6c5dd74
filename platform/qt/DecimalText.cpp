// Decimal numbers typed into controls.
#include "platform/qt/DecimalText.h"

namespace {

bool IsBlank(QChar ch)
{
    return ch == u' ' || ch == u'\t';
}

} // namespace

std::optional<std::int64_t> ParseDecimal(const QString& text, bool bSigned)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    bool bNegative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        bNegative = text[i] == u'-';
        if (bNegative && !bSigned)
            return std::nullopt;
        ++i;
    }
    const qsizetype first = i;
    std::int64_t magnitude = 0;
    // A magnitude of exactly 2^32 still passes, so 4294967296 is returned and the caller has to
    // check its own range, while 4294967297 is refused.
    constexpr std::int64_t kLimit = std::int64_t{1} << 32; // any more is out of every range
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        // Testing after each digit keeps the 64-bit product from overflowing, however long the
        // text is.
        if (magnitude > kLimit)
            return std::nullopt;
        ++i;
    }
    if (i == first)
        return std::nullopt;
    while (i < n && IsBlank(text[i]))
        ++i;
    // Text left after the trailing blanks refuses the whole input: "12 3" stops at the 3.
    if (i != n)
        return std::nullopt;
    return bNegative ? -magnitude : magnitude;
}
