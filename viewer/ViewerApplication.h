// The viewer's QApplication: a C++ exception that leaves an event's handler is not passed on
// through the event loop (where it would end the program without a word) but reported by the
// application object's one fault box.
#pragma once

#include <QApplication>

class CViewerApplication : public QApplication {
public:
    CViewerApplication(int& argc, char** argv);

    bool notify(QObject* pReceiver, QEvent* pEvent) override;
};
