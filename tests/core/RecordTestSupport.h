// Helpers of the record tests: the bytes of a written body, a written stream made readable,
// a stream loaded with given body bytes, and the code of a thrown CXException.
#pragma once

#include "core/XStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using Bytes = std::vector<BYTE>;

inline Bytes BodyOf(const CXStream& x)
{
    return Bytes(x.GetBody(), x.GetBody() + x.GetSize());
}

// A written stream as its receiver has it: sealed without scrambling, verified, read from
// the start.
inline void MakeReadable(CXStream& x)
{
    x.Seal(ENCRYPTION_TYPE_NONE);
    ASSERT_TRUE(x.Verify());
}

// Gives the stream the body, keeping its type, format and version, ready to be read.
inline void LoadBody(CXStream& x, const Bytes& body)
{
    XHEADER xhdr = x.GetHeader();
    xhdr.ulSize = static_cast<ULONG>(body.size());
    xhdr.ulChecksum = StreamChecksum(body.data(), xhdr.ulSize);
    xhdr.usEncryptionType = ENCRYPTION_TYPE_NONE;
    xhdr.SetComplements();
    std::copy(body.begin(), body.end(), x.Load(xhdr));
    ASSERT_TRUE(x.Verify());
}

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

// Big-endian bytes of a ULONG, for building expected bodies.
inline void AppendULONG(Bytes& b, ULONG ul)
{
    for (int i = 3; i >= 0; i--)
        b.push_back(static_cast<BYTE>(ul >> (8 * i)));
}
