// lxreg: reads and edits the registry of the stand-in (under $LEXVAN_ROOT when it is set).
#include "platform/base/PrintableText.h"
#include "platform/registry/Registry.h"
#include "platform/base/ToolOptions.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Turns one command line into one registry operation and an exit status. main picks the command by
// the first argument, and the command's function checks and converts its arguments before it opens
// or changes a key. Bad arguments travel as a CUsageError to main, while a registry error becomes
// a message on stderr and status 1 through Failed. Set builds the bytes of a value, and PrintValue
// turns such bytes back into text for Query.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // a missing key or value, or a failed registry call

constexpr char kUsage[] =
    "usage: lxreg query KEY [NAME]            print the values of KEY (or its value NAME)\n"
    "       lxreg set KEY NAME TYPE VALUE...  set a value, creating missing keys\n"
    "       lxreg delete KEY [NAME]           delete value NAME, or KEY with its subkeys\n"
    "       lxreg list KEY                    print the subkeys of KEY\n"
    "       lxreg --help | --version\n"
    "\n"
    "KEY     ROOT\\PATH, e.g. HKLM\\SOFTWARE\\Tandrel\\Lexvan\\LKG; ROOT is HKLM or\n"
    "        HKEY_LOCAL_MACHINE, HKCU or HKEY_CURRENT_USER, HKCR or HKEY_CLASSES_ROOT\n"
    "TYPE    sz (one VALUE), dword (one VALUE, decimal or 0x-hex), binary (one VALUE of\n"
    "        hex digits), multi_sz (one VALUE per string)\n"
    "\n"
    "query prints one line per value: NAME<TAB>TYPE<TAB>VALUE, TYPE one of REG_SZ,\n"
    "REG_DWORD (VALUE as 0x-hex), REG_BINARY (hex digits), REG_MULTI_SZ (the strings\n"
    "joined by \\0); control characters in names and texts are written \\t, \\n, \\r or \\xHH.\n"
    "The registry is the one under $LEXVAN_ROOT/registry when LEXVAN_ROOT is set.\n"
    "Exit status: 0 done, 1 key or value missing or the registry call failed, 2 bad usage.\n";

// Carries the words of a usage mistake up to main, which catches it. It is thrown before a command
// changes the registry, so a refused command line leaves no partial edit.
class CUsageError {
public:
    explicit CUsageError(std::string text) : m_strText(std::move(text)) {}
    const std::string& Text() const { return m_strText; }

private:
    std::string m_strText;
};

// The strict conversion refuses malformed UTF-8 instead of altering it, so a garbled name cannot
// select or create a different key or value.
std::u16string Utf16Argument(const std::string& arg)
{
    std::u16string w;
    if (!Utf8ToUtf16Strict(arg, w))
        throw CUsageError("not valid UTF-8: " + arg);
    return w;
}

// A key as written on the command line: a root and the path below it.
struct CKeyArgument {
    HKEY hRoot = nullptr;
    // Empty when the argument names just a root, as in HKLM; Delete relies on this to refuse
    // removing a whole root.
    std::u16string strPath;
    // The argument as typed, kept so that messages show the user's own spelling.
    std::string strText;

    explicit CKeyArgument(const std::string& arg) : strText(arg)
    {
        // Without a backslash sep is npos, and substr(0, npos) takes the whole argument as the
        // root.
        size_t sep = arg.find('\\');
        std::string root = arg.substr(0, sep);
        // Upper-cases ASCII letters so that hklm matches HKLM: 'k' is 107, and 107 - 32 = 75 is
        // 'K'. The path keeps its case, since this is a copy of the root part.
        for (char& c : root)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE")
            hRoot = HKEY_LOCAL_MACHINE;
        else if (root == "HKCU" || root == "HKEY_CURRENT_USER")
            hRoot = HKEY_CURRENT_USER;
        else if (root == "HKCR" || root == "HKEY_CLASSES_ROOT")
            hRoot = HKEY_CLASSES_ROOT;
        else
            throw CUsageError("unknown root key in " + arg + " (HKLM, HKCU or HKCR)");
        if (sep == std::string::npos)
            return;
        strPath = Utf16Argument(arg.substr(sep + 1));
        // Checks the path one name at a time. For SOFTWARE\Test the first round has b = 0 and e =
        // 8 and checks SOFTWARE; the second starts at b = 9, finds no further backslash and checks
        // Test up to the end. A doubled or trailing backslash produces an empty name, which goes
        // through the same check.
        for (size_t b = 0;;) {
            size_t e = strPath.find(u'\\', b);
            std::u16string_view name = std::u16string_view(strPath).substr(b, e == strPath.npos ? e : e - b);
            if (RegCheckKeyName(name) != ERROR_SUCCESS)
                throw CUsageError("invalid key name \"" + Utf16ToUtf8(name) + "\" in " + arg);
            if (e == strPath.npos)
                break;
            b = e + 1;
        }
    }
};

// Reports a failed call; a missing key or value is named as such.
int Failed(const char* pszKind, const std::string& name, LONG l)
{
    if (l == static_cast<LONG>(ERROR_FILE_NOT_FOUND))
        std::fprintf(stderr, "lxreg: %s \"%s\" not found\n", pszKind, name.c_str());
    else
        std::fprintf(stderr, "lxreg: %s \"%s\": %s\n", pszKind, name.c_str(),
                     ErrorWordsWithNumber(static_cast<DWORD>(l)).c_str());
    // The status is returned so that a command can report and leave in one statement.
    return kExitFailed;
}

// Reads stored bytes as UTF-16 units, through memcpy because a byte buffer promises no alignment
// for WCHAR. An odd last byte is dropped: five bytes give two units. Terminators stay in the
// result for the caller to cut.
std::u16string TextOf(const std::vector<BYTE>& data)
{
    std::u16string w(data.size() / sizeof(WCHAR), u'\0');
    if (!w.empty())
        std::memcpy(w.data(), data.data(), w.size() * sizeof(WCHAR));
    return w;
}

void PrintValue(std::u16string_view name, DWORD dwType, const std::vector<BYTE>& data)
{
    std::string type, value;
    std::u16string text = TextOf(data);
    switch (dwType) {
    case REG_SZ:
        type = "REG_SZ";
        // Cuts at the first terminator. When there is none, find returns npos and the whole text
        // is kept, so data stored without a terminator still prints.
        value = PrintableText(text.substr(0, text.find(u'\0')));
        break;
    case REG_MULTI_SZ:
        type = "REG_MULTI_SZ";
        // Ends at an empty string or at the end of the data, so missing final terminators do no
        // harm. For the units a, NUL, b, NUL, NUL the index b goes 0, 2, 4; text[4] is NUL, and
        // the output is a\0b.
        for (size_t b = 0; b < text.size() && text[b];) {
            size_t e = text.find(u'\0', b);
            if (b)
                value += "\\0";
            value += PrintableText(std::u16string_view(text).substr(b, e == text.npos ? e : e - b));
            b = e == text.npos ? text.size() : e + 1;
        }
        break;
    case REG_DWORD: {
        DWORD dw = 0;
        // Copies at most four bytes into a zeroed dw: shorter data leaves the other bytes 0,
        // longer data cannot overrun it.
        std::memcpy(&dw, data.data(), std::min(data.size(), sizeof dw));
        char sz[16];
        std::snprintf(sz, sizeof sz, "0x%x", dw);
        type = "REG_DWORD";
        value = sz;
        break;
    }
    default:   // REG_BINARY, the last type the store keeps
        type = "REG_BINARY";
        for (BYTE b : data) {
            char sz[4];
            std::snprintf(sz, sizeof sz, "%02x", b);
            value += sz;
        }
        break;
    }
    std::printf("%s\t%s\t%s\n", PrintableText(name).c_str(), type.c_str(), value.c_str());
}

// Owns one open key and closes it on every way out of a command, early returns included. Open is
// meant to be called once per object, since a second call would overwrite the handle in m_h before
// it is closed.
class CKey {
public:
    ~CKey()
    {
        if (m_h)
            RegCloseKey(m_h);
    }
    LONG Open(const CKeyArgument& key, REGSAM sam)
    {
        return RegOpenKeyExW(key.hRoot, key.strPath.c_str(), 0, sam, &m_h);
    }
    HKEY Get() const { return m_h; }

private:
    HKEY m_h = nullptr;
};

// Serves both forms with one enumeration. Without NAME each value is printed and running off the
// end is success; with NAME the walk stops at the match, and running off the end means the value
// was not found.
int Query(const std::vector<std::string>& args)
{
    if (args.size() < 2 || args.size() > 3)
        throw CUsageError("query takes KEY [NAME]");
    CKeyArgument keyArg(args[1]);
    std::u16string wanted = args.size() == 3 ? Utf16Argument(args[2]) : std::u16string();
    CKey key;
    if (LONG l = key.Open(keyArg, KEY_QUERY_VALUE))
        return Failed("key", keyArg.strText, l);
    // The index moves on only after a value has been read, so a retry asks for the same index
    // again.
    for (DWORD i = 0;;) {
        // The sizes are asked for again in each round because another process may add or enlarge
        // values between two calls.
        DWORD cchMaxName = 0, cbMaxData = 0;
        LONG l = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cchMaxName,
                                  &cbMaxData, nullptr, nullptr);
        if (l)
            return Failed("key", keyArg.strText, l);
        // The longest name length is reported without its terminator, but RegEnumValueW needs room
        // for one: a longest name of 5 characters takes a buffer of 6.
        std::u16string name(cchMaxName + 1, u'\0');
        std::vector<BYTE> data(cbMaxData);
        DWORD cchName = cchMaxName + 1, cb = cbMaxData, dwType = 0;
        l = RegEnumValueW(key.Get(), i, name.data(), &cchName, nullptr, &dwType, data.data(), &cb);
        if (l == static_cast<LONG>(ERROR_NO_MORE_ITEMS))
            return args.size() == 3 ? Failed("value", args[2], ERROR_FILE_NOT_FOUND) : kExitOk;
        if (l == static_cast<LONG>(ERROR_MORE_DATA))
            continue;   // the value grew meanwhile: ask for the sizes again
        if (l)
            return Failed("key", keyArg.strText, l);
        // The buffers were sized for the largest value of the key; cutting them to the returned
        // lengths keeps padding out of the output.
        name.resize(cchName);
        data.resize(cb);
        // A value asked for by name is printed with its name as stored (letter case may differ).
        if (args.size() == 2 || WcsICmp(name.c_str(), wanted.c_str()) == 0) {
            PrintValue(name, dwType, data);
            if (args.size() == 3)
                return kExitOk;
        }
        ++i;
    }
}

DWORD ParseDword(const std::string& text)
{
    // A bare "0x" is not taken as hex, because something must follow the prefix; it then fails as
    // a decimal at the 'x'.
    bool blHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string digits = blHex ? text.substr(2) : text;
    // Ten digits are enough for 4294967295 and keep v far from overflowing 64 bits, even in hex.
    // Leading zeros count towards the ten.
    if (digits.empty() || digits.size() > 10)
        throw CUsageError("not a dword: " + text);
    unsigned long long v = 0;
    for (char c : digits) {
        int d = c >= '0' && c <= '9' ? c - '0' : blHex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                              : blHex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            throw CUsageError("not a dword: " + text);
        // For 0x1F v becomes 1, then 1 * 16 + 15 = 31.
        v = v * (blHex ? 16 : 10) + static_cast<unsigned>(d);
    }
    // 4294967296 has ten digits, so it passes the length check and is stopped here.
    if (v > 0xFFFFFFFFull)
        throw CUsageError("dword out of range: " + text);
    return static_cast<DWORD>(v);
}

// Two digits make one byte, high half first: "1fA0" gives 0x1f and 0xa0. Empty text gives no
// bytes.
std::vector<BYTE> ParseBinary(const std::string& text)
{
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::vector<BYTE> data;
    // With an even length, text[i + 1] in the loop is always in range.
    if (text.size() % 2)
        throw CUsageError("binary needs an even number of hex digits: " + text);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            throw CUsageError("not hex digits: " + text);
        data.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return data;
}

// Appends the text with its terminator, which c_str() guarantees to be there: "ab" adds three
// units, six bytes. Repeated calls lay strings end to end as REG_MULTI_SZ needs.
void AppendText(std::vector<BYTE>& data, const std::u16string& text)
{
    auto p = reinterpret_cast<const BYTE*>(text.c_str());
    data.insert(data.end(), p, p + (text.size() + 1) * sizeof(WCHAR));
}

int Set(const std::vector<std::string>& args)
{
    // KEY, NAME and TYPE are enough here, because multi_sz may have no VALUE at all; the other
    // types check their count below.
    if (args.size() < 4)
        throw CUsageError("set takes KEY NAME TYPE VALUE...");
    CKeyArgument keyArg(args[1]);
    std::u16string name = Utf16Argument(args[2]);
    const std::string& type = args[3];
    std::vector<std::string> values(args.begin() + 4, args.end());
    // Left unset here: each branch below either assigns it or throws.
    DWORD dwType;
    std::vector<BYTE> data;
    if (type == "multi_sz") {
        dwType = REG_MULTI_SZ;
        for (const std::string& v : values) {
            if (v.empty())
                throw CUsageError("a multi_sz string cannot be empty (it would end the list)");
            AppendText(data, Utf16Argument(v));
        }
        // Adds the terminator that ends the list: a and b become a, NUL, b, NUL, NUL, ten bytes.
        // Without any VALUE this terminator is the whole data.
        AppendText(data, u"");
    } else {
        if (values.size() != 1)
            throw CUsageError("type " + type + " takes one VALUE");
        if (type == "sz") {
            dwType = REG_SZ;
            AppendText(data, Utf16Argument(values[0]));
        } else if (type == "dword") {
            dwType = REG_DWORD;
            DWORD dw = ParseDword(values[0]);
            data.resize(sizeof dw);
            std::memcpy(data.data(), &dw, sizeof dw);
        } else if (type == "binary") {
            dwType = REG_BINARY;
            data = ParseBinary(values[0]);
        } else {
            throw CUsageError("unknown type " + type + " (sz, dword, binary or multi_sz)");
        }
    }
    HKEY hKey = nullptr;
    // Comes after all parsing, so a bad VALUE creates no key. Keys created here remain if setting
    // the value then fails.
    LONG l = RegCreateKeyExW(keyArg.hRoot, keyArg.strPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                             nullptr, &hKey, nullptr);
    if (l)
        return Failed("key", keyArg.strText, l);
    l = RegSetValueExW(hKey, name.c_str(), 0, dwType, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(hKey);
    return l ? Failed("value", args[2], l) : kExitOk;
}

int Delete(const std::vector<std::string>& args)
{
    if (args.size() < 2 || args.size() > 3)
        throw CUsageError("delete takes KEY [NAME]");
    CKeyArgument keyArg(args[1]);
    if (args.size() == 3) {
        std::u16string name = Utf16Argument(args[2]);
        CKey key;
        if (LONG l = key.Open(keyArg, KEY_SET_VALUE))
            return Failed("key", keyArg.strText, l);
        LONG l = RegDeleteValueW(key.Get(), name.c_str());
        return l ? Failed("value", args[2], l) : kExitOk;
    }
    // With an empty path the tree deletion would be aimed at the root itself.
    if (keyArg.strPath.empty())
        throw CUsageError("a root key cannot be deleted");
    LONG l = RegDeleteTreeW(keyArg.hRoot, keyArg.strPath.c_str());
    return l ? Failed("key", keyArg.strText, l) : kExitOk;
}

int List(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        throw CUsageError("list takes KEY");
    CKeyArgument keyArg(args[1]);
    CKey key;
    if (LONG l = key.Open(keyArg, KEY_ENUMERATE_SUB_KEYS))
        return Failed("key", keyArg.strText, l);
    for (DWORD i = 0;; ++i) {
        // Key names have at most 255 characters, so 256 leaves room for the terminator.
        WCHAR szName[256];
        // The call reads cch as the buffer size and overwrites it with the name's length, so it
        // must be set anew in each round; after a name of 2 characters the next call would
        // otherwise see a buffer of 2.
        DWORD cch = 256;
        LONG l = RegEnumKeyExW(key.Get(), i, szName, &cch, nullptr, nullptr, nullptr, nullptr);
        if (l == static_cast<LONG>(ERROR_NO_MORE_ITEMS))
            return kExitOk;
        if (l)
            return Failed("key", keyArg.strText, l);
        std::printf("%s\n", PrintableText(std::u16string_view(szName, cch)).c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Declared outside the try block because the handler uses it too.
    const CToolOptions options("lxreg", kUsage);
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.empty())
            throw CUsageError("no command");
        const std::string& command = args[0];
        // Only the first argument is tried as a standard option; later ones, such as a value name
        // starting with dashes, are left to the command.
        if (const std::optional<int> status = options.Answer(command))
            return *status;
        if (command == "query")
            return Query(args);
        if (command == "set")
            return Set(args);
        if (command == "delete")
            return Delete(args);
        if (command == "list")
            return List(args);
        throw CUsageError("unknown command " + command);
    } catch (const CUsageError& e) {
        return options.UsageError(e.Text());
    }
}
