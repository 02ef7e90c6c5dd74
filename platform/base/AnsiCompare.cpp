/*
 * Folds and compares one byte of each text at a time, ending at the first difference or the common
 * NUL.
 */
#include "platform/base/AnsiCompare.h"

namespace {
unsigned char ToLowerAscii(char c)
{
    const auto uc = static_cast<unsigned char>(c);
    return uc >= 'A' && uc <= 'Z' ? static_cast<unsigned char>(uc + ('a' - 'A')) : uc;
}
} // namespace

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const unsigned char ca = ToLowerAscii(*a), cb = ToLowerAscii(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // The bytes are equal here, so both texts end together.
        if (ca == 0)
            return 0;
    }
}
