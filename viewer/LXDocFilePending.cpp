// The workspace file's members while a tree lacks LXDocFile.cpp (viewer/CMakeLists.txt builds
// this file only then): a file opens when it can be read, holding nothing; a save fails.
#include "viewer/LXDoc.h"

#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"

#include <QFile>
#include <QFileInfo>

BOOL CLXDoc::OpenWorkspace(const QString& strPathName)
{
    QFile file(strPathName);
    if (!file.open(QIODevice::ReadOnly)) {
        UINT nID = AFX_IDP_FILE_GENERIC;
        if (file.error() == QFileDevice::OpenError && !QFileInfo::exists(strPathName))
            nID = AFX_IDP_FILE_NOT_FOUND;
        else if (file.error() == QFileDevice::PermissionsError)
            nID = AFX_IDP_FILE_ACCESS_DENIED;
        AfxMessageBox(LoadQString(nID).arg(strPathName), MB_OK | MB_ICONEXCLAMATION, nID);
        return FALSE;
    }
    return CDocument::OnOpenDocument(strPathName);
}

BOOL CLXDoc::OnSaveDocument(const QString&)
{
    AfxMessageBox(AFX_IDP_FAILED_TO_SAVE_DOC, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}
