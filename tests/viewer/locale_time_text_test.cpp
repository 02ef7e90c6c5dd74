// The viewer's default time text (a time column with an empty format) is the locale's date and
// time as Qt formats them, without a time zone; formats of the user's own stay in the classic
// locale whatever Qt's locale is.
#include "platform/base/TimeText.h"
#include "platform/qt/LocaleTimeText.h"
#include "platform/qt/QtString.h"
#include "viewer/LXViewerApp.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QTime>

namespace {

// 2001-03-07 14:05:09.1234567 GMT, a Wednesday.
constexpr DWORDLONG kTime = 126284475091234567ULL;

class LocaleTimeTextTest : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST_F(LocaleTimeTextTest, TheViewerShowsAnEmptyFormatAsTheLocaleDoesAndLeavesOtherFormatsAlone)
{
    const QDate date(2001, 3, 7);
    const QTime time(14, 5, 9);
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        {
            CLXViewerApp app;
            ASSERT_TRUE(app.InitInstance());
            // The short date, a blank and the long time without its zone, the last word there.
            const QString strText = ToQString(FormatTimeText(kTime, u""));
            const QString strDate = locale.toString(date, QLocale::ShortFormat);
            const QString strLongTime = locale.toString(time, QLocale::LongFormat);
            EXPECT_EQ(strText, strDate + u' ' + strLongTime.left(strLongTime.lastIndexOf(u' ')))
                << strText.toStdString();

            // A format of its own: strftime in the classic locale, fractions as before.
            EXPECT_EQ(ToQString(FormatTimeText(kTime, u"%A %d %B %Y %H:%M:%S.%3.")),
                      "Wednesday 07 March 2001 14:05:09.123");
        }
        // Once the viewer has ended, the platform's own default is back.
        SYSTEMTIME st{2001, 3, 3, 7, 14, 5, 9, 123};
        EXPECT_EQ(FormatTimeText(kTime, u""), PlatformDefaultTimeText(st));
    }
}

TEST_F(LocaleTimeTextTest, ZoneFieldsGoWithWhatSetsThemOff)
{
    const struct {
        const char* pszFormat;
        const char* pszWithout;
    } cases[] = {
        {"HH:mm:ss t", "HH:mm:ss"},
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"h:mm:ss AP, t", "h:mm:ss AP"},
        {"HH:mm:ss (t)", "HH:mm:ss"},
        {"APh:mm:ss [t]", "APh:mm:ss"},
        {"t HH:mm:ss", "HH:mm:ss"},
        {"t APh:mm:ss", "APh:mm:ss"},
        {"H:mm:ss 'ch'. t", "H:mm:ss 'ch'."},
        {"h:mm t AP", "h:mm AP"},                           // between two fields: one blank stays
        {"'at' HH:mm:ss", "'at' HH:mm:ss"},                 // quoted text is not a field
        {"H 'o''clock' mm 'tt' t", "H 'o''clock' mm 'tt'"}, // a quote in quoted text
        {"HH:mm:ss", "HH:mm:ss"},
        {"t", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeFormatWithoutZone(QString::fromUtf8(c.pszFormat)), QString::fromUtf8(c.pszWithout))
            << c.pszFormat;
}

} // namespace
