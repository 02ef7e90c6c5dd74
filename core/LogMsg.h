// CLogMsg: one logged message, reference counted (LXRefCounted.h) and shared through
// CLXRefArray by the server's cache and queues and by the viewer's document and query
// windows.
//
// The message has two forms. The viewer's form has no message key and GUID; the server's
// form carries both (a key of its own; the GUID the server gave the message when it entered).
// Their record in a stream:
//   message key    indexed string   server form in streams of format 'F' (the cache file) and
//   message GUID   GUID             'S' (batches to another server's forwarder) only
//   type           ULONG
//   process id     ULONG            (a record whose type is _LX_PLACEHOLDER ends after the
//   thread id      ULONG             type in a stream of version EX_META_VERSION or later)
//   line           ULONG
//   GMT time       DWORDLONG
//   bias           USHORT (the SHORT's bits)
//   Component, Context, Machine, Process, Module, File, Message: seven indexed strings
// The viewer reads batches of format 'V' and writes its workspace records (format 'F') in its
// form; the server writes 'V' batches (no key), 'S' batches and its cache (with key).
#pragma once

#include "core/LXRefCounted.h"
#include "core/LXString.h"
#include "core/SmallBlockHeap.h"
#include "core/TimeScale.h"
#include "platform/base/WinTypes.h"

#include <string>
#include <string_view>

class CXStream;

// Type bits (CLogMsg::m_ulType). A zero low word with a non-zero high word is a user type;
// reserved bits and combinations are not a valid type.
inline constexpr ULONG _LX_INVALID = 0;
inline constexpr ULONG _LX_VERBOSE = 0x0002;
inline constexpr ULONG _LX_INFO = 0x0004;
inline constexpr ULONG _LX_STATUS = 0x0008;
inline constexpr ULONG _LX_WARNING = 0x0010;
inline constexpr ULONG _LX_ERROR = 0x0020;
inline constexpr ULONG _LX_BUG = 0x0040;
inline constexpr ULONG _LX_REGTEST = 0x0080;
inline constexpr ULONG _LX_PLACEHOLDER = 0x2000;
inline constexpr ULONG _LX_COMMENT = 0x4000;
inline constexpr ULONG _LX_INTERNAL = 0x8000; // a service message of the server; its line is the code

// The type index of a message (CLogMsg::GetTypeIndex): which icon and short name its type
// shows. The type word must equal the type exactly; anything else is a user type or invalid.
enum ETypeIndex : int {
    typeIndexVerbose = 0,  // _LX_VERBOSE
    typeIndexInfo = 1,     // _LX_INFO
    typeIndexStatus = 2,   // _LX_STATUS
    typeIndexWarning = 3,  // _LX_WARNING
    typeIndexError = 4,    // _LX_ERROR
    typeIndexBug = 5,      // _LX_BUG
    typeIndexInternal = 6, // _LX_INTERNAL
    typeIndexRegTest = 7,  // _LX_REGTEST
    typeIndexComment = 8,  // _LX_COMMENT
    typeIndexUser = 9,     // low 16 bits 0, high 16 bits not 0
    typeIndexInvalid = 10, // anything else: 0, reserved bits, combinations
};

// The fields of a message by their fixed ids (also the string ids of their names).
enum EMsgField : int {
    fieldType = 0,
    fieldLine = 1,
    fieldPID = 2,
    fieldTID = 3,
    fieldGMT = 4,
    fieldLocalTime = 5,
    fieldSourceTime = 6,
    fieldComponent = 7,
    fieldContext = 8,
    fieldFile = 9,
    fieldMachine = 10,
    fieldMessage = 11,
    fieldModule = 12,
    fieldProcess = 13,
    FIELD_COUNT = 14,
};

// The units of the buffer that CLogMsg::GetFieldText writes, its NUL included.
inline constexpr int FIELD_TEXT_CCH = 260;

// The viewer's preferences that change field texts; the defaults are those of a first start.
struct FIELDTEXTOPTIONS {
    BOOL bFullPathFile = FALSE;    // File shows its folders
    BOOL bFullPathModule = FALSE;  // Module shows its folders
    BOOL bFullPathProcess = FALSE; // Process shows its folders
    BOOL bHexUserTypes = TRUE;     // a user type shows as U0x1A, else as U26
};

class CLogMsg final : public CLXRefCounted<CLogMsg> {
public:
    enum EForm {
        formViewer, // never key and GUID
        formServer, // key and GUID in streams of format 'F' and 'S'
    };

    CLogMsg() noexcept = default;
    // Reads one record (Read).
    CLogMsg(CXStream& rxtrm, EForm eForm);

    // Whether a record of this form in this stream carries key and GUID.
    static BOOL HasKey(const CXStream& rxtrm, EForm eForm) noexcept;
    // Reads one record; a placeholder keeps its key and GUID as read and has every other
    // field zero or empty. A record cut short throws CXException(XERR_CORRUPT).
    void Read(CXStream& rxtrm, EForm eForm);
    void Write(CXStream& rxtrm, EForm eForm) const;

    // --- presentation: the texts the viewer's lists, details, find and export show. The type
    // names come from the presentation's string table (PresentationStrings.h), which the
    // program registers; without it they are empty.

    ETypeIndex GetTypeIndex() const noexcept;
    // The message's time on the scale (timeLocal with the offset in force now; timeSource
    // GMT minus the bias) in the format (TimeText.h): an empty format gives the locale's
    // default text; a time without a calendar date the empty text.
    std::u16string FormatTime(ETimeScale eScale, std::u16string_view svFormat) const;
    // The text of field nField (EMsgField): either written into pszBuffer, which holds
    // FIELD_TEXT_CCH units, or the message's stored string, not copied and valid as long as
    // the message. pTimeFormats, when not null, points to three formats indexed by time scale;
    // null means the default on every scale. An unknown field gives the empty text.
    LPCWSTR GetFieldText(int nField, LPWSTR pszBuffer, const std::u16string_view* pTimeFormats = nullptr,
                         const FIELDTEXTOPTIONS& options = FIELDTEXTOPTIONS()) const;

    // Messages are many and small: they come from the heap of small blocks.
    static void* operator new(size_t cb) { return CSmallBlockHeap::Alloc(cb); }
    static void operator delete(void* pv, size_t cb) noexcept { CSmallBlockHeap::Free(pv, cb); }

    // In this order the members fill the message with one hole of 2 bytes after the SHORT (80
    // bytes): the base's 4-byte count, the ULONGs and the SHORT, then the 8-byte time, the GUID
    // and the strings of 4 bytes each.
    ULONG m_ulType = _LX_INVALID;
    ULONG m_ulLine = 0;
    ULONG m_ulPID = 0;
    ULONG m_ulTID = 0;
    SHORT m_sBias = 0;      // minutes; source local time = GMT - bias
    DWORDLONG m_dwlGMT = 0; // FILETIME units, UTC
    GUID m_guid = GUID_NULL;
    CLXString m_lxsKey;
    CLXString m_lxsComponent;
    CLXString m_lxsContext;
    CLXString m_lxsMachine;
    CLXString m_lxsProcess;
    CLXString m_lxsModule;
    CLXString m_lxsFile;
    CLXString m_lxsMessage;
};

static_assert(sizeof(void*) != 8 || sizeof(CLogMsg) == 80, "CLogMsg has holes");
