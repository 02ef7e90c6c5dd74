// The texts of the server's service messages (codes 1000 to 1305).
#pragma once

#include "platform/WinTypes.h"

// The text of a service-message code as stored (with its %s and %d), or null.
LPCWSTR GetServiceMsgText(ULONG ulCode);
