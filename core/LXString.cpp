#include "core/LXString.h"

namespace {

// Storage for the process map that is constant-initialised (so it exists before any static
// initialiser of the program runs) and never destroyed (see LXString.h).
union ProcessMapStorage {
    constexpr ProcessMapStorage() : map(10007) {}
    ~ProcessMapStorage() {}
    CLXStringMap map;
};

constinit ProcessMapStorage s_processMap;

} // namespace

constinit CLXStringMap& CLXString::m_map = s_processMap.map;
