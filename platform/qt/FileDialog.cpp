/*
 * Turns a dialog's settings into a request and shows it until an answer passes the checks or the
 * user cancels. DoModal builds the request once, then loops: it presents the request, completes
 * the path and has Accept check it. A refused answer is written back into the request, so the next
 * showing starts from what the user entered. The path is stored on acceptance alone, and the name,
 * extension and title are worked out from it on demand. The installed presenter is one pointer
 * shared by every dialog and has no lock.
 */
#include "platform/qt/FileDialog.h"

#include "platform/qt/DocumentStrings.h"
#include "platform/qt/FileDialogPresenter.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtFileDialogPresenter.h"
#include "platform/qt/QtString.h"

#include <QDir>
#include <QFileInfo>

namespace {

IFileDialogPresenter* g_pPresenter = nullptr;

// Looked up at every showing, so a presenter installed between two showings takes effect at the
// next one, even within one DoModal.
IFileDialogPresenter& Presenter()
{
    static CQtFileDialogPresenter real;
    return g_pPresenter != nullptr ? *g_pPresenter : real;
}

// "*.*" is every file; the patterns of one filter are separated by ';'.
QString QtPatterns(const QString& strPatterns)
{
    QStringList astrPatterns;
    // Spaces and repeats are dropped: "*.y; *.z;*.y" becomes "*.y *.z". As a plain wildcard "*.*"
    // would miss names without a dot, hence the "*".
    for (QString strPattern : strPatterns.split(u';', Qt::SkipEmptyParts)) {
        strPattern = strPattern.trimmed();
        if (strPattern == u"*.*")
            strPattern = QStringLiteral("*");
        if (!strPattern.isEmpty() && !astrPatterns.contains(strPattern))
            astrPatterns.append(strPattern);
    }
    return astrPatterns.join(u' ');
}

// The shown name without the patterns it carries in parentheses at its end.
QString BareName(const QString& strName)
{
    // ParseFilter adds the patterns in parentheses itself, so they would show twice if the name
    // kept its own. "Text (*.txt)" gives "Text", while "Text (old) files" does not end in ')' and
    // stays whole.
    QString strBare = strName.trimmed();
    if (strBare.endsWith(u')')) {
        const qsizetype open = strBare.lastIndexOf(u'(');
        if (open >= 0)
            strBare = strBare.left(open).trimmed();
    }
    return strBare;
}

} // namespace

// One leading dot is taken off the extension because DoModal adds its own: ".txt" and "txt" both
// end up as "txt". The texts are registered here, before DoModal or Accept can load them.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, const QString& strDefExt, const QString& strFileName, DWORD dwFlags,
                         const QString& strFilter, QWidget* pParentWnd)
    : m_dwFlags(dwFlags),
      m_bOpen(bOpenFileDialog != FALSE),
      m_strDefExt(strDefExt.startsWith(u'.') ? strDefExt.mid(1) : strDefExt),
      m_strFileName(strFileName),
      m_strFilter(strFilter),
      m_pParent(pParentWnd)
{
    RegisterDocumentStrings();
}

QStringList CFileDialog::ParseFilter(const QString& strFilter)
{
    QStringList astrFilters;
    const QStringList astrParts = strFilter.split(u'|');
    // Needs a name and its patterns, so a last name without patterns is dropped. "Text
    // (*.txt)|*.txt||" splits into "Text (*.txt)", "*.txt" and two empty parts; the first pair
    // gives one filter and the empty name ends the loop.
    for (qsizetype i = 0; i + 1 < astrParts.size(); i += 2) {
        if (astrParts[i].isEmpty())
            break;   // "||" ends the string
        const QString strPatterns = QtPatterns(astrParts[i + 1]);
        const QString strName = BareName(astrParts[i]);
        astrFilters.append(strName.isEmpty() ? strPatterns : strName + QStringLiteral(" (") + strPatterns + u')');
    }
    return astrFilters;
}

IFileDialogPresenter* CFileDialog::SetPresenter(IFileDialogPresenter* pPresenter)
{
    IFileDialogPresenter* pPrevious = g_pPresenter;
    g_pPresenter = pPresenter;
    return pPrevious;
}

int CFileDialog::DoModal()
{
    FILEDIALOGREQUEST request;
    request.bOpen = m_bOpen;
    request.strTitle = !m_strTitle.isEmpty() ? m_strTitle : LoadQString(m_bOpen ? AFX_IDS_OPENFILE : AFX_IDS_SAVEFILE);
    request.astrNameFilters = ParseFilter(m_strFilter);
    // Callers count filters from 1, the request from 0; zero or a negative index selects the first
    // filter.
    request.nFilterIndex = m_nFilterIndex > 0 ? m_nFilterIndex - 1 : 0;
    request.strFolder = m_strInitialFolder;
    request.strFileName = m_strFileName;
    // A folder set by the caller wins, and the name is then passed on as given. Otherwise
    // "/a/b/c.txt" is split into the folder "/a/b" and the name "c.txt".
    if (request.strFolder.isEmpty() && m_strFileName.contains(u'/')) {
        const QFileInfo info(m_strFileName);
        request.strFolder = info.absolutePath();
        request.strFileName = info.fileName();
    }
    request.bShowReadOnly = (m_dwFlags & OFN_HIDEREADONLY) == 0;
    request.bReadOnly = (m_dwFlags & OFN_READONLY) != 0;
    request.pParent = m_pParent;

    for (;;) {
        FILEDIALOGANSWER answer;
        if (!Presenter().Present(request, answer) || answer.strPath.isEmpty())
            return IDCANCEL;
        const QString strFolder = request.strFolder.isEmpty() ? QDir::currentPath() : request.strFolder;
        // An absolute answer ignores the folder; a relative one is joined to it and cleaned. In
        // "/a/b" the answer "../c" becomes "/a/c", and with the default extension "txt" then
        // "/a/c.txt".
        QString strPath = QDir::cleanPath(QDir(strFolder).absoluteFilePath(answer.strPath));
        const QFileInfo typed(strPath);
        // Any dot in the file name counts as an extension, so "notes.v2" stays as typed; dots in
        // folder names do not matter. This comes before Accept, so that the checks see the
        // completed path.
        if (!m_strDefExt.isEmpty() && !typed.fileName().contains(u'.'))
            strPath += u'.' + m_strDefExt;
        m_bReadOnly = answer.bReadOnly;
        // Back to counting from 1; a second DoModal on this object starts with the filter chosen
        // here.
        m_nFilterIndex = answer.nFilterIndex + 1;
        if (Accept(strPath)) {
            m_strPathName = strPath;
            return IDOK;
        }
        // Shown again where the user left it (a folder that does not exist is not shown).
        const QFileInfo shown(strPath);
        if (QFileInfo(shown.absolutePath()).isDir())
            request.strFolder = shown.absolutePath();
        request.strFileName = shown.fileName();
        request.nFilterIndex = answer.nFilterIndex;
        request.bReadOnly = answer.bReadOnly;
    }
}

bool CFileDialog::Accept(const QString& strPath)
{
    const QFileInfo info(strPath);
    // The folder is checked first, so a missing folder is reported as such and not as a missing
    // file. OFN_FILEMUSTEXIST alone is enough to ask for this check.
    if ((m_dwFlags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0 && !QFileInfo(info.absolutePath()).isDir()) {
        AfxMessageBox(LoadQString(AFX_IDP_PATH_MUST_EXIST).arg(strPath), MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    if (m_bOpen && (m_dwFlags & OFN_FILEMUSTEXIST) != 0 && !info.isFile()) {
        AfxMessageBox(LoadQString(AFX_IDP_FILE_MUST_EXIST).arg(strPath), MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    if (!m_bOpen && (m_dwFlags & OFN_OVERWRITEPROMPT) != 0 && info.exists()) {
        // The second button, No, is the default, so pressing Enter at once does not agree to the
        // replacement.
        if (AfxMessageBox(LoadQString(AFX_IDP_FILE_REPLACE).arg(strPath), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2, 0) != IDYES)
            return false;
    }
    return true;
}

QString CFileDialog::GetFileName() const
{
    return QFileInfo(m_strPathName).fileName();
}

QString CFileDialog::GetFileExt() const
{
    const QString strName = GetFileName();
    // The last dot counts: "a.tar.gz" has the extension "gz" and, in GetFileTitle, the title
    // "a.tar". A name without a dot has an empty extension and is its own title.
    const qsizetype dot = strName.lastIndexOf(u'.');
    return dot < 0 ? QString() : strName.mid(dot + 1);
}

QString CFileDialog::GetFileTitle() const
{
    const QString strName = GetFileName();
    const qsizetype dot = strName.lastIndexOf(u'.');
    return dot < 0 ? strName : strName.left(dot);
}
