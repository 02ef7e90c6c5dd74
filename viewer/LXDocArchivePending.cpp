// The archive reader's member while a tree lacks LXDocArchive.cpp (viewer/CMakeLists.txt
// builds this file only then): an archive opens as a workspace file would.
#include "viewer/LXDoc.h"

BOOL CLXDoc::OpenArchive(const QString& strPathName)
{
    return OpenWorkspace(strPathName);
}
