// The tests' file dialogs: while a CFileDialogRecorder lives it is the presenter of every file
// dialog (CFileDialog). It shows nothing: it records each request and answers with the next
// scripted answer, or with Cancel when none is left. Make and destroy it on the UI thread;
// recorders nest (the last made one records).
#pragma once

#include "platform/qt/FileDialogPresenter.h"

#include <deque>
#include <optional>
#include <vector>

class CFileDialogRecorder : public IFileDialogPresenter {
public:
    CFileDialogRecorder();
    CFileDialogRecorder(const CFileDialogRecorder&) = delete;
    CFileDialogRecorder& operator=(const CFileDialogRecorder&) = delete;
    ~CFileDialogRecorder() override;

    // Queues the answer of a later showing: the path typed (relative: in the shown folder),
    // the read-only check box and the filter chosen.
    void Choose(const QString& strPath, bool bReadOnly = false, int nFilterIndex = 0);
    // Queues a Cancel.
    void Cancel();

    // The showings so far, oldest first.
    const std::vector<FILEDIALOGREQUEST>& Requests() const { return m_requests; }

    bool Present(const FILEDIALOGREQUEST& request, FILEDIALOGANSWER& answer) override;

private:
    IFileDialogPresenter* m_pPrevious = nullptr;
    std::deque<std::optional<FILEDIALOGANSWER>> m_answers;
    std::vector<FILEDIALOGREQUEST> m_requests;
};
