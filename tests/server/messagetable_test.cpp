/*
 * Checks the server's two sources of text: the message table, whose entries are found by source
 * and id and formatted with inserts, and the service message texts, looked up by code alone. The
 * table is tested first for its form, then through registration, lookup and formatting.
 */
#include "platform/service/EventLog.h"
#include "platform/base/Utf16.h"
#include "server/MessageTable.h"
#include "server/ServiceMsgTexts.h"

#include <gtest/gtest.h>
#include <set>

TEST(MessageTable, IdsAreUniqueAndTextsEndWithALineEnd)
{
    size_t count = 0;
    const MESSAGE_TABLE_ENTRY* entries = GetServerMessageTable(&count);
    std::set<DWORD> ids;
    for (size_t i = 0; i < count; ++i) {
        // The set refuses an id it already holds, so a duplicate shows as a false second.
        EXPECT_TRUE(ids.insert(entries[i].dwId).second) << std::hex << entries[i].dwId;
        size_t len = WcsLen(entries[i].pszText);
        // Stops before the subtraction below, which would wrap for a text shorter than two
        // characters.
        ASSERT_GE(len, 2u);
        EXPECT_EQ(std::u16string_view(entries[i].pszText + len - 2), u"\r\n");
    }
    // Every category has a name, and every event of the server is in the table.
    for (DWORD c = 1; c <= 8; ++c)
        EXPECT_TRUE(ids.count(c));
    for (DWORD id : {0xC0000065u, 0xC0000074u, 0x80000096u, 0x80000099u, 0x400000FAu, 0xC00002BDu, 0xC00002C2u,
                     0x800002EEu, 0xC00001F6u, 0xC0000259u, 0xC00001F9u, 0x400001C3u})
        EXPECT_TRUE(ids.count(id)) << std::hex << id;
}

TEST(MessageTable, TextsFormatWithTheirInserts)
{
    // FindMessageText searches by source name, so the table is registered before the lookups.
    RegisterServerMessageTable();
    std::u16string out;
    LPCWSTR inserts[] = {u"Config path", u"The system cannot find the file specified."};
    ASSERT_TRUE(FormatMessageText(FindMessageText(LX_EVENT_SOURCE, 0xC00000CB), 2, inserts, FORMAT_WIDTH_NATURAL, out));
    EXPECT_EQ(out, u"The Lexvan message server could not be initialized.  Cannot access registry value 'Config path':  "
                   u"The system cannot find the file specified.\r\n");
    // The stored text ends with a line end, as the first test requires; this width leaves it out,
    // whereas the natural width above keeps it.
    ASSERT_TRUE(FormatMessageText(FindMessageText(LX_EVENT_SOURCE, 2), 0, nullptr, FORMAT_WIDTH_NO_BREAKS, out));
    EXPECT_EQ(out, u"MS Init");
}

TEST(ServiceMsgTexts, CodesHaveTheirStoredTexts)
{
    struct Case {
        ULONG code;
        std::u16string_view text;
    } cases[] = {
        {1000, u"Semaphore failure:  %s"},
        {1021, u"Warning:  wait object failure:  %d"},
        {1100, u"Socket error, category code %d, socket error %d."},
        {1112, u"Insufficient memory exists to process the request."},
        {1200, u"The message server could not start configured message handlers.  The operating system does not support DCOM."},
        {1305, u"The forwarder did not deliver an unknown number of messages from its server.  The messages rolled off the server cache while the forwarder was not connected."},
    };
    for (const auto& c : cases) {
        // Must stop on null, because a string view cannot be made from a null pointer.
        ASSERT_NE(GetServiceMsgText(c.code), nullptr) << c.code;
        EXPECT_EQ(std::u16string_view(GetServiceMsgText(c.code)), c.text);
    }
    // A code without a text gives null, even when it lies between codes that have one.
    EXPECT_EQ(GetServiceMsgText(1025), nullptr);
    EXPECT_EQ(GetServiceMsgText(1110), nullptr);
}
