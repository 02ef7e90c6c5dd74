/*
 * Formats batches of message records as tab-separated lines and appends them to a file.
 * OnInitialize opens the file and keeps its descriptor, which OnReceive needs: until an
 * OnInitialize has succeeded, it returns E_UNEXPECTED. A batch is put together in memory before it
 * is written, with the end of each line noted, so that a write that stops early can be reported as
 * a number of whole records.
 */
#include "tools/samplehandler/SampleHandler.h"

#include "platform/base/LineFields.h"
#include "platform/base/Time.h"
#include "platform/base/Utf16.h"
#include "tools/handlerkit/HandlerObject.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class CSampleHandler final : public CHandlerObject {
public:
    ~CSampleHandler() override { CloseFile(); }

    // The init string is the file's absolute path; the file is created when missing and
    // must be a regular file (a link as its last component is refused).
    HRESULT OnInitialize(LPCWSTR, LPCWSTR pszInitString) override
    {
        // Closed before the new path is looked at, so a failed second call leaves the handler
        // without a file rather than on the old one.
        CloseFile();
        std::string path = ToUtf8(pszInitString);
        if (path.empty() || path[0] != '/')
            return E_INVALIDARG;
        // O_NONBLOCK: opening a FIFO must not wait for a reader; it is refused below.
        int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0640);
        if (fd < 0)
            return HRESULT_FROM_WIN32(ErrnoToWin32(errno));
        struct stat st {};
        // F_SETFL with O_APPEND alone drops O_NONBLOCK, which was wanted only for the opening, and
        // keeps appending.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, O_APPEND) != 0) {
            close(fd);
            return E_INVALIDARG;
        }
        m_fd = fd;
        return S_OK;
    }

    HRESULT OnReceive(USHORT* pCount, HANDLERMSG* pRecords) override
    {
        if (!pCount || (*pCount && !pRecords))
            return E_POINTER;
        if (m_fd < 0)
            return E_UNEXPECTED;
        std::string text;
        std::vector<size_t> aEnds;   // where each record's line ends in the text
        for (USHORT i = 0; i < *pCount; ++i) {
            AppendLine(text, pRecords[i]);
            aEnds.push_back(text.size());
        }
        // One write normally takes the whole text; the loop goes on after a short write and
        // retries one interrupted by a signal.
        size_t written = 0;
        while (written < text.size()) {
            ssize_t n = write(m_fd, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        if (written == text.size())
            return S_OK;
        // Counts the lines that lie wholly within the written bytes: with line ends at 40, 90 and
        // 130 and 100 bytes written, 2 records are accepted.
        USHORT whole = 0;
        while (whole < aEnds.size() && aEnds[whole] <= written)
            ++whole;
        *pCount = whole;
        return E_FAIL;
    }

private:
    static void AppendText(std::string& line, LPCWSTR psz)
    {
        // The tab is written even for a null text, so the field stays empty and the later columns
        // keep their places.
        line += '\t';
        if (psz)
            AppendLineField(line, psz);
    }

    static void AppendLine(std::string& line, const HANDLERMSG& rec)
    {
        // A time that cannot be converted leaves the first field empty; the tab after it comes
        // from the format below.
        SYSTEMTIME st{};
        if (FileTimeToSystemTime(&rec.ftGMT, &st))
            line += FormatUtcStamp(st);
        char sz[64];
        std::snprintf(sz, sizeof sz, "\t%d\t0x%08X\t%u\t%u", rec.sLocalOffset, rec.dwType, rec.dwPID, rec.dwTID);
        line += sz;
        for (LPCWSTR psz : {rec.pszComponent, rec.pszContext, rec.pszMachine, rec.pszProcess, rec.pszModule,
                            rec.pszFile})
            AppendText(line, psz);
        line += '\t' + std::to_string(rec.dwLine);
        AppendText(line, rec.pszMessage);
        line += '\n';
    }

    void CloseFile()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
};

} // namespace

LX_MODULE_EXPORT HRESULT LxCreateInstance(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (rclsid != CLSID_SampleHandler) {
        if (ppv)
            *ppv = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return CreateHandlerObject<CSampleHandler>(riid, ppv);
}
