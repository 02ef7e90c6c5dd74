/*
 * Checks that a path is absolute and names an existing file, then passes its address to the one
 * process-wide handler, or to the desktop while that handler is empty.
 */
#include "platform/qt/DesktopOpener.h"

#include <QDesktopServices>
#include <QFileInfo>

#include <utility>

namespace {

CDesktopOpener::Handler& InstalledHandler()
{
    // Being local, it is built at first use, whichever caller comes first.
    static CDesktopOpener::Handler handler;
    return handler;
}

} // namespace

bool CDesktopOpener::OpenFile(const QString& strPath)
{
    const QFileInfo info(strPath);
    if (strPath.isEmpty() || !info.isAbsolute() || !info.isFile())
        return false;
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    const Handler& handler = InstalledHandler();
    return handler ? handler(url) : QDesktopServices::openUrl(url);
}

CDesktopOpener::Handler CDesktopOpener::SetHandler(Handler handler)
{
    return std::exchange(InstalledHandler(), std::move(handler));
}
