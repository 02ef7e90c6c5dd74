// Opening a web page in the desktop's web browser (QDesktopServices::openUrl, the desktop's
// "open" of an address). Only web addresses are opened: an absolute http or https address with
// a host; anything else (a file, a program, another scheme, text that is no address) is
// refused and not handed to the desktop. Tests replace the desktop with a function of their
// own (record the address). Use from the UI thread.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

enum class EWebPageResult {
    opened,        // handed to the desktop, which took it
    notWebAddress, // refused: not an http or https address
    failed,        // the desktop could not open it (no web browser, for one)
};

class CWebPageOpener {
public:
    // Opens the address; true when the desktop took it.
    using Opener = std::function<bool(const QUrl& url)>;

    CWebPageOpener() = delete;

    // Opens the page of the address, or refuses it.
    static EWebPageResult Open(const QString& strAddress);
    // The address when it is a web address; an invalid QUrl when it is not.
    static QUrl ToWebAddress(const QString& strAddress);
    // Installs the opener used from now on (nullptr: the desktop's again).
    static void SetOpener(Opener opener);
};
