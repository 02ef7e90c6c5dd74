// The master selector list: the list against which filters are written and read as selector
// indices instead of carrying their selectors (Filter.h). It is set while a configuration or
// a workspace is written or read; in the viewer the document template also keeps it on the
// open workspace's list for as long as that workspace is open.
//
// It is per thread: the server reads uploaded configurations on several connection threads
// at once, and one thread's list never resolves another thread's indices. Set it through
// CMasterSelectorScope, which puts the previous value back on every exit, exceptions included.
#pragma once

#include "core/LXArray.h"

class CSelector;

extern thread_local CLXRefArray<CSelector>* g_pMasterSelectorArray;

class CMasterSelectorScope {
public:
    explicit CMasterSelectorScope(CLXRefArray<CSelector>* pasMaster) noexcept : m_pasPrevious(g_pMasterSelectorArray)
    {
        g_pMasterSelectorArray = pasMaster;
    }
    ~CMasterSelectorScope() { g_pMasterSelectorArray = m_pasPrevious; }
    CMasterSelectorScope(const CMasterSelectorScope&) = delete;
    CMasterSelectorScope& operator=(const CMasterSelectorScope&) = delete;

private:
    CLXRefArray<CSelector>* m_pasPrevious;
};
