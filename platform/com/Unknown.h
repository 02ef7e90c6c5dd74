// The object model of message-handler modules: IUnknown and the one entry a module exports.
// Needs nothing but our fixed-width types, so that a module writer can build against it.
//
// An interface is a struct of pure virtual functions: a pointer to it points at the object's
// table of function pointers, IUnknown's three operations first (QueryInterface, AddRef,
// Release) in that order, then the interface's own ones in declaration order, each called
// with the object pointer first (the platform's calling convention; references are passed
// as pointers). Callers never delete an object, take its type information or cast it other
// than through QueryInterface: the last Release frees it.
#pragma once

#include "platform/base/WinTypes.h"

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    // S_OK with a new reference in *ppv, or E_NOINTERFACE with *ppv NULL.
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    // Both return the new reference count (informative only).
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// The entry a module exports, looked up by the name LX_CREATE_INSTANCE_NAME: creates a new
// object of the class rclsid and returns its interface riid in *ppv with one reference.
// Results: S_OK; CLASS_E_CLASSNOTAVAILABLE when the module does not serve the class;
// E_NOINTERFACE when the object lacks the interface; E_OUTOFMEMORY; *ppv is NULL on failure.
#define LX_CREATE_INSTANCE_NAME "LxCreateInstance"
using PFN_LXCREATEINSTANCE = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);

// A module defines the entry as declared here (a definition that differs does not compile).
#define LX_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
LX_MODULE_EXPORT HRESULT LxCreateInstance(REFCLSID rclsid, REFIID riid, void** ppv);
