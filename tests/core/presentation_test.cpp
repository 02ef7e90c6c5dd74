// The texts a message shows: its type, numbers, stored strings and file names, and its times
// on the three scales, also under another process locale and time zone.
#include "core/LogMsg.h"
#include "core/PresentationStrings.h"
#include "platform/base/StringResource.h"
#include "platform/base/Time.h"
#include "platform/base/TimeText.h"
#include "platform/base/Utf16.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// 2001-03-07 14:05:09.1234567 GMT, written where the source's clock was an hour behind.
constexpr DWORDLONG kGMT = 126284475091234567ull;

class Presentation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterPresentationStrings(); }

    void SetUp() override
    {
        m_msg.m_dwlGMT = kGMT;
        m_msg.m_sBias = 60;
    }

    std::string Field(int nField, const std::u16string_view* pFormats = nullptr,
                      const FIELDTEXTOPTIONS& options = FIELDTEXTOPTIONS())
    {
        WCHAR sz[FIELD_TEXT_CCH];
        return ToUtf8(m_msg.GetFieldText(nField, sz, pFormats, options));
    }
    // The text of a time field with one format on every scale.
    std::string Time(int nField, std::u16string_view svFormat)
    {
        const std::u16string_view asv[] = {svFormat, svFormat, svFormat};
        return Field(nField, asv);
    }

    // The time texts that come out the same in any process locale.
    void ExpectTimeTexts()
    {
        SetTestTimeZoneBias(-120); // a local clock two hours ahead
        struct Case {
            int nField;
            std::u16string format;
            const char* text;
        } cases[] = {
            {fieldGMT, u"%H:%M:%S", "14:05:09"},
            {fieldSourceTime, u"%H:%M:%S", "13:05:09"},
            {fieldLocalTime, u"%H:%M:%S", "16:05:09"},
            {fieldGMT, u"%H:%M:%S.%3.", "14:05:09.123"},
            {fieldSourceTime, u"%H:%M:%S.%3.", "13:05:09.123"}, // the fraction is the same on every scale
            {fieldGMT, u"%7.|%1.|%7.", "1234567|1|1234567"},
            {fieldGMT, LoadStringText(890), "07-Mar-01 14:05:09"},
            {fieldGMT, LoadStringText(881), "03/07/01 02:05:09 PM"},
            {fieldGMT, LoadStringText(898), "March 07, 2001 14:05:09"},
            {fieldSourceTime, u"%A %b %p", "Wednesday Mar PM"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(Time(c.nField, c.format), c.text) << c.nField << " " << Utf16ToUtf8(c.format);
        SetTestTimeZoneBias(std::nullopt);
    }

    CLogMsg m_msg;
};

// Sets the process's locale to a German one for as long as it lives: the machine's, else the
// one the build compiled for the tests (found through LOCPATH); else, with none to be had,
// at least another locale than the classic one.
class GermanLocale {
public:
    GermanLocale() : m_strSaved(std::setlocale(LC_ALL, nullptr))
    {
        if (const char* psz = std::getenv("LOCPATH"))
            m_strSavedPath = psz;
        for (const char* pszName : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, pszName)) {
                m_bGerman = true;
                return;
            }
        }
        if (const char* pszBin = std::getenv("LX_TEST_BIN_DIR")) {
            setenv("LOCPATH", (std::string(pszBin) + "/tests/locale").c_str(), 1);
            if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
                m_bGerman = true;
                return;
            }
        }
        std::setlocale(LC_ALL, "C.UTF-8");
    }
    ~GermanLocale()
    {
        std::setlocale(LC_ALL, m_strSaved.c_str());
        if (m_strSavedPath)
            setenv("LOCPATH", m_strSavedPath->c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    bool IsGerman() const { return m_bGerman; }

private:
    std::string m_strSaved;
    std::optional<std::string> m_strSavedPath;
    bool m_bGerman = false;
};

// The name of March in the process's locale.
std::string ProcessMonthName()
{
    tm t{};
    t.tm_year = 101;
    t.tm_mon = 2;
    t.tm_mday = 7;
    char sz[64];
    return std::string(sz, std::strftime(sz, sizeof sz, "%B", &t));
}

std::u16string HourOnly(const SYSTEMTIME& st)
{
    return u"default " + std::u16string(1, static_cast<WCHAR>(u'0' + st.wHour / 10)) +
           std::u16string(1, static_cast<WCHAR>(u'0' + st.wHour % 10));
}

std::u16string TooLong(const SYSTEMTIME&)
{
    return std::u16string(400, u'd');
}

TEST_F(Presentation, TypeTexts)
{
    FIELDTEXTOPTIONS decimal;
    decimal.bHexUserTypes = FALSE;
    struct Case {
        ULONG type;
        const char* hex;     // the default: user types in hexadecimal
        const char* decimal;
    } cases[] = {
        {_LX_VERBOSE, "VER", "VER"},   {_LX_INFO, "INFO", "INFO"},   {_LX_STATUS, "STAT", "STAT"},
        {_LX_WARNING, "WARN", "WARN"}, {_LX_ERROR, "ERR", "ERR"},    {_LX_BUG, "BUG", "BUG"},
        {_LX_INTERNAL, "INT", "INT"},  {_LX_REGTEST, "REG", "REG"},  {_LX_COMMENT, "CMT", "CMT"},
        {0x6, "INV", "INV"},                  // two bits
        {_LX_INVALID, "INV", "INV"},
        {0x00010002, "INV", "INV"},           // a high word with low bits set is no user type
        {_LX_PLACEHOLDER, "INV", "INV"},      // reserved bits are never "RES"
        {0x00000100, "INV", "INV"},
        {0x001A0000, "U0x1A", "U26"},
        {0x00050000, "U0x5", "U5"},
        {0xFFFF0000, "U0xFFFF", "U65535"},
    };
    for (const auto& c : cases) {
        m_msg.m_ulType = c.type;
        EXPECT_EQ(Field(fieldType), c.hex) << std::hex << c.type;
        EXPECT_EQ(Field(fieldType, nullptr, decimal), c.decimal) << std::hex << c.type;
    }
}

TEST_F(Presentation, NumberTexts)
{
    m_msg.m_ulPID = 255;
    m_msg.m_ulTID = 0xFFFFFFFF;
    m_msg.m_ulLine = 4294967295u;
    EXPECT_EQ(Field(fieldPID), "0xFF");
    EXPECT_EQ(Field(fieldTID), "0xFFFFFFFF");
    EXPECT_EQ(Field(fieldLine), "4294967295");
    m_msg.m_ulTID = 0;
    m_msg.m_ulLine = 0;
    EXPECT_EQ(Field(fieldTID), "0x0");
    EXPECT_EQ(Field(fieldLine), "0");
}

TEST_F(Presentation, StoredStringsAndFileNames)
{
    m_msg.m_lxsMessage = CLXString(u"a message");
    m_msg.m_lxsComponent = CLXString(u"comp");
    m_msg.m_lxsContext = CLXString(u"ctx");
    m_msg.m_lxsMachine = CLXString(u"HOST");
    WCHAR sz[FIELD_TEXT_CCH];
    // The stored strings are handed out, not copied.
    EXPECT_EQ(m_msg.GetFieldText(fieldMessage, sz), m_msg.m_lxsMessage.GetText());
    EXPECT_EQ(m_msg.GetFieldText(fieldComponent, sz), m_msg.m_lxsComponent.GetText());
    EXPECT_EQ(m_msg.GetFieldText(fieldContext, sz), m_msg.m_lxsContext.GetText());
    EXPECT_EQ(m_msg.GetFieldText(fieldMachine, sz), m_msg.m_lxsMachine.GetText());
    // Unknown fields give an empty text in the buffer.
    for (int nField : {-1, static_cast<int>(FIELD_COUNT), 1000}) {
        sz[0] = u'#';
        EXPECT_EQ(m_msg.GetFieldText(nField, sz), sz);
        EXPECT_EQ(sz[0], 0) << nField;
    }

    struct Case {
        const char16_t* path;
        const char* name;
    } cases[] = {
        {u"C:\\src\\lib\\main.cpp", "main.cpp"},
        {u"/usr/src/lexvan/main.cpp", "main.cpp"},
        {u"src/win\\mixed.cpp", "mixed.cpp"},
        {u"C:\\unix/mixed.cpp", "mixed.cpp"},
        {u"main.cpp", "main.cpp"},
        {u"/usr/lib/", ""},
        {u"", ""},
    };
    const struct {
        int nField;
        CLXString CLogMsg::* pMember;
        BOOL FIELDTEXTOPTIONS::* pFullPath;
    } fields[] = {
        {fieldFile, &CLogMsg::m_lxsFile, &FIELDTEXTOPTIONS::bFullPathFile},
        {fieldModule, &CLogMsg::m_lxsModule, &FIELDTEXTOPTIONS::bFullPathModule},
        {fieldProcess, &CLogMsg::m_lxsProcess, &FIELDTEXTOPTIONS::bFullPathProcess},
    };
    for (const auto& f : fields) {
        for (const auto& c : cases) {
            m_msg.m_lxsFile = m_msg.m_lxsModule = m_msg.m_lxsProcess = CLXString(c.path);
            FIELDTEXTOPTIONS full;
            full.*f.pFullPath = TRUE;
            EXPECT_EQ(Field(f.nField), c.name) << f.nField << " " << ToUtf8(c.path);
            EXPECT_EQ(m_msg.GetFieldText(f.nField, sz, nullptr, full), (m_msg.*f.pMember).GetText()) << f.nField;
            // Each preference is its field's own.
            FIELDTEXTOPTIONS others;
            others.bFullPathFile = others.bFullPathModule = others.bFullPathProcess = TRUE;
            others.*f.pFullPath = FALSE;
            EXPECT_EQ(Field(f.nField, nullptr, others), c.name) << f.nField << " " << ToUtf8(c.path);
        }
    }
}


TEST_F(Presentation, TimeTextsOnTheThreeScales)
{
    ExpectTimeTexts();
    // A source clock ahead of GMT, across midnight; and one that would lie before 1601.
    m_msg.m_sBias = -600;
    EXPECT_EQ(Time(fieldSourceTime, u"%d %H:%M:%S"), "08 00:05:09");
    m_msg.m_dwlGMT = 0;
    m_msg.m_sBias = 60;
    EXPECT_EQ(Time(fieldSourceTime, u"%Y"), "");
    EXPECT_EQ(Time(fieldGMT, u"%Y"), "1601");
    // A GMT without a calendar date has no text on any scale.
    m_msg.m_dwlGMT = 0x8000000000000000ull + 10 * FILETIME_PER_MINUTE;
    m_msg.m_sBias = 600;
    EXPECT_EQ(Time(fieldSourceTime, u"%Y"), "");
    EXPECT_EQ(Time(fieldGMT, u"%Y"), "");
}

TEST_F(Presentation, TimeTextsKeepTheClassicLocale)
{
    const GermanLocale german;
    if (german.IsGerman()) {
        ASSERT_EQ(ProcessMonthName(), "M\xc3\xa4rz") << "the process's locale is not German";
    } else {
        std::printf("No German locale on this machine: the texts are shown under C.UTF-8 only.\n");
    }
    ExpectTimeTexts();
    // Only the empty format follows the process's locale.
    if (german.IsGerman()) {
        EXPECT_EQ(Time(fieldGMT, u""), "07.03.2001 14:05:09");
    }
}

TEST_F(Presentation, LocalTimeFollowsTheZoneInForceNow)
{
    std::optional<std::string> strSavedZone;
    if (const char* psz = std::getenv("TZ"))
        strSavedZone = psz;
    setenv("TZ", "<+03>-3", 1);
    tzset();
    SetTestTimeZoneBias(std::nullopt); // reads the zone afresh
    const std::string strLocal = Time(fieldLocalTime, u"%H:%M:%S %z");
    const std::string strGMT = Time(fieldGMT, u"%H:%M:%S %z");
    const std::string strSource = Time(fieldSourceTime, u"%H:%M:%S %z");
    if (strSavedZone)
        setenv("TZ", strSavedZone->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    SetTestTimeZoneBias(std::nullopt);
    EXPECT_EQ(strLocal, "17:05:09 +0300");
    EXPECT_EQ(strGMT, "14:05:09 +0000");
    EXPECT_EQ(strSource, "13:05:09 -0100");
}

TEST_F(Presentation, EmptyFormatGivesTheDefaultText)
{
    SetTestTimeZoneBias(-120);
    SetDefaultTimeTextFunction(HourOnly);
    const std::u16string_view asvEmpty[] = {u"", u"", u""};
    for (const std::u16string_view* pFormats : {static_cast<const std::u16string_view*>(nullptr), &asvEmpty[0]}) {
        EXPECT_EQ(Field(fieldGMT, pFormats), "default 14");
        EXPECT_EQ(Field(fieldLocalTime, pFormats), "default 16");
        EXPECT_EQ(Field(fieldSourceTime, pFormats), "default 13");
    }
    // Each scale takes its own format.
    const std::u16string_view asv[] = {u"G%H", u"L%H", u""};
    EXPECT_EQ(Field(fieldGMT, asv), "G14");
    EXPECT_EQ(Field(fieldLocalTime, asv), "L16");
    EXPECT_EQ(Field(fieldSourceTime, asv), "default 13");
    // A time text is cut to the buffer.
    SetDefaultTimeTextFunction(TooLong);
    EXPECT_EQ(Field(fieldGMT), std::string(FIELD_TEXT_CCH - 1, 'd'));
    SetDefaultTimeTextFunction(nullptr);
    SetTestTimeZoneBias(std::nullopt);
    // The platform's default in the classic locale is not the text of the first predefined format.
    const std::string strLocale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(Time(fieldGMT, u""), "03/07/01 14:05:09");
    EXPECT_NE(Time(fieldGMT, u""), Time(fieldGMT, LoadStringText(IDS_TIME_FORMAT_FIRST)));
    std::setlocale(LC_ALL, strLocale.c_str());
}

} // namespace
