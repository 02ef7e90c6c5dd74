#include "core/LXArray.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

struct CCounted : CLXRefCounted<CCounted> {
    explicit CCounted(int* pnDestroyed) : m_pnDestroyed(pnDestroyed) {}
    ~CCounted() { ++*m_pnDestroyed; }
    int* m_pnDestroyed;
};

template <class A, class Add>
std::vector<ULONG> AllocatedSizes(A& a, int nAdds, Add add)
{
    std::vector<ULONG> sizes;
    for (int i = 0; i < nAdds; i++) {
        add(a);
        if (sizes.empty() || sizes.back() != a.GetAllocatedSize())
            sizes.push_back(a.GetAllocatedSize());
    }
    return sizes;
}

} // namespace

TEST(LXArray, GrowthFollowsTheStepRule)
{
    int x = 0;
    CLXPtrArray<int> ap;
    EXPECT_EQ(AllocatedSizes(ap, 65, [&](auto& a) { a.Add(&x); }), (std::vector<ULONG>{16, 32, 64, 128}));
    CLXStringArray as;
    EXPECT_EQ(AllocatedSizes(as, 9, [](auto& a) { a.Add(u"s"); }), (std::vector<ULONG>{4, 8, 16}));
    CLXArray<int> av(10);
    EXPECT_EQ(AllocatedSizes(av, 21, [](auto& a) { a.Add(1); }), (std::vector<ULONG>{10, 20, 30}));
    CLXArray<int> aSized;
    aSized.SetSize(5); // first step 4: rounded up to 8
    EXPECT_EQ(aSized.GetAllocatedSize(), 8u);
    aSized.SetSize(0);
    EXPECT_EQ(aSized.GetAllocatedSize(), 0u);
    // Room reserved ahead doubles the storage, in whole steps of the grow-by.
    CLXPtrArray<int> apReserved(1024);
    EXPECT_EQ(AllocatedSizes(apReserved, 5000,
                             [&](auto& a) {
                                 a.ReserveForAppend(1);
                                 a.Add(&x);
                             }),
              (std::vector<ULONG>{1024, 2048, 4096, 8192}));
    apReserved.ReserveForAppend(20000); // more than twice: what is needed, rounded up
    EXPECT_EQ(apReserved.GetAllocatedSize(), 25600u);
}

TEST(LXArray, NewSlotsAreDefaultsAndIndexIsChecked)
{
    CLXPtrArray<int> ap;
    ap.SetSize(3);
    EXPECT_EQ(ap[2], nullptr);
    EXPECT_THROW(ap[3], std::out_of_range);
    CLXStringArray as;
    as.SetAtGrow(2, CLXString(u"third"));
    ASSERT_EQ(as.GetSize(), 3u);
    EXPECT_TRUE(as[0].IsEmpty());
    EXPECT_EQ(as.ElementAt(2).View(), u"third");
    EXPECT_THROW(as.ElementAt(3), std::out_of_range);
    EXPECT_THROW(as.RemoveAt(2, 2), std::out_of_range);
}

TEST(LXArray, FindInsertAndRemove)
{
    int a = 1, b = 2, c = 3, d = 4;
    CLXPtrArray<int> ap;
    ap.Add(&a);
    ap.Add(&c);
    ap.InsertAt(1, &b);
    ap.InsertAt(3, &d);
    EXPECT_EQ(ap.Find(&b), 1u);
    EXPECT_EQ(ap.Find(&d), 3u);
    int absent = 0;
    EXPECT_EQ(ap.Find(&absent), LX_INVALID_ULONG);
    ap.RemoveAt(0, 2);
    ASSERT_EQ(ap.GetSize(), 2u);
    EXPECT_EQ(ap[0], &c);
}

TEST(LXArray, ReferenceArraysHoldOneReferencePerSlot)
{
    int nDestroyed = 0;
    CCounted* p1 = new CCounted(&nDestroyed);
    CCounted* p2 = new CCounted(&nDestroyed);
    CCounted other(&nDestroyed); // never in an array
    {
        CLXRefArray<CCounted> a;
        a.Add(p1);
        a.Add(p2);
        a.Add(p1);
        EXPECT_EQ(p1->GetRefCount(), 2);
        CLXRefArray<CCounted> b;
        b = a;
        EXPECT_EQ(p1->GetRefCount(), 4);
        b.RemoveAll();
        EXPECT_EQ(p1->GetRefCount(), 2);

        a.Remove(&other); // not in the array: nothing changes
        EXPECT_EQ(a.GetSize(), 3u);
        a.Remove(p2); // the only holder: destroyed, the gap closed
        EXPECT_EQ(nDestroyed, 1);
        ASSERT_EQ(a.GetSize(), 2u);
        EXPECT_EQ(a[1], p1);

        a.SetAt(0, p1); // the same object: its reference survives the swap
        EXPECT_EQ(p1->GetRefCount(), 2);
        a.SetSize(1); // the dropped slot releases
        EXPECT_EQ(p1->GetRefCount(), 1);
    }
    EXPECT_EQ(nDestroyed, 2); // p1 went with the array's last reference
}

TEST(LXArray, MoveAppendMovesSlotsWithTheirReferences)
{
    int nDestroyed = 0;
    std::vector<CCounted*> apObjects;
    for (int i = 0; i < 5; i++)
        apObjects.push_back(new CCounted(&nDestroyed));
    {
        CLXRefArray<CCounted> a(4), b, c;
        a.Add(apObjects[0]);
        for (int i = 1; i < 5; i++)
            b.Add(apObjects[i]);
        a.MoveAppend(b); // onto an array with elements
        EXPECT_TRUE(b.IsEmpty());
        ASSERT_EQ(a.GetSize(), 5u);
        for (ULONG i = 0; i < 5; i++) {
            EXPECT_EQ(a[i], apObjects[i]);
            EXPECT_EQ(a[i]->GetRefCount(), 1);
        }
        c.MoveAppend(a); // onto an empty one: it takes the storage, keeps its grow-by
        EXPECT_TRUE(a.IsEmpty());
        EXPECT_EQ(a.GetGrowBy(), 4u);
        EXPECT_EQ(c.GetSize(), 5u);
        EXPECT_EQ(c[4]->GetRefCount(), 1);
        c.MoveAppend(c); // itself: nothing
        c.MoveAppend(b); // an empty one: nothing
        EXPECT_EQ(c.GetSize(), 5u);
        EXPECT_EQ(nDestroyed, 0);
    }
    EXPECT_EQ(nDestroyed, 5);
}

TEST(LXArray, StringArraysHoldReferences)
{
    const ULONG ulNodes = CLXString::m_map.GetCount();
    {
        CLXStringArray as;
        as.Add(u"held by the array");
        CLXStringArray copy = as;
        as.RemoveAll();
        EXPECT_EQ(CLXString::m_map.GetCount(), ulNodes + 1);
        EXPECT_EQ(copy[0].View(), u"held by the array");
    }
    EXPECT_EQ(CLXString::m_map.GetCount(), ulNodes);
}

// A queue fed in batches at the end (room reserved geometrically) and drained from the front
// keeps its order and its references through every growth and every taking back of the
// drained storage.
TEST(LXArray, QueueFedAtTheEndAndDrainedFromTheFrontKeepsOrder)
{
    int nDestroyed = 0;
    std::vector<CCounted*> apAll;
    CLXRefArray<CCounted> q(1024);
    size_t iNextIn = 0, iNextOut = 0;
    for (int round = 0; round < 200; round++) {
        const ULONG ulBatch = 1 + (round * 977) % 3000;
        q.ReserveForAppend(ulBatch);
        for (ULONG i = 0; i < ulBatch; i++, iNextIn++) {
            apAll.push_back(new CCounted(&nDestroyed));
            q.Add(apAll.back());
        }
        const ULONG ulTake = std::min<ULONG>(q.GetSize(), 1 + (round * 613) % 2500);
        for (ULONG i = 0; i < ulTake; i++)
            ASSERT_EQ(q[i], apAll[iNextOut + i]) << "round " << round;
        q.RemoveHead(ulTake);
        iNextOut += ulTake;
        ASSERT_EQ(q.GetSize(), iNextIn - iNextOut);
        ASSERT_EQ(static_cast<size_t>(nDestroyed), iNextOut); // the removed ones had no other holder
        ASSERT_GE(q.GetAllocatedSize(), q.GetSize());
    }
    for (ULONG i = 0; i < q.GetSize(); i++)
        ASSERT_EQ(q[i], apAll[iNextOut + i]);
    EXPECT_THROW(q.RemoveHead(q.GetSize() + 1), std::out_of_range);
    q.RemoveHead(q.GetSize());
    EXPECT_EQ(q.GetSize(), 0u);
    EXPECT_EQ(static_cast<size_t>(nDestroyed), apAll.size());
    q.Add(apAll.empty() ? nullptr : new CCounted(&nDestroyed)); // the drained storage is used again
    EXPECT_EQ(q.GetSize(), 1u);
}
