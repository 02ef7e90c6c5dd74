// The viewer's main window. It carries the application's name as its title and opens at two
// thirds of the screen's work area; closing it ends the program (the application quits when
// its last window closes).
#pragma once

#include <QMainWindow>

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit CMainFrame(QWidget* pParent = nullptr);
};
