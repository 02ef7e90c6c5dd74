/*
 * Converts the version block and the record prefix between host-order structs and their 16 stored
 * bytes. Both go through StoreWords and LoadWords, so the brace order in each Store must match
 * that in its Load. Loading checks nothing; IsValid is a separate step.
 */
#include "core/XVersion.h"

#include "core/ByteOrder.h"

namespace {

void StoreWords(BYTE* pb, const DWORD (&adw)[4], bool bBigEndian) noexcept
{
    for (int i = 0; i < 4; i++)
        bBigEndian ? StoreBE32(pb + 4 * i, adw[i]) : StoreLE32(pb + 4 * i, adw[i]);
}

void LoadWords(const BYTE* pb, DWORD (&adw)[4], bool bBigEndian) noexcept
{
    for (int i = 0; i < 4; i++)
        adw[i] = bBigEndian ? LoadBE32(pb + 4 * i) : LoadLE32(pb + 4 * i);
}

} // namespace

void EX_VERSION::Store(BYTE* pb, bool bBigEndian) const noexcept
{
    StoreWords(pb, {dwSignature, dwVersion, dwNotSignature, dwNotVersion}, bBigEndian);
}

void EX_VERSION::Load(const BYTE* pb, bool bBigEndian) noexcept
{
    DWORD adw[4];
    LoadWords(pb, adw, bBigEndian);
    *this = EX_VERSION{adw[0], adw[1], adw[2], adw[3]};
}

void XPREFIX::Store(BYTE* pb) const noexcept
{
    // Values come before complements: version 0x01030000 is stored as 01 03 00 00.
    StoreWords(pb, {dwVersion, dwLength, dwNotVersion, dwNotLength}, true);
}

void XPREFIX::Load(const BYTE* pb) noexcept
{
    DWORD adw[4];
    LoadWords(pb, adw, true);
    *this = XPREFIX{adw[0], adw[1], adw[2], adw[3]};
}
