/*
 * Builds the log messages the server writes about itself. Both NewServiceMsg forms start from one
 * helper that sets type, code, time, bias and machine, then add component, text and GUID. The
 * first form reads the clock and derives the bias from it; the second takes both from its caller.
 */
#include "server/ServiceMsg.h"

#include "platform/base/Guid.h"
#include "platform/base/Time.h"
#include "server/Globals.h"

namespace {
CLXRefPtr<CLogMsg> NewInternalMsg(ULONG ulCode, DWORDLONG dwlGMT, SHORT sBias)
{
    CLXRefPtr<CLogMsg> plm(new CLogMsg);
    plm->m_ulType = _LX_INTERNAL;
    plm->m_ulLine = ulCode;
    plm->m_dwlGMT = dwlGMT;
    plm->m_sBias = sBias;
    plm->m_lxsMachine = CLXString(gbls.m_szMachine);
    return plm;
}
} // namespace

SHORT GetBiasOfTime(DWORDLONG dwlGMT)
{
    const FILETIME ftGMT = U64ToFileTime(dwlGMT);
    FILETIME ftLocal;
    if (!FileTimeToLocalFileTime(&ftGMT, &ftLocal))
        return 0;
    // The unsigned difference wraps when local time is ahead of UTC, and the signed cast turns it
    // negative: two hours ahead gives -120, five hours behind gives 300.
    const LONGLONG llDiff = static_cast<LONGLONG>(dwlGMT - FileTimeToU64(ftLocal));
    return static_cast<SHORT>(llDiff / static_cast<LONGLONG>(FILETIME_PER_MINUTE));
}

CLXRefPtr<CLogMsg> NewServiceMsg(LPCWSTR pszSource, ULONG ulCode, LPCWSTR pszText)
{
    const DWORDLONG dwlNow = GetSystemTimeU64();
    CLXRefPtr<CLogMsg> plm = NewInternalMsg(ulCode, dwlNow, GetBiasOfTime(dwlNow));
    plm->m_lxsComponent = CLXString(SMC_MESSAGE_SERVER);
    plm->m_lxsContext = CLXString(pszSource);
    plm->m_lxsMessage = CLXString(pszText);
    CoCreateGuid(&plm->m_guid);
    return plm;
}

CLXRefPtr<CLogMsg> NewServiceMsg(DWORDLONG dwlGMT, SHORT sBias, const CLXString& lxsText, ULONG ulCode,
                                 BOOL blIPCBuffer, BOOL blNewGuid)
{
    CLXRefPtr<CLogMsg> plm = NewInternalMsg(ulCode, dwlGMT, sBias);
    plm->m_lxsComponent = CLXString(blIPCBuffer ? SMC_IPC_BUFFER : SMC_MESSAGE_SERVER);
    plm->m_lxsMessage = lxsText;
    if (blNewGuid)
        CoCreateGuid(&plm->m_guid);
    return plm;
}
