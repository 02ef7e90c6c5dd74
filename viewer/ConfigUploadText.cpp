/*
 * Chooses the status text by going from the special to the general: no result yet, results with a
 * sentence of their own, socket codes, then the bare number.
 */
#include "viewer/ConfigUploadText.h"

#include "core/XErrors.h"
#include "platform/base/StringResource.h"
#include "platform/qt/QtString.h"
#include "viewer/ConfigUpload.h"
#include "viewer/ConfigUploadStrings.h"
#include "viewer/LXViewerApp.h"

namespace {

// The socket codes of this side that have a text of their own.
bool IsSocketCode(LONG lCode)
{
    // Both ranges are inclusive and rely on the numeric order of the XERR constants; a code
    // between them gets the category text.
    return (lCode >= XERR_SIGNATURE && lCode <= XERR_HEADER) || (lCode >= XERR_CREATE && lCode <= XERR_RECEIVE);
}

} // namespace

QString UploadStatusText(const CConfigUpload* pUpload)
{
    RegisterConfigUploadStrings();
    if (pUpload == nullptr)
        return {};
    // The flag is asked before the number: a server result of 10035 must go on to the failure
    // texts instead of reading as connected.
    if (!pUpload->HasResult()) {
        if (pUpload->m_lStatus == LX_UPLOAD_CONNECTED)
            return LoadQString(IDS_UPLOAD_CONNECTED);
        return {};
    }
    const LONG lStatus = pUpload->m_lStatus;
    const int nLastError = static_cast<int>(pUpload->m_dwLastError);
    if (lStatus == 0)
        return LoadQString(IDS_UPLOAD_SUCCESSFUL);
    if (lStatus == XERR_SAVE_FAILED)
        return LoadQString(IDS_UPLOAD_SAVE_FAILED);
    if (lStatus == XERR_SAVE_RESTORE_FAILED)
        return LoadQString(IDS_UPLOAD_DISASTER);
    if (IsSocketCode(lStatus)) {
        QString strError;
        CLXViewerApp::GetSocketErrorText(strError, lStatus);
        // asprintf takes %s as UTF-8, hence the conversions; the temporary byte arrays live until
        // the call has returned.
        return QString::asprintf(LoadQString(IDS_UPLOAD_FAIL_SOCKET).toUtf8().constData(), strError.toUtf8().constData(),
                                 nLastError);
    }
    return QString::asprintf(LoadQString(IDS_UPLOAD_FAIL_CATEGORY).toUtf8().constData(), static_cast<int>(lStatus),
                             nLastError);
}
