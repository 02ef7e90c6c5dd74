/*
 * Converts a registry key between its in-memory form and a line-based text, and maps key names to
 * folder names. Parse cuts the text into lines, CLineReader takes the tokens of each, and
 * ParseValue picks the reader for the value's type; Format writes the same syntax, with
 * AppendQuoted as the counterpart of CLineReader::Quoted, so a change to one side needs the same
 * change on the other. Comparison, ordering and FolderName all fold case through WcToLowerAscii
 * and must keep agreeing on which names are equal.
 */
#include "platform/registry/RegKeyFile.h"

#include "platform/base/Utf16.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kMaxFolderName = 200;   // longer encodings are cut and hashed
// The cut leaves room for the "%~" and 16 hash digits: at most 180 + 2 + 16 = 198 bytes. Changing
// either limit moves keys with long names to other folders, where existing ones would no longer be
// found.
constexpr size_t kFolderNameCut = 180;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The digits are a minimum width, padded with zeros: 0x1F with 4 digits gives "001f". The buffer
// holds the 16 digits of the largest 64-bit value.
void AppendHex(std::string& s, unsigned long long v, int digits)
{
    char sz[24];
    std::snprintf(sz, sizeof sz, "%0*llx", digits, v);
    s += sz;
}

// Appends the characters at t[i] (one unit, or a surrogate pair) as UTF-8 when they form a
// character; returns the units used, 0 for a lone surrogate.
size_t AppendCharacter(std::string& s, std::u16string_view t, size_t i)
{
    if (IsHighSurrogate(t[i]) && i + 1 < t.size() && IsLowSurrogate(t[i + 1])) {
        s += Utf16ToUtf8(t.substr(i, 2));
        return 2;
    }
    if (IsSurrogate(t[i]))
        return 0;
    s += Utf16ToUtf8(t.substr(i, 1));
    return 1;
}

// A double-quoted text: '"', '\' and control characters escaped, lone surrogates as \uxxxx,
// everything else as UTF-8.
void AppendQuoted(std::string& s, std::u16string_view t)
{
    s += '"';
    for (size_t i = 0; i < t.size();) {
        char16_t c = t[i];
        switch (c) {
        case u'"': s += "\\\""; ++i; continue;
        case u'\\': s += "\\\\"; ++i; continue;
        case u'\n': s += "\\n"; ++i; continue;
        case u'\r': s += "\\r"; ++i; continue;
        case u'\t': s += "\\t"; ++i; continue;
        default: break;
        }
        // A lone surrogate has no UTF-8 form, so AppendCharacter returns 0 for it and control
        // falls through to the escape below. A unit never needs more than four digits, which is
        // exactly what Quoted reads back.
        if (c >= 0x20 && c != 0x7F) {
            if (size_t n = AppendCharacter(s, t, i)) {
                i += n;
                continue;
            }
        }
        s += "\\u";
        AppendHex(s, c, 4);
        ++i;
    }
    s += '"';
}

// Reads the tokens of one line.
class CLineReader {
public:
    explicit CLineReader(std::string_view line) : m_s(line) {}

    bool AtEnd()
    {
        SkipBlanks();
        return m_i == m_s.size();
    }
    bool AtComment()
    {
        SkipBlanks();
        return m_i < m_s.size() && m_s[m_i] == '#';
    }
    std::string_view Word()
    {
        SkipBlanks();
        size_t b = m_i;
        while (m_i < m_s.size() && !IsBlank(m_s[m_i]))
            ++m_i;
        return m_s.substr(b, m_i - b);
    }
    bool Quoted(std::u16string& out);

private:
    // A carriage return is not a blank, so a key or value line that ends in CR LF is refused.
    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
    void SkipBlanks()
    {
        while (m_i < m_s.size() && IsBlank(m_s[m_i]))
            ++m_i;
    }

    std::string_view m_s;
    size_t m_i = 0;
};

// Reads one quoted text into out, replacing what it held. On false, out may hold the part read so
// far.
bool CLineReader::Quoted(std::u16string& out)
{
    SkipBlanks();
    if (m_i >= m_s.size() || m_s[m_i] != '"')
        return false;
    ++m_i;
    out.clear();
    std::string pending;   // literal UTF-8 not yet converted
    // Literal bytes are collected and converted together, since one character may span several
    // bytes. They must be flushed before each escape to keep the order: for a\nb, "a" is
    // converted, then the newline is added, and "b" follows at the closing quote.
    auto flush = [&] {
        std::u16string w;
        if (!Utf8ToUtf16Strict(pending, w))
            return false;
        out += w;
        pending.clear();
        return true;
    };
    while (m_i < m_s.size()) {
        char c = m_s[m_i++];
        if (c == '"')
            return flush();
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
        if (c != '\\') {
            pending += c;
            continue;
        }
        if (!flush() || m_i >= m_s.size())
            return false;
        char e = m_s[m_i++];
        switch (e) {
        case '"': out += u'"'; break;
        case '\\': out += u'\\'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'u': {
            if (m_s.size() - m_i < 4)
                return false;
            unsigned v = 0;
            for (int k = 0; k < 4; ++k) {
                int d = HexDigit(m_s[m_i++]);
                if (d < 0)
                    return false;
                v = v * 16 + static_cast<unsigned>(d);
            }
            if (v == 0)
                return false;   // names and texts never hold a NUL
            // The unit is stored as it is, even half of a surrogate pair; this is how a lone
            // surrogate survives being written and read.
            out += static_cast<char16_t>(v);
            break;
        }
        default: return false;
        }
    }
    return false;   // no closing quote
}

bool ParseHexBytes(std::string_view hex, std::vector<BYTE>& out)
{
    if (hex.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
}

bool ParseDword(std::string_view word, std::vector<BYTE>& out)
{
    // "0x" and one to eight digits, so the sum below cannot overflow a DWORD.
    if (word.size() < 3 || word.size() > 10 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X'))
        return false;
    DWORD dw = 0;
    for (char c : word.substr(2)) {
        int d = HexDigit(c);
        if (d < 0)
            return false;
        dw = dw * 16 + static_cast<DWORD>(d);
    }
    // Lowest byte first, whatever the machine's byte order: 0x12345678 becomes 78 56 34 12. Format
    // puts the bytes together in the same order.
    out = {static_cast<BYTE>(dw), static_cast<BYTE>(dw >> 8), static_cast<BYTE>(dw >> 16),
           static_cast<BYTE>(dw >> 24)};
    return true;
}

// Expects a fresh v, because texts are appended to its list. The value's name may be empty, unlike
// a key's name in Parse.
bool ParseValue(CLineReader& r, CRegValue& v)
{
    if (!r.Quoted(v.strName))
        return false;
    std::string_view type = r.Word();
    if (type == "sz") {
        v.dwType = REG_SZ;
        v.astrTexts.emplace_back();
        if (!r.Quoted(v.astrTexts.back()))
            return false;
    } else if (type == "multi_sz") {
        v.dwType = REG_MULTI_SZ;
        while (!r.AtEnd()) {
            v.astrTexts.emplace_back();
            // An empty string would end the list when read, so the list never holds one.
            if (!r.Quoted(v.astrTexts.back()) || v.astrTexts.back().empty())
                return false;
        }
    } else if (type == "dword") {
        v.dwType = REG_DWORD;
        if (!ParseDword(r.Word(), v.abData))
            return false;
    } else if (type == "binary") {
        v.dwType = REG_BINARY;
        // With nothing after the type, Word gives an empty view and the value has no bytes, which
        // is how Format writes empty data.
        if (!ParseHexBytes(r.Word(), v.abData))
            return false;
    } else {
        return false;
    }
    // Nothing may follow the data, not even a comment: '#' counts only at the start of a line.
    return r.AtEnd();
}

} // namespace

bool RegNamesEqual(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (WcToLowerAscii(a[i]) != WcToLowerAscii(b[i]))
            return false;
    }
    return true;
}

// Folding to lower case decides where the signs between 'Z' and 'a' go: '_' (0x5F) sorts before
// "B", which compares as 'b' (0x62). A name that is a prefix of another comes first.
bool RegNameLess(std::u16string_view a, std::u16string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
        return WcToLowerAscii(x) < WcToLowerAscii(y);
    });
}

// Starts by clearing both members. On false they keep the lines read before the bad one, so the
// caller must not use them. A last line without a newline is read like the others.
bool CRegKeyFile::Parse(std::string_view text)
{
    m_strName.clear();
    m_aValues.clear();
    bool blNamed = false;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        CLineReader r(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (r.AtEnd() || r.AtComment())
            continue;
        std::string_view keyword = r.Word();
        if (keyword == "key") {
            // At most one key line, with a name that is not empty; an empty m_strName after
            // success therefore means that the file had no such line.
            if (blNamed || !r.Quoted(m_strName) || m_strName.empty() || !r.AtEnd())
                return false;
            blNamed = true;
        } else if (keyword == "value") {
            CRegValue v;
            // A second value whose name differs only in letter case is refused, since Find could
            // never reach it.
            if (!ParseValue(r, v) || Find(v.strName))
                return false;
            m_aValues.push_back(std::move(v));
        } else {
            return false;
        }
    }
    return true;
}

std::string CRegKeyFile::Format() const
{
    std::string s = "# Lexvan registry key: one value a line (see docs/platform.md; edit with lxreg)\n";
    if (!m_strName.empty()) {
        s += "key ";
        AppendQuoted(s, m_strName);
        s += '\n';
    }
    for (const CRegValue& v : m_aValues) {
        s += "value ";
        AppendQuoted(s, v.strName);
        switch (v.dwType) {
        case REG_SZ:
            s += " sz ";
            AppendQuoted(s, v.astrTexts.empty() ? std::u16string_view() : v.astrTexts[0]);
            break;
        case REG_MULTI_SZ:
            s += " multi_sz";
            for (const auto& t : v.astrTexts) {
                s += ' ';
                AppendQuoted(s, t);
            }
            break;
        case REG_DWORD: {
            DWORD dw = 0;
            // Bytes that are missing count as zero: 34 12 alone is written as 0x00001234.
            for (size_t i = 0; i < 4 && i < v.abData.size(); ++i)
                dw |= static_cast<DWORD>(v.abData[i]) << (8 * i);
            s += " dword 0x";
            AppendHex(s, dw, 8);
            break;
        }
        default:
            s += " binary";
            if (!v.abData.empty())
                s += ' ';
            for (BYTE b : v.abData)
                AppendHex(s, b, 2);
            break;
        }
        s += '\n';
    }
    return s;
}

// The pointer leads into m_aValues and is good only until values are added or removed.
CRegValue* CRegKeyFile::Find(std::u16string_view strName)
{
    for (CRegValue& v : m_aValues) {
        if (RegNamesEqual(v.strName, strName))
            return &v;
    }
    return nullptr;
}

const CRegValue* CRegKeyFile::Find(std::u16string_view strName) const
{
    return const_cast<CRegKeyFile*>(this)->Find(strName);
}

bool CRegKeyFile::Remove(std::u16string_view strName)
{
    auto it = std::find_if(m_aValues.begin(), m_aValues.end(),
                           [&](const CRegValue& v) { return RegNamesEqual(v.strName, strName); });
    if (it == m_aValues.end())
        return false;
    m_aValues.erase(it);
    return true;
}

std::string CRegKeyFile::FolderName(std::u16string_view strName)
{
    std::u16string folded(strName);
    for (char16_t& c : folded)
        c = WcToLowerAscii(c);

    std::string s;
    size_t cbCut = 0;   // the longest encoded prefix that ends within kFolderNameCut bytes
    for (size_t i = 0; i < folded.size();) {
        char16_t c = folded[i];
        // '%' is not in the plain set and becomes "%0025", so a name cannot imitate an escape.
        // "A/b" gives "a%002fb".
        bool blPlain = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                       (c < 0x80 && std::u16string_view(u" -_.,+()").find(c) != std::u16string_view::npos);
        if (c == u'.' && i == 0)
            blPlain = false;   // no folder of a key starts with '.': those are the store's own
        if (blPlain) {
            s += static_cast<char>(c);
            ++i;
        } else if (size_t n = c >= 0x80 ? AppendCharacter(s, folded, i) : 0) {
            i += n;
        } else {
            s += '%';
            AppendHex(s, c, 4);
            ++i;
        }
        // Measured after each whole character or escape, so the cut splits neither: if 178 bytes
        // grow to 181, cbCut stays 178.
        if (s.size() <= kFolderNameCut)
            cbCut = s.size();
    }
    if (s.size() <= kMaxFolderName)
        return s;

    unsigned long long h = 0xCBF29CE484222325ull;   // FNV-1a over the folded units
    // Hashing the folded units gives the same folder for any letter case. Two long names could
    // still share one, so OpenSubkey also compares the name stored in the key file.
    for (char16_t c : folded) {
        for (int k = 0; k < 2; ++k) {
            h ^= static_cast<BYTE>(c >> (8 * k));
            h *= 0x100000001B3ull;
        }
    }
    s.resize(cbCut);
    // No encoded name contains "%~", because '%' is otherwise followed by four hex digits; a cut
    // name cannot be mistaken for a complete one.
    s += "%~";
    AppendHex(s, h, 16);
    return s;
}
