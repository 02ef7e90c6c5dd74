// A GUID as the tests compare it: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include "platform/base/Guid.h"

#include <string>

std::string GuidText(const GUID& guid);
