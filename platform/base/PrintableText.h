// Texts for one line of a tool's output: what a terminal or a reader of lines could take for a
// line end, a field separator or a command is written as an escape.
#pragma once

#include <string>
#include <string_view>

// The text in UTF-8 with tab, line feed and carriage return written \t, \n and \r and the other
// control characters (below U+0020, and U+007F) \xHH (two lower-case hex digits); with
// bEscapeBackslash a backslash is written \\, so that the text can be read back exactly.
std::string PrintableText(std::u16string_view svText, bool bEscapeBackslash = false);
