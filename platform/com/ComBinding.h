// The COM-like library bound at run time. Each call loads liblxcom.so by name, looks its
// entry up, calls it and frees the library again; the library is loaded never to be unmapped
// (objects it made and the apartments of threads live in it), so freeing it only drops the
// reference. It is looked for
//   1. beside the program:             <program folder>/liblxcom.so
//   2. in the program's library folder: <program folder>/../lib/lexvan/liblxcom.so
// and nowhere else. Two switches, read at every call, make it unavailable so that the
// programs' branches for a system without it can be run:
//   LEXVAN_NO_COM=1    the library is not there: every entry is missing
//   LEXVAN_NO_DCOM=1   the library is there without CoInitializeEx and CoCreateInstanceEx,
//                      as on a system without DCOM (CoInitialize and CoUninitialize remain)
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/com/ComApi.h"

// TRUE when the library exports both CoInitializeEx and CoCreateInstanceEx.
BOOL IsDCOMAvailable();

// CoInitializeEx(NULL, dwCoInit); E_NOTIMPL when the library or the entry is missing.
HRESULT CallCoInitializeEx(DWORD dwCoInit);

// CoCreateInstanceEx with the six arguments; E_NOTIMPL when the library or the entry is missing.
HRESULT CallCoCreateInstanceEx(REFCLSID rclsid, IUnknown* punkOuter, DWORD dwClsCtx, COSERVERINFO* pServerInfo,
                               DWORD dwCount, MULTI_QI* pResults);

// CoInitializeEx(NULL, dwCoInit) when the library has it; else CoInitialize(NULL) (a
// single-threaded apartment) when it has that; else E_NOTIMPL.
HRESULT InitializeCOM(DWORD dwCoInit);

// CoUninitialize when the library has it; else nothing.
void CallCoUninitialize();
