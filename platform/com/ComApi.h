// The entries of the COM-like library liblxcom.so: their constants, structures and
// signatures. Programs never link the library: they bind it at run time through
// platform/com/ComBinding.h, so that a system without it stays a real case.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/com/Unknown.h"

// The library's file name; platform/com/ComBinding.h says where it is looked for.
inline constexpr char COM_LIBRARY_NAME[] = "liblxcom.so";

// Apartment flags of CoInitializeEx.
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// Class contexts of CoCreateInstanceEx. Only in-process servers exist here.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                                    CLSCTX_REMOTE_SERVER;

// The machine to create an object on; authentication is never used here.
struct COSERVERINFO {
    DWORD dwReserved1;
    LPWSTR pwszName;
    void* pAuthInfo;
    DWORD dwReserved2;
};

// One interface asked of CoCreateInstanceEx, and what came of it.
struct MULTI_QI {
    const IID* pIID;
    IUnknown* pItf;
    HRESULT hr;
};

// The library's entries, looked up by these names.
using PFN_COINITIALIZEEX = HRESULT (*)(LPVOID pvReserved, DWORD dwCoInit);
using PFN_COINITIALIZE = HRESULT (*)(LPVOID pvReserved);
using PFN_COUNINITIALIZE = void (*)();
using PFN_COCREATEINSTANCEEX = HRESULT (*)(REFCLSID rclsid, IUnknown* punkOuter, DWORD dwClsCtx,
                                           COSERVERINFO* pServerInfo, DWORD dwCount, MULTI_QI* pResults);
