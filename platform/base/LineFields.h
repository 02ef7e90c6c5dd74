// Tab-separated lines of text files (the event log, the sample message handler's file):
// fields escaped so that each record stays on one line, and UTC time stamps.
#pragma once

#include "platform/base/Time.h"

#include <string>
#include <string_view>

// Appends the text as UTF-8 with tab, line feed, carriage return and backslash written as
// \t, \n, \r and \\.
void AppendLineField(std::string& strLine, std::u16string_view text);

// "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string FormatUtcStamp(const SYSTEMTIME& st);
