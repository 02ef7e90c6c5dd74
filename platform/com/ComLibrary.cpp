// liblxcom.so: the COM-like library. Apartments are per thread; objects come only from
// modules registered under HKEY_CLASSES_ROOT (platform/com/ClassRegistry.h) and are created in
// process. There is no marshalling: an object is used on the thread that made it.
// The extern "C" entries are the library's exports (lxcom.map).
#include "platform/com/ClassRegistry.h"
#include "platform/base/WinError.h"
#include "platform/com/ComApi.h"
#include "platform/com/ModuleTable.h"

#include <new>
#include <type_traits>

namespace {

// The calling thread's apartment: how often it was entered, and its kind.
struct CApartmentState {
    ULONG ulInits = 0;
    DWORD dwModel = COINIT_MULTITHREADED;
};
thread_local CApartmentState t_apartment;

constexpr DWORD kCoInitFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

// Runs a call into a module: an exception it lets out stops at the library's edge and
// becomes CO_E_SERVER_EXEC_FAILURE.
template <class F>
HRESULT CallModule(F&& f)
{
    try {
        return f();
    } catch (...) {
        return CO_E_SERVER_EXEC_FAILURE;
    }
}

// Every interface asked for fails with hr.
HRESULT FailAll(HRESULT hr, DWORD dwCount, MULTI_QI* pResults)
{
    for (DWORD i = 0; i < dwCount; ++i) {
        pResults[i].pItf = nullptr;
        pResults[i].hr = hr;
    }
    return hr;
}

bool NamesServer(const COSERVERINFO* pServerInfo)
{
    return pServerInfo && pServerInfo->pwszName && pServerInfo->pwszName[0];
}

// Creates the object and hands out the interfaces asked for.
HRESULT CreateInstance(REFCLSID rclsid, DWORD dwCount, MULTI_QI* pResults)
{
    std::string strPath;
    HRESULT hr = GetInprocServerPath(rclsid, strPath);
    PFN_LXCREATEINSTANCE pfnCreate = nullptr;
    if (SUCCEEDED(hr))
        hr = CModuleTable::Instance().GetCreateEntry(strPath, &pfnCreate);
    IUnknown* punk = nullptr;
    if (SUCCEEDED(hr))
        hr = CallModule([&] { return pfnCreate(rclsid, IID_IUnknown, reinterpret_cast<void**>(&punk)); });
    if (SUCCEEDED(hr) && !punk)
        hr = CO_E_SERVER_EXEC_FAILURE;
    if (FAILED(hr))
        return FailAll(hr, dwCount, pResults);

    DWORD dwGot = 0;
    for (DWORD i = 0; i < dwCount; ++i) {
        MULTI_QI& qi = pResults[i];
        qi.hr = CallModule([&] { return punk->QueryInterface(*qi.pIID, reinterpret_cast<void**>(&qi.pItf)); });
        if (FAILED(qi.hr))
            qi.pItf = nullptr;
        else if (!qi.pItf)
            qi.hr = E_NOINTERFACE;
        else
            ++dwGot;
    }
    hr = CallModule([&] {
        punk->Release();
        return S_OK;
    });
    if (FAILED(hr)) {
        // The module broke while letting go of its creation reference: hand out nothing.
        for (DWORD i = 0; i < dwCount; ++i) {
            if (IUnknown* pItf = pResults[i].pItf)
                CallModule([&] {
                    pItf->Release();
                    return S_OK;
                });
        }
        return FailAll(hr, dwCount, pResults);
    }
    return dwGot == dwCount ? S_OK : dwGot ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}

} // namespace

extern "C" HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    if (pvReserved || (dwCoInit & ~kCoInitFlags))
        return E_INVALIDARG;
    DWORD dwModel = dwCoInit & COINIT_APARTMENTTHREADED;
    if (t_apartment.ulInits == 0) {
        t_apartment.dwModel = dwModel;
        t_apartment.ulInits = 1;
        return S_OK;
    }
    if (t_apartment.dwModel != dwModel)
        return RPC_E_CHANGED_MODE;
    ++t_apartment.ulInits;
    return S_FALSE;
}

extern "C" HRESULT CoInitialize(LPVOID pvReserved)
{
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

extern "C" void CoUninitialize()
{
    if (t_apartment.ulInits)
        --t_apartment.ulInits;
}

extern "C" HRESULT CoCreateInstanceEx(REFCLSID rclsid, IUnknown* punkOuter, DWORD dwClsCtx,
                                        COSERVERINFO* pServerInfo, DWORD dwCount, MULTI_QI* pResults)
{
    if (dwCount == 0 || !pResults)
        return E_INVALIDARG;
    for (DWORD i = 0; i < dwCount; ++i) {
        if (!pResults[i].pIID)
            return E_INVALIDARG;
    }
    HRESULT hr = S_OK;
    if (t_apartment.ulInits == 0)
        hr = CO_E_NOTINITIALIZED;
    else if (punkOuter)
        hr = CLASS_E_NOAGGREGATION;
    else if (!(dwClsCtx & CLSCTX_INPROC_SERVER) || NamesServer(pServerInfo))
        hr = REGDB_E_CLASSNOTREG;   // no server outside the process can be reached
    if (FAILED(hr))
        return FailAll(hr, dwCount, pResults);
    for (DWORD i = 0; i < dwCount; ++i)
        pResults[i].pItf = nullptr;
    try {
        return CreateInstance(rclsid, dwCount, pResults);
    } catch (const std::bad_alloc&) {   // before any interface was handed out
        return FailAll(E_OUTOFMEMORY, dwCount, pResults);
    }
}

static_assert(std::is_same_v<decltype(&CoInitializeEx), PFN_COINITIALIZEEX>);
static_assert(std::is_same_v<decltype(&CoInitialize), PFN_COINITIALIZE>);
static_assert(std::is_same_v<decltype(&CoUninitialize), PFN_COUNINITIALIZE>);
static_assert(std::is_same_v<decltype(&CoCreateInstanceEx), PFN_COCREATEINSTANCEEX>);
