// The lines of a text of tab-separated records (the event log, a message handler's output),
// each split at its tabs.
#pragma once

#include <string>
#include <vector>

std::vector<std::vector<std::string>> TabFields(const std::string& strText);
