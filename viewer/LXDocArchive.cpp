// The archive reader of the workspace document: an archive is a read-only store of logged
// messages in two files side by side, a string file (".lxt") and a message file (".lxa") of
// the same name, which the viewer reads into a new, otherwise empty workspace.
//
// String file: 8-bit text. A version line, "1.0.0.0\r\n" or "1.0.0.1\r\n", then entries until
// the end of the file, each eight hexadecimal digits giving n, n bytes of text and a two-byte
// line end. The strings are numbered from 0 in file order. In a file of version 1.0.0.1 every
// text byte but 0xFF is stored complemented (0xFF stands for itself). A text ends at its first
// zero byte; each of its bytes becomes the UTF-16 code unit of the same value.
//
// Message file: the 16-byte version block (big-endian, as every record file's), then as many
// whole 56-byte message records as the file holds (a shorter tail is ignored), little-endian:
//   0 GMT time (8)  8 bias (2)  10 unused (2)  12 type  16 process id  20 thread id
//   24 component  28 context  32 machine  36 process  40 module  44 file  (string numbers)
//   48 line  52 message (string number)                              (4 bytes each)
#include "viewer/LXDoc.h"

#include "core/ByteOrder.h"
#include "core/XException.h"
#include "core/XVersion.h"
#include "platform/files/File.h"
#include "platform/qt/FrameworkStrings.h"
#include "viewer/LXViewerApp.h"
#include "viewer/MainFrame.h"
#include "viewer/WorkspaceFileReport.h"
#include "viewer/WorkspaceFileStrings.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kStringVersionPlain = "1.0.0.0\r\n";
constexpr std::string_view kStringVersionComplemented = "1.0.0.1\r\n";
static_assert(kStringVersionPlain.size() == kStringVersionComplemented.size());
constexpr ULONG kLengthDigits = 8;
constexpr ULONG kLineEndBytes = 2;
constexpr BYTE kStoredAsItself = 0xFF;

// The message record.
constexpr ULONG kRecordSize = 56;
constexpr ULONG kOffGMT = 0;
constexpr ULONG kOffBias = 8;
constexpr ULONG kOffType = 12;
constexpr ULONG kOffPID = 16;
constexpr ULONG kOffTID = 20;
constexpr ULONG kOffComponent = 24;
constexpr ULONG kOffContext = 28;
constexpr ULONG kOffMachine = 32;
constexpr ULONG kOffProcess = 36;
constexpr ULONG kOffModule = 40;
constexpr ULONG kOffFile = 44;
constexpr ULONG kOffLine = 48;
constexpr ULONG kOffMessage = 52;
static_assert(kOffMessage + 4 == kRecordSize);
// Records read from the file at once.
constexpr ULONG kRecordsPerRead = 1024;

// The path with its file name's extension (the text after its last '.') replaced by
// strExtension, or '.' and strExtension appended to a file name without '.'.
QString WithExtension(const QString& strPath, const QString& strExtension)
{
    const qsizetype posName = strPath.lastIndexOf(u'/') + 1;
    const qsizetype posDot = strPath.lastIndexOf(u'.');
    if (posDot >= posName)
        return strPath.left(posDot + 1) + strExtension;
    return strPath + u'.' + strExtension;
}

std::string LocalPath(const QString& strPath)
{
    return strPath.toStdString();
}

void OpenForReading(CFile& file, const QString& strPath)
{
    CFileException e;
    if (!file.Open(LocalPath(strPath), CFile::modeRead | CFile::shareDenyWrite, &e))
        throw e;
}

// Reads exactly cb bytes; fewer is a damaged file.
void ReadExactly(CFile& file, void* pv, UINT cb)
{
    if (file.Read(pv, cb) != cb)
        ThrowXError(XERR_CORRUPT);
}

// Eight hexadecimal digits.
ULONG ParseLength(const BYTE* pb)
{
    ULONG ul = 0;
    for (ULONG i = 0; i < kLengthDigits; i++) {
        const BYTE b = pb[i];
        ULONG ulDigit = 0;
        if (b >= '0' && b <= '9')
            ulDigit = b - '0';
        else if (b >= 'a' && b <= 'f')
            ulDigit = b - 'a' + 10;
        else if (b >= 'A' && b <= 'F')
            ulDigit = b - 'A' + 10;
        else
            ThrowXError(XERR_CORRUPT);
        ul = (ul << 4) | ulDigit;
    }
    return ul;
}

// The string file's texts, in file order.
void ReadStrings(CFile& file, CLXStringArray& alxs)
{
    const ULONGLONG cbFile = file.GetLength();
    std::array<char, kStringVersionPlain.size()> achVersion{};
    if (file.Read(achVersion.data(), static_cast<UINT>(achVersion.size())) != achVersion.size())
        ThrowXError(XERR_VERSION);
    const std::string_view svVersion(achVersion.data(), achVersion.size());
    if (svVersion != kStringVersionPlain && svVersion != kStringVersionComplemented)
        ThrowXError(XERR_VERSION);
    const bool bComplemented = svVersion == kStringVersionComplemented;

    ULONGLONG ullPosition = achVersion.size();
    std::vector<BYTE> abText;
    std::u16string strText;
    while (cbFile - ullPosition >= kLengthDigits) {
        BYTE abLength[kLengthDigits];
        ReadExactly(file, abLength, kLengthDigits);
        ullPosition += kLengthDigits;
        const ULONG cb = ParseLength(abLength);
        if (cb > cbFile - ullPosition)
            ThrowXError(XERR_CORRUPT);
        abText.resize(cb);
        if (cb != 0)
            ReadExactly(file, abText.data(), cb);
        ullPosition += cb;
        const ULONG cbLineEnd = static_cast<ULONG>(std::min<ULONGLONG>(kLineEndBytes, cbFile - ullPosition));
        if (cbLineEnd != 0) {
            BYTE abLineEnd[kLineEndBytes];
            ReadExactly(file, abLineEnd, cbLineEnd);
            ullPosition += cbLineEnd;
        }
        strText.clear();
        for (BYTE b : abText) {
            if (bComplemented && b != kStoredAsItself)
                b = static_cast<BYTE>(~b);
            if (b == 0)
                break;
            strText.push_back(static_cast<char16_t>(b));
        }
        alxs.Add(CLXString(CLXString::UNITS, strText));
    }
}

const CLXString& StringAt(const CLXStringArray& alxs, const BYTE* pb)
{
    const ULONG ulIndex = LoadLE32(pb);
    if (ulIndex >= alxs.GetSize())
        ThrowXError(XERR_CORRUPT);
    return alxs[ulIndex];
}

// The message file's messages, appended to raplm.
void ReadMessages(CFile& file, const CLXStringArray& alxs, CLXRefArray<CLogMsg>& raplm)
{
    const ULONGLONG cbFile = file.GetLength();
    BYTE abVersion[EX_VERSION::WIRE_SIZE];
    if (file.Read(abVersion, sizeof(abVersion)) != sizeof(abVersion))
        ThrowXError(XERR_VERSION);
    EX_VERSION exv;
    exv.Load(abVersion, true);
    if (!exv.IsValid())
        ThrowXError(XERR_VERSION);

    ULONGLONG cRecords = (cbFile - EX_VERSION::WIRE_SIZE) / kRecordSize;
    std::vector<BYTE> abRecords(static_cast<size_t>(std::min<ULONGLONG>(cRecords, kRecordsPerRead)) * kRecordSize);
    while (cRecords != 0) {
        const ULONG cRead = static_cast<ULONG>(std::min<ULONGLONG>(cRecords, kRecordsPerRead));
        ReadExactly(file, abRecords.data(), cRead * kRecordSize);
        for (ULONG i = 0; i < cRead; i++) {
            const BYTE* pb = abRecords.data() + static_cast<size_t>(i) * kRecordSize;
            CLXRefPtr<CLogMsg> plm(new CLogMsg);
            plm->m_dwlGMT = LoadLE32(pb + kOffGMT) | (static_cast<DWORDLONG>(LoadLE32(pb + kOffGMT + 4)) << 32);
            plm->m_sBias = static_cast<SHORT>(LoadLE16(pb + kOffBias));
            plm->m_ulType = LoadLE32(pb + kOffType);
            plm->m_ulPID = LoadLE32(pb + kOffPID);
            plm->m_ulTID = LoadLE32(pb + kOffTID);
            plm->m_lxsComponent = StringAt(alxs, pb + kOffComponent);
            plm->m_lxsContext = StringAt(alxs, pb + kOffContext);
            plm->m_lxsMachine = StringAt(alxs, pb + kOffMachine);
            plm->m_lxsProcess = StringAt(alxs, pb + kOffProcess);
            plm->m_lxsModule = StringAt(alxs, pb + kOffModule);
            plm->m_lxsFile = StringAt(alxs, pb + kOffFile);
            plm->m_ulLine = LoadLE32(pb + kOffLine);
            plm->m_lxsMessage = StringAt(alxs, pb + kOffMessage);
            raplm.Add(plm.Get());
        }
        cRecords -= cRead;
    }
}

} // namespace

BOOL CLXDoc::OpenArchive(const QString& strPathName)
{
    RegisterWorkspaceFileStrings();
    QString strReading = WithExtension(strPathName, QStringLiteral("lxt"));
    CFile file;
    try {
        CLXStringArray alxs;
        OpenForReading(file, strReading);
        ReadStrings(file, alxs);
        file.Close();

        strReading = WithExtension(strPathName, QStringLiteral("lxa"));
        OpenForReading(file, strReading);
        ReadMessages(file, alxs, m_aplmMessages);
        file.Close();
    } catch (...) {
        file.Abort();
        CWorkspaceFileReport::OpenFailure(strReading);
        DeleteContents();
        return FALSE;
    }
    if (auto* pApp = dynamic_cast<CLXViewerApp*>(AfxGetApp()); pApp && pApp->GetMainWnd())
        pApp->GetMainWnd()->SetMessageText(CWorkspaceFileReport::PathText(IDS_WORKSPACE_OPENED, strReading));
    SetModifiedFlag(FALSE);
    return TRUE;
}
