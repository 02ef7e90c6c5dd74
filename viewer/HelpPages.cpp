/*
 * Supplies the help page addresses and opens them, turning each result of the web page opener into
 * a bool and, on failure, a message box. The boxes are shown here, so a caller needs no report of
 * its own.
 */
#include "viewer/HelpPages.h"

#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WebPageOpener.h"
#include "viewer/ViewerStrings.h"

#ifndef LX_VIEWER_HOME_PAGE
// Used only when the build defines no address. A replacement must be a string literal too, as
// QStringLiteral takes nothing else.
#define LX_VIEWER_HOME_PAGE "https://lexvan.example/"
#endif
#ifndef LX_VIEWER_CONTACT_PAGE
#define LX_VIEWER_CONTACT_PAGE "https://lexvan.example/contact"
#endif
#ifndef LX_VIEWER_SUPPORT_PAGE
#define LX_VIEWER_SUPPORT_PAGE "https://lexvan.example/support"
#endif

QString CHelpPages::HomePage()
{
    return QStringLiteral(LX_VIEWER_HOME_PAGE);
}

QString CHelpPages::ContactPage()
{
    return QStringLiteral(LX_VIEWER_CONTACT_PAGE);
}

QString CHelpPages::SupportPage()
{
    return QStringLiteral(LX_VIEWER_SUPPORT_PAGE);
}

bool CHelpPages::Open(const QString& strAddress)
{
    switch (CWebPageOpener::Open(strAddress)) {
    case EWebPageResult::opened: return true;
    case EWebPageResult::notWebAddress:
        AfxMessageBox(LoadQString(IDS_HELP_PAGE_NOT_WEB).arg(strAddress), MB_OK | MB_ICONSTOP, 0);
        return false;
    case EWebPageResult::failed:
        AfxMessageBox(LoadQString(IDS_HELP_PAGE_NOT_OPENED).arg(strAddress), MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    // Reached only by a result outside the three cases above.
    return false;
}

bool CHelpPages::OpenSupportPage()
{
    return Open(SupportPage());
}
