// The text export (dialog 209, "Export Log Messages"): the messages of one open query window
// written to a text file, one line per message in the window's order, the displayed fields in
// their display order (display positions 0, 1, 2, ... up to the first one no field has). Each
// cell is the text the list shows (the query's time formats, the full-path preferences),
// converted to the system's 8-bit code page (UTF-8 here), unescaped; a tab follows every cell
// but the last and CR LF the last. No header line and no byte-order mark.
//
// The query box lists, sorted, the queries of the workspace that have a window, the active
// window's one selected (by the window itself, so that two queries of one name are told
// apart). Browse... asks for the file with the save-file dialog. OK writes the file beside its
// target and renames it over the target only when every write and the close succeeded
// (CReplacementWriter: symbolic links followed, a replaced file's permission bits kept); a
// failure shows 5054 "Cannot open file.", leaves an existing file as it was and keeps the
// dialog open. Use on the UI thread.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"

#include <QString>

class CComboBox;
class CDataExchange;
class CEdit;
class CLXDoc;
class CLXFrame;
class QPushButton;

inline constexpr UINT IDD_EXPORT = 209;
inline constexpr UINT IDC_EXPORT_FILE = 1599;
inline constexpr UINT IDC_EXPORT_QUERY = 1600;
inline constexpr UINT IDC_EXPORT_BROWSE = 1601;

class CExportDlg : public CLXDialog {
    Q_OBJECT

public:
    // The dialog for the query windows of pWorkspace; nullptr: the workspace of the main
    // window's active query window. The file name starts empty.
    explicit CExportDlg(QWidget* pParent, CLXDoc* pWorkspace = nullptr);

    // IDOK after a successful export, IDCANCEL.
    using CLXDialog::DoModal;

    // Writes the messages of the window to the file (the format above). FALSE with the last
    // error set when the file could not be made or written whole; the file there is then as
    // it was. May raise std::bad_alloc.
    static BOOL ExportWindow(CLXFrame* pFrame, const QString& strPath);

    CComboBox* QueryBox() const { return m_pQueries; }
    CEdit* FileEdit() const { return m_pFile; }
    QPushButton* BrowseButton() const { return m_pBrowse; }
    QPushButton* OkButton() const { return m_pOK; }
    QPushButton* CancelButton() const { return m_pCancel; }

    // The window chosen, set when the dialog's data are saved; nullptr before.
    CLXFrame* m_pFrame = nullptr;
    // The file's name.
    QString m_strFileName;

    void OnBrowse();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnInitDialog() override;
    void OnOK() override;

private:
    CLXDoc* m_pWorkspace;
    CComboBox* m_pQueries = nullptr;
    CEdit* m_pFile = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QPushButton* m_pOK = nullptr;
    QPushButton* m_pCancel = nullptr;
};
