// The boxes of a workspace file or an archive that could not be read or written, as the
// workspace document shows them: the framework's file-error report, the boxes of the record
// file's codes, and the one report of whatever failure an open or a save ended with. Use on
// the UI thread.
#pragma once

#include "platform/base/WinTypes.h"

#include <QString>

class CFileException;

class CWorkspaceFileReport {
public:
    CWorkspaceFileReport() = delete;

    // A "%s" text of the string table with the path in its place.
    static QString PathText(UINT nID, const QString& strPath);
    // The framework's report of a file exception: the text of its cause for the exception's
    // file (strPath when it names none), or the text nIDDefault when the cause has no text of
    // its own (none, generic); exclamation icon, the text's id as help id.
    static void FileException(const CFileException& e, const QString& strPath, UINT nIDDefault);
    // The box of a record-file code met reading strPath: nothing for XERR_CANCELLED (the
    // user's or the caller's refusal), "Invalid version." (5033) for XERR_VERSION, the corrupt
    // file's box (5034) for any other; error icon, the string's id as help id.
    static void RecordFileCode(LONG lCode, const QString& strPath);
    // The report of the exception being handled (call it inside a catch block) that ended the
    // reading of strPath: a record-file code as RecordFileCode, a file exception as
    // FileException with "Failed to open document." as its default, a memory exception the
    // framework's out-of-memory box, anything else "Unable to comply." (5001).
    static void OpenFailure(const QString& strPath);
};
