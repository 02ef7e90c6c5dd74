// The workspace file of the workspace document: a record file whose first record is one
// workspace stream (XTYPE_WORKSPACE, format 'F', version 1.3) holding everything the workspace
// owns, followed by whatever records followed it in the file it replaced, and the end marker.
// Files of version 1.1 are read and converted.
//
// The workspace record's body (numbers big-endian; one string table for the whole body):
//   1 global selectors   ULONG count, then selector records with their names (Selector.h)
//   2 queries            ULONG count, then query records (LXQuery.h)
//   3 connections        ULONG count, then connection records (LXConnection.h)
//   4 message keys       string array
//   5 key descriptions   string array, as many as the keys
//   6 configurations     ULONG count, then configuration records with name and description
//                        (ServerConfig.h); a stream of version 1.1 has four ULONGs instead
//   7 messages           ULONG count, then message records without key and GUID (LogMsg.h)
// The filters inside fields 2, 3 and 6 name their selectors by index into field 1.
//
// The reader trusts no count: a count that the rest of the body cannot hold is a corrupt file,
// found before anything is sized, and so is a description list of another length than the
// key list. The writer never costs the file it replaces: the whole new file is written beside
// it and renamed over it (platform/files/DocumentReplacement.h).
#include "viewer/LXDoc.h"

#include "core/MasterSelectors.h"
#include "core/XException.h"
#include "core/XFile.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "platform/base/MemoryException.h"
#include "platform/base/WinError.h"
#include "platform/files/DocumentReplacement.h"
#include "platform/files/File.h"
#include "platform/qt/FrameworkStrings.h"
#include "platform/qt/MessageBoxService.h"
#include "platform/qt/QtString.h"
#include "viewer/LXConnection.h"
#include "viewer/LXFrame.h"
#include "viewer/LXQuery.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/WorkspaceFileReport.h"
#include "viewer/WorkspaceFileStrings.h"

#include <memory>
#include <string>

namespace {

// The fewest bytes each record of the body takes, against which its count is checked.
constexpr ULONG kMinQueryRecord = 2 + 4 + 4 + FIELD_COUNT * 4 + CFilter::MIN_RECORD_SIZE;
constexpr ULONG kMinConnectionRecord = 4 + 4 + 4 + 16 + 8 + 2 + CFilter::MIN_RECORD_SIZE + 2;
constexpr ULONG kMinConfigRecord = 3 * 4 + 2 * 4 + 4 * 4 + 6 * 4 + 16;
constexpr ULONG kMinMessageRecord = 4; // a placeholder ends after its type
// The ULONGs a stream of version 1.1 holds in place of the configurations.
constexpr ULONG kObsoleteULONGs11 = 4;

std::string LocalPath(const QString& strPath)
{
    return strPath.toStdString();
}

void ShowStatusText(const QString& strText)
{
    if (auto* pApp = dynamic_cast<CLXViewerApp*>(AfxGetApp()); pApp && pApp->GetMainWnd())
        pApp->GetMainWnd()->SetMessageText(strText);
}

[[noreturn]] void ThrowLastError(const QString& strPath)
{
    const DWORD dwError = GetLastError();
    AfxThrowFileException(CFileException::OsErrorToException(static_cast<LONG>(dwError)), static_cast<LONG>(dwError),
                          LocalPath(strPath));
}

} // namespace

ULONG CLXDoc::ReadWorkspace(CXFile& file, const QString& strPathName, BOOL bAllowConvert)
{
    const ULONG ulVersion = file.ReadVersion();
    if (!bAllowConvert && ulVersion != EX_META_VERSION)
        ThrowXError(XERR_CANCELLED);
    CXStream xs(XTYPE_WORKSPACE, 'F', EX_META_VERSION);
    if (ulVersion == EX_LOWEST_VERSION)
        file.ReadStream11(xs);
    else
        file.ReadStream(xs, EX_META_VERSION);
    const ULONG ulStreamVersion = xs.GetVersion();
    if (ulVersion == EX_META_VERSION && ulStreamVersion == 0) {
        // An empty workspace opened gets the default connection; one read without conversion
        // (an import's source) is taken as it stands.
        if (bAllowConvert)
            AddDefaultConnection();
        return EX_META_VERSION;
    }
    if (!bAllowConvert && ulStreamVersion != EX_META_VERSION)
        ThrowXError(XERR_CANCELLED);
    if (ulStreamVersion < EX_LOWEST_VERSION || ulStreamVersion > EX_META_VERSION || xs.GetType() != XTYPE_WORKSPACE)
        ThrowXError(XERR_VERSION);
    if (ulStreamVersion < EX_META_VERSION &&
        AfxMessageBox(CWorkspaceFileReport::PathText(IDP_WORKSPACE_CONVERT, strPathName), MB_OKCANCEL | MB_ICONQUESTION,
                      IDP_WORKSPACE_CONVERT) != IDOK)
        ThrowXError(XERR_CANCELLED);
    CMasterSelectorScope scope(&m_aSelectors);
    ReadContent(xs);
    return ulVersion;
}

void CLXDoc::ReadContent(CXStream& stream)
{
    const ULONG ulVersion = stream.GetVersion();
    if (ulVersion != EX_LOWEST_VERSION && ulVersion != EX_META_VERSION)
        ThrowXError(XERR_VERSION);

    m_aSelectors.RemoveAll();
    for (ULONG c = stream.ReadCount(CSelector::MIN_RECORD_SIZE); c != 0; c--) {
        const CLXRefPtr<CSelector> pSel(new CSelector(stream));
        m_aSelectors.Add(pSel.Get());
    }
    for (ULONG c = stream.ReadCount(kMinQueryRecord); c != 0; c--) {
        auto pQuery = std::make_unique<CLXQuery>();
        pQuery->Read(stream);
        m_aQueries.Add(pQuery.get());
        pQuery.release();
    }
    for (ULONG c = stream.ReadCount(kMinConnectionRecord); c != 0; c--) {
        auto pConnection = std::make_unique<CLXConnection>(stream);
        m_aConnections.Add(pConnection.get());
        pConnection.release();
    }
    stream.ReadStringArray(m_alxsKeys);
    stream.ReadStringArray(m_alxsDescriptions);
    // Every later use finds a key's description by the key's index.
    if (m_alxsDescriptions.GetSize() != m_alxsKeys.GetSize())
        ThrowXError(XERR_CORRUPT);
    if (ulVersion == EX_LOWEST_VERSION) {
        for (ULONG i = 0; i < kObsoleteULONGs11; i++)
            stream.ReadULONG();
    } else {
        for (ULONG c = stream.ReadCount(kMinConfigRecord); c != 0; c--) {
            auto pConfig = std::make_unique<CServerConfig>(stream);
            m_aConfigs.Add(pConfig.get());
            pConfig.release();
        }
    }
    m_aplmMessages.RemoveAll();
    for (ULONG c = stream.ReadCount(kMinMessageRecord); c != 0; c--) {
        const CLXRefPtr<CLogMsg> plm(new CLogMsg(stream, CLogMsg::formViewer));
        m_aplmMessages.Add(plm.Get());
    }
}

void CLXDoc::WriteContent(CXStream& stream)
{
    stream.WriteULONG(m_aSelectors.GetSize());
    for (ULONG i = 0; i < m_aSelectors.GetSize(); i++)
        m_aSelectors[i]->Write(stream);

    // A query whose window shows a new query, never kept in the workspace, is left out.
    const auto bWritten = [](const CLXQuery* pQuery) {
        return pQuery->m_pFrame == nullptr || pQuery->m_pFrame->m_nQueryState != CLXFrame::QUERY_STATE_NEW;
    };
    ULONG cQueries = 0;
    for (ULONG i = 0; i < m_aQueries.GetSize(); i++)
        cQueries += bWritten(m_aQueries[i]) ? 1 : 0;
    stream.WriteULONG(cQueries);
    for (ULONG i = 0; i < m_aQueries.GetSize(); i++) {
        if (bWritten(m_aQueries[i]))
            m_aQueries[i]->Write(stream);
    }

    stream.WriteULONG(m_aConnections.GetSize());
    for (ULONG i = 0; i < m_aConnections.GetSize(); i++)
        m_aConnections[i]->Write(stream);
    stream.WriteStringArray(m_alxsKeys);
    stream.WriteStringArray(m_alxsDescriptions);
    stream.WriteULONG(m_aConfigs.GetSize());
    for (ULONG i = 0; i < m_aConfigs.GetSize(); i++)
        m_aConfigs[i]->Write(stream);
    stream.WriteULONG(m_aplmMessages.GetSize());
    for (ULONG i = 0; i < m_aplmMessages.GetSize(); i++)
        m_aplmMessages[i]->Write(stream, CLogMsg::formViewer);
}

BOOL CLXDoc::OpenWorkspace(const QString& strPathName)
{
    RegisterWorkspaceFileStrings();
    DeleteContents();
    SetModifiedFlag(TRUE);
    CFile file;
    CFileException e;
    if (!file.Open(LocalPath(strPathName), CFile::modeRead | CFile::shareDenyWrite, &e)) {
        CWorkspaceFileReport::FileException(e, strPathName, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    try {
        ULONG ulVersion = 0;
        {
            CXFile xf(&file);
            ulVersion = ReadWorkspace(xf, strPathName, TRUE);
        }
        file.Close();
        if (ulVersion < EX_META_VERSION && !OnSaveDocument(strPathName)) {
            SetModifiedFlag(FALSE);
            return FALSE;
        }
    } catch (const CFileException& e) {
        // A file that ends inside what it announces is a damaged workspace, not a failure of
        // the file system.
        file.Abort();
        if (e.m_cause == CFileException::endOfFile)
            CWorkspaceFileReport::RecordFileCode(XERR_CORRUPT, strPathName);
        else
            CWorkspaceFileReport::FileException(e, strPathName, AFX_IDP_FAILED_TO_OPEN_DOC);
        DeleteContents();
        return FALSE;
    } catch (...) {
        file.Abort();
        CWorkspaceFileReport::OpenFailure(strPathName);
        DeleteContents();
        return FALSE;
    }
    ShowStatusText(CWorkspaceFileReport::PathText(IDS_WORKSPACE_OPENED, strPathName));
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CLXDoc::OnSaveDocument(const QString& strPathName)
{
    RegisterWorkspaceFileStrings();
    const std::string strPath = LocalPath(strPathName);
    CFile fileOld;
    try {
        CXStream xs(XTYPE_WORKSPACE, 'F', EX_META_VERSION);
        {
            CMasterSelectorScope scope(&m_aSelectors);
            WriteContent(xs);
        }

        // The records behind the first one of a 1.3 file are kept, in their order, up to and
        // including its end marker; any other file keeps nothing but an end marker.
        std::string strTarget;
        if (!CDocumentReplacement::ResolveLinks(strPath, strTarget))
            ThrowLastError(strPathName);
        CLXArray<XRECORD> arecKept;
        CFileException e;
        if (fileOld.Open(strTarget, CFile::modeRead | CFile::shareExclusive, &e)) {
            if (fileOld.GetLength() > EX_VERSION::WIRE_SIZE) {
                CXFile xf(&fileOld);
                if (xf.ReadVersion() == EX_META_VERSION) {
                    xf.SkipRecord();
                    xf.ReadAllRecords(arecKept);
                }
            }
        } else if (e.m_cause != CFileException::fileNotFound) {
            e.m_strFileName = strPath;
            throw e;
        }
        if (arecKept.IsEmpty())
            arecKept.Add(XRECORD());

        CDocumentReplacement replacement;
        if (!replacement.Create(strTarget))
            ThrowLastError(strPathName);
        {
            CFile fileNew(replacement.GetHandle(), strPath);
            CXFile xf(&fileNew);
            xf.WriteVersion(EX_META_VERSION);
            xf.WriteStream(xs);
            xf.WriteAllRecords(arecKept);
        }
        if (!replacement.Commit())
            ThrowLastError(strPathName);
        fileOld.Abort();
    } catch (const CXException&) {
        fileOld.Abort();
        AfxMessageBox(LoadQString(AFX_IDP_FILE_HARD_IO).arg(strPathName), MB_OK | MB_ICONEXCLAMATION,
                      AFX_IDP_FILE_HARD_IO);
        return FALSE;
    } catch (const CFileException& e) {
        fileOld.Abort();
        CWorkspaceFileReport::FileException(e, strPathName, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    } catch (const std::bad_alloc&) {
        fileOld.Abort();
        AfxMessageBox(AFX_IDS_MEMORY_EXCEPTION, MB_OK | MB_ICONHAND);
        return FALSE;
    } catch (...) {
        fileOld.Abort();
        AfxMessageBox(IDP_WORKSPACE_SYSTEM_ERROR, MB_OK | MB_ICONHAND);
        return FALSE;
    }

    if (auto* pApp = dynamic_cast<CLXViewerApp*>(AfxGetApp()))
        pApp->m_strLastWorkspace = ToU16String(strPathName);
    SetModifiedFlag(FALSE);
    ShowStatusText(CWorkspaceFileReport::PathText(IDS_WORKSPACE_SAVED, strPathName));
    return TRUE;
}
