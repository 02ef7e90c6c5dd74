// Comparison of 8-bit (UTF-8) texts without regard to the case of ASCII letters, as the C
// library's case-insensitive comparison does in the C locale.
#pragma once

// Less than, equal to or greater than 0 as a sorts before, with or after b, with A-Z taken as
// a-z and the other bytes compared as unsigned numbers. Both texts end with a NUL.
int StrICmp(const char* a, const char* b);
