/*
 * Connects, subscribes and waits for one batch, then hands the subscriber to the test.
 */
#include "support/Subscription.h"

#include <gtest/gtest.h>

std::unique_ptr<CSubscriber> SubscribeFirstBatch(unsigned nPort, const GUID& guidFrom, std::initializer_list<LPCWSTR> keys,
                                                 const CFilter& filter, BOOL blForwarder, DWORD dwWaitMs)
{
    auto pSub = std::make_unique<CSubscriber>();
    EXPECT_TRUE(pSub->Connect("127.0.0.1", nPort, dwWaitMs)) << pSub->GetError();
    CLXStringArray alxsKeys;
    for (LPCWSTR psz : keys)
        alxsKeys.Add(psz);
    // Failures here do not end the function, so the caller gets a subscriber even after a failed
    // step.
    EXPECT_TRUE(pSub->Subscribe(filter, alxsKeys, guidFrom, blForwarder));
    EXPECT_TRUE(pSub->WaitForBatches(1, dwWaitMs));
    return pSub;
}
