/*
 * Plays back queued answers in place of file dialogs, an empty optional standing for Cancel;
 * nested recorders must be destroyed in reverse order, as each puts back the presenter it
 * replaced.
 */
#include "platform/qt/FileDialogRecorder.h"

#include "platform/qt/FileDialog.h"

CFileDialogRecorder::CFileDialogRecorder()
    : m_pPrevious(CFileDialog::SetPresenter(this))
{
}

CFileDialogRecorder::~CFileDialogRecorder()
{
    CFileDialog::SetPresenter(m_pPrevious);
}

void CFileDialogRecorder::Choose(const QString& strPath, bool bReadOnly, int nFilterIndex)
{
    FILEDIALOGANSWER answer;
    answer.strPath = strPath;
    answer.bReadOnly = bReadOnly;
    answer.nFilterIndex = nFilterIndex;
    m_answers.emplace_back(answer);
}

void CFileDialogRecorder::Cancel()
{
    m_answers.emplace_back(std::nullopt);
}

bool CFileDialogRecorder::Present(const FILEDIALOGREQUEST& request, FILEDIALOGANSWER& answer)
{
    // Recorded before an answer is sought, so cancelled showings count too. An answer CFileDialog
    // refuses leads to another showing, which takes the next one.
    m_requests.push_back(request);
    if (m_answers.empty())
        return false;
    const std::optional<FILEDIALOGANSWER> next = m_answers.front();
    m_answers.pop_front();
    if (!next)
        return false;
    answer = *next;
    return true;
}
