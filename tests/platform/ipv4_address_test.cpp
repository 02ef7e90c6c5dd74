/*
 * Feeds texts to ParseIPv4Address and checks that four plain decimal parts give one number with
 * the first part in its top byte, and that the other texts are refused.
 */
#include "platform/sockets/IPv4Address.h"

#include <gtest/gtest.h>

TEST(IPv4Address, DottedAddressesBecomeNumbersInHostOrder)
{
    struct Case {
        const char* pszText;
        BOOL blParsed;
        DWORD dwAddress;
    } cases[] = {
        {"127.0.0.1", TRUE, 0x7F000001},
        {"192.168.7.70", TRUE, 0xC0A80746},
        {"0.0.0.0", TRUE, 0},
        {"255.255.255.255", TRUE, 0xFFFFFFFF},
        {"", FALSE, 0},
        {"1.2.3", FALSE, 0},
        {"1.2.3.4.5", FALSE, 0},
        {"256.1.1.1", FALSE, 0},
        {" 1.2.3.4", FALSE, 0},
        {"1.2.3.4 ", FALSE, 0},
        {"0x7f.0.0.1", FALSE, 0},
        {"localhost", FALSE, 0},
        {"::1", FALSE, 0},
    };
    for (const Case& c : cases) {
        // Differs from each expected address, so a refusal is seen to leave the output untouched.
        DWORD dw = 0xDEADBEEF;
        EXPECT_EQ(ParseIPv4Address(c.pszText, &dw), c.blParsed) << c.pszText;
        EXPECT_EQ(dw, c.blParsed ? c.dwAddress : 0xDEADBEEF) << c.pszText;
    }
}
