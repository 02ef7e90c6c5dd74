// Helpers of the record tests: the bytes of a written body, a written stream made readable,
// a stream loaded with given body bytes, and the code of a thrown CXException.
#pragma once

#include "core/XStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using Bytes = std::vector<BYTE>;

// The bytes of the stream's body.
inline Bytes BodyOf(const CXStream& x)
{
    return Bytes(x.GetBody(), x.GetBody() + x.GetSize());
}

// A written stream as its receiver has it: sealed without scrambling, verified (a failure
// of the test when not), read from the start.
void MakeReadable(CXStream& x);

// Gives the stream the body, keeping its type, format and version, ready to be read (a
// failure of the test when it does not verify).
void LoadBody(CXStream& x, const Bytes& body);

// The code of the CXException that f throws, 0 when it throws none.
template <class F>
LONG CodeOf(F f)
{
    try {
        f();
    } catch (const CXException& e) {
        return e.GetCode();
    }
    return 0;
}

// Appends the big-endian bytes of a ULONG, for building expected bodies.
inline void AppendULONG(Bytes& b, ULONG ul)
{
    for (int i = 3; i >= 0; i--)
        b.push_back(static_cast<BYTE>(ul >> (8 * i)));
}
