// CFile: the viewer's file class (the framework's file object on the original platform): a
// POSIX file descriptor with the file's name. Failures are thrown as CFileException, which
// carries a cause, the system error (a Windows error number) and the file's name; a short
// read is not a failure of CFile::Read (it returns the bytes read), the record-file reader
// turns it into a CFileException with cause endOfFile.
//
// Sharing is advisory between the programs of the system: shareExclusive takes an exclusive
// flock, shareDenyWrite a shared one, each without waiting; a lock held by another open file
// makes the open fail with sharingViolation. Paths are UTF-8.
#pragma once

#include "platform/base/WinTypes.h"

#include <exception>
#include <string>

class CFileException : public std::exception {
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, std::string strFileName = {});
    const char* what() const noexcept override { return m_strWhat.c_str(); }

    // The cause that a Windows error number stands for.
    static int OsErrorToException(LONG lOsError);

    int m_cause;
    LONG m_lOsError;           // the Windows error number, -1 when none
    std::string m_strFileName;

private:
    std::string m_strWhat;
};

[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, const std::string& strFileName = {});

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,     // create; truncate an existing file unless modeNoTruncate
        modeNoTruncate = 0x2000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
    static constexpr int hFileNull = -1;

    CFile() noexcept = default;
    // Opens the file; failure throws CFileException.
    CFile(const std::string& strPath, UINT nOpenFlags);
    // Works on a descriptor opened elsewhere; the caller keeps it and closes it.
    CFile(int hFile, std::string strName) noexcept;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // Closes a file this object opened; errors are ignored (as by Abort).
    ~CFile();

    // FALSE with *pError filled (when given) on failure.
    BOOL Open(const std::string& strPath, UINT nOpenFlags, CFileException* pError = nullptr);
    // Reads up to nCount bytes; fewer only at the end of the file.
    UINT Read(void* pBuf, UINT nCount);
    // Writes all nCount bytes.
    void Write(const void* pBuf, UINT nCount);
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    ULONGLONG GetPosition() const;
    ULONGLONG GetLength() const;
    void SetLength(ULONGLONG dwNewLen);
    void Flush();
    // Closes the file; a failure is thrown.
    void Close();
    // Closes the file and ignores every failure.
    void Abort() noexcept;

    const std::string& GetFilePath() const noexcept { return m_strFileName; }

    int m_hFile = hFileNull;

private:
    [[noreturn]] void ThrowErrno(int err) const;
    [[noreturn]] void ThrowOsError(DWORD dwError) const;

    std::string m_strFileName;
    bool m_bCloseOnDelete = false;
};
