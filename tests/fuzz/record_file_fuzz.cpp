// Fuzz target: the record-file reader of both fronts over arbitrary file contents.
//
// The input is the whole file. The viewer's front reads the version block and then records
// (the 1.1 record, or prefixed records, or raw records up to the end marker), the server's
// front the version block and the first record; every stream read is then read as a
// message list. Failures may only be the fronts' own: CXException, CFileException or a code.
#include "core/MessageBatch.h"
#include "core/XFile.h"
#include "core/XHandleFile.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void ReadMessages(CXStream& x)
{
    CLXRefArray<CLogMsg> aplm;
    try {
        ReadMessageList(x, CLogMsg::formServer, aplm);
    } catch (const CXException& e) {
        if (e.GetCode() != XERR_CORRUPT)
            std::abort();
    }
}

void ReadViewer(int fd, bool bRaw)
{
    ::lseek(fd, 0, SEEK_SET);
    CFile file(fd, "fuzz.lxw");
    CXFile xf(&file);
    try {
        const ULONG ulVersion = xf.ReadVersion();
        if (bRaw) {
            CLXArray<XRECORD> arec;
            xf.SkipRecord();
            xf.ReadAllRecords(arec);
            return;
        }
        CXStream x(0, 0, 0);
        if (ulVersion == EX_LOWEST_VERSION) {
            xf.ReadStream11(x);
            ReadMessages(x);
            return;
        }
        for (int i = 0; i < 8; i++) {
            xf.ReadStream(x, ulVersion);
            ReadMessages(x);
        }
    } catch (const CXException&) {
    } catch (const CFileException&) {
    }
}

void ReadServer(int fd)
{
    ::lseek(fd, 0, SEEK_SET);
    CXHandleFile xh;
    xh.Attach(fd);
    ULONG ulVersion = 0;
    if (xh.ReadVersion(&ulVersion) != 0)
        return;
    CXStream x(0, 0, 0);
    const LONG l = ulVersion == EX_LOWEST_VERSION ? xh.ReadStream11(x) : xh.ReadStream(x, ulVersion);
    if (l == 0)
        ReadMessages(x);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t cbData)
{
    const int fd = memfd_create("record-file", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    size_t cbWritten = 0;
    while (cbWritten < cbData) {
        const ssize_t n = ::write(fd, pbData + cbWritten, cbData - cbWritten);
        if (n <= 0)
            std::abort();
        cbWritten += static_cast<size_t>(n);
    }
    ReadViewer(fd, false);
    ReadViewer(fd, true);
    ReadServer(fd);
    ::close(fd);
    return 0;
}
