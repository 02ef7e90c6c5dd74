// The workspace document, as far as the application's start needs it: the document the one
// template makes, opened from a file that must be readable. Its contents (queries,
// connections, messages), its file format and its commands are to come; a workspace cannot be
// saved yet (the save reports the framework's failure).
#pragma once

#include "platform/qt/Document.h"

class CLXDoc : public CDocument {
public:
    CLXDoc();

    // A file that cannot be read is reported (the framework's file error for its cause) and
    // not opened.
    BOOL OnOpenDocument(const QString& strPathName) override;
    // "Failed to save document.": FALSE.
    BOOL OnSaveDocument(const QString& strPathName) override;
};
