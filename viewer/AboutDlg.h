// The about box (dialog 100): the application's icon, the program's name and its version
// line (CLXViewerApp::GetVersionLine); OK closes it. CLXViewerApp::OnAppAbout shows it modal.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

class QLabel;

inline constexpr UINT IDD_ABOUTBOX = 100;

class CAboutDlg : public CLXDialog {
    Q_OBJECT

public:
    // The box for the program's version (CLXViewerApp::m_dwVersion; 0 when unknown).
    explicit CAboutDlg(DWORD dwVersion, QWidget* pParent = nullptr);

    // The texts shown: the program's name and the version line.
    QString GetProductText() const;
    QString GetVersionText() const;

private:
    QLabel* m_pProduct = nullptr;
    QLabel* m_pVersion = nullptr;
};
