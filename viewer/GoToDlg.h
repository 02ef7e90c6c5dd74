// The go-to dialog (dialog 164, "Go To"): the number of a row of a query window, counted from
// 1. The field takes digits only. OK refuses, each with its one box and the focus back on the
// field (the dialog stays open): a text that is no number ("Please enter a positive
// integer."), a number outside 1 to 2000000 (the framework's range text), and a number above
// the window's message count (5053). After IDOK the caller reads m_nLine and focuses row
// m_nLine - 1. UI thread only.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

class CLXFrame;
class QLineEdit;
class QPushButton;

inline constexpr UINT IDD_GOTO = 164;
inline constexpr UINT IDC_GOTO_LINE = 1192;
// The largest row number the field takes.
inline constexpr ULONG LX_GOTO_MAX_LINE = 2000000;

class CGoToDlg : public CLXDialog {
    Q_OBJECT

public:
    // The dialog over the query window pFrame (also the parent), showing nLine (1 when nLine
    // is 0).
    CGoToDlg(CLXFrame* pFrame, ULONG nLine);

    using CLXDialog::DoModal;

    QLineEdit* LineEdit() const { return m_pLine; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }

    CLXFrame* m_pFrame;
    ULONG m_nLine;

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    QLineEdit* m_pLine = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
