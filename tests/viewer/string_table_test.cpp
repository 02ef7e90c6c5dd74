// The framework's texts and the viewer's, as the string table gives them to the UI.
#include "core/LogMsg.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/QtString.h"
#include "viewer/ViewerStrings.h"

#include <gtest/gtest.h>

namespace {

TEST(StringTableTest, LoadQStringGivesTheRegisteredTextsWhole)
{
    RegisterFrameworkStrings();
    RegisterViewerStrings();
    RegisterViewerStrings(); // a second registration changes nothing
    struct CASE {
        UINT nID;
        const char16_t* pszText;
    };
    const CASE cases[] = {
        {AFX_IDP_FILE_HARD_IO, u"A hardware I/O error was reported while accessing %1."},
        {AFX_IDP_PARSE_INT_RANGE, u"Please enter an integer between %1 and %2."},
        {AFX_IDS_APP_TITLE, u"LXViewer"},
        {IDR_LXTYPE, u"\nUntitled Log\nLXLog\nLexvan Workspaces (*.lxw)\n.lxw\nLXW.Document\nLX Log"},
        {IDS_NOTIFICATION_HEADER, u"Notification # %d:\n\n%s"},
        {fieldProcess, u"Process"},
        {FIELD_COUNT, u""}, // no text has this id
    };
    for (const CASE& c : cases)
        EXPECT_EQ(LoadQString(c.nID), QString::fromUtf16(c.pszText)) << c.nID;
}

TEST(StringTableTest, TextsCrossBetweenQtAndUtf16Unchanged)
{
    const std::u16string withNul(u"a\u00e9\U0001F600\0b", 6);
    EXPECT_EQ(ToU16String(ToQString(withNul)), withNul);
    EXPECT_EQ(ToQString(withNul).size(), 6);
}

} // namespace
