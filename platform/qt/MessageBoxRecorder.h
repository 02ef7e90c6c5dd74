// The tests' message boxes: while a CMessageBoxRecorder lives it is the presenter of every box
// and beep (CMessageBoxService). It shows nothing: it records each box as the service made it
// and answers with the next scripted answer, or, when none is left, with the box's default
// button. Make and destroy it on the UI thread; recorders nest (the last made one records).
#pragma once

#include "platform/qt/MessageBoxPresenter.h"

#include <deque>
#include <vector>

class CMessageBoxRecorder : public IMessageBoxPresenter {
public:
    // One recorded box: the text as shown, its buttons (MB_OK ... MB_RETRYCANCEL), icon
    // (MB_ICONHAND ... MB_ICONASTERISK or 0), default button (MB_DEFBUTTON1 ...), help id and
    // title, and the answer it was given.
    struct BOX {
        QString strText;
        UINT nButtons = 0;
        UINT nIcon = 0;
        UINT nDefault = 0;
        UINT nIDHelp = 0;
        QString strTitle;
        int nAnswer = 0;
    };

    CMessageBoxRecorder();
    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;
    ~CMessageBoxRecorder() override;

    // Queues the answer of a later box (first queued, first used).
    void Answer(int nAnswer) { m_answers.push_back(nAnswer); }
    // The boxes so far, oldest first; and the beeps' types.
    const std::vector<BOX>& Boxes() const { return m_boxes; }
    const std::vector<UINT>& Beeps() const { return m_beeps; }
    void Clear();

    int Present(const MESSAGEBOXREQUEST& request) override;
    void Beep(UINT uType) override;

private:
    IMessageBoxPresenter* m_pPrevious = nullptr;
    std::deque<int> m_answers;
    std::vector<BOX> m_boxes;
    std::vector<UINT> m_beeps;
};
