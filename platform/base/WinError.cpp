/*
 * Translates Linux error codes into Windows error numbers and turns those numbers into readable
 * text. An errno goes through ErrnoToWin32 for files and general calls or ErrnoToWsa for sockets,
 * and a getaddrinfo result goes through GaiToWsa. An errno that no switch lists is carried inside
 * a tagged number, so ErrorWords can later unpack it and ask strerror_r. Two constant tables hold
 * the texts, one in Windows wording and one in Linux wording, and both are searched from the top.
 * The only state that changes is the last-error value, which is separate for each thread.
 */
#include "platform/base/WinError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>

namespace {
// Each thread starts at 0 and sees only what it stored itself. A worker's error must therefore be
// handed to another thread as a value, because GetLastError over there reads a different variable.
thread_local DWORD t_dwLastError = 0;

// One row of either text table. The lookups return the first row whose number matches, so a second
// row with the same number would never be reached.
struct ErrorEntry {
    // Held unsigned, which is why the HRESULT rows need a cast: E_FAIL is a negative HRESULT but
    // is stored and compared here as 0x80004005.
    DWORD dw;
    // Must not be null, since the lookups build a std::string straight from it. The rows point at
    // string literals, which live as long as the program.
    const char* text;
};

// Windows wording, returned by ErrorText and used by ErrorWords as a fallback when a number has no
// row in kErrorWords. Texts carry no line end. Row order does not affect the result as long as the
// numbers stay unique.
constexpr ErrorEntry kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION, "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_MORE_DATA, "More data is available."},
    {WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_PARTIAL_COPY, "Only part of a ReadProcessMemory or WriteProcessMemory request was completed."},
    {ERROR_INVALID_ADDRESS, "Attempt to access invalid address."},
    {ERROR_ARITHMETIC_OVERFLOW, "Arithmetic result exceeded 32 bits."},
    {ERROR_OPERATION_ABORTED, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_FILE_INVALID, "The volume for a file has been externally altered so that the opened file is no longer valid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_REGISTRY_CORRUPT, "The configuration registry database is corrupt."},
    {ERROR_REGISTRY_IO_FAILED, "An I/O operation initiated by the registry failed unrecoverably."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_SERVICE_REQUEST_TIMEOUT, "The service did not respond to the start or control request in a timely fashion."},
    {ERROR_SERVICE_ALREADY_RUNNING, "An instance of the service is already running."},
    {ERROR_SERVICE_NOT_ACTIVE, "The service has not been started."},
    {ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, "The service process could not connect to the service controller."},
    {ERROR_SERVICE_SPECIFIC_ERROR, "The service has returned a service-specific error code."},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_WINDOW_OF_OTHER_THREAD, "Invalid window; it belongs to other thread."},
    {ERROR_INVALID_THREAD_ID, "Invalid thread identifier."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_INVALID_DATATYPE, "The datatype is invalid."},
    {WSAEINTR, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {WSAEBADF, "The file handle supplied is not valid."},
    {WSAEACCES, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {WSAEFAULT, "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {WSAEINVAL, "An invalid argument was supplied."},
    {WSAEMFILE, "Too many open sockets."},
    {WSAEWOULDBLOCK, "A non-blocking socket operation could not be completed immediately."},
    {WSAEINPROGRESS, "A blocking operation is currently executing."},
    {WSAEALREADY, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {WSAENOTSOCK, "An operation was attempted on something that is not a socket."},
    {WSAEDESTADDRREQ, "A required address was omitted from an operation on a socket."},
    {WSAEMSGSIZE, "A message sent on a datagram socket was larger than the internal message buffer or some other network limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {WSAEPROTOTYPE, "A protocol was specified in the socket function call that does not support the semantics of the socket type requested."},
    {WSAENOPROTOOPT, "An unknown, invalid, or unsupported option or level was specified in a getsockopt or setsockopt call."},
    {WSAEPROTONOSUPPORT, "The requested protocol has not been configured into the system, or no implementation for it exists."},
    {WSAEOPNOTSUPP, "The attempted operation is not supported for the type of object referenced."},
    {WSAEAFNOSUPPORT, "An address incompatible with the requested protocol was used."},
    {WSAEADDRINUSE, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {WSAEADDRNOTAVAIL, "The requested address is not valid in its context."},
    {WSAENETDOWN, "A socket operation encountered a dead network."},
    {WSAENETUNREACH, "A socket operation was attempted to an unreachable network."},
    {WSAENETRESET, "The connection has been broken due to keep-alive activity detecting a failure while the operation was in progress."},
    {WSAECONNABORTED, "An established connection was aborted by the software in your host machine."},
    {WSAECONNRESET, "An existing connection was forcibly closed by the remote host."},
    {WSAENOBUFS, "An operation on a socket could not be performed because the system lacked sufficient buffer space or because a queue was full."},
    {WSAEISCONN, "A connect request was made on an already connected socket."},
    {WSAENOTCONN, "A request to send or receive data was disallowed because the socket is not connected and (when sending on a datagram socket using a sendto call) no address was supplied."},
    {WSAESHUTDOWN, "A request to send or receive data was disallowed because the socket had already been shut down in that direction with a previous shutdown call."},
    {WSAETIMEDOUT, "A connection attempt failed because the connected party did not properly respond after a period of time, or established connection failed because connected host has failed to respond."},
    {WSAECONNREFUSED, "No connection could be made because the target machine actively refused it."},
    {WSAENAMETOOLONG, "Name too long."},
    {WSAEHOSTDOWN, "A socket operation failed because the destination host was down."},
    {WSAEHOSTUNREACH, "A socket operation was attempted to an unreachable host."},
    {WSASYSNOTREADY, "WSAStartup cannot function at this time because the underlying system it uses to provide network services is currently unavailable."},
    {WSANOTINITIALISED, "Either the application has not called WSAStartup, or WSAStartup failed."},
    {WSAHOST_NOT_FOUND, "No such host is known."},
    {WSATRY_AGAIN, "This is usually a temporary error during hostname resolution and means that the local server did not receive a response from an authoritative server."},
    {WSANO_RECOVERY, "A non-recoverable error occurred during a database lookup."},
    {WSANO_DATA, "The requested name is valid, but no data of the requested type was found."},
    {static_cast<DWORD>(E_NOTIMPL), "Not implemented"},
    {static_cast<DWORD>(E_NOINTERFACE), "No such interface supported"},
    {static_cast<DWORD>(E_POINTER), "Invalid pointer"},
    {static_cast<DWORD>(E_FAIL), "Unspecified error"},
    {static_cast<DWORD>(E_UNEXPECTED), "Catastrophic failure"},
    {static_cast<DWORD>(REGDB_E_CLASSNOTREG), "Class not registered"},
    {static_cast<DWORD>(REGDB_E_READREGDB), "Could not read key from registry"},
    {static_cast<DWORD>(CO_E_CLASSSTRING), "Invalid class string"},
    {static_cast<DWORD>(CO_E_NOTINITIALIZED), "CoInitialize has not been called."},
    {static_cast<DWORD>(CO_E_ERRORINDLL), "Error in the DLL"},
    {static_cast<DWORD>(CO_E_BAD_PATH), "Bad path to object"},
    {static_cast<DWORD>(CO_E_SERVER_EXEC_FAILURE), "Server execution failed"},
    {static_cast<DWORD>(CO_S_NOTALLINTERFACES), "Not all the requested interfaces were available"},
    {static_cast<DWORD>(CLASS_E_NOAGGREGATION), "Class does not support aggregation (or class object is remote)"},
    {static_cast<DWORD>(CLASS_E_CLASSNOTAVAILABLE), "ClassFactory cannot supply requested class"},
    {static_cast<DWORD>(RPC_E_CHANGED_MODE), "Cannot change thread mode after it is set."},
};
} // namespace

// Reading does not clear the value. It stays until the same thread calls SetLastError again, so
// fetch it before making another call that may overwrite it.
DWORD GetLastError() { return t_dwLastError; }
void SetLastError(DWORD dwError) { t_dwLastError = dwError; }

// Maps by meaning, and several errnos may share one number, so the original errno cannot be
// recovered from the result. Raw errnos must pass through here before being compared with ERROR_
// constants because the two number ranges overlap: on Linux ECONNREFUSED is 111, which as a
// Windows number is ERROR_BUFFER_OVERFLOW. Through this function it becomes 10061 instead.
DWORD ErrnoToWin32(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    // ENOENT is reported for a missing file and for a missing parent directory alike, so both come
    // out as ERROR_FILE_NOT_FOUND. Only ENOTDIR, where a path component is not a directory, gives
    // ERROR_PATH_NOT_FOUND.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    // A read-only file system (EROFS) is folded into access denied here, so callers see 5 for it
    // and not ERROR_WRITE_PROTECT.
    case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    // EIO does not tell whether a read or a write failed, so the read fault stands for both. In
    // ErrorWords the two faults have the same words.
    case EIO: return ERROR_READ_FAULT;
    case EBUSY: case ETXTBSY: return ERROR_BUSY;
    // The result is 183, not ERROR_FILE_EXISTS (80). Code that tests for an existing file after
    // this translation has to compare with ERROR_ALREADY_EXISTS.
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    // An exhausted disk quota counts as a full disk, so callers need only one test for running out
    // of space.
    case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    // Gives 206 and not ERROR_BUFFER_OVERFLOW (111), although both read "file name too long" in
    // ErrorWords.
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ELOOP: return ERROR_CANTOPEN;
    // Windows also answers access denied when a directory is opened as if it were a plain file.
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ESPIPE: return ERROR_SEEK;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EOVERFLOW: return ERROR_ARITHMETIC_OVERFLOW;
    // Gives 1460 here, while ErrnoToWsa turns the same errno into WSAETIMEDOUT (10060). The
    // function chosen decides which number a caller must test for.
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EINTR: return ERROR_OPERATION_ABORTED;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this covers both. Non-blocking socket
    // code that looks for WSAEWOULDBLOCK must translate with ErrnoToWsa, since here the condition
    // becomes ERROR_BUSY.
    case EAGAIN: return ERROR_BUSY;
    case EFAULT: return ERROR_NOACCESS;
    // The same number that the conversion calls in Utf16.h document for ill-formed text, so an
    // encoding failure looks alike from either source.
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    // On Linux ENOTSUP has the same value, so it needs no label of its own, and adding one would
    // be a duplicate case that does not compile.
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    // Errnos not listed above are mostly socket ones and get their Windows Sockets number, for
    // example ECONNREFUSED gives 10061. One that ErrnoToWsa does not list either comes back
    // tagged: EDEADLK, 35 on Linux, becomes 0x20000023.
    default: return ErrnoToWsa(err);
    }
}

// Errnos that ErrnoToWin32 also lists get different numbers here: EINTR gives 10004 here and 995
// there, EINVAL 10022 here and 87 there. File errnos such as ENOENT have no case and take the
// default, so 2 becomes 0x20000002. The tagged form is recognised later only for errnos up to
// 0xFFFF.
DWORD ErrnoToWsa(int err)
{
    switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    // Winsock has a single number for this, so the per-process limit (EMFILE) and the system-wide
    // limit (ENFILE) are merged.
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    // Kept apart from WSAEWOULDBLOCK. A non-blocking connect on Linux reports EINPROGRESS while
    // the connection is being set up, and that arrives here as 10036, not 10035.
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    // Linux reports EPIPE when sending on a connection that can no longer be written to. Winsock
    // has no broken-pipe number, so it is treated as a reset connection, whereas ErrnoToWin32
    // gives ERROR_BROKEN_PIPE.
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    // Winsock's errno-style numbers have none for lack of memory, so ENOMEM shares the number for
    // missing buffer space.
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return 0x20000000u | static_cast<DWORD>(err); // customer bit: an errno with no Windows twin
    }
}

// The err argument matters only when gai is EAI_SYSTEM and is ignored otherwise. Pass the errno
// saved directly after getaddrinfo, before another call can change it.
DWORD GaiToWsa(int gai, int err)
{
    switch (gai) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
#ifdef EAI_NODATA
    // This code is an extension that the headers may leave undefined, hence the guard. Where it is
    // undefined, a result of that kind reaches the default and becomes WSANO_RECOVERY.
    case EAI_NODATA: return WSANO_DATA;
#endif
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
    // The same number that ErrnoToWsa gives for ENOMEM, so lack of memory looks alike whether
    // getaddrinfo or a socket call reports it.
    case EAI_MEMORY: return WSAENOBUFS;
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    // An err of 0 would come back as 0, which callers read as success, so the saved errno has to
    // be the real one.
    case EAI_SYSTEM: return ErrnoToWsa(err);
    // Results such as EAI_SERVICE or EAI_BADFLAGS land here. They are not errnos, so they cannot
    // take the tagged form that ErrnoToWsa uses for its leftovers.
    default: return WSANO_RECOVERY;
    }
}

// Takes errno as an argument so that the caller can save it before cleanup such as close() changes
// it. Translation goes through ErrnoToWin32, so for ENOENT it stores and returns 2. An err of 0
// stores 0 and thereby clears the thread's last error.
DWORD SetLastErrorFromErrno(int err)
{
    DWORD dw = ErrnoToWin32(err);
    SetLastError(dw);
    return dw;
}

// Never returns an empty string. HRESULTs that wrap a Windows error are not unpacked:
// HRESULT_FROM_WIN32(5) is 0x80070005, matches no row, and gives "Unknown error 2147942405.".
std::string ErrorText(DWORD dwError)
{
    for (const auto& e : kErrorTexts) {
        if (e.dw == dwError)
            return e.text;
    }
    // Tagged errnos also end here, as only ErrorWords knows how to unpack them. The number is
    // printed in decimal, even for an HRESULT.
    return "Unknown error " + std::to_string(dwError) + ".";
}

namespace {
// The Linux words of the numbers (ErrorWords): strerror's, in lower case, where an errno
// stands behind the number.
constexpr ErrorEntry kErrorWords[] = {
    {ERROR_SUCCESS, "success"},
    {ERROR_INVALID_FUNCTION, "function not supported"},
    {ERROR_FILE_NOT_FOUND, "no such file or directory"},
    {ERROR_PATH_NOT_FOUND, "no such file or directory"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many open files"},
    {ERROR_ACCESS_DENIED, "permission denied"},
    {ERROR_INVALID_HANDLE, "bad file descriptor"},
    {ERROR_NOT_ENOUGH_MEMORY, "cannot allocate memory"},
    {ERROR_BAD_FORMAT, "exec format error"},
    {ERROR_INVALID_DATA, "invalid data"},
    {ERROR_OUTOFMEMORY, "cannot allocate memory"},
    {ERROR_NOT_SAME_DEVICE, "invalid cross-device link"},
    {ERROR_NO_MORE_FILES, "no more files"},
    {ERROR_WRITE_PROTECT, "read-only file system"},
    {ERROR_NOT_READY, "device not ready"},
    {ERROR_SEEK, "illegal seek"},
    {ERROR_WRITE_FAULT, "input/output error"},
    {ERROR_READ_FAULT, "input/output error"},
    {ERROR_SHARING_VIOLATION, "file in use by another process"},
    {ERROR_LOCK_VIOLATION, "file locked by another process"},
    {ERROR_HANDLE_EOF, "end of file"},
    {ERROR_HANDLE_DISK_FULL, "no space left on device"},
    {ERROR_NOT_SUPPORTED, "operation not supported"},
    {ERROR_FILE_EXISTS, "file exists"},
    {ERROR_INVALID_PARAMETER, "invalid argument"},
    {ERROR_BROKEN_PIPE, "broken pipe"},
    {ERROR_OPEN_FAILED, "cannot open the file or device"},
    {ERROR_BUFFER_OVERFLOW, "file name too long"},
    {ERROR_DISK_FULL, "no space left on device"},
    {ERROR_CALL_NOT_IMPLEMENTED, "function not implemented"},
    {ERROR_INSUFFICIENT_BUFFER, "buffer too small"},
    {ERROR_INVALID_NAME, "invalid name"},
    {ERROR_MOD_NOT_FOUND, "no such module"},
    {ERROR_PROC_NOT_FOUND, "no such procedure"},
    {ERROR_DIR_NOT_EMPTY, "directory not empty"},
    {ERROR_BAD_PATHNAME, "invalid path"},
    {ERROR_BUSY, "device or resource busy"},
    {ERROR_ALREADY_EXISTS, "file exists"},
    {ERROR_FILENAME_EXCED_RANGE, "file name too long"},
    {ERROR_MORE_DATA, "more data is available"},
    {WAIT_TIMEOUT, "timed out"},
    {ERROR_NO_MORE_ITEMS, "no more items"},
    {ERROR_NOT_OWNER, "mutex not owned"},
    {ERROR_PARTIAL_COPY, "partial copy"},
    {ERROR_INVALID_ADDRESS, "bad address"},
    {ERROR_ARITHMETIC_OVERFLOW, "value too large"},
    {ERROR_OPERATION_ABORTED, "interrupted"},
    {ERROR_IO_PENDING, "operation in progress"},
    {ERROR_NOACCESS, "bad address"},
    {ERROR_INVALID_FLAGS, "invalid flags"},
    {ERROR_FILE_INVALID, "file no longer valid"},
    {ERROR_CANTOPEN, "registry key cannot be opened"},
    {ERROR_CANTREAD, "registry key cannot be read"},
    {ERROR_CANTWRITE, "registry key cannot be written"},
    {ERROR_REGISTRY_CORRUPT, "registry corrupt"},
    {ERROR_REGISTRY_IO_FAILED, "registry input/output error"},
    {ERROR_KEY_DELETED, "registry key deleted"},
    {ERROR_SERVICE_REQUEST_TIMEOUT, "the service did not answer in time"},
    {ERROR_SERVICE_ALREADY_RUNNING, "the service is already running"},
    {ERROR_SERVICE_NOT_ACTIVE, "the service is not running"},
    {ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, "not started by the service manager"},
    {ERROR_SERVICE_SPECIFIC_ERROR, "service-specific error"},
    {ERROR_NO_UNICODE_TRANSLATION, "invalid or incomplete multibyte or wide character"},
    {ERROR_DLL_INIT_FAILED, "module initialisation failed"},
    {ERROR_INVALID_WINDOW_HANDLE, "no such window"},
    {ERROR_WINDOW_OF_OTHER_THREAD, "window of another thread"},
    {ERROR_INVALID_THREAD_ID, "no such thread"},
    {ERROR_TIMEOUT, "timed out"},
    {ERROR_INVALID_DATATYPE, "wrong value type"},
    {WSAEINTR, "interrupted system call"},
    {WSAEBADF, "bad file descriptor"},
    {WSAEACCES, "permission denied"},
    {WSAEFAULT, "bad address"},
    {WSAEINVAL, "invalid argument"},
    {WSAEMFILE, "too many open files"},
    {WSAEWOULDBLOCK, "resource temporarily unavailable"},
    {WSAEINPROGRESS, "operation now in progress"},
    {WSAEALREADY, "operation already in progress"},
    {WSAENOTSOCK, "socket operation on non-socket"},
    {WSAEDESTADDRREQ, "destination address required"},
    {WSAEMSGSIZE, "message too long"},
    {WSAEPROTOTYPE, "protocol wrong type for socket"},
    {WSAENOPROTOOPT, "protocol not available"},
    {WSAEPROTONOSUPPORT, "protocol not supported"},
    {WSAEOPNOTSUPP, "operation not supported"},
    {WSAEAFNOSUPPORT, "address family not supported by protocol"},
    {WSAEADDRINUSE, "address already in use"},
    {WSAEADDRNOTAVAIL, "cannot assign requested address"},
    {WSAENETDOWN, "network is down"},
    {WSAENETUNREACH, "network is unreachable"},
    {WSAENETRESET, "network dropped connection on reset"},
    {WSAECONNABORTED, "software caused connection abort"},
    {WSAECONNRESET, "connection reset by peer"},
    {WSAENOBUFS, "no buffer space available"},
    {WSAEISCONN, "transport endpoint is already connected"},
    {WSAENOTCONN, "transport endpoint is not connected"},
    {WSAESHUTDOWN, "cannot send after transport endpoint shutdown"},
    {WSAETIMEDOUT, "connection timed out"},
    {WSAECONNREFUSED, "connection refused"},
    {WSAENAMETOOLONG, "file name too long"},
    {WSAEHOSTDOWN, "host is down"},
    {WSAEHOSTUNREACH, "no route to host"},
    {WSASYSNOTREADY, "network subsystem unavailable"},
    {WSANOTINITIALISED, "sockets not initialised"},
    {WSAHOST_NOT_FOUND, "name or service not known"},
    {WSATRY_AGAIN, "temporary failure in name resolution"},
    {WSANO_RECOVERY, "non-recoverable failure in name resolution"},
    {WSANO_DATA, "no address associated with hostname"},
    {static_cast<DWORD>(E_NOTIMPL), "not implemented"},
    {static_cast<DWORD>(E_NOINTERFACE), "no such interface"},
    {static_cast<DWORD>(E_POINTER), "invalid pointer"},
    {static_cast<DWORD>(E_FAIL), "unspecified error"},
    {static_cast<DWORD>(E_UNEXPECTED), "unexpected failure"},
    {static_cast<DWORD>(REGDB_E_CLASSNOTREG), "class not registered"},
    {static_cast<DWORD>(REGDB_E_READREGDB), "registry cannot be read"},
    {static_cast<DWORD>(CO_E_CLASSSTRING), "invalid class string"},
    {static_cast<DWORD>(CO_E_NOTINITIALIZED), "module library not initialised"},
    {static_cast<DWORD>(CO_E_ERRORINDLL), "error in the module"},
    {static_cast<DWORD>(CO_E_BAD_PATH), "bad path to the module"},
    {static_cast<DWORD>(CO_E_SERVER_EXEC_FAILURE), "the module's server failed"},
    {static_cast<DWORD>(CO_S_NOTALLINTERFACES), "not all the interfaces were available"},
    {static_cast<DWORD>(CLASS_E_NOAGGREGATION), "class does not support aggregation"},
    {static_cast<DWORD>(CLASS_E_CLASSNOTAVAILABLE), "class not available"},
    {static_cast<DWORD>(RPC_E_CHANGED_MODE), "thread mode already set"},
};

// Must stay equal to the literal in the default case of ErrnoToWsa. If the two differ, tagged
// errnos are no longer recognised and read as "unknown error".
constexpr DWORD kCustomerBit = 0x20000000u;
// Mask for the low 16 bits, where a tagged number carries its errno.
constexpr DWORD kMaxErrno = 0xFFFF;

// True when the upper 16 bits are exactly the tag. 0x20000023 passes. 0x80040154 fails because its
// upper half is 0x8004, and a plain 10061 fails because its upper half is 0.
bool IsBareErrno(DWORD dwError) { return (dwError & ~kMaxErrno) == kCustomerBit; }
} // namespace

// Looks in three places, in order: the Linux wording, then strerror_r for a tagged errno, then the
// Windows wording. ERROR_FILE_TOO_LARGE, which EFBIG maps to, shows the last step: it has no row
// in kErrorWords, so its full Windows sentence is returned, capital and full stop included.
std::string ErrorWords(DWORD dwError)
{
    for (const auto& e : kErrorWords) {
        if (e.dw == dwError)
            return e.text;
    }
    // Unpacks the errno again: 0x20000023 & 0xFFFF is 35, whose Linux text "Resource deadlock
    // avoided" becomes "resource deadlock avoided".
    if (IsBareErrno(dwError)) {
        // Scratch space that strerror_r may use. The result is copied into a std::string at once,
        // so nothing refers to this buffer after the function returns.
        char sz[256];
        // The GNU strerror_r: the text may or may not be put into the buffer.
        std::string str = strerror_r(static_cast<int>(dwError & kMaxErrno), sz, sizeof sz);
        // Lowers the first letter to match the table's style, but only if the second is not a
        // capital too, so a text that opens with an abbreviation such as "RFS specific error" is
        // left alone. The size test comes first to keep a one-letter text from having its second
        // character examined. Comparing with 'A' to 'Z' directly keeps the locale out of it.
        if (!str.empty() && str[0] >= 'A' && str[0] <= 'Z' && (str.size() < 2 || !(str[1] >= 'A' && str[1] <= 'Z')))
            str[0] = static_cast<char>(str[0] + ('a' - 'A'));
        return str;
    }
    // Searches the table itself and does not call ErrorText, because ErrorText always produces
    // something: 12345 would come back as "Unknown error 12345." and the plain fallback below
    // would never be used.
    for (const auto& e : kErrorTexts) {
        if (e.dw == dwError)
            return e.text;
    }
    // Leaves the number out, so ErrorWordsWithNumber can append it without showing it twice:
    // "unknown error (12345)".
    return "unknown error";
}

// Adds the number in the form people look it up by, decimal for Windows and socket errors and hex
// for failed HRESULTs.
std::string ErrorWordsWithNumber(DWORD dwError)
{
    // The tagged value is internal to this code, so printing 536870947 for errno 35 would tell a
    // reader nothing.
    if (IsBareErrno(dwError))
        return ErrorWords(dwError);
    // The longest results are ten characters, "0x80040154" or a ten-digit decimal below
    // 0x80000000, so with the NUL they fit with room to spare.
    char szNumber[16];
    // The top bit marks a failed HRESULT. A success HRESULT lacks it and is printed in decimal:
    // CO_S_NOTALLINTERFACES, 0x00080012, appears as 524306.
    if (dwError >= 0x80000000u)
        std::snprintf(szNumber, sizeof szNumber, "0x%08X", static_cast<unsigned>(dwError));
    else
        std::snprintf(szNumber, sizeof szNumber, "%u", static_cast<unsigned>(dwError));
    return ErrorWords(dwError) + " (" + szNumber + ")";
}
