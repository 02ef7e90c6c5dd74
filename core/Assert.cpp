/*
 * The empty body ignores its three arguments and simply returns.
 */
#include "core/Assert.h"

void AssertFailed(const char*, int, const char*)
{
}
