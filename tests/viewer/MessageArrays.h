// Arrays of messages in the viewer's tests: an array made of given messages (each held by it
// from then on), and the messages of an array by identity, to compare with EXPECT_EQ.
#pragma once

#include "core/LXArray.h"
#include "core/LogMsg.h"

#include <initializer_list>
#include <vector>

inline CLXRefArray<CLogMsg> Messages(std::initializer_list<CLogMsg*> messages)
{
    CLXRefArray<CLogMsg> aplm;
    for (CLogMsg* pMsg : messages)
        aplm.Add(pMsg);
    return aplm;
}

inline std::vector<const CLogMsg*> Contents(const CLXRefArray<CLogMsg>& aplm)
{
    std::vector<const CLogMsg*> contents;
    for (ULONG i = 0; i < aplm.GetSize(); i++)
        contents.push_back(aplm[i]);
    return contents;
}
