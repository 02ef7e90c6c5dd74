/*
 * Turns a failed read of a workspace file into at most one message box. OpenFailure rethrows the
 * exception being handled to sort it by type, passes record-file codes to RecordFileCode and file
 * exceptions to FileException, and shows fixed texts for the rest.
 */
#include "viewer/WorkspaceFileReport.h"

#include "core/XException.h"
#include "platform/base/MemoryException.h"
#include "platform/files/File.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "viewer/WorkspaceFileStrings.h"

#include <exception>
#include <new>

QString CWorkspaceFileReport::PathText(UINT nID, const QString& strPath)
{
    RegisterWorkspaceFileStrings();
    // asprintf reads both the format and the %s argument as UTF-8, hence the two conversions; a
    // '%' inside the path is copied as it stands.
    return QString::asprintf(LoadQString(nID).toUtf8().constData(), strPath.toUtf8().constData());
}

void CWorkspaceFileReport::FileException(const CFileException& e, const QString& strPath, UINT nIDDefault)
{
    if (e.m_cause == CFileException::none || e.m_cause == CFileException::genericException ||
        e.m_cause > CFileException::endOfFile) {
        AfxMessageBox(nIDDefault, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Text ids are found by offset, so they must follow the order of the causes: a cause of value
    // 2 gives AFX_IDP_FILE_NONE + 2.
    const UINT nID = AFX_IDP_FILE_NONE + static_cast<UINT>(e.m_cause);
    const QString strFile = e.m_strFileName.empty() ? strPath : QString::fromStdString(e.m_strFileName);
    AfxMessageBox(LoadQString(nID).arg(strFile), MB_OK | MB_ICONEXCLAMATION, nID);
}

void CWorkspaceFileReport::RecordFileCode(LONG lCode, const QString& strPath)
{
    if (lCode == XERR_CANCELLED)
        return;
    const UINT nID = lCode == XERR_VERSION ? IDP_WORKSPACE_BAD_VERSION : IDP_WORKSPACE_CORRUPT;
    AfxMessageBox(PathText(nID, strPath), MB_OK | MB_ICONHAND, nID);
}

void CWorkspaceFileReport::OpenFailure(const QString& strPath)
{
    RegisterWorkspaceFileStrings();
    try {
        // With no exception being handled, this rethrow would call std::terminate.
        throw;
    } catch (const CXException& e) {
        RecordFileCode(e.GetCode(), strPath);
    } catch (const CFileException& e) {
        FileException(e, strPath, AFX_IDP_FAILED_TO_OPEN_DOC);
    } catch (const std::bad_alloc&) {
        AfxMessageBox(AFX_IDS_MEMORY_EXCEPTION, MB_OK | MB_ICONHAND);
    } catch (...) {
        AfxMessageBox(IDP_WORKSPACE_SYSTEM_ERROR, MB_OK | MB_ICONHAND);
    }
}
