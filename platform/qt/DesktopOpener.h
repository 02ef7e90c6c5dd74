// Opening a file of the user's in the program the desktop has for its type (a text file in the
// user's text editor): the desktop's default handler (QDesktopServices::openUrl of the file's
// address). The handler is started and left to run: nothing waits for it, no program is
// looked for in the current folder, and nothing is put on the clipboard. Only an existing
// regular file given by its absolute path is handed over. Tests replace the desktop with a
// handler of their own (CDesktopOpenerRecorder). Use from the UI thread.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class CDesktopOpener {
public:
    // Opens the file's address; true when the handler took it.
    using Handler = std::function<bool(const QUrl& url)>;

    CDesktopOpener() = delete;

    // Hands the file to the desktop's handler; false when the path is not an absolute path
    // of an existing regular file or the handler did not take it.
    static bool OpenFile(const QString& strPath);
    // Installs the handler used from now on (nullptr: the desktop's) and gives the one it
    // replaces.
    static Handler SetHandler(Handler handler);
};
