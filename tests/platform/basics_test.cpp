/*
 * Checks the base layer that gives Linux code the Windows types, calls and error numbers: GUIDs
 * and the ChaCha20 keystream, UTF-8 and UTF-16 conversion, errno mapping, clocks and the
 * new-handler. The tests do not depend on each other's results, but some change state of the whole
 * process. The time test sets a fixed clock and bias and takes both back, while the memory test
 * leaves its new-handler installed.
 */
#include "platform/base/ChaCha20.h"
#include "platform/base/Guid.h"
#include "platform/base/MemoryException.h"
#include "platform/base/Time.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

TEST(Types, WindowsWidths)
{
    // On 64-bit Linux a plain long has 8 bytes and wchar_t has 4, so typedefs based on them would
    // stop the build here.
    static_assert(sizeof(ULONG) == 4 && sizeof(LONG) == 4 && sizeof(DWORD) == 4);
    static_assert(sizeof(WCHAR) == 2 && sizeof(DWORDLONG) == 8 && sizeof(FILETIME) == 8);
    // Each byte of the number differs, so swapped or truncated halves of the FILETIME would show.
    EXPECT_EQ(FileTimeToU64(U64ToFileTime(0x0102030405060708ull)), 0x0102030405060708ull);
}

TEST(Guid, RandomVersion4)
{
    GUID a{}, b{};
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_NE(a, b);
    // The version is the top four bits of Data3; the variant is the top two bits of Data4[0],
    // which must be binary 10, hence 0x80 under the mask 0xC0.
    EXPECT_EQ(a.Data3 >> 12, 4);
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
}

// The random bytes come in blocks: GUIDs stay distinct and version 4 across refills, and a
// forked child does not hand out the GUIDs its parent is about to.
TEST(Guid, DistinctAcrossBlocksAndForks)
{
    std::set<std::string> seen;
    // The raw 16 bytes serve as the key because std::set needs an ordering, which std::string has.
    auto key = [](const GUID& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); };
    // 1000 GUIDs of 16 bytes use 16000 bytes, or 250 ChaCha20 blocks of 64.
    for (int i = 0; i < 1000; i++) {
        GUID g{};
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        EXPECT_TRUE(seen.insert(key(g)).second) << "GUID " << i << " came twice";
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The fork copies the generator's state into the child. If both sides simply went on from it,
    // the next GUID of each would be the same.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        GUID g{};
        CoCreateGuid(&g);
        // _exit keeps the child from running the test program's exit handlers and flushing its
        // copied stdio buffers.
        _exit(write(fds[1], &g, sizeof g) == sizeof g ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies before writing makes the read return 0
    // instead of blocking.
    close(fds[1]);
    GUID gChild{};
    ASSERT_EQ(read(fds[0], &gChild, sizeof gChild), static_cast<ssize_t>(sizeof gChild));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    GUID gParent{};
    // This is the parent's first GUID since the fork, the one that the child's would equal if the
    // state were shared.
    ASSERT_EQ(CoCreateGuid(&gParent), S_OK);
    EXPECT_NE(key(gChild), key(gParent));
    EXPECT_FALSE(seen.count(key(gChild)));
}

// The GUIDs' keystream: the block of RFC 8439's example (2.3.2), and blocks of the zero key
// and nonce at every lane of the eight made together, whole and in a last partial round.
TEST(Guid, ChaCha20Keystream)
{
    auto hex = [](const unsigned char* pb, size_t cb) {
        std::string str;
        char sz[3];
        for (size_t i = 0; i < cb; i++) {
            std::snprintf(sz, sizeof sz, "%02x", pb[i]);
            str += sz;
        }
        return str;
    };
    unsigned char abKey[32];
    for (int i = 0; i < 32; i++)
        abKey[i] = static_cast<unsigned char>(i);
    const unsigned char abNonce[12] = {0, 0, 0, 9, 0, 0, 0, 0x4a, 0, 0, 0, 0};
    unsigned char ab[64 * 9];
    // The arguments after the nonce are the first block's counter, the output and the number of
    // blocks.
    ChaCha20Blocks(abKey, abNonce, 1, ab, 1);
    EXPECT_EQ(hex(ab, 64), "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                           "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");

    const unsigned char abZero[32] = {};
    const char* const pszBlock0 = "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
                                  "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586";
    const char* const pszBlock8 = "1c8822d53cd1ee7db532364828bdf404b040a8dcc522f3d3d99aec4b8057edb8"
                                  "500931a2c42d2f0c570847100b5754dafc5fbdb894bbef1a2de1a07f8ba0c4b9";
    // The filler makes bytes that were not written stand out from keystream.
    std::memset(ab, 0xAA, sizeof ab);
    // Nine blocks take one full round of eight and a second round with a single block, number 8.
    ChaCha20Blocks(abZero, abZero, 0, ab, 9);
    EXPECT_EQ(hex(ab, 64), pszBlock0);
    EXPECT_EQ(hex(ab + 64 * 8, 64), pszBlock8);
    // Block 8 alone, as lane 0 of a round and as lane 7 (counter 1 + 7), agrees.
    unsigned char abOne[64 * 8];
    ChaCha20Blocks(abZero, abZero, 8, abOne, 1);
    EXPECT_EQ(hex(abOne, 64), pszBlock8);
    ChaCha20Blocks(abZero, abZero, 1, abOne, 8);
    EXPECT_EQ(hex(abOne + 64 * 7, 64), pszBlock8);
    // abOne starts at counter 1 and ab at counter 0, so blocks 1 to 7 lie one block (64 bytes)
    // further on in ab.
    EXPECT_EQ(0, std::memcmp(abOne, ab + 64, 64 * 7));
    // Nothing is written beyond the blocks asked for.
    std::memset(ab, 0xAA, sizeof ab);
    // Three blocks are 192 bytes; the other 384 of the buffer must keep the filler.
    ChaCha20Blocks(abZero, abZero, 0, ab, 3);
    for (size_t i = 64 * 3; i < sizeof ab; i++)
        ASSERT_EQ(ab[i], 0xAA) << i;
}

TEST(Codec, RoundTripsAndReplacements)
{
    struct Case {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
    // Ill-formed input: each maximal ill-formed subpart becomes one U+FFFD.
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    // These are the first two bytes of a three-byte sequence, valid as far as they go, so together
    // they give one replacement.
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD");
    // After 0xED the next byte may be at most 0x9F. 0xA0 therefore ends the subpart at once, and
    // each of the three bytes is replaced by itself.
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"); // encoded surrogate
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");           // overlong
    // The expected bytes are U+FFFD in UTF-8: a lone surrogate is replaced in this direction too.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    std::u16string out;
    // The strict form reports ill-formed input instead of replacing it.
    EXPECT_FALSE(Utf8ToUtf16Strict("\xFF", out));
}

TEST(Codec, WindowsCallsCountTheNulAndRefuseShortBuffers)
{
    WCHAR wsz[8];
    // A length of -1 means up to and including the NUL: h, é and NUL make 3. A zero buffer size
    // asks for the needed size without writing.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_COMPOSITE, "h\xC3\xA9", -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_COMPOSITE, "h\xC3\xA9", -1, wsz, 8), 3);
    EXPECT_EQ(WcsCmp(wsz, u"h\u00E9"), 0);
    // Cleared so that the error read below must come from the failing call: ten letters and the
    // NUL need 11 units, and wsz has 8.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdefghij", -1, wsz, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char sz[8];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK | WC_SEPCHARS, u"\u00E9", -1, sz, 8, nullptr, nullptr), 3);
    EXPECT_STREQ(sz, "\xC3\xA9");
    // Each euro sign takes 3 bytes, so 9 and the NUL make 10, more than the 8 of sz.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20AC\u20AC\u20AC", -1, sz, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(Utf16, HelpersFoldOnlyAsciiLetters)
{
    EXPECT_EQ(WcsLen(u""), 0u);
    EXPECT_EQ(WcsLen(u"abc"), 3u);
    EXPECT_EQ(WcsICmp(u"ABC", u"abc"), 0);
    EXPECT_NE(WcsICmp(u"\u00C9", u"\u00E9"), 0);
    EXPECT_LT(WcsCmp(u"ab", u"abc"), 0);
    // The strings differ at the sixth character, beyond the five compared.
    EXPECT_EQ(WcsNICmp(u"HELLOx", u"hellOy", 5), 0);
    LPCWSTR p = u"a\\b\\c";
    // The units are a, \, b, \, c: the last backslash is at index 3, and "b\" starts at index 2.
    EXPECT_EQ(WcsRChr(p, u'\\'), p + 3);
    EXPECT_EQ(WcsStr(p, u"b\\"), p + 2);
    WCHAR buf[3];
    // The size counts the NUL, so a buffer of 3 keeps two characters.
    WcsCpyN(buf, 3, u"xyz");
    EXPECT_EQ(WcsCmp(buf, u"xy"), 0);
}

TEST(Errors, ErrnoMapsToWindowsNumbersWithTexts)
{
    struct Case {
        int err;
        DWORD win;
    } cases[] = {{ENOENT, 2}, {EACCES, 5}, {EEXIST, 183}, {ENOSPC, 112}, {EDQUOT, 112}, {EFBIG, 223}, {0, 0}};
    // The mapping is not one to one: ENOSPC and EDQUOT both become 112, so an errno cannot always
    // be regained from the number.
    for (auto c : cases)
        EXPECT_EQ(ErrnoToWin32(c.err), c.win);
    struct {
        int err;
        DWORD wsa;
    } wsa[] = {{EADDRINUSE, 10048}, {ECONNABORTED, 10053}, {ECONNRESET, 10054}, {ETIMEDOUT, 10060}, {ECONNREFUSED, 10061}};
    for (auto c : wsa)
        EXPECT_EQ(ErrnoToWsa(c.err), c.wsa);
    EXPECT_EQ(ErrorText(2), "The system cannot find the file specified.");
    EXPECT_EQ(ErrorText(112), "There is not enough space on the disk.");
    EXPECT_EQ(ErrorText(223), "The file size exceeds the limit allowed and cannot be saved.");
    EXPECT_EQ(ErrorText(11001), "No such host is known.");
    EXPECT_EQ(ErrorText(4242424), "Unknown error 4242424.");
}

TEST(Errors, LinuxWordsWithTheWindowsNumber)
{
    // The words of a number with an errno behind it are strerror's, in lower case.
    const auto Lower = [](std::string str) {
        // tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        str[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(str[0])));
        return str;
    };
    // Each errno goes to its socket number and on to words, which must be those of the errno it
    // started from.
    for (int err : {EINTR, EBADF, EACCES, EFAULT, EINVAL, EMFILE, EAGAIN, EINPROGRESS, EALREADY, ENOTSOCK,
                    EDESTADDRREQ, EMSGSIZE, EPROTOTYPE, ENOPROTOOPT, EPROTONOSUPPORT, EOPNOTSUPP, EAFNOSUPPORT,
                    EADDRINUSE, EADDRNOTAVAIL, ENETDOWN, ENETUNREACH, ENETRESET, ECONNABORTED, ECONNRESET, ENOBUFS,
                    EISCONN, ENOTCONN, ESHUTDOWN, ETIMEDOUT, ECONNREFUSED, ENAMETOOLONG, EHOSTDOWN, EHOSTUNREACH})
        EXPECT_EQ(ErrorWords(ErrnoToWsa(err)), Lower(std::strerror(err))) << err;
    // The same trip through the Win32 numbers. EACCES, EBADF, EINVAL, EMFILE and ENAMETOOLONG are
    // in both lists, so their two numbers must lead to the same words.
    for (int err : {ENOENT, EACCES, EEXIST, ENOSPC, EMFILE, ENOTEMPTY, ENAMETOOLONG, EXDEV, EBUSY, EPIPE, ESPIPE,
                    ENOSYS, EBADF, ENOMEM, EINVAL})
        EXPECT_EQ(ErrorWords(ErrnoToWin32(err)), Lower(std::strerror(err))) << err;

    // The number follows the words in decimal, or in hex for an HRESULT.
    const struct {
        DWORD dw;
        const char* psz;
    } cases[] = {
        {WSAECONNREFUSED, "connection refused (10061)"},
        {ERROR_FILE_NOT_FOUND, "no such file or directory (2)"},
        {ERROR_INVALID_WINDOW_HANDLE, "no such window (1400)"},
        {WSAHOST_NOT_FOUND, "name or service not known (11001)"},
        {static_cast<DWORD>(REGDB_E_CLASSNOTREG), "class not registered (0x80040154)"},
        {ErrnoToWsa(ENOMEDIUM), "no medium found"},   // no Windows twin: strerror's words alone
        {4242424, "unknown error (4242424)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorWordsWithNumber(c.dw), c.psz) << c.dw;
}

TEST(Time, FixedClockAndBias)
{
    // 2026-12-19 12:34:56.789 UTC, a Saturday.
    SYSTEMTIME st{2026, 12, 0, 19, 12, 34, 56, 789};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    SetTestSystemTime(FileTimeToU64(ft));
    // The bias is what is added to local time to get UTC, in minutes: -60 puts local time an hour
    // ahead, so 12:34 UTC reads 13:34.
    SetTestTimeZoneBias(-60);
    SYSTEMTIME now{}, local{};
    GetSystemTime(&now);
    GetLocalTime(&local);
    // Both overrides end before the checks, so a failed assertion below cannot leave later tests
    // with a fixed clock.
    SetTestSystemTime(std::nullopt);
    SetTestTimeZoneBias(std::nullopt);
    // st gave the weekday as 0; the 6 is worked out from the date.
    EXPECT_EQ(now.wDayOfWeek, 6);
    EXPECT_EQ(now.wHour, 12);
    EXPECT_EQ(now.wMilliseconds, 789);
    EXPECT_EQ(local.wHour, 13);
    // The Unix epoch and the first day of the FILETIME era.
    SYSTEMTIME e{};
    // FILETIME counts 100 ns steps from 1601-01-01, a Monday; the Unix epoch was a Thursday, day
    // 4.
    FILETIME fe = U64ToFileTime(FILETIME_UNIX_EPOCH);
    ASSERT_TRUE(FileTimeToSystemTime(&fe, &e));
    EXPECT_EQ(e.wYear, 1970);
    EXPECT_EQ(e.wDayOfWeek, 4);
    FILETIME f0 = U64ToFileTime(0);
    ASSERT_TRUE(FileTimeToSystemTime(&f0, &e));
    EXPECT_EQ(e.wYear, 1601);
    EXPECT_EQ(e.wDayOfWeek, 1);
    // A value with the top bit set is beyond what the conversion accepts.
    FILETIME big = U64ToFileTime(0x8000000000000000ull);
    EXPECT_FALSE(FileTimeToSystemTime(&big, &e));
}

TEST(Memory, NewHandlerRaisesTheMemoryException)
{
    InstallMemoryExceptionHandler();
    std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    // Calling the handler directly checks the throw without having to exhaust memory.
    EXPECT_THROW(handler(), CMemoryException);
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's allocator ends the process instead
    // 2^62 bytes is more than the address space can give, so operator new calls the handler, whose
    // exception ends the attempt. The volatile variables keep the compiler from dropping the
    // unused allocation.
    EXPECT_THROW(
        {
            volatile size_t huge = static_cast<size_t>(1) << 62;
            void* volatile p = ::operator new(huge);
            ::operator delete(p);
        },
        CMemoryException);
#endif
}
