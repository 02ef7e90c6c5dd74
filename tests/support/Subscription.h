// A viewer's (or a forwarder's) subscription of a test, on the subscriber library.
#pragma once

#include "core/Filter.h"
#include "subscriber/Subscriber.h"

#include <initializer_list>
#include <memory>

// A subscriber connected to the server on the loopback port, subscribed from guidFrom with the
// message keys and the filter (with blForwarder, as another server's forwarder), whose first
// batch has come within dwWaitMs; each step that fails fails the test.
std::unique_ptr<CSubscriber> SubscribeFirstBatch(unsigned nPort, const GUID& guidFrom, std::initializer_list<LPCWSTR> keys,
                                                 const CFilter& filter, BOOL blForwarder, DWORD dwWaitMs);
