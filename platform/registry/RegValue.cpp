/*
 * Turns the bytes of a registry call into a stored value and back. FromData cuts texts at their
 * NULs and keeps them as UTF-16 without terminators, whichever width they came in; Data puts the
 * terminators back in the width asked for, and CopyData fits that result to the caller's buffer. A
 * value set in one width can thus be read in the other, and the size reported is that of the
 * rebuilt data, not of the bytes once given.
 */
#include "platform/registry/RegValue.h"

#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The strings of NUL-separated text: all of them, the one after a last NUL included.
template <class Char>
std::vector<std::basic_string_view<Char>> SplitAtNul(std::basic_string_view<Char> s)
{
    std::vector<std::basic_string_view<Char>> parts;
    for (size_t b = 0;;) {
        size_t e = s.find(Char(0), b);
        parts.push_back(s.substr(b, e == s.npos ? e : e - b));
        if (e == s.npos)
            return parts;
        b = e + 1;
    }
}

} // namespace

LONG CRegValue::FromData(DWORD dwNewType, const BYTE* pb, DWORD cb, bool blWide)
{
    if (!pb && cb)
        return ERROR_INVALID_PARAMETER;
    // From here on a failure leaves the new type without data, so the caller must drop the value,
    // as SetValue does with its local one.
    dwType = dwNewType;
    astrTexts.clear();
    abData.clear();
    switch (dwNewType) {
    case REG_DWORD:
        if (cb != sizeof(DWORD))
            return ERROR_INVALID_PARAMETER;
        abData.assign(pb, pb + cb);
        return ERROR_SUCCESS;
    case REG_BINARY:
        if (cb)
            abData.assign(pb, pb + cb);
        return ERROR_SUCCESS;
    case REG_SZ:
    case REG_MULTI_SZ:
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    std::vector<std::u16string> texts;
    if (blWide) {
        // An odd last byte is dropped: 5 bytes give 2 characters.
        std::u16string all(cb / sizeof(WCHAR), u'\0');
        if (!all.empty())
            std::memcpy(all.data(), pb, all.size() * sizeof(WCHAR));
        for (auto part : SplitAtNul<char16_t>(all))
            texts.emplace_back(part);
    } else {
        std::string all(reinterpret_cast<const char*>(pb), cb);
        for (auto part : SplitAtNul<char>(all)) {
            texts.emplace_back();
            // The parts behind the first NUL are converted too, so ill-formed bytes there also
            // fail a REG_SZ that would not keep them.
            if (!Utf8ToUtf16Strict(part, texts.back()))
                return ERROR_NO_UNICODE_TRANSLATION;
        }
    }
    if (dwNewType == REG_SZ) {
        // SplitAtNul gives at least one part, so this only cuts: empty data becomes one empty
        // text.
        texts.resize(1);
    } else {
        // "a\0b\0\0" splits into "a", "b", "" and "", and keeps the first two; "a\0b" without its
        // terminators gives the same.
        auto end = std::find_if(texts.begin(), texts.end(), [](const std::u16string& t) { return t.empty(); });
        texts.erase(end, texts.end());
    }
    astrTexts = std::move(texts);
    return ERROR_SUCCESS;
}

std::vector<BYTE> CRegValue::Data(bool blWide) const
{
    if (dwType != REG_SZ && dwType != REG_MULTI_SZ)
        return abData;
    std::vector<BYTE> out;
    auto add = [&](std::u16string_view t) {
        if (blWide) {
            auto p = reinterpret_cast<const BYTE*>(t.data());
            out.insert(out.end(), p, p + t.size() * sizeof(WCHAR));
            out.insert(out.end(), sizeof(WCHAR), 0);
        } else {
            std::string s = Utf16ToUtf8(t);
            out.insert(out.end(), s.begin(), s.end());
            out.push_back(0);
        }
    };
    if (dwType == REG_SZ) {
        add(astrTexts.empty() ? std::u16string_view() : astrTexts[0]);
    } else {
        for (const auto& t : astrTexts)
            add(t);
        // "a" and "b" come out wide as 5 characters, 10 bytes; a list without strings is one lone
        // terminator.
        add(std::u16string_view());
    }
    return out;
}

LONG CRegValue::CopyData(bool blWide, DWORD* pdwType, BYTE* pbData, DWORD* pcbData) const
{
    std::vector<BYTE> data = Data(blWide);
    if (pdwType)
        *pdwType = dwType;
    // A buffer without a size would be passed over here with success, so QueryValue and
    // RegEnumValueW refuse that pair first.
    if (!pcbData)
        return ERROR_SUCCESS;
    auto cb = static_cast<DWORD>(data.size());
    LONG l = ERROR_SUCCESS;
    if (pbData) {
        if (*pcbData < cb)
            l = ERROR_MORE_DATA;
        else if (cb)
            std::memcpy(pbData, data.data(), cb);
    }
    *pcbData = cb;
    return l;
}
