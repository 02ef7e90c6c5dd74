/*
 * Tests a registry API whose keys are folders and whose values are lines in a text file, by
 * calling the Reg functions and comparing return codes, output buffers and, in some tests, the
 * files on disk. Each test starts from the sandbox fixture, creates the keys it needs under a
 * predefined root, and then works through handles held in CTestKey or a plain HKEY. Many checks
 * preset the output variables to a marker value, because what a failed call leaves unchanged is
 * part of the contract. The order of steps inside a test matters, since later checks build on keys
 * and values made earlier.
 */
#include "RegistryTestSupport.h"

#include "platform/base/Utf16.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Registry = CSandboxTest;

// Collects names by raising the index until a call fails. Any error ends the loop, not only the
// end of the list, so a failure shows up as a short list. The buffer of 300 exceeds the
// 255-character limit on names plus a terminator.
std::vector<std::u16string> Subkeys(HKEY hKey)
{
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        char16_t sz[300];
        DWORD cch = 300;
        if (RegEnumKeyExW(hKey, i, sz, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return names;
        names.emplace_back(sz, cch);
    }
}

// The length is passed explicitly because the test data contains zero bytes, which would end a C
// string early.
std::vector<BYTE> Bytes(const void* p, size_t cb)
{
    auto b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + cb);
}

// The value's type and data as RegQueryValueExW gives them.
std::vector<BYTE> Query(HKEY hKey, const char16_t* pszName, DWORD* pdwType = nullptr)
{
    // Asks for the size first with a null buffer, then for the data. EXPECT is used because ASSERT
    // can only return from a void function; if the first call fails, cb stays 0 and the result is
    // empty.
    DWORD cb = 0;
    EXPECT_EQ(RegQueryValueExW(hKey, pszName, nullptr, pdwType, nullptr, &cb), ERROR_SUCCESS);
    std::vector<BYTE> data(cb);
    EXPECT_EQ(RegQueryValueExW(hKey, pszName, nullptr, pdwType, data.data(), &cb), ERROR_SUCCESS);
    return data;
}

TEST_F(Registry, CreateOpenAndNamesCaseInsensitiveCasePreserved)
{
    CTestKey key;
    DWORD dwDisposition = 0;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan", key, &dwDisposition), ERROR_SUCCESS);
    EXPECT_EQ(dwDisposition, REG_CREATED_NEW_KEY);
    CTestKey again;
    // The same path in other letter case must find the existing key rather than make a second one.
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"software\\TANDREL\\lexvan", again, &dwDisposition), ERROR_SUCCESS);
    EXPECT_EQ(dwDisposition, REG_OPENED_EXISTING_KEY);

    CTestKey opened;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\tandrel", 0, KEY_READ, &opened), ERROR_SUCCESS);
    // The listing shows the spelling from the first creation, not the "lexvan" of the second call.
    EXPECT_EQ(Subkeys(opened), std::vector<std::u16string>{u"Lexvan"});

    ASSERT_EQ(SetDword(key, u"Exit code", 0x200), ERROR_SUCCESS);
    // Written through the other handle: both refer to one key, so this replaces 0x200 with 1 and
    // adds no second value.
    ASSERT_EQ(SetDword(again, u"EXIT CODE", 1), ERROR_SUCCESS);
    char16_t szName[32];
    DWORD cchName = 32;
    ASSERT_EQ(RegEnumValueW(key, 0, szName, &cchName, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(szName), u"Exit code");   // one value, with its first name
    EXPECT_EQ(RegEnumValueW(key, 1, szName, &cchName, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(Query(key, u"exit CODE"), Bytes("\x01\0\0\0", 4));

    // Starts non-null so that the check below proves the failed open cleared the handle.
    HKEY hMissing = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nobody", 0, KEY_READ, &hMissing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(hMissing, nullptr);
}

TEST_F(Registry, KeyNamesRoundTripAnyText)
{
    CTestKey parent;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Names", parent), ERROR_SUCCESS);
    // Names picked to strain the mapping from key name to folder name: characters that are special
    // in paths or in the escape scheme, a surrogate without its partner, and names at the
    // 255-character limit. The last two differ only in their final character, so cutting alone
    // would make them collide.
    std::vector<std::u16string> names = {
        u"A",
        u"%0041",                       // looks like the store's own escape of "A"
        u".hidden",
        u"...",
        u"with space and (parens), plus+",
        u"quote\" star* colon: pipe| lt< gt> question?",
        u"tab\tnew\nline",
        u"\u00E9",                      // é and É are different names: only A-Z fold
        u"\u00C9",
        u"smile \U0001F600",
        std::u16string(u"lone ") + char16_t(0xD800) + u" surrogate",
        std::u16string(255, u'\u5B57'), // 765 bytes of UTF-8: stored under a cut name
        std::u16string(254, u'%') + u"1",
        std::u16string(254, u'%') + u"2",   // shares its cut prefix with the one above
    };
    for (const auto& name : names) {
        CTestKey key;
        DWORD dwDisposition = 0;
        ASSERT_EQ(CreateKey(parent, name.c_str(), key, &dwDisposition), ERROR_SUCCESS) << Utf16ToUtf8(name);
        // Being reported as new shows that no earlier name in the list landed on the same folder.
        EXPECT_EQ(dwDisposition, REG_CREATED_NEW_KEY) << Utf16ToUtf8(name);
        // Each key stores its own name as its default value, so the lookup below can tell whether
        // it reached the right key.
        ASSERT_EQ(SetString(key, u"", name), ERROR_SUCCESS);
    }
    std::vector<std::u16string> listed;
    for (DWORD i = 0;; ++i) {
        char16_t sz[300];
        DWORD cch = 300;
        LONG l = RegEnumKeyExW(parent, i, sz, &cch, nullptr, nullptr, nullptr, nullptr);
        // This loop is written out rather than using Subkeys, so that an error during listing
        // fails the test instead of ending the list.
        if (l == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(l, ERROR_SUCCESS);
        listed.emplace_back(sz, cch);
    }
    EXPECT_EQ(listed.size(), names.size());
    for (const auto& name : names) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << Utf16ToUtf8(name);
        std::u16string upper = name;
        for (auto& c : upper)
            c = WcToUpperAscii(c);
        CTestKey key;
        ASSERT_EQ(RegOpenKeyExW(parent, upper.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << Utf16ToUtf8(name);
        std::u16string text;
        ASSERT_EQ(GetString(key, nullptr, text), ERROR_SUCCESS);
        EXPECT_EQ(text, name);
    }
}

TEST_F(Registry, RefusesPathsThatLeaveOneComponentPerName)
{
    // Two kinds of refusal: a component that is not a valid name gives ERROR_INVALID_NAME,
    // wherever it stands in the path, while an empty component (leading, doubled or trailing
    // backslash) gives ERROR_BAD_PATHNAME. The 256-character name is one over the limit.
    struct Case {
        std::u16string path;
        DWORD dwError;
    } cases[] = {
        {u"a/b", ERROR_INVALID_NAME},
        {u"/etc", ERROR_INVALID_NAME},
        {u".", ERROR_INVALID_NAME},
        {u"..", ERROR_INVALID_NAME},
        {u"a\\..\\b", ERROR_INVALID_NAME},
        {u"..\\..\\..\\escaped", ERROR_INVALID_NAME},
        {u"a\\.\\b", ERROR_INVALID_NAME},
        {std::u16string(256, u'x'), ERROR_INVALID_NAME},
        {u"\\a", ERROR_BAD_PATHNAME},
        {u"a\\\\b", ERROR_BAD_PATHNAME},
        {u"a\\", ERROR_BAD_PATHNAME},
    };
    for (const auto& c : cases) {
        CTestKey key;
        // Create, open and delete must agree on the error. If one of them skipped the check, ".."
        // could lead it to a folder outside the store.
        EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, c.path.c_str(), key), static_cast<LONG>(c.dwError)) << Utf16ToUtf8(c.path);
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.path.c_str(), 0, KEY_READ, &key), static_cast<LONG>(c.dwError));
        EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, c.path.c_str()), static_cast<LONG>(c.dwError));
    }
    // A single name is checked as one component: a separator in it is refused too.
    EXPECT_EQ(RegCheckKeyName(u"Message Handler 1"), ERROR_SUCCESS);
    EXPECT_EQ(RegCheckKeyName(u"a\\b"), ERROR_INVALID_NAME);
    // The explicit length of 3 keeps the embedded NUL in the view; without it the view would end
    // after "a" and be valid.
    EXPECT_EQ(RegCheckKeyName(std::u16string_view(u"a\0b", 3)), ERROR_INVALID_NAME);
    EXPECT_EQ(RegCheckKeyName(u""), ERROR_INVALID_NAME);
    EXPECT_EQ(RegCheckKeyName(std::u16string(255, u'x')), ERROR_SUCCESS);

    // Nothing was made anywhere: the names are refused before any folder is touched.
    EXPECT_TRUE(std::filesystem::is_empty(Root()));
}

TEST_F(Registry, QueriedTextsAreTerminatedAndSizedWithMoreData)
{
    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Values", key), ERROR_SUCCESS);
    std::u16string path = u"/etc/lexvan/server.lxc";
    // Written without its terminator: read back with it.
    ASSERT_EQ(RegSetValueExW(key, u"Config path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.data()),
                             static_cast<DWORD>(path.size() * 2)),
              ERROR_SUCCESS);
    // The path has 22 characters, so 44 bytes are written and 46 are needed to read them back.
    const DWORD cbNeeded = static_cast<DWORD>((path.size() + 1) * 2);

    DWORD dwType = 0, cb = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Config path", nullptr, &dwType, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(dwType, REG_SZ);
    EXPECT_EQ(cb, cbNeeded);

    // Eight bytes more than needed, filled with a marker, so that a write past the stated size
    // would show.
    std::vector<BYTE> buffer(cbNeeded + 8, 0xAB);
    cb = cbNeeded - 2;   // room for the characters but not the terminator
    EXPECT_EQ(RegQueryValueExW(key, u"Config path", nullptr, &dwType, buffer.data(), &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, cbNeeded);
    // The whole buffer is still the marker: text that does not fit is not copied in part.
    EXPECT_EQ(buffer, std::vector<BYTE>(cbNeeded + 8, 0xAB));

    cb = cbNeeded;
    EXPECT_EQ(RegQueryValueExW(key, u"Config path", nullptr, &dwType, buffer.data(), &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, cbNeeded);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data())), path);
    // The first byte after the 46 is untouched, so exactly the reported size was written.
    EXPECT_EQ(buffer[cbNeeded], 0xAB);

    // A data buffer without a size gives the call no capacity to respect, so it is refused.
    EXPECT_EQ(RegQueryValueExW(key, u"Config path", nullptr, nullptr, buffer.data(), nullptr), ERROR_INVALID_PARAMETER);
    // Marker values show that a missing value changes neither the type nor the size.
    dwType = 77;
    cb = 77;
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &dwType, buffer.data(), &cb), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(dwType, 77u);
    EXPECT_EQ(cb, 77u);
}

TEST_F(Registry, SetValueKeepsWhatEachTypeMeans)
{
    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Types", key), ERROR_SUCCESS);
    // An empty vector passes size 0, possibly with a null pointer, which must be accepted for the
    // empty cases below.
    auto set = [&](const char16_t* name, DWORD type, std::vector<BYTE> data) {
        return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
    };
    // Takes a view so that embedded NULs count; the cases give each length explicitly for the same
    // reason.
    auto units = [](std::u16string_view s) { return Bytes(s.data(), s.size() * 2); };
    // Pairs the bytes written with the bytes expected back. Text is cut at its first NUL and
    // always ends in one: the 5 bytes of "sz odd size" lose their half unit and come back as "ab"
    // plus NUL, 6 bytes. A list ends at its first empty string: "a", NUL, "b" grows from 3 units
    // to 5, gaining the end of "b" and the end of the list. An empty list reads as a single NUL.
    // DWORD and binary data come back unchanged.
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> written;
        std::vector<BYTE> read;
    } cases[] = {
        {u"sz", REG_SZ, units(std::u16string_view(u"abc\0", 4)), units(std::u16string_view(u"abc\0", 4))},
        {u"sz up to its NUL", REG_SZ, units(std::u16string_view(u"ab\0cd\0", 6)), units(std::u16string_view(u"ab\0", 3))},
        {u"sz odd size", REG_SZ, Bytes("a\0b\0c", 5), units(std::u16string_view(u"ab\0", 3))},
        {u"sz empty", REG_SZ, {}, units(std::u16string_view(u"\0", 1))},
        {u"multi", REG_MULTI_SZ, units(std::u16string_view(u"a\0bc\0\0", 6)), units(std::u16string_view(u"a\0bc\0\0", 6))},
        {u"multi unterminated", REG_MULTI_SZ, units(std::u16string_view(u"a\0b", 3)), units(std::u16string_view(u"a\0b\0\0", 5))},
        {u"multi ends at empty", REG_MULTI_SZ, units(std::u16string_view(u"a\0\0b\0\0", 6)), units(std::u16string_view(u"a\0\0", 3))},
        {u"multi empty", REG_MULTI_SZ, {}, units(std::u16string_view(u"\0", 1))},
        {u"dword", REG_DWORD, Bytes("\x88\x13\0\0", 4), Bytes("\x88\x13\0\0", 4)},
        {u"binary", REG_BINARY, Bytes("\0\x01\xFF\0", 4), Bytes("\0\x01\xFF\0", 4)},
        {u"binary empty", REG_BINARY, {}, {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set(c.name, c.type, c.written), ERROR_SUCCESS) << Utf16ToUtf8(c.name);
        DWORD dwType = 0;
        EXPECT_EQ(Query(key, c.name, &dwType), c.read) << Utf16ToUtf8(c.name);
        EXPECT_EQ(dwType, c.type);
    }
    // A DWORD must be exactly 4 bytes; it is not padded.
    EXPECT_EQ(set(u"short dword", REG_DWORD, Bytes("\x01\x02", 2)), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(set(u"qword", 11, Bytes("12345678", 8)), ERROR_INVALID_PARAMETER);
    // A null pointer is an error only with a size above zero; a null pointer with size 0 stores an
    // empty value, as the next test does.
    EXPECT_EQ(RegSetValueExW(key, u"null data", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    // The default value: a null name and the empty name are the same.
    ASSERT_EQ(SetString(key, nullptr, u"default"), ERROR_SUCCESS);
    std::u16string text;
    ASSERT_EQ(GetString(key, u"", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"default");
}

// Pins down the exact file text, so a change to the format, the header or the order of lines must
// be made here too.
TEST_F(Registry, ValuesFileIsOneReadableLinePerValue)
{
    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan\\LKG", key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"Port", 5000), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, u"IP address", u"127.0.0.1"), ERROR_SUCCESS);
    BYTE cookie[16];
    // Multiplying by 17 repeats the hex digit: 1 gives 0x11 and 15 gives 0xFF, so the file shows
    // 0011 up to ff.
    for (int i = 0; i < 16; ++i)
        cookie[i] = static_cast<BYTE>(i * 17);
    ASSERT_EQ(RegSetValueExW(key, u"Cookie", 0, REG_BINARY, cookie, 16), ERROR_SUCCESS);
    std::u16string odd = std::u16string(u"q\"b\\n\nt\te\u00E9\U0001F600") + char16_t(0xDC00) + char16_t(0x1F);
    ASSERT_EQ(SetString(key, u"Odd \"name\"", odd), ERROR_SUCCESS);
    // Nine units, counting both inner terminators and the final one, hence the 18 bytes passed
    // below.
    std::u16string multi(u"one\0two\0\0", 9);
    ASSERT_EQ(RegSetValueExW(key, u"List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()), 18),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    // Folder names are lower case, so the "key" line is what preserves the spelling "LKG". Values
    // stand in the order they were written, and 5000 appears as 0x00001388. An empty binary value
    // ends after its type word.
    EXPECT_EQ(ReadFile(Machine() / "software" / "tandrel" / "lexvan" / "lkg" / ".values"),
              "# Lexvan registry key: one value a line (see docs/platform.md; edit with lxreg)\n"
              "key \"LKG\"\n"
              "value \"Port\" dword 0x00001388\n"
              "value \"IP address\" sz \"127.0.0.1\"\n"
              "value \"Cookie\" binary 00112233445566778899aabbccddeeff\n"
              "value \"Odd \\\"name\\\"\" sz \"q\\\"b\\\\n\\nt\\te\xC3\xA9\xF0\x9F\x98\x80\\udc00\\u001f\"\n"
              "value \"List\" multi_sz \"one\" \"two\"\n"
              "value \"Empty\" binary\n");
    // Read back through a new handle, from the file alone.
    CTestKey reread;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tandrel\\Lexvan\\LKG", 0, KEY_READ, &reread), ERROR_SUCCESS);
    std::u16string text;
    // The name is looked up in other letter case and has quotes in it, so both its unescaping and
    // its case folding are tested.
    ASSERT_EQ(GetString(reread, u"odd \"NAME\"", text), ERROR_SUCCESS);
    EXPECT_EQ(text, odd);
}

TEST_F(Registry, CorruptFileIsReportedAndLeftAlone)
{
    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Broken", key), ERROR_SUCCESS);
    auto file = Machine() / "broken" / ".values";
    // Three sorts of damage: a string without its closing quote, two names that differ only in
    // case, and an unknown type word. In the second and third the lines before the bad one are
    // well formed, yet the file is rejected as a whole.
    for (std::string garbage : {"key \"Broken\"\nvalue \"x\" sz \"unterminated\n",
                                "key \"Broken\"\nvalue \"x\" sz \"a\"\nvalue \"X\" dword 0x1\n",   // a name twice
                                "key \"Broken\"\nvalue \"x\" qword 0x1\n"}) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the calls below read it.
        std::ofstream(file) << garbage;
        std::u16string text;
        // The handle was opened while the file was still good, so the error shows that the file is
        // read again after opening.
        EXPECT_EQ(GetString(key, u"x", text), ERROR_REGISTRY_CORRUPT) << garbage;
        // A write must fail too, since storing "y" would mean rewriting a file that could not be
        // understood. The last check in the loop confirms that its bytes are the same.
        EXPECT_EQ(SetString(key, u"y", u"new"), ERROR_REGISTRY_CORRUPT);
        CTestKey reopened;
        EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Broken", reopened), ERROR_REGISTRY_CORRUPT);
        EXPECT_EQ(ReadFile(file), garbage);
    }
}

TEST_F(Registry, DeletedKeysAndTheirHandles)
{
    CTestKey parent, child, grandchild;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"P", parent), ERROR_SUCCESS);
    ASSERT_EQ(CreateKey(parent, u"Child", child), ERROR_SUCCESS);
    ASSERT_EQ(CreateKey(child, u"Grandchild", grandchild), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(grandchild, u"Status", 2), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyW(parent, u"Child"), ERROR_ACCESS_DENIED);   // it has a subkey
    EXPECT_EQ(RegDeleteKeyW(parent, u"Nobody"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(parent, u""), ERROR_INVALID_PARAMETER);
    // Goes from the root by path in other letter case, while the handle to the same key stays
    // open.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"p\\child\\GRANDCHILD"), ERROR_SUCCESS);
    // A handle that outlives its key gets ERROR_KEY_DELETED on writes and reads; it must not bring
    // the key back.
    EXPECT_EQ(SetDword(grandchild, u"Status", 1), ERROR_KEY_DELETED);
    DWORD cb = 4;
    EXPECT_EQ(RegQueryValueExW(grandchild, u"Status", nullptr, nullptr, nullptr, &cb), ERROR_KEY_DELETED);

    CTestKey again;
    // Makes the grandchild again so that the tree delete has a level below Child to remove.
    ASSERT_EQ(CreateKey(child, u"Grandchild", again), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"P\\Child"), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(child, u"x", 1), ERROR_KEY_DELETED);
    CTestKey under;
    // Creating below a deleted key must fail, otherwise the folder of Child would reappear with
    // the new one.
    EXPECT_EQ(CreateKey(child, u"New", under), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"P\\Child"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Subkeys(parent), std::vector<std::u16string>{});
    // Nothing is left of the deleted keys on disk.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(Machine() / "p"))
        left.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before comparing. The two
    // files left belong to P itself.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".lock", ".values"}));

    ASSERT_EQ(SetDword(parent, u"v", 1), ERROR_SUCCESS);
    // Value names ignore case on deletion as well; the second attempt finds nothing.
    EXPECT_EQ(RegDeleteValueW(parent, u"V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(parent, u"v"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, EnumerationAndKeyInformation)
{
    CTestKey key;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"Enum", key), ERROR_SUCCESS);
    for (const char16_t* name : {u"b", u"Alpha", u"c"}) {
        CTestKey sub;
        ASSERT_EQ(CreateKey(key, name, sub), ERROR_SUCCESS);
    }
    // Subkeys are listed by name, not in the order of creation, which was b, Alpha, c.
    EXPECT_EQ(Subkeys(key), (std::vector<std::u16string>{u"Alpha", u"b", u"c"}));

    char16_t sz[8] = u"unset";
    char16_t szClass[8] = u"x";
    // Five characters hold "Alpha" but not its terminator, so the first call must fail.
    DWORD cch = 5, cchClass = 8;
    EXPECT_EQ(RegEnumKeyExW(key, 0, sz, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(cch, 6u);   // "Alpha" and its terminator
    cch = 6;
    FILETIME ft{};
    EXPECT_EQ(RegEnumKeyExW(key, 0, sz, &cch, nullptr, szClass, &cchClass, &ft), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(sz), u"Alpha");
    // The count means two things: with ERROR_MORE_DATA it is the room needed including the
    // terminator (6), on success the length without it (5).
    EXPECT_EQ(cch, 5u);
    // Keys report an empty class, so the marker "x" is overwritten and the length becomes 0.
    EXPECT_EQ(szClass[0], 0);
    EXPECT_EQ(cchClass, 0u);
    EXPECT_NE(FileTimeToU64(ft), 0u);
    cch = 8;
    // There are three subkeys, so index 3 is the first one past the end.
    EXPECT_EQ(RegEnumKeyExW(key, 3, sz, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    ASSERT_EQ(SetString(key, u"Second", u"a longer text"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"First value name", 7), ERROR_SUCCESS);
    // Replaces the data of "Second" but keeps its position and spelling. Values are listed in the
    // order they were first written, unlike subkeys.
    ASSERT_EQ(SetString(key, u"second", u"x"), ERROR_SUCCESS);   // keeps its place
    char16_t szName[32];
    DWORD cchName = 32, dwType = 0, cb = 0;
    EXPECT_EQ(RegEnumValueW(key, 0, szName, &cchName, nullptr, &dwType, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(szName), u"Second");
    // "x" and its terminator are two units, 4 bytes.
    EXPECT_EQ(cb, 4u);
    BYTE data[4];
    // The data buffer is large enough, so the failure comes from the name alone: "First value
    // name" has 16 characters and needs 17.
    cchName = 4;
    cb = 4;
    EXPECT_EQ(RegEnumValueW(key, 1, szName, &cchName, nullptr, &dwType, data, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cchName, 17u);
    cchName = 17;
    EXPECT_EQ(RegEnumValueW(key, 1, szName, &cchName, nullptr, &dwType, data, &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(szName), u"First value name");
    EXPECT_EQ(dwType, REG_DWORD);

    // The maximum name lengths leave out the terminator (5 and 16), while the maximum data size
    // counts bytes as read: both values take 4, and the longer text replaced above no longer
    // counts.
    DWORD cSubKeys = 0, cchMaxSubKey = 0, cValues = 0, cchMaxValueName = 0, cbMaxValue = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &cSubKeys, &cchMaxSubKey, nullptr, &cValues,
                               &cchMaxValueName, &cbMaxValue, nullptr, &ft),
              ERROR_SUCCESS);
    EXPECT_EQ(cSubKeys, 3u);
    EXPECT_EQ(cchMaxSubKey, 5u);
    EXPECT_EQ(cValues, 2u);
    EXPECT_EQ(cchMaxValueName, 16u);
    EXPECT_EQ(cbMaxValue, 4u);
}

TEST_F(Registry, HandlesKeepTheirAccessRights)
{
    CTestKey created;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Rights\\Existing", created), ERROR_SUCCESS);
    CTestKey reader, writer;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Rights", 0, KEY_READ, &reader), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Rights", 0, KEY_SET_VALUE, &writer), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(reader, u"x", 1), ERROR_ACCESS_DENIED);
    // The value does not exist yet, so this also shows that the right is checked before the value
    // is looked up.
    EXPECT_EQ(RegDeleteValueW(reader, u"x"), ERROR_ACCESS_DENIED);
    ASSERT_EQ(SetDword(writer, u"x", 1), ERROR_SUCCESS);
    DWORD cb = 0;
    // The right to set does not include the right to read, even for a value just written through
    // this handle.
    EXPECT_EQ(RegQueryValueExW(writer, u"x", nullptr, nullptr, nullptr, &cb), ERROR_ACCESS_DENIED);
    char16_t sz[16];
    DWORD cch = 16;
    EXPECT_EQ(RegEnumKeyExW(writer, 0, sz, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    CTestKey sub;
    EXPECT_EQ(CreateKey(reader, u"New", sub), ERROR_ACCESS_DENIED);
    // Creating a key that already exists only opens it, so a read-only parent is enough; the new
    // name above is refused.
    EXPECT_EQ(CreateKey(reader, u"existing", sub), ERROR_SUCCESS);
}

// Every call that reads values needs the right to query them, and no other right: a handle
// that may only set values is refused by each, one that may only query is served by each
// (key information counts the subkeys without the right to enumerate them).
TEST_F(Registry, EveryValueReaderNeedsTheQueryRightAlone)
{
    CTestKey created, sub;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Readers", created), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(created, u"x", 7), ERROR_SUCCESS);
    ASSERT_EQ(CreateKey(created, u"Sub", sub), ERROR_SUCCESS);
    // Couples a call's name with a function that runs it on a handle. The lambdas capture nothing,
    // which is what lets them convert to plain function pointers.
    struct READER {
        const char* pszCall;
        LONG (*pfnRead)(HKEY);
    };
    const READER readers[] = {
        {"RegQueryValueExW",
         [](HKEY h) {
             DWORD cb = 0;
             return RegQueryValueExW(h, u"x", nullptr, nullptr, nullptr, &cb);
         }},
        {"RegQueryValueExA",
         [](HKEY h) {
             DWORD cb = 0;
             return RegQueryValueExA(h, "x", nullptr, nullptr, nullptr, &cb);
         }},
        {"RegEnumValueW",
         [](HKEY h) {
             char16_t sz[16];
             DWORD cch = 16;
             return RegEnumValueW(h, 0, sz, &cch, nullptr, nullptr, nullptr, nullptr);
         }},
        {"RegQueryInfoKeyW",
         [](HKEY h) {
             DWORD cValues = 0, cSubKeys = 0;
             LONG l = RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &cSubKeys, nullptr, nullptr, &cValues, nullptr,
                                       nullptr, nullptr, nullptr);
             // Turns wrong counts into an error, so a success that returned other numbers than one
             // value and one subkey fails the test. Refusals pass through unchanged.
             return l == ERROR_SUCCESS && (cValues != 1 || cSubKeys != 1) ? LONG(ERROR_INVALID_DATA) : l;
         }},
    };
    CTestKey writer, querier;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Readers", 0, KEY_SET_VALUE, &writer), ERROR_SUCCESS);
    // This mask holds the query right alone; KEY_READ would also grant enumeration of subkeys and
    // hide a call that wrongly asks for it.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Readers", 0, KEY_QUERY_VALUE, &querier), ERROR_SUCCESS);
    for (const READER& r : readers) {
        // Adds the call's name to a failure message, since the checks are the same lines for all
        // the readers.
        SCOPED_TRACE(r.pszCall);
        EXPECT_EQ(r.pfnRead(writer), ERROR_ACCESS_DENIED);
        EXPECT_EQ(r.pfnRead(querier), ERROR_SUCCESS);
    }
}

TEST_F(Registry, EightBitFormsSpeakUtf8)
{
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Caf\xC3\xA9", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &hKey, &dwDisposition),
              ERROR_SUCCESS);
    const char text[] = "d\xC3\xA9j\xC3\xA0";
    // The size includes the terminator: 6 bytes of UTF-8 and a NUL.
    ASSERT_EQ(RegSetValueExA(hKey, "Na\xC3\xAFve", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    std::u16string w;
    ASSERT_EQ(GetString(hKey, u"Na\u00EFve", w), ERROR_SUCCESS);
    EXPECT_EQ(w, u"d\u00E9j\u00E0");

    ASSERT_EQ(SetString(hKey, u"Wide", u"\u20AC"), ERROR_SUCCESS);
    char sz[16];
    // The euro sign takes 3 bytes in UTF-8, so 3 leaves no room for the terminator. The size
    // reported back, 4, is then used as the capacity of the next call.
    DWORD cb = 3, dwType = 0;
    EXPECT_EQ(RegQueryValueExA(hKey, "wide", nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 4u);   // the euro sign in UTF-8 and the terminator
    EXPECT_EQ(RegQueryValueExA(hKey, "wide", nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb), ERROR_SUCCESS);
    EXPECT_STREQ(sz, "\xE2\x82\xAC");

    // The byte 0xFF never occurs in UTF-8, so the name cannot be converted although the data is a
    // valid DWORD.
    EXPECT_EQ(RegSetValueExA(hKey, "bad \xFF", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&cb), 4),
              ERROR_NO_UNICODE_TRANSLATION);
    // Here the name is fine and the text is not: 0xC3 opens a two-byte sequence, but the
    // terminator follows.
    EXPECT_EQ(RegSetValueExA(hKey, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("\xC3"), 2),
              ERROR_NO_UNICODE_TRANSLATION);
    RegCloseKey(hKey);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software", 0, KEY_READ, &hKey), ERROR_SUCCESS);
    // Lengths in the 8-bit forms count bytes, not characters: "Caf\xC3\xA9" is 5 bytes, or 6 with
    // the terminator.
    DWORD cch = 4;
    EXPECT_EQ(RegEnumKeyExA(hKey, 0, sz, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(cch, 6u);
    cch = sizeof sz;
    ASSERT_EQ(RegEnumKeyExA(hKey, 0, sz, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(sz, "Caf\xC3\xA9");
    EXPECT_EQ(cch, 5u);
    RegCloseKey(hKey);
    // Only the ASCII letters change case here; the accented letter must keep its bytes, as it is
    // not folded.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\CAF\xC3\xA9"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\\xFF", 0, KEY_READ, &hKey), ERROR_NO_UNICODE_TRANSLATION);
}

TEST_F(Registry, RootsLiveUnderTheSandboxOrTheirDefaults)
{
    EXPECT_EQ(RegRootDirectory(HKEY_LOCAL_MACHINE), (Root() / "registry" / "machine").string());
    EXPECT_EQ(RegRootDirectory(HKEY_CURRENT_USER), (Root() / "registry" / "user").string());
    EXPECT_EQ(RegRootDirectory(HKEY_CLASSES_ROOT), (Root() / "registry" / "classes").string());
    // A value shaped like a predefined root but without a store behind it: its directory is empty
    // text and opening below it fails.
    HKEY hUsers = LX_PREDEFINED_HKEY(0x80000003u);
    EXPECT_EQ(RegRootDirectory(hUsers), "");
    CTestKey key;
    EXPECT_EQ(RegOpenKeyExW(hUsers, u"x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    // Closing a predefined root succeeds and has no effect on it; the root is used again below.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    // A read of an empty sandbox makes nothing.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(Root() / "registry"));

    // The three roots are apart.
    CTestKey machine, user;
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, u"Same", machine), ERROR_SUCCESS);
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"Same", user), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(machine, u"v", 1), ERROR_SUCCESS);
    DWORD cb = 0;
    // The value written under the machine root must not be visible under the key of the same name
    // in the user root.
    EXPECT_EQ(RegQueryValueExW(user, u"v", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Same", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // The directory is worked out on each call, so the change takes effect at once. No key is
    // opened or created after this line, because the roots no longer lie in the sandbox; new
    // checks that touch keys belong above it.
    unsetenv("LEXVAN_ROOT");
    EXPECT_EQ(RegRootDirectory(HKEY_LOCAL_MACHINE), "/var/lib/lexvan/registry/machine");
    EXPECT_EQ(RegRootDirectory(HKEY_CLASSES_ROOT), "/var/lib/lexvan/registry/classes");
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(RegRootDirectory(HKEY_CURRENT_USER), "/xdg/lexvan/registry");
    setenv("XDG_CONFIG_HOME", "relative", 1);   // not absolute: ignored
    // With a relative XDG_CONFIG_HOME the path falls back to .config below HOME.
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(RegRootDirectory(HKEY_CURRENT_USER), "/home/someone/.config/lexvan/registry");
}

} // namespace
