/*
 * Maps ids to living targets: the constructor enters the object under a fresh id and the
 * destructor takes it out, so FromId finds it only in between.
 */
#include "platform/qt/NoticeTarget.h"

#include <unordered_map>

namespace {

std::unordered_map<NOTICEID, CNoticeTarget*>& Targets()
{
    static std::unordered_map<NOTICEID, CNoticeTarget*> targets;
    return targets;
}

NOTICEID NextId()
{
    static NOTICEID last = 0;
    // Ids start at 1, which keeps 0 free for no target.
    return ++last;
}

} // namespace

CNoticeTarget::CNoticeTarget()
    : m_id(NextId())
{
    Targets().emplace(m_id, this);
}

CNoticeTarget::~CNoticeTarget()
{
    Targets().erase(m_id);
}

CNoticeTarget* CNoticeTarget::FromId(NOTICEID id)
{
    const auto it = Targets().find(id);
    return it == Targets().end() ? nullptr : it->second;
}
