// The growable arrays every record uses for its lists. All four share one layout (count,
// allocated count, grow-by, element storage) and one growth rule:
//   SetSize(0) frees the storage. Growing beyond the allocated count allocates n rounded up to
//   a multiple of the step: the grow-by, else the current count, else the array's first step
//   (16 for pointer and reference arrays, 4 for string and value arrays). So an array with
//   grow-by 0 doubles, and a caller that knows its sizes sets a grow-by.
// New slots are default values (null pointers, empty strings, default-constructed elements);
// dropped slots release what they hold. Two operations serve large queues: ReserveForAppend
// (room for many appends at once, growing geometrically) and RemoveHead (taking elements off
// the front without moving the rest each time).
//
//   CLXArray<T>       elements held by value
//   CLXPtrArray<T>    pointers, not owned (an owner of the objects deletes them itself)
//   CLXRefArray<T>    pointers to reference-counted objects (LXRefCounted.h): each slot holds
//                     one reference, and dropping the last reference destroys the object
//   CLXStringArray    interned strings, each slot holding a reference
//
// An index outside the array is a guarded failure: it throws std::out_of_range. The arrays
// themselves are not locked; their owners serialise access.
#pragma once

#include "core/LXRefCounted.h"
#include "core/LXString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

inline constexpr ULONG LX_INVALID_ULONG = 0xFFFFFFFF;

[[noreturn]] void LXArrayIndexFailure(ULONG ulIndex, ULONG ulCount);

// Elements whose bytes may move to another address as they are (nothing points into them, and
// their state is their bytes): an array of them grows by reallocating its storage, which the
// allocator extends or remaps without copying element by element (a million references move in
// microseconds, not in milliseconds and page faults). Plain values, and references to counted
// objects.
template <class E>
inline constexpr bool kLXRelocatableByBytes = std::is_trivially_copyable_v<E>;
template <class T>
inline constexpr bool kLXRelocatableByBytes<CLXRefPtr<T>> = true;

template <class E, ULONG FIRST_STEP>
class CLXArrayBase {
    static_assert(std::is_nothrow_default_constructible_v<E> && std::is_nothrow_move_constructible_v<E> &&
                      std::is_nothrow_move_assignable_v<E>,
                  "array elements must be movable and default-constructible without throwing");
    static_assert(alignof(E) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned array elements");

public:
    explicit CLXArrayBase(ULONG ulGrowBy = 0) noexcept : m_ulGrowBy(ulGrowBy) {}
    CLXArrayBase(const CLXArrayBase& other) : m_ulGrowBy(other.m_ulGrowBy) { CopyFrom(other); }
    CLXArrayBase(CLXArrayBase&& other) noexcept : m_ulGrowBy(other.m_ulGrowBy) { Swap(other); }
    ~CLXArrayBase() { RemoveAll(); }

    // Releases every element, then holds copies of the other's elements; the grow-by stays.
    CLXArrayBase& operator=(const CLXArrayBase& other)
    {
        if (this != &other) {
            CLXArrayBase copy(other);
            copy.m_ulGrowBy = m_ulGrowBy;
            Swap(copy);
        }
        return *this;
    }
    CLXArrayBase& operator=(CLXArrayBase&& other) noexcept
    {
        if (this != &other) {
            RemoveAll();
            Swap(other);
        }
        return *this;
    }

    ULONG GetSize() const noexcept { return m_ulCount; }
    bool IsEmpty() const noexcept { return m_ulCount == 0; }
    ULONG GetAllocatedSize() const noexcept { return m_ulAllocated; }
    ULONG GetGrowBy() const noexcept { return m_ulGrowBy; }
    void SetGrowBy(ULONG ulGrowBy) noexcept { m_ulGrowBy = ulGrowBy; }

    void SetSize(ULONG ulNewCount)
    {
        if (ulNewCount == 0) {
            RemoveAll();
            return;
        }
        if (ulNewCount > m_ulAllocated)
            Grow(ulNewCount);
        for (ULONG i = m_ulCount; i < ulNewCount; i++)
            new (m_pData + i) E();
        for (ULONG i = ulNewCount; i < m_ulCount; i++)
            m_pData[i].~E();
        m_ulCount = ulNewCount;
    }

    // Room for ulMore elements beyond the count, for a caller that appends many: when they do
    // not fit, the storage grows to the larger of what they need and twice its present size,
    // rounded up to the growth step. The grow-by is then a hint of the smallest step, and an
    // array that such a caller appends to again and again is copied only a logarithmic number
    // of times (plain Add and SetSize keep the step rule above). The count does not change.
    void ReserveForAppend(ULONG ulMore)
    {
        const DWORDLONG dwlNeeded = static_cast<DWORDLONG>(m_ulCount) + ulMore;
        if (dwlNeeded <= m_ulAllocated)
            return;
        if (dwlNeeded > 0xFFFFFFFFu)
            throw std::bad_alloc();
        Grow(static_cast<ULONG>(std::min<DWORDLONG>(std::max<DWORDLONG>(dwlNeeded, 2ull * m_ulAllocated), 0xFFFFFFFFu)));
    }

    // Moves every element of the other array to the end of this one (growing as
    // ReserveForAppend does) and leaves the other empty: its elements change place only, so
    // that reference-holding slots keep their references as they are.
    void MoveAppend(CLXArrayBase& other)
    {
        if (&other == this || other.m_ulCount == 0)
            return;
        if (m_ulCount == 0) { // the other's storage as it is (each keeps its grow-by)
            RemoveAll();
            Swap(other);
            return;
        }
        ReserveForAppend(other.m_ulCount);
        for (ULONG i = 0; i < other.m_ulCount; i++)
            new (m_pData + m_ulCount + i) E(std::move(other.m_pData[i]));
        m_ulCount += other.m_ulCount;
        other.RemoveAll();
    }

    // Releases every element and frees the storage.
    void RemoveAll() noexcept
    {
        // Detach first: releasing an element may run code that looks at this array.
        E* pData = m_pData;
        E* pStorage = m_pData - m_ulHead;
        const ULONG ulCount = m_ulCount;
        m_pData = nullptr;
        m_ulCount = m_ulAllocated = m_ulHead = 0;
        for (ULONG i = 0; i < ulCount; i++)
            pData[i].~E();
        FreeStorage(pData ? pStorage : nullptr);
    }

    // Removes the first ulRemove elements, in time proportional to ulRemove (amortised): the
    // storage before the new first element is left unused, and taken back by the next growth,
    // once the array is empty, or (moving the rest to the storage's start) as soon as it is
    // as large as the rest. Meanwhile the allocated count is what lies from the first element
    // on. For queues that are appended to at the end and drained from the front.
    void RemoveHead(ULONG ulRemove)
    {
        if (ulRemove > m_ulCount)
            LXArrayIndexFailure(ulRemove, m_ulCount);
        if (ulRemove == 0)
            return;
        for (ULONG i = 0; i < ulRemove; i++)
            m_pData[i].~E();
        m_pData += ulRemove;
        m_ulHead += ulRemove;
        m_ulAllocated -= ulRemove;
        m_ulCount -= ulRemove;
        if (m_ulHead >= m_ulCount) {
            // The rest fits before the old first element: no overlap.
            E* pStorage = m_pData - m_ulHead;
            for (ULONG i = 0; i < m_ulCount; i++) {
                new (pStorage + i) E(std::move(m_pData[i]));
                m_pData[i].~E();
            }
            m_pData = pStorage;
            m_ulAllocated += m_ulHead;
            m_ulHead = 0;
        }
    }

    // Removes ulRemove elements from ulIndex on; the later elements move down.
    void RemoveAt(ULONG ulIndex, ULONG ulRemove = 1)
    {
        if (static_cast<DWORDLONG>(ulIndex) + ulRemove > m_ulCount)
            LXArrayIndexFailure(ulIndex, m_ulCount);
        std::move(m_pData + ulIndex + ulRemove, m_pData + m_ulCount, m_pData + ulIndex);
        for (ULONG i = m_ulCount - ulRemove; i < m_ulCount; i++)
            m_pData[i].~E();
        m_ulCount -= ulRemove;
    }

    E* begin() noexcept { return m_pData; }
    E* end() noexcept { return m_pData + m_ulCount; }
    const E* begin() const noexcept { return m_pData; }
    const E* end() const noexcept { return m_pData + m_ulCount; }

protected:
    E& At(ULONG ulIndex)
    {
        if (ulIndex >= m_ulCount)
            LXArrayIndexFailure(ulIndex, m_ulCount);
        return m_pData[ulIndex];
    }
    const E& At(ULONG ulIndex) const
    {
        if (ulIndex >= m_ulCount)
            LXArrayIndexFailure(ulIndex, m_ulCount);
        return m_pData[ulIndex];
    }

    ULONG AddElement(E e)
    {
        const ULONG ulIndex = m_ulCount;
        if (ulIndex == LX_INVALID_ULONG)
            throw std::bad_alloc();
        if (ulIndex == m_ulAllocated)
            Grow(ulIndex + 1);
        new (m_pData + ulIndex) E(std::move(e));
        m_ulCount = ulIndex + 1;
        return ulIndex;
    }

    void InsertElement(ULONG ulIndex, E e)
    {
        if (ulIndex > m_ulCount)
            LXArrayIndexFailure(ulIndex, m_ulCount);
        AddElement(E());
        std::move_backward(m_pData + ulIndex, m_pData + m_ulCount - 1, m_pData + m_ulCount);
        m_pData[ulIndex] = std::move(e);
    }

    void SetAtGrowElement(ULONG ulIndex, E e)
    {
        if (ulIndex == LX_INVALID_ULONG)
            LXArrayIndexFailure(ulIndex, m_ulCount);
        if (ulIndex >= m_ulCount)
            SetSize(ulIndex + 1);
        m_pData[ulIndex] = std::move(e);
    }

    ULONG FindElement(const E& e) const noexcept
    {
        for (ULONG i = 0; i < m_ulCount; i++)
            if (m_pData[i] == e)
                return i;
        return LX_INVALID_ULONG;
    }

private:
    static E* AllocateStorage(size_t cElements)
    {
        void* pv = std::malloc(cElements * sizeof(E));
        if (pv == nullptr && cElements != 0)
            throw std::bad_alloc();
        return static_cast<E*>(pv);
    }
    static void FreeStorage(E* pStorage) noexcept { std::free(pStorage); }

    void Grow(ULONG ulNeeded)
    {
        const ULONG ulStep = m_ulGrowBy ? m_ulGrowBy : (m_ulCount ? m_ulCount : FIRST_STEP);
        const DWORDLONG dwlAllocated =
            std::min<DWORDLONG>((static_cast<DWORDLONG>(ulNeeded) + ulStep - 1) / ulStep * ulStep, 0xFFFFFFFFu);
        if constexpr (kLXRelocatableByBytes<E>) {
            if (m_pData != nullptr) {
                // The elements to the storage's start first (RemoveHead leaves room there).
                E* pStorage = m_pData - m_ulHead;
                if (m_ulHead != 0) {
                    std::memmove(static_cast<void*>(pStorage), static_cast<const void*>(m_pData),
                                 static_cast<size_t>(m_ulCount) * sizeof(E));
                    m_pData = pStorage;
                    m_ulAllocated += m_ulHead;
                    m_ulHead = 0;
                }
                void* pv = std::realloc(static_cast<void*>(pStorage), static_cast<size_t>(dwlAllocated) * sizeof(E));
                if (pv == nullptr)
                    throw std::bad_alloc(); // the storage stays as it was
                m_pData = static_cast<E*>(pv);
                m_ulAllocated = static_cast<ULONG>(dwlAllocated);
                return;
            }
        }
        E* pData = AllocateStorage(static_cast<size_t>(dwlAllocated));
        for (ULONG i = 0; i < m_ulCount; i++) {
            new (pData + i) E(std::move(m_pData[i]));
            m_pData[i].~E();
        }
        if (m_pData)
            FreeStorage(m_pData - m_ulHead);
        m_pData = pData;
        m_ulHead = 0;
        m_ulAllocated = static_cast<ULONG>(dwlAllocated);
    }

    void CopyFrom(const CLXArrayBase& other)
    {
        if (other.m_ulCount == 0)
            return;
        m_pData = AllocateStorage(other.m_ulCount);
        m_ulAllocated = other.m_ulCount;
        try {
            for (; m_ulCount < other.m_ulCount; m_ulCount++)
                new (m_pData + m_ulCount) E(other.m_pData[m_ulCount]);
        } catch (...) {
            RemoveAll();
            throw;
        }
    }

    void Swap(CLXArrayBase& other) noexcept
    {
        std::swap(m_ulCount, other.m_ulCount);
        std::swap(m_ulAllocated, other.m_ulAllocated);
        std::swap(m_ulHead, other.m_ulHead);
        std::swap(m_pData, other.m_pData);
    }

    ULONG m_ulCount = 0;
    ULONG m_ulAllocated = 0;
    ULONG m_ulGrowBy;
    E* m_pData = nullptr;
    ULONG m_ulHead = 0; // slots of the storage before m_pData, left by RemoveHead
};

template <class T>
class CLXArray : public CLXArrayBase<T, 4> {
    using Base = CLXArrayBase<T, 4>;

public:
    using Base::Base;

    T& operator[](ULONG ulIndex) { return this->At(ulIndex); }
    const T& operator[](ULONG ulIndex) const { return this->At(ulIndex); }
    T& ElementAt(ULONG ulIndex) { return this->At(ulIndex); }
    const T& GetAt(ULONG ulIndex) const { return this->At(ulIndex); }
    void SetAt(ULONG ulIndex, T t) { this->At(ulIndex) = std::move(t); }
    ULONG Add(T t) { return this->AddElement(std::move(t)); }
    void InsertAt(ULONG ulIndex, T t) { this->InsertElement(ulIndex, std::move(t)); }
    void SetAtGrow(ULONG ulIndex, T t) { this->SetAtGrowElement(ulIndex, std::move(t)); }
};

template <class T>
class CLXPtrArray : public CLXArrayBase<T*, 16> {
    using Base = CLXArrayBase<T*, 16>;

public:
    using Base::Base;

    T*& operator[](ULONG ulIndex) { return this->At(ulIndex); }
    T* operator[](ULONG ulIndex) const { return this->At(ulIndex); }
    T* GetAt(ULONG ulIndex) const { return this->At(ulIndex); }
    void SetAt(ULONG ulIndex, T* p) { this->At(ulIndex) = p; }
    ULONG Add(T* p) { return this->AddElement(p); }
    void InsertAt(ULONG ulIndex, T* p) { this->InsertElement(ulIndex, p); }
    void SetAtGrow(ULONG ulIndex, T* p) { this->SetAtGrowElement(ulIndex, p); }
    // Index of the first slot holding p, or LX_INVALID_ULONG.
    ULONG Find(const T* p) const noexcept { return this->FindElement(const_cast<T*>(p)); }
};

template <class T>
class CLXRefArray : public CLXArrayBase<CLXRefPtr<T>, 16> {
    using Base = CLXArrayBase<CLXRefPtr<T>, 16>;

public:
    using Base::Base;

    T* operator[](ULONG ulIndex) const { return this->At(ulIndex).Get(); }
    T* GetAt(ULONG ulIndex) const { return this->At(ulIndex).Get(); }
    // Stores p with a reference and releases the old element.
    void SetAt(ULONG ulIndex, T* p) { this->At(ulIndex) = p; }
    // Appends p with a reference.
    ULONG Add(T* p) { return this->AddElement(CLXRefPtr<T>(p)); }
    void InsertAt(ULONG ulIndex, T* p) { this->InsertElement(ulIndex, CLXRefPtr<T>(p)); }
    ULONG Find(const T* p) const noexcept
    {
        for (ULONG i = 0; i < this->GetSize(); i++)
            if (this->At(i).Get() == p)
                return i;
        return LX_INVALID_ULONG;
    }
    // Releases the first slot holding p and closes the gap; an absent p changes nothing.
    void Remove(const T* p)
    {
        const ULONG ulIndex = Find(p);
        if (ulIndex != LX_INVALID_ULONG)
            this->RemoveAt(ulIndex);
    }
};

class CLXStringArray : public CLXArrayBase<CLXString, 4> {
    using Base = CLXArrayBase<CLXString, 4>;

public:
    using Base::Base;

    CLXString& operator[](ULONG ulIndex) { return At(ulIndex); }
    const CLXString& operator[](ULONG ulIndex) const { return At(ulIndex); }
    CLXString& ElementAt(ULONG ulIndex) { return At(ulIndex); }
    const CLXString& GetAt(ULONG ulIndex) const { return At(ulIndex); }
    void SetAt(ULONG ulIndex, CLXString lxs) { At(ulIndex) = std::move(lxs); }
    // Interns the text and appends it.
    ULONG Add(LPCWSTR psz) { return AddElement(CLXString(psz)); }
    ULONG Add(CLXString lxs) { return AddElement(std::move(lxs)); }
    void InsertAt(ULONG ulIndex, CLXString lxs) { InsertElement(ulIndex, std::move(lxs)); }
    // Grows the array to ulIndex + 1 when needed (new elements empty) and stores the string.
    void SetAtGrow(ULONG ulIndex, CLXString lxs) { SetAtGrowElement(ulIndex, std::move(lxs)); }
};
