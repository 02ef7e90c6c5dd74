// An object that notices can be posted to (the stand-in for a window's posted messages). Each
// object gets an id of its own when it is made, from a counter that never gives an id twice in
// a process, so that a notice names its target by that id and never by an address: a notice for
// an object destroyed before its delivery finds no target and is dropped, even when a new
// object now lies at the old one's address. Make, use and destroy targets on the UI thread.
#pragma once

#include "platform/base/WinTypes.h"

#include <cstdint>

// The id of a notice target; 0 is none.
using NOTICEID = std::uint64_t;

class CNoticeTarget {
public:
    CNoticeTarget();
    CNoticeTarget(const CNoticeTarget&) = delete;
    CNoticeTarget& operator=(const CNoticeTarget&) = delete;
    // Notices still on their way to this object are dropped.
    virtual ~CNoticeTarget();

    NOTICEID NoticeId() const noexcept { return m_id; }

    // The object of the id while it exists, else nullptr.
    static CNoticeTarget* FromId(NOTICEID id);

    // Handles a notice posted to this object (CNoticeQueue), called from the event loop.
    virtual void OnNotice(UINT nMsg, WPARAM wParam, LPARAM lParam) = 0;

private:
    NOTICEID m_id;
};
