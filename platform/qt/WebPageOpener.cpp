#include "platform/qt/WebPageOpener.h"

#include <QDesktopServices>

namespace {

CWebPageOpener::Opener& InstalledOpener()
{
    static CWebPageOpener::Opener opener;
    return opener;
}

} // namespace

EWebPageResult CWebPageOpener::Open(const QString& strAddress)
{
    const QUrl url = ToWebAddress(strAddress);
    if (!url.isValid())
        return EWebPageResult::notWebAddress;
    const Opener& opener = InstalledOpener();
    const bool bOpened = opener ? opener(url) : QDesktopServices::openUrl(url);
    return bOpened ? EWebPageResult::opened : EWebPageResult::failed;
}

QUrl CWebPageOpener::ToWebAddress(const QString& strAddress)
{
    // Strict parsing: an address with spaces or other characters a web address cannot hold
    // is refused, not repaired into something else.
    const QUrl url(strAddress.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return {};
    const QString strScheme = url.scheme(); // QUrl keeps schemes in lower case
    if (strScheme != QLatin1String("http") && strScheme != QLatin1String("https"))
        return {};
    return url;
}

void CWebPageOpener::SetOpener(Opener opener)
{
    InstalledOpener() = std::move(opener);
}
