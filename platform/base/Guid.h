// GUID creation: 16 random bytes from getrandom with the version-4 bits.
#pragma once

#include "platform/base/WinTypes.h"

HRESULT CoCreateGuid(GUID* pguid);
