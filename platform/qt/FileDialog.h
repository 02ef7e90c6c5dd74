// The framework's file dialog: an open or a save dialog from a filter string of the form
// "Name (*.x)|*.x|Other|*.y;*.z||" (pairs of a shown name and its patterns, each ended by '|';
// "*.*" means every file and becomes Qt's "*"), a default extension, a first name and folder.
// DoModal shows it through the installed presenter (the real dialog, or a test's
// CFileDialogRecorder) and checks what the user chose the dialog's way before it answers:
//   - a name typed without an extension gets the default one;
//   - OFN_FILEMUSTEXIST (open): a file that does not exist is reported and the dialog comes back;
//   - OFN_PATHMUSTEXIST: a folder that does not exist is reported and the dialog comes back;
//   - OFN_OVERWRITEPROMPT (save): an existing file is asked about (Yes/No); No brings the
//     dialog back.
// The read-only check box is shown unless OFN_HIDEREADONLY, checked at first with
// OFN_READONLY; GetReadOnlyPref gives its state. Use on the UI thread.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/MessageBoxCodes.h"

#include <QString>
#include <QStringList>

class IFileDialogPresenter;
class QWidget;

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

class CFileDialog {
public:
    // strDefExt with or without its '.'; empty: none. dwFlags: the OFN_ values above.
    explicit CFileDialog(BOOL bOpenFileDialog, const QString& strDefExt = {}, const QString& strFileName = {},
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const QString& strFilter = {},
                         QWidget* pParentWnd = nullptr);

    // IDOK with a checked path, IDCANCEL when the user cancelled.
    int DoModal();

    // The title shown; empty (the default): "Open" or "Save As".
    void SetTitle(const QString& strTitle) { m_strTitle = strTitle; }
    // The folder shown first; empty (the default): the first name's folder, else the current one.
    void SetInitialFolder(const QString& strFolder) { m_strInitialFolder = strFolder; }
    // The filter shown first, from 1 (the OPENFILENAME way); after DoModal the one chosen.
    void SetFilterIndex(int nFilterIndex) { m_nFilterIndex = nFilterIndex; }
    int GetFilterIndex() const { return m_nFilterIndex; }

    // After IDOK: the whole path, its file name, the name's extension (without '.') and the
    // name without its extension; the read-only check box.
    QString GetPathName() const { return m_strPathName; }
    QString GetFileName() const;
    QString GetFileExt() const;
    QString GetFileTitle() const;
    BOOL GetReadOnlyPref() const { return m_bReadOnly ? TRUE : FALSE; }

    // The filter string as Qt's name filters, in order; empty for an empty string.
    static QStringList ParseFilter(const QString& strFilter);
    // Installs the presenter of every file dialog from now on and gives the one it replaces;
    // nullptr puts the real dialogs back. The presenter must outlive its installation.
    static IFileDialogPresenter* SetPresenter(IFileDialogPresenter* pPresenter);

    DWORD m_dwFlags;

private:
    // Checks the answer; true when it stands, false to show the dialog again.
    bool Accept(const QString& strPath);

    bool m_bOpen;
    QString m_strDefExt;
    QString m_strFileName;
    QString m_strFilter;
    QWidget* m_pParent;
    QString m_strTitle;
    QString m_strInitialFolder;
    int m_nFilterIndex = 1;
    QString m_strPathName;
    bool m_bReadOnly = false;
};
