/*
 * Prepares streams for reading by sealing what was written or loading given bytes, then verifying.
 */
#include "support/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

void MakeReadable(CXStream& x)
{
    x.Seal(ENCRYPTION_TYPE_NONE);
    ASSERT_TRUE(x.Verify());
}

void LoadBody(CXStream& x, const Bytes& body)
{
    XHEADER xhdr = x.GetHeader();
    xhdr.ulSize = static_cast<ULONG>(body.size());
    xhdr.ulChecksum = StreamChecksum(body.data(), xhdr.ulSize);
    xhdr.usEncryptionType = ENCRYPTION_TYPE_NONE;
    // Comes after the header's other changes, so that the complements match the final fields.
    xhdr.SetComplements();
    std::copy(body.begin(), body.end(), x.Load(xhdr));
    ASSERT_TRUE(x.Verify());
}
