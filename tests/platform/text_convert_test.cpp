#include "platform/base/TextConvert.h"
#include "platform/base/WinError.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(TextConvert, CallerSizedFormsConvertOrFailVisibly)
{
    WCHAR wsz[16];
    const char* path = "/srv/caf\xC3\xA9";
    int cch = static_cast<int>(std::strlen(path) + 1);
    ASSERT_EQ(MTOW(wsz, path, cch, CP_ACP), wsz);
    EXPECT_EQ(std::u16string(wsz), u"/srv/caf\u00E9");

    char sz[32];
    ASSERT_EQ(WTOM(sz, u"/srv/caf\u00E9", 10, CP_ACP), sz);
    EXPECT_STREQ(sz, path);
    // A count beyond the text's NUL reads nothing past it.
    ASSERT_EQ(WTOM(sz, u"ab", 16, CP_ACP), sz);
    EXPECT_STREQ(sz, "ab");

    // Three characters beyond U+07FF and a NUL need 10 bytes, more than 2 x 4: no empty text,
    // but a failure the caller cannot take for one.
    std::memset(sz, 'x', sizeof sz);
    SetLastError(0);
    EXPECT_EQ(WTOM(sz, u"\u20AC\u20AC\u20AC", 4, CP_ACP), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A text without its NUL within the count.
    EXPECT_EQ(MTOW(wsz, "abcdef", 3, CP_ACP), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(WTOM(sz, u"abcdef", 3, CP_ACP), nullptr);
    EXPECT_EQ(MTOW(wsz, nullptr, 4, CP_ACP), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WTOM(sz, u"a", 0, CP_ACP), nullptr);
    // The empty text converts to the empty text, successfully.
    ASSERT_EQ(MTOW(wsz, "", 1, CP_ACP), wsz);
    EXPECT_EQ(wsz[0], 0);
}

TEST(TextConvert, SelfSizingFormsNeverFail)
{
    std::u16string long16(1000, u'\u20AC');
    EXPECT_EQ(WTOM(long16).size(), 3000u);
    EXPECT_EQ(MTOW(WTOM(long16)), long16);
    EXPECT_EQ(MTOW(std::string_view("a\xFF" "b")), u"a\uFFFDb");
    EXPECT_EQ(WTOM(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

} // namespace
