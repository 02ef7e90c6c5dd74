// Large heap blocks as mappings of their own. A block of a megabyte or more then grows or
// shrinks by moving its pages (realloc remaps them), not by copying its bytes into a fresh
// block: a list of a million rows that doubles costs a few page-table entries, not a copy
// of its whole storage at the moment it crosses a power of two. For programs that hold a few
// very large growing arrays (the viewer's windows); a server of many small blocks keeps the
// heap's own adaptive rule.
#pragma once

// Sets the rule for the whole process; call it once, early, before large blocks exist.
void UseMappedLargeBlocks() noexcept;
