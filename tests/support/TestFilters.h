// Filters the tests subscribe with.
#pragma once

#include "core/Filter.h"
#include "core/LogMsg.h"
#include "core/Selector.h"

// A filter of one selector that excludes the types of ulExcludedTypes; blInclusion as the
// filter's.
CFilter OneTypeSelector(ULONG ulExcludedTypes, BOOL blInclusion);

// A filter whose one selector excludes every type: it lets nothing through.
CFilter RejectAll();

// A filter that keeps the server's service messages out and lets every other message pass.
CFilter NoServiceMessages();
