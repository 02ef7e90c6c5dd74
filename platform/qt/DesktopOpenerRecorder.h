// The tests' desktop: while a CDesktopOpenerRecorder lives it is the handler of every file that
// CDesktopOpener opens. It starts nothing: it records each address and answers with the
// result set (true at first). Make and destroy it on the UI thread; recorders nest (the last
// made one records).
#pragma once

#include "platform/qt/DesktopOpener.h"

#include <QUrl>

#include <vector>

class CDesktopOpenerRecorder {
public:
    CDesktopOpenerRecorder();
    CDesktopOpenerRecorder(const CDesktopOpenerRecorder&) = delete;
    CDesktopOpenerRecorder& operator=(const CDesktopOpenerRecorder&) = delete;
    ~CDesktopOpenerRecorder();

    // The answer of the later openings: taken (true) or refused by the desktop (false).
    void SetResult(bool bTaken) { m_bTaken = bTaken; }
    // The addresses handed over so far, oldest first.
    const std::vector<QUrl>& Opened() const { return m_aOpened; }

private:
    CDesktopOpener::Handler m_previous;
    std::vector<QUrl> m_aOpened;
    bool m_bTaken = true;
};
