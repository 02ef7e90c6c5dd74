// The interface of message-handler modules and the record they receive (docs/platform.md,
// "Message-handler modules"). A module includes this header (with platform/base/WinTypes.h and
// platform/com/Unknown.h, which it includes) and links nothing of ours.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/com/Unknown.h"

#include <cstddef>

// One message as a handler receives it. The texts are the message's own strings, UTF-16
// with a NUL, valid only during the call that hands them over. Natural layout of this
// 64-bit platform: the pointers are 8 bytes wide and 8-aligned, so 4 bytes of padding follow
// dwLine and the record is 88 bytes.
struct HANDLERMSG {
    FILETIME ftGMT;         // time of logging, UTC
    SHORT sLocalOffset;     // local time minus UTC, in minutes (the message's bias negated)
    WORD wUnused;
    DWORD dwType;           // the message type bits
    DWORD dwPID;
    DWORD dwTID;
    LPCWSTR pszComponent;
    LPCWSTR pszContext;
    LPCWSTR pszMachine;
    LPCWSTR pszProcess;
    LPCWSTR pszModule;
    LPCWSTR pszFile;
    DWORD dwLine;           // line in the source file
    LPCWSTR pszMessage;
};
static_assert(sizeof(void*) == 8, "the record's layout is that of a 64-bit platform");
static_assert(sizeof(HANDLERMSG) == 88);
static_assert(alignof(HANDLERMSG) == 8);
static_assert(offsetof(HANDLERMSG, ftGMT) == 0);
static_assert(offsetof(HANDLERMSG, sLocalOffset) == 8);
static_assert(offsetof(HANDLERMSG, wUnused) == 10);
static_assert(offsetof(HANDLERMSG, dwType) == 12);
static_assert(offsetof(HANDLERMSG, dwPID) == 16);
static_assert(offsetof(HANDLERMSG, dwTID) == 20);
static_assert(offsetof(HANDLERMSG, pszComponent) == 24);
static_assert(offsetof(HANDLERMSG, pszContext) == 32);
static_assert(offsetof(HANDLERMSG, pszMachine) == 40);
static_assert(offsetof(HANDLERMSG, pszProcess) == 48);
static_assert(offsetof(HANDLERMSG, pszModule) == 56);
static_assert(offsetof(HANDLERMSG, pszFile) == 64);
static_assert(offsetof(HANDLERMSG, dwLine) == 72);
static_assert(offsetof(HANDLERMSG, pszMessage) == 80);

// The most records one OnReceive call is given.
inline constexpr USHORT HANDLERMSG_MAX_RECORDS = 100;

// {484CA220-033C-11D3-9524-00400516587D}
inline constexpr IID IID_IMessageHandler = {0x484CA220, 0x033C, 0x11D3, {0x95, 0x24, 0x00, 0x40, 0x05, 0x16, 0x58, 0x7D}};

struct IMessageHandler : IUnknown {
    // Called once after creation with the handler's configured name and init string.
    // S_OK: ready; S_FALSE: not now, the server tries again later; anything else: failed.
    virtual HRESULT OnInitialize(LPCWSTR pszName, LPCWSTR pszInitString) = 0;
    // *pCount records on entry (1 to HANDLERMSG_MAX_RECORDS); on return *pCount is the
    // number accepted, counted from the first. S_OK with 1 to *pCount accepted: delivered;
    // S_FALSE or E_FAIL: stop for now, the accepted ones (if any) count as delivered, the
    // handler is released and created again later; anything else: failed.
    virtual HRESULT OnReceive(USHORT* pCount, HANDLERMSG* pRecords) = 0;

protected:
    ~IMessageHandler() = default;
};
