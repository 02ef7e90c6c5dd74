// The base of objects shared by reference arrays (messages, selectors): an interlocked count
// as the first member. A new object has count 0; each holder adds one reference (a
// CLXRefArray slot holds one), and the release that brings the count to 0 deletes the object.
#pragma once

#include "platform/base/WinTypes.h"

#include <atomic>

template <class T>
class CLXRefCounted {
public:
    LONG AddRef() noexcept { return m_lRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    LONG Release() noexcept
    {
        const LONG l = m_lRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (l == 0)
            delete static_cast<T*>(this);
        return l;
    }
    LONG GetRefCount() const noexcept { return m_lRefCount.load(std::memory_order_relaxed); }

protected:
    CLXRefCounted() noexcept = default;
    // Copying an object never copies its holders.
    CLXRefCounted(const CLXRefCounted&) noexcept {}
    CLXRefCounted& operator=(const CLXRefCounted&) noexcept { return *this; }
    ~CLXRefCounted() = default;

private:
    std::atomic<LONG> m_lRefCount{0};
};

// A pointer that holds one reference to its object (the slot type of CLXRefArray).
template <class T>
class CLXRefPtr {
public:
    CLXRefPtr() noexcept = default;
    CLXRefPtr(T* p) noexcept : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CLXRefPtr(const CLXRefPtr& other) noexcept : CLXRefPtr(other.m_p) {}
    CLXRefPtr(CLXRefPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~CLXRefPtr()
    {
        if (m_p)
            m_p->Release();
    }
    CLXRefPtr& operator=(const CLXRefPtr& other) noexcept { return *this = other.m_p; }
    CLXRefPtr& operator=(CLXRefPtr&& other) noexcept
    {
        if (this != &other) {
            T* pOld = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            if (pOld)
                pOld->Release();
        }
        return *this;
    }
    CLXRefPtr& operator=(T* p) noexcept
    {
        if (p)
            p->AddRef();
        T* pOld = m_p;
        m_p = p;
        if (pOld)
            pOld->Release();
        return *this;
    }

    T* Get() const noexcept { return m_p; }
    operator T*() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }

private:
    T* m_p = nullptr;
};
