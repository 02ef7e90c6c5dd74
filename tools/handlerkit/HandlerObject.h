// CHandlerObject: the IUnknown part that the message handlers of our modules share: a
// reference count and the two interfaces IUnknown and IMessageHandler. A handler derives
// from it, implements OnInitialize and OnReceive, and is made by CreateHandlerObject.
#pragma once

#include "platform/base/WinError.h"
#include "platform/com/MessageHandler.h"

#include <atomic>
#include <new>

class CHandlerObject : public IMessageHandler {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IMessageHandler) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IMessageHandler*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_ulRefs; }
    ULONG Release() override
    {
        ULONG ulRefs = --m_ulRefs;
        if (ulRefs == 0)
            delete this;
        return ulRefs;
    }

protected:
    CHandlerObject() = default;
    virtual ~CHandlerObject() = default;

private:
    std::atomic<ULONG> m_ulRefs{1};
};

// A new T with its interface riid in *ppv, for the module's LxCreateInstance.
template <class T>
HRESULT CreateHandlerObject(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    T* p = new (std::nothrow) T;
    if (!p)
        return E_OUTOFMEMORY;
    HRESULT hr = p->QueryInterface(riid, ppv);
    p->Release();
    return hr;
}
