#include "platform/base/AnsiCompare.h"

#include <gtest/gtest.h>

TEST(AnsiCompare, FoldsAsciiLettersOnly)
{
    struct Case {
        const char* a;
        const char* b;
        int nSign;
    } cases[] = {
        {"/Simulate", "/simulate", 0},
        {"/SIMULATE", "/Simulate", 0},
        {"", "", 0},
        {"/Simulat", "/Simulate", -1},
        {"/Simulate2", "/Simulate", 1},
        {"a", "B", -1},
        {"[", "A", -1},     // '[' lies between 'Z' and 'a': compared after the fold
        {"\xC3\xA9", "\xC3\x89", 1}, // é and É are other letters
        {"\x80", "a", 1},   // bytes beyond ASCII are unsigned
    };
    for (const Case& c : cases) {
        const int n = StrICmp(c.a, c.b);
        EXPECT_EQ((n > 0) - (n < 0), c.nSign) << c.a << " / " << c.b;
        const int nBack = StrICmp(c.b, c.a);
        EXPECT_EQ((nBack > 0) - (nBack < 0), -c.nSign) << c.b << " / " << c.a;
    }
}
