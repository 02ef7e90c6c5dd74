/*
 * Plays back scripted results, so that a caller can be tested against a handler that fails or
 * throws on demand. OnInitialize parses the init string into a log path, a list of init results, a
 * list of receive steps and a release flag. Each call then picks its entry by a running count,
 * logs what it is about to do and ends in Apply, which returns the HRESULT or throws. Init results
 * are counted per handler name across the process, receive steps per object.
 */
#include "tools/testhandler/TestHandler.h"

#include "platform/base/LineFields.h"
#include "platform/base/Utf16.h"
#include "tools/handlerkit/HandlerObject.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One told result: an HRESULT, or a throw.
struct CResult {
    HRESULT hr = S_OK;
    bool blThrow = false;
};

// One OnReceive step: the result and, when given, the count to report as accepted.
struct CStep {
    CResult result;
    std::optional<USHORT> count;
};

// Tries "throw", then the names, then a hexadecimal number; nullopt for anything else, the empty
// text included.
std::optional<CResult> ParseResult(const std::string& text)
{
    static const std::map<std::string, HRESULT> kNames = {
        {"S_OK", S_OK},         {"S_FALSE", S_FALSE},       {"E_FAIL", E_FAIL},
        {"E_INVALIDARG", E_INVALIDARG}, {"E_NOTIMPL", E_NOTIMPL}, {"E_OUTOFMEMORY", E_OUTOFMEMORY},
    };
    if (text == "throw")
        return CResult{S_OK, true};
    if (auto it = kNames.find(text); it != kNames.end())
        return CResult{it->second, false};
    // Ten characters are "0x" and eight more. The value goes through DWORD so that one with the
    // top bit set becomes a negative HRESULT: 0x80004005 is E_FAIL.
    if (text.size() == 10 && text.compare(0, 2, "0x") == 0) {
        char* end = nullptr;
        unsigned long ul = std::strtoul(text.c_str() + 2, &end, 16);
        if (*end == 0)
            return CResult{static_cast<HRESULT>(static_cast<DWORD>(ul)), false};
    }
    return std::nullopt;
}

// "E_FAIL:2" gives the result E_FAIL and the count 2. Without a colon the whole text is the result
// and the count stays unset, which OnReceive takes as all records offered.
std::optional<CStep> ParseStep(const std::string& text)
{
    size_t colon = text.find(':');
    auto result = ParseResult(text.substr(0, colon));
    if (!result)
        return std::nullopt;
    CStep step{*result, std::nullopt};
    if (colon != std::string::npos) {
        std::string count = text.substr(colon + 1);
        char* end = nullptr;
        unsigned long ul = std::strtoul(count.c_str(), &end, 10);
        // The empty text needs its own test, because strtoul turns it into 0 with nothing left
        // over, and "S_OK:" would pass as a count of 0.
        if (count.empty() || *end || ul > 0xFFFF)
            return std::nullopt;
        step.count = static_cast<USHORT>(ul);
    }
    return step;
}

// Keeps empty parts: "a,,b" gives three, and an empty text gives one empty part. The result
// therefore has at least one element, which Pick depends on.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    for (size_t b = 0;;) {
        size_t e = text.find(sep, b);
        parts.push_back(text.substr(b, e == std::string::npos ? e : e - b));
        if (e == std::string::npos)
            return parts;
        b = e + 1;
    }
}

// The next OnInitialize result for the handler name: each object of that name in the
// process takes the next one.
size_t NextInitIndex(const std::u16string& strName)
{
    // Shared by all objects in the process, hence the lock.
    static std::mutex s_mtx;
    static std::map<std::u16string, size_t> s_mapCounts;
    std::lock_guard<std::mutex> lock(s_mtx);
    // A new name starts at 0, and the count before the increment is returned.
    return s_mapCounts[strName]++;
}

std::string ResultText(const CResult& result)
{
    if (result.blThrow)
        return "throw";
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08X", static_cast<DWORD>(result.hr));
    return sz;
}

class CTestHandler final : public CHandlerObject {
public:
    // The flag and the log path are copied first because the base Release may free the object;
    // once it has returned 0, no member may be touched. AppendLog is static, so it can still be
    // called then.
    ULONG Release() override
    {
        bool blThrow = m_blThrowOnRelease;
        std::string strLog = m_strLog;
        ULONG ulRefs = CHandlerObject::Release();
        if (ulRefs == 0) {
            AppendLog(strLog, "Release");
            if (blThrow)
                throw std::runtime_error("test handler: Release throws as told");
        }
        return ulRefs;
    }

    HRESULT OnInitialize(LPCWSTR pszName, LPCWSTR pszInitString) override
    {
        std::vector<CResult> aInit;
        bool blParsed = Parse(ToUtf8(pszInitString), aInit);
        std::u16string strName = pszName ? pszName : u"";
        // The count moves on only for an init string that was understood; a refused one does not
        // use up a result.
        CResult result = !blParsed ? CResult{E_INVALIDARG, false} : Pick(aInit, NextInitIndex(strName));
        std::string line = "OnInitialize\t";
        AppendLineField(line, strName);
        line += '\t';
        AppendLineField(line, pszInitString ? pszInitString : u"");
        // Logged before Apply, which may throw. After a failed Parse m_strLog still has its
        // earlier value, so an object whose first init string is refused logs nothing.
        AppendLog(m_strLog, line + '\t' + ResultText(result));
        return Apply(result);
    }

    HRESULT OnReceive(USHORT* pCount, HANDLERMSG* pRecords) override
    {
        if (!pCount || (*pCount && !pRecords))
            return E_POINTER;
        // Comes after the pointer checks, so a call refused there uses up no step.
        CStep step = Pick(m_aSteps, m_nReceives++);
        // Kept because *pCount is overwritten below, while the log and the index of the last
        // record need the number offered.
        USHORT offered = *pCount;
        USHORT accepted = step.count.value_or(offered);
        std::string line = "OnReceive\t" + std::to_string(offered) + '\t' + std::to_string(accepted) + '\t' +
                           ResultText(step.result) + '\t';
        // With a single record the first and the last message are the same. With none, only the
        // tab between the two empty fields is written.
        if (offered) {
            AppendLineField(line, pRecords[0].pszMessage ? pRecords[0].pszMessage : u"");
            line += '\t';
            AppendLineField(line, pRecords[offered - 1].pszMessage ? pRecords[offered - 1].pszMessage : u"");
        } else {
            line += '\t';
        }
        AppendLog(m_strLog, line);
        *pCount = accepted;
        return Apply(step.result);
    }

private:
    // Takes the directives of the init string; false (nothing changed) when one is unknown.
    bool Parse(const std::string& text, std::vector<CResult>& aInit)
    {
        // Everything is gathered in locals and moved to the members at the end, so a bad directive
        // halfway through leaves the object as it was.
        std::string strLog;
        std::vector<CStep> aSteps{CStep{}};
        bool blThrowOnRelease = false;
        // One default S_OK entry, here and in aSteps, means that Pick has something to choose from
        // when a directive is not given.
        aInit.assign(1, CResult{});
        for (const std::string& directive : Split(text, ';')) {
            // Lets an empty init string, or a ';' at the end, pass.
            if (directive.empty())
                continue;
            size_t eq = directive.find('=');
            if (eq == std::string::npos)
                return false;
            std::string name = directive.substr(0, eq), value = directive.substr(eq + 1);
            // A path that does not start with '/' matches no branch and ends in the final else,
            // which refuses the whole string.
            if (name == "log" && !value.empty() && value[0] == '/') {
                strLog = value;
            } else if (name == "init") {
                // The told results replace the default entry instead of following it.
                aInit.clear();
                for (const std::string& r : Split(value, ',')) {
                    auto result = ParseResult(r);
                    if (!result)
                        return false;
                    aInit.push_back(*result);
                }
            } else if (name == "receive") {
                aSteps.clear();
                for (const std::string& s : Split(value, ',')) {
                    auto step = ParseStep(s);
                    if (!step)
                        return false;
                    aSteps.push_back(*step);
                }
            } else if (name == "release" && value == "throw") {
                blThrowOnRelease = true;
            } else {
                return false;
            }
        }
        m_strLog = strLog;
        m_aSteps = aSteps;
        m_blThrowOnRelease = blThrowOnRelease;
        return true;
    }

    // Past the end the last entry repeats: with three entries, index 5 gives entry 2. The list
    // must not be empty, since size() - 1 would wrap round.
    template <class T>
    static T Pick(const std::vector<T>& a, size_t i)
    {
        return a[i < a.size() ? i : a.size() - 1];
    }

    static HRESULT Apply(const CResult& result)
    {
        if (result.blThrow)
            throw std::runtime_error("test handler: the call throws as told");
        return result.hr;
    }

    // Opens and closes the file for every line, so the handler holds no descriptor between calls.
    // An empty path means no log, and a file that cannot be opened or written does not change the
    // result of the call being logged.
    static void AppendLog(const std::string& strPath, const std::string& line)
    {
        if (strPath.empty())
            return;
        int fd = open(strPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
        if (fd < 0)
            return;
        std::string text = line + '\n';
        ssize_t n = write(fd, text.data(), text.size());   // one write: the lines of several handlers stay whole
        (void)n;
        close(fd);
    }

    std::string m_strLog;
    std::vector<CStep> m_aSteps{CStep{}};
    // Index of the next step; a second OnInitialize does not set it back.
    size_t m_nReceives = 0;
    bool m_blThrowOnRelease = false;
};

} // namespace

LX_MODULE_EXPORT HRESULT LxCreateInstance(REFCLSID rclsid, REFIID riid, void** ppv)
{
    // Thrown before ppv is touched, so the caller's pointer keeps its old value.
    if (rclsid == CLSID_TestHandlerThrowingFactory)
        throw std::runtime_error("test handler: creation throws as told");
    if (rclsid != CLSID_TestHandler) {
        if (ppv)
            *ppv = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return CreateHandlerObject<CTestHandler>(riid, ppv);
}
