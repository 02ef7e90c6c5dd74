/*
 * Checks both forms of the computer name call against the host name that the system reports, cut
 * at its first dot and at the length limit. The size argument goes in as the room including the
 * terminator and comes back as the length without it, or as the room needed when the call fails.
 */
#include "platform/base/ComputerName.h"
#include "platform/base/TextConvert.h"
#include "platform/base/WinError.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(ComputerNameTest, IsTheHostNameUpToItsFirstDotAndAtMost15Bytes)
{
    char szHost[256] = {};
    ASSERT_EQ(gethostname(szHost, sizeof szHost - 1), 0);
    // Without a dot, strcspn gives the full length and the whole name is kept.
    std::string strExpected(szHost, std::strcspn(szHost, "."));
    if (strExpected.size() > MAX_COMPUTERNAME_LENGTH)
        strExpected.resize(MAX_COMPUTERNAME_LENGTH); // host names are ASCII here

    char sz[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD cch = sizeof sz;
    ASSERT_TRUE(GetComputerNameA(sz, &cch));
    EXPECT_EQ(sz, strExpected);
    EXPECT_EQ(cch, strExpected.size());

    WCHAR wsz[MAX_COMPUTERNAME_LENGTH + 1];
    cch = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(wsz, &cch));
    EXPECT_EQ(std::u16string(wsz), MTOW(strExpected));

    // Too small a buffer: the size needed, the buffer untouched.
    char szSmall[1] = {'?'};
    cch = 1;
    if (!strExpected.empty()) {
        EXPECT_FALSE(GetComputerNameA(szSmall, &cch));
        EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
        EXPECT_EQ(cch, strExpected.size() + 1);
        EXPECT_EQ(szSmall[0], '?');
    }
}
