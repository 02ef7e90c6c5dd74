/*
 * Takes the presenter's place for its lifetime, logging boxes and beeps and answering from a
 * queue.
 */
#include "platform/qt/MessageBoxRecorder.h"

#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"

CMessageBoxRecorder::CMessageBoxRecorder()
    : m_pPrevious(CMessageBoxService::SetPresenter(this))
{
}

CMessageBoxRecorder::~CMessageBoxRecorder()
{
    // Nested recorders must be destroyed last made first, so that each puts back a living
    // presenter.
    CMessageBoxService::SetPresenter(m_pPrevious);
}

void CMessageBoxRecorder::Clear()
{
    m_answers.clear();
    m_boxes.clear();
    m_beeps.clear();
}

int CMessageBoxRecorder::Present(const MESSAGEBOXREQUEST& request)
{
    BOX box;
    box.strText = request.strText;
    // Splits the type word: 0x124 gives buttons 0x4 (MB_YESNO), icon 0x20 and default 0x100.
    box.nButtons = request.nType & MB_TYPEMASK;
    box.nIcon = request.nType & MB_ICONMASK;
    box.nDefault = request.nType & MB_DEFMASK;
    box.nIDHelp = request.nIDHelp;
    box.strTitle = request.strTitle;
    if (m_answers.empty()) {
        // For 0x124 that is the second button, IDNO.
        box.nAnswer = MessageBoxDefaultAnswer(request.nType);
    } else {
        box.nAnswer = m_answers.front();
        m_answers.pop_front();
    }
    m_boxes.push_back(box);
    return box.nAnswer;
}

void CMessageBoxRecorder::Beep(UINT uType)
{
    m_beeps.push_back(uType);
}
