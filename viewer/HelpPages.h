// The maker's help web pages (home, contact, support), opened in the desktop's web browser.
// Their addresses are settings of the deployment, compiled in (the CMake cache settings
// LX_VIEWER_HOME_PAGE, LX_VIEWER_CONTACT_PAGE and LX_VIEWER_SUPPORT_PAGE). Only http and https
// addresses are opened: a setting that is anything else is refused with an error box, and a
// page the desktop cannot open is reported in a box too. Use from the UI thread.
#pragma once

#include <QString>

class CHelpPages {
public:
    CHelpPages() = delete;

    static QString HomePage();
    static QString ContactPage();
    static QString SupportPage();

    // Opens the page of the address; false (after its box) when it was refused or not opened.
    static bool Open(const QString& strAddress);
    // The support page: what the help commands of the main window open.
    static bool OpenSupportPage();
};
