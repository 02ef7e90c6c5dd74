/*
 * Hosts one message handler's COM object on a thread of its own and hands it queued messages in
 * batches. InitInstance opens the registry key, enters COM, resolves the class and loads the
 * stored position before CreateHandler makes the object, since each step uses what the earlier
 * ones set up. Failures to create, initialise or receive don't end the thread: a retry message
 * goes through the thread's own queue, and OnRetry releases the object, waits and creates it
 * again. The position in the registry is what ties the runs together, as a new object continues
 * from the last one written.
 */
#include "server/HandlerThread.h"

#include "core/Filter.h"
#include "core/MessageHandlerConfig.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/ComBinding.h"
#include "platform/base/GuidText.h"
#include "platform/registry/Registry.h"
#include "platform/base/TextConvert.h"
#include "platform/objects/Wait.h"
#include "platform/base/WinError.h"
#include "server/Globals.h"
#include "server/LXServerCore.h"
#include "server/MessageTable.h"
#include "server/OSStrings.h"
#include "server/PositionKey.h"
#include "server/ServiceMsgTexts.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

BEGIN_MESSAGE_MAP(CHandlerThread, CDeliveryThread)
    ON_THREAD_MESSAGE(MSG_RT_RETRY, OnRetry)
END_MESSAGE_MAP()

namespace {
// The indexes of the handler's service messages (HANDLER_MSG_BASE + index).
constexpr int HMI_COINIT = 1;
constexpr int HMI_KEY = 2;
constexpr int HMI_CLSID = 3;
// Each index is used twice, to look the text up and to number the message queued, so both must
// agree: 4 gives service message 1204 for an unknown ProgID.
constexpr int HMI_PROGID = 4;
constexpr int HMI_SCHEDULE_END = 5;
constexpr int HMI_CREATE = 6;
constexpr int HMI_INITIALIZE = 7;
constexpr int HMI_RECEIVE = 8;
constexpr int HMI_RELEASE = 9;
constexpr int HMI_UNINITIALIZE = 10;
constexpr int HMI_COOKIE_INVALID = 11;
constexpr int HMI_IMPROPER_END = 12;
constexpr int HMI_COOKIE_WRITE = 13;
constexpr int HMI_STATUS_WRITE = 14;
constexpr int HMI_COOKIE_READ = 15;

// The class contexts of a creation: a remote server only, or any server.
constexpr DWORD CLSCTX_HANDLER = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                                 CLSCTX_REMOTE_SERVER;

constexpr LPCWSTR STR_STATUS = u"Status";
constexpr LPCWSTR STR_APARTMENT_THREADED = u"ApartmentThreaded";
constexpr LPCWSTR STR_REMOTE_SERVER = u"RemoteServer";

// A result of a call into the object: the HRESULT, or that it threw.
struct CCallResult {
    // Says nothing when blThrew is set: it is S_OK then too, so callers test blThrew first.
    HRESULT hr = S_OK;
    bool blThrew = false;
};

// Turns whatever the call throws into a result, so that a faulty object can't unwind through the
// thread's message loop.
template <class F>
CCallResult CallObject(F&& f)
{
    try {
        return CCallResult{f(), false};
    } catch (...) {
        return CCallResult{S_OK, true};
    }
}
} // namespace

void MakeHandlerMsg(HANDLERMSG* pRecord, const CLogMsg* plm)
{
    // The other fields stay as they were, so a reader must stop at a zero first DWORD.
    if (!plm) {
        pRecord->ftGMT.dwLowDateTime = 0;
        return;
    }
    // The 64-bit time is split into the two halves of a FILETIME, low half first.
    pRecord->ftGMT.dwLowDateTime = static_cast<DWORD>(plm->m_dwlGMT);
    pRecord->ftGMT.dwHighDateTime = static_cast<DWORD>(plm->m_dwlGMT >> 32);
    // A bias counts from local time to GMT, an offset the other way: a bias of -60 becomes an
    // offset of 60.
    pRecord->sLocalOffset = static_cast<SHORT>(-plm->m_sBias);
    pRecord->wUnused = 0;
    pRecord->dwType = plm->m_ulType;
    pRecord->dwPID = plm->m_ulPID;
    pRecord->dwTID = plm->m_ulTID;
    pRecord->pszComponent = plm->m_lxsComponent.GetText();
    pRecord->pszContext = plm->m_lxsContext.GetText();
    pRecord->pszMachine = plm->m_lxsMachine.GetText();
    pRecord->pszProcess = plm->m_lxsProcess.GetText();
    pRecord->pszModule = plm->m_lxsModule.GetText();
    pRecord->pszFile = plm->m_lxsFile.GetText();
    pRecord->dwLine = plm->m_ulLine;
    pRecord->pszMessage = plm->m_lxsMessage.GetText();
}

CHandlerThread::CHandlerThread(CMessageHandlerConfig* pCfg) : m_pCfg(pCfg)
{
    m_iType = RT_TYPE_HANDLER;
    m_pFilter = &pCfg->m_filter;
    m_palxsKeys = &pCfg->m_alxsKeys;
}

CHandlerThread::~CHandlerThread()
{
    // ExitInstance sets m_hkey to null after closing it, so the key isn't closed twice. No status
    // is written here: a key closed at this point keeps its last one, which the next OpenKey
    // reports as an unclean end.
    if (m_hkey)
        RegCloseKey(m_hkey);
}

// --- life ------------------------------------------------------------------------------------

BOOL CHandlerThread::InitInstance()
{
    if (!CDeliveryThread::InitInstance())
        return FALSE;
    try {
        if (!OpenKey())
            return FALSE;

        DWORD dwApartment = 0;
        ReadKeyDWORD(m_hkey, STR_APARTMENT_THREADED, &dwApartment);
        const HRESULT hrInit =
            CallCoInitializeEx(dwApartment == 1 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
        // S_FALSE, COM's answer on a thread that is already initialised, passes as success and
        // needs the balancing uninitialise as well, which m_blCoInit arranges.
        if (FAILED(hrInit)) {
            ReportHResult(HMI_COINIT, hrInit);
            return FALSE;
        }
        m_blCoInit = TRUE;

        // The object id is only ever looked up among the registered classes.
        const LPCWSTR pszObjectId = m_pCfg->m_lxsObjectId.GetText();
        // An opening brace marks a CLSID in text form; anything else is looked up as a ProgID.
        if (pszObjectId[0] == u'{') {
            if (const HRESULT hr = CLSIDFromString(pszObjectId, &m_clsid); FAILED(hr)) {
                ReportHResult(HMI_CLSID, hr);
                return FALSE;
            }
        } else if (const HRESULT hr = CLSIDFromProgID(pszObjectId, &m_clsid); FAILED(hr)) {
            ReportHResult(HMI_PROGID, hr);
            return FALSE;
        }

        // The position goes straight back to the registry. ReadCookie has just used up the
        // configuration's reset text, so a failure before the first delivery would otherwise read
        // the old position again.
        ReadCookie();
        WriteCookie(GetCookie());

        DWORD dwRemote = 0;
        ReadKeyDWORD(m_hkey, STR_REMOTE_SERVER, &dwRemote);
        m_blRemoteServer = dwRemote == 1;

        // The outcome isn't checked: a failed creation has posted its own retry, and the thread
        // must be running to receive it.
        CreateHandler();
        return TRUE;
    } catch (const std::bad_alloc&) {
        gbls.ReportOutOfMemory(EVT_NO_MEMORY_REQUEST, SMT_RT_FAIL);
        return FALSE;
    }
}

int CHandlerThread::ExitInstance()
{
    // The object has to be released before COM is left. The final status comes after both, because
    // Unload itself ends by writing the idle status.
    Unload();
    if (m_blCoInit) {
        try {
            CallCoUninitialize();
        } catch (...) {
            AddMsg(HMI_UNINITIALIZE, GetServiceMsgText(HANDLER_MSG_BASE + HMI_UNINITIALIZE));
        }
        m_blCoInit = FALSE;
    }
    if (m_hkey) {
        WriteStatus(HANDLER_STATUS_UNLOADED);
        RegCloseKey(m_hkey);
        m_hkey = nullptr;
    }
    return CDeliveryThread::ExitInstance();
}

// --- the registry ----------------------------------------------------------------------------

BOOL CHandlerThread::OpenKey()
{
    const LONG l = OpenPositionKey(STR_HANDLERS_KEY, m_pCfg->m_lxsName, &m_hkey);
    if (l != ERROR_SUCCESS) {
        // A registry error travels as a plain Win32 code. It can't be 0 here, which ReportHResult
        // would take for an exception.
        ReportHResult(HMI_KEY, static_cast<HRESULT>(l));
        return FALSE;
    }
    DWORD dwStatus = 0;
    // Must be read before the idle status below overwrites it. A leftover 16, for example, says
    // that the last run ended inside OnReceive; a key without the value gives no message.
    if (ReadKeyDWORD(m_hkey, STR_STATUS, &dwStatus) == ERROR_SUCCESS && dwStatus != HANDLER_STATUS_UNLOADED) {
        const std::u16string strText = FormatServiceMsgText(
            GetServiceMsgText(HANDLER_MSG_BASE + HMI_IMPROPER_END), {static_cast<ULONG>(dwStatus)});
        AddMsg(HMI_IMPROPER_END, strText.c_str());
    }
    WriteStatus(HANDLER_STATUS_IDLE);
    return TRUE;
}

void CHandlerThread::ReadCookie()
{
    GUID guid;
    // A failed read and an unusable position are told apart and reported separately; neither ends
    // the thread.
    LONG lReadError = ERROR_SUCCESS;
    const HRESULT hr = ReadStartPosition(m_hkey, m_pCfg->m_lxsCookieReset, gbls.m_blNewConfig, &guid, &lReadError);
    if (lReadError != ERROR_SUCCESS)
        ReportHResult(HMI_COOKIE_READ, static_cast<HRESULT>(lReadError));
    if (FAILED(hr))
        ReportHResult(HMI_COOKIE_INVALID, hr);
    SetCookie(guid);
    // The reset applies once.
    m_pCfg->m_lxsCookieReset = CLXString();
}

void CHandlerThread::WriteCookie(const GUID& guid)
{
    if (!m_hkey)
        return;
    const LONG l = WriteCookieValue(m_hkey, guid);
    // The position is written after every delivery, so without the flag a key that can't be
    // written would produce a message each time.
    if (l != ERROR_SUCCESS && !m_blCookieErrorLogged) {
        m_blCookieErrorLogged = TRUE;
        ReportHResult(HMI_COOKIE_WRITE, static_cast<HRESULT>(l));
    }
}

void CHandlerThread::WriteStatus(DWORD dwStatus)
{
    if (!m_hkey)
        return;
    const LONG l = WriteKeyDWORD(m_hkey, STR_STATUS, dwStatus);
    if (l != ERROR_SUCCESS && !m_blStatusErrorLogged) {
        m_blStatusErrorLogged = TRUE;
        ReportHResult(HMI_STATUS_WRITE, static_cast<HRESULT>(l));
    }
}

// --- the object ------------------------------------------------------------------------------

void CHandlerThread::CreateHandler()
{
    if (gbls.IsStopped())
        return;
    // Each creation attempt may report a failed write of either value once more.
    m_blCookieErrorLogged = FALSE;
    m_blStatusErrorLogged = FALSE;
    WriteStatus(HANDLER_STATUS_CREATING);

    // Starts as a failure, so that an entry the call never filled in isn't taken for an interface.
    MULTI_QI qi{&IID_IMessageHandler, nullptr, E_FAIL};
    const CCallResult created = CallObject([&] {
        const HRESULT hr = CallCoCreateInstanceEx(m_clsid, nullptr,
                                                  m_blRemoteServer ? CLSCTX_REMOTE_SERVER : CLSCTX_HANDLER,
                                                  nullptr, 1, &qi);
        // The call as a whole can succeed while the one interface asked for was refused, so both
        // results count.
        return FAILED(hr) ? hr : qi.hr;
    });
    WriteStatus(HANDLER_STATUS_IDLE);
    if (created.blThrew || FAILED(created.hr) || !qi.pItf) {
        // Picks the code to report: 0 for an exception, the failure itself, or E_NOINTERFACE when
        // the call succeeded but gave no pointer.
        if (m_pCfg->m_rs.ShouldLog())
            ReportHResult(HMI_CREATE, created.blThrew ? 0 : FAILED(created.hr) ? created.hr : E_NOINTERFACE);
        PostRetry();
        return;
    }

    m_pHandler = static_cast<IMessageHandler*>(qi.pItf);
    WriteStatus(HANDLER_STATUS_INITIALIZING);
    const CCallResult init = CallObject(
        [&] { return m_pHandler->OnInitialize(m_pCfg->m_lxsName.GetText(), m_pCfg->m_lxsInitString.GetText()); });
    WriteStatus(HANDLER_STATUS_IDLE);
    // Only S_OK itself counts as initialised. Other success codes lead to a retry as well, S_FALSE
    // without a report. The object stays in m_pHandler until OnRetry unloads it.
    if (!init.blThrew && init.hr == S_OK) {
        m_pCfg->m_rs.Reset();
        // The cast to the base class comes first because an LPARAM carries no type: the receiver
        // must cast back to exactly the type that went in.
        gbls.PostDistMessage(MSG_DIST_INIT_REQUEST, 0, reinterpret_cast<LPARAM>(static_cast<CRequestThread*>(this)));
        return;
    }
    if ((init.blThrew || init.hr != S_FALSE) && m_pCfg->m_rs.ShouldLog())
        ReportHResult(HMI_INITIALIZE, init.blThrew ? 0 : init.hr);
    PostRetry();
}

void CHandlerThread::Unload()
{
    if (!m_pHandler)
        return;
    WriteStatus(HANDLER_STATUS_RELEASING);
    // The member is cleared before the call, so an exception from Release can't leave a pointer
    // that would be released a second time.
    IMessageHandler* const pHandler = m_pHandler;
    m_pHandler = nullptr;
    try {
        pHandler->Release();
    } catch (...) {
        AddMsg(HMI_RELEASE, GetServiceMsgText(HANDLER_MSG_BASE + HMI_RELEASE));
    }
    WriteStatus(HANDLER_STATUS_IDLE);
}

void CHandlerThread::PostRetry()
{
    // Posted rather than called, so the current step returns first and repeated failures don't
    // nest CreateHandler and OnRetry ever deeper.
    PostThreadMessage(MSG_RT_RETRY, 0, 0);
}

void CHandlerThread::OnRetry(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    Unload();
    const ULONG ulInterval = m_pCfg->m_rs.GetNextInterval();
    if (ulInterval == 0) {
        AddMsg(HMI_SCHEDULE_END, GetServiceMsgText(HANDLER_MSG_BASE + HMI_SCHEDULE_END));
        PostThreadMessage(MSG_DIST_STOP, 0, 0);
        return;
    }
    // The wait is on the stop event, so running out of time is the normal case here and leads to
    // the next attempt. The thread handles no messages meanwhile.
    switch (WaitForSingleObject(gbls.m_hevtStop, ulInterval)) {
    case WAIT_TIMEOUT:
        CreateHandler();
        break;
    case WAIT_FAILED:
        gbls.PostDistMessage(MSG_DIST_SERVICE_MSG, GetLastError(), SMT_WAIT_FAILED);
        PostThreadMessage(MSG_DIST_STOP, 0, 0);
        break;
    default: // the stop
        PostThreadMessage(MSG_DIST_STOP, 0, 0);
        break;
    }
}

void CHandlerThread::OnFailure()
{
    // The cookie in memory already stands past the messages still queued. Once those are discarded
    // it has to be loaded again from the registry, or they would be skipped.
    SetActive(FALSE);
    gbls.PostDistMessage(MSG_DIST_UPDATE_IDX, 0, 0);
    DiscardQueued();
    // The position last written (the cookie reset text has been used).
    ReadCookie();
    if (!gbls.IsStopped())
        PostRetry();
}

// --- delivery --------------------------------------------------------------------------------

BOOL CHandlerThread::SendPosition()
{
    WriteCookie(GetCookie());
    return TRUE;
}

BOOL CHandlerThread::SendPositionIfIdle()
{
    // With messages queued the cookie in memory is ahead of what the object has received, and
    // writing it would lose them after a restart.
    return m_aplm.IsEmpty() ? SendPosition() : TRUE;
}

ULONG CHandlerThread::SendMessages()
{
    // The queue must hold at least one message, since its first entry is read without a check.
    if (gbls.IsStopped() || !m_pHandler)
        return 0;

    if (m_aplm[0]->m_ulType == _LX_INTERNAL && m_aplm[0]->m_ulLine == SM_MISSED_MESSAGES) {
        // The notice of missed messages, made for this handler. A message of that type and
        // line may also be a cached one, which other threads share: the handler's text goes
        // into a copy.
        CLXRefPtr<CLogMsg> plmNotice(new CLogMsg(*m_aplm[0]));
        plmNotice->m_lxsMessage = CLXString(GetServiceMsgText(SM_MISSED_MESSAGES));
        plmNotice->m_lxsContext = m_pCfg->m_lxsName;
        ReplaceFirst(plmNotice);
        // The notice now has a new text and context, so it has to be matched again.
        if (!m_pFilter->Matches(plmNotice)) {
            // A rejected notice with nothing behind it counts as delivered without a call to the
            // object. With others behind it, it is removed and the batch starts at the next
            // message.
            if (m_aplm.GetSize() == 1) {
                SetCookie(GUID_NULL);
                return SendPosition() ? 1 : 0;
            }
            RemoveDelivered(1);
        }
    }

    const ULONG ulQueued = m_aplm.GetSize();
    const USHORT n = static_cast<USHORT>(std::min<ULONG>(ulQueued, HANDLERMSG_MAX_RECORDS));
    // The records only point into the strings of the messages, which therefore stay in m_aplm
    // until OnReceive has returned.
    HANDLERMSG aRecords[HANDLERMSG_MAX_RECORDS];
    for (USHORT i = 0; i < n; i++)
        MakeHandlerMsg(&aRecords[i], m_aplm[i]);

    WriteStatus(HANDLER_STATUS_DELIVERING);
    // Goes in as the number of records offered and comes back as the number accepted.
    USHORT usCount = n;
    const CCallResult result = CallObject([&] { return m_pHandler->OnReceive(&usCount, aRecords); });
    WriteStatus(HANDLER_STATUS_IDLE);

    // The position after the first ulAccepted messages.
    auto writePosition = [&](ULONG ulAccepted) {
        // With 5 queued and 3 accepted, the position is the GUID of m_aplm[2]. With all 5 accepted
        // it is the cookie, which may lie further on, past messages that were passed over.
        // ulAccepted must not be 0, as the index would wrap.
        WriteCookie(ulAccepted == ulQueued ? GetCookie() : m_aplm[ulAccepted - 1]->m_guid);
    };
    if (result.blThrew) {
        if (m_pCfg->m_rs.ShouldLog())
            ReportHResult(HMI_RECEIVE, 0);
        return 0;
    }
    switch (result.hr) {
    case S_OK:
        // With 4 records offered, a count of 0 or 5 contradicts S_OK. It is reported whatever the
        // retry schedule says about logging.
        if (usCount == 0 || usCount > n) {
            ReportHResult(HMI_RECEIVE, E_INVALIDARG);
            return 0;
        }
        writePosition(usCount);
        return usCount;
    case S_FALSE:
    case E_FAIL:
        if (usCount > n) {
            ReportHResult(HMI_RECEIVE, E_INVALIDARG);
            return 0;
        }
        // Zero is a valid count here, unlike under S_OK. Writing the position although the call
        // returns 0 keeps the accepted messages from being sent again after the retry.
        if (usCount != 0)
            writePosition(usCount);
        if (result.hr == E_FAIL && m_pCfg->m_rs.ShouldLog())
            ReportHResult(HMI_RECEIVE, E_FAIL);
        return 0;
    // The count is ignored and the position stays, so the new object is offered the whole batch
    // again.
    default:
        if (m_pCfg->m_rs.ShouldLog())
            ReportHResult(HMI_RECEIVE, result.hr);
        return 0;
    }
}

// --- reporting -------------------------------------------------------------------------------

void CHandlerThread::AddMsg(int iIndex, LPCWSTR pszText)
{
    gbls.AddServiceMsg(m_pCfg->m_lxsName.GetText(), HANDLER_MSG_BASE + static_cast<ULONG>(iIndex), pszText);
}

void CHandlerThread::ReportHResult(int iIndex, HRESULT hr)
{
    // Building the text allocates; running out of memory is reported here instead of spreading to
    // callers that are already handling a failure.
    try {
        WCHAR szError[512];
        if (hr == 0) {
            WcsCpyN(szError, std::size(szError), u"An exception was thrown.");
        } else {
            // The default text for codes the system has no words for, such as "HRESULT ==
            // 0x80004005."; its 22 characters fit the buffer.
            char szDefault[32];
            std::snprintf(szDefault, sizeof szDefault, "HRESULT == 0x%08X.", static_cast<unsigned>(hr));
            const std::u16string strDefault = MTOW(szDefault);
            GetErrorTextW(static_cast<DWORD>(hr), szError, static_cast<DWORD>(std::size(szError)), strDefault.c_str());
        }
        const std::u16string strText =
            FormatServiceMsgText(GetServiceMsgText(HANDLER_MSG_BASE + static_cast<ULONG>(iIndex)), {szError});
        AddMsg(iIndex, strText.c_str());
    } catch (const std::bad_alloc&) {
        gbls.ReportOutOfMemory();
    }
}
