// One typed value of a registry key, and its data as the registry calls take and give it:
// texts as UTF-16 (the W calls) or UTF-8 (the A calls) with their terminators, a REG_DWORD as
// 4 little-endian bytes, a REG_BINARY as its bytes. The value keeps the four types the store
// knows; the sizes and types the calls accept are checked here.
#pragma once

#include "platform/registry/RegTypes.h"

#include <string>
#include <vector>

struct CRegValue {
    std::u16string strName;
    DWORD dwType = REG_SZ;                  // REG_SZ, REG_MULTI_SZ, REG_DWORD or REG_BINARY
    std::vector<std::u16string> astrTexts;  // REG_SZ: one text; REG_MULTI_SZ: the strings
    std::vector<BYTE> abData;               // REG_DWORD: 4 bytes, little-endian; REG_BINARY

    // Takes the type and data given to RegSetValueEx (the name is left as it is): REG_SZ
    // keeps the text up to its first NUL, REG_MULTI_SZ the strings up to the first empty one,
    // REG_DWORD needs exactly 4 bytes, REG_BINARY keeps the bytes. ERROR_INVALID_PARAMETER for
    // another type, a REG_DWORD of another size or bytes counted without a buffer;
    // ERROR_NO_UNICODE_TRANSLATION for ill-formed UTF-8 given to the 8-bit calls (!blWide).
    LONG FromData(DWORD dwNewType, const BYTE* pb, DWORD cb, bool blWide);

    // The data as the UTF-16 calls (blWide) or the 8-bit calls give it: a text with its
    // terminator, a multi-string with an empty string after its last one.
    std::vector<BYTE> Data(bool blWide) const;

    // Gives the type and the data as RegQueryValueEx does: *pcbData is the buffer's size in
    // and the data's size out. A buffer that is too small is ERROR_MORE_DATA with the needed
    // size and is left unchanged; no buffer gives the size only; no size gives the type only.
    LONG CopyData(bool blWide, DWORD* pdwType, BYTE* pbData, DWORD* pcbData) const;
};
