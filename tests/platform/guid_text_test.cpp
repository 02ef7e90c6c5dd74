// GUIDs as text in braces: both directions and the texts refused.
#include "platform/base/GuidText.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// {484CA220-033C-11D3-9524-00400516587D}
constexpr GUID kGuid = {0x484CA220, 0x033C, 0x11D3, {0x95, 0x24, 0x00, 0x40, 0x05, 0x16, 0x58, 0x7D}};

// The expected 39 counts the 38 characters of the text and the terminating NUL.
std::u16string Text(const GUID& guid)
{
    WCHAR sz[GUID_STRING_CHARS];
    EXPECT_EQ(StringFromGUID2(guid, sz, GUID_STRING_CHARS), 39);
    return sz;
}

TEST(GuidText, RoundTripsInUpperCaseWithBraces)
{
    // Zeros show that fields keep their leading digits, and the last case has differing bytes
    // within each field, so a swapped byte order would be seen.
    struct Case {
        GUID guid;
        const char16_t* text;
    } cases[] = {
        {GUID_NULL, u"{00000000-0000-0000-0000-000000000000}"},
        {kGuid, u"{484CA220-033C-11D3-9524-00400516587D}"},
        {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
         u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
        {{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
         u"{01234567-89AB-CDEF-0123-456789ABCDEF}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.guid), c.text);
        GUID parsed{};
        ASSERT_EQ(CLSIDFromString(c.text, &parsed), S_OK) << ToUtf8(c.text);
        EXPECT_EQ(parsed, c.guid);
    }
    GUID parsed{};
    ASSERT_EQ(CLSIDFromString(u"{484ca220-033c-11d3-9524-00400516587d}", &parsed), S_OK);   // either case is read
    EXPECT_EQ(parsed, kGuid);
}

TEST(GuidText, WritesOnlyIntoABufferThatHoldsAllOfIt)
{
    // The known text shows that a refused call writes nothing, not even a part of the GUID.
    WCHAR sz[GUID_STRING_CHARS] = u"untouched";
    // 38 would hold the characters but not the NUL, so it is one too few.
    EXPECT_EQ(StringFromGUID2(kGuid, sz, 38), 0);
    EXPECT_EQ(std::u16string(sz), u"untouched");
    // A null buffer is refused whatever size is claimed for it.
    EXPECT_EQ(StringFromGUID2(kGuid, nullptr, 100), 0);
    EXPECT_EQ(StringFromGUID2(kGuid, sz, 39), 39);
    EXPECT_EQ(sz[38], 0);
}

TEST(GuidText, RefusesEveryOtherText)
{
    // Most are the valid text with one defect. The plus sign matters because common number parsers
    // would accept it as a sign.
    const char16_t* refused[] = {
        u"",
        u"{bogus",
        u"484CA220-033C-11D3-9524-00400516587D",     // no braces
        u"{484CA220-033C-11D3-9524-00400516587D",    // no closing brace
        u"{484CA220-033C-11D3-9524-00400516587D}x",  // more after it
        u"{484CA220-033C-11D3-9524-00400516587D }",
        u"{484CA22G-033C-11D3-9524-00400516587D}",   // not a hex digit
        u"{484CA220033C-11D3-9524-00400516587D0}",   // a dash moved
        u"{484CA220-033C-11D3-952400400516587D}",
        u"{+84CA220-033C-11D3-9524-00400516587D}",
        u"Lexvan.SampleHandler",                     // a ProgID is not a CLSID here
    };
    for (const char16_t* text : refused) {
        // Starts as a real GUID, so the check for GUID_NULL proves that a refusal clears the
        // output.
        GUID guid = kGuid;
        EXPECT_EQ(CLSIDFromString(text, &guid), CO_E_CLASSSTRING) << ToUtf8(text);
        EXPECT_EQ(guid, GUID_NULL) << ToUtf8(text);
    }
    GUID guid = kGuid;
    // A null text counts as a malformed one and clears the output too; a missing output is a
    // different error, an invalid argument.
    EXPECT_EQ(CLSIDFromString(nullptr, &guid), CO_E_CLASSSTRING);
    EXPECT_EQ(guid, GUID_NULL);
    EXPECT_EQ(CLSIDFromString(u"{484CA220-033C-11D3-9524-00400516587D}", nullptr), E_INVALIDARG);
}

} // namespace
