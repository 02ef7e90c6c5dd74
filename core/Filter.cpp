/*
 * Moves a filter to and from a stream and evaluates it against messages. Read and Write both ask
 * MasterFor whether selectors travel as indexes or inline, then handle the flag, the main list and
 * the exception list in the same order, so a change to one must be mirrored in the other. An index
 * is a position in the master list, so it means the same selector only while that list's order
 * holds.
 */
#include "core/Filter.h"

#include "core/MasterSelectors.h"
#include "core/XStream.h"
#include "core/XTypes.h"

namespace {

// The master list filters of this stream refer to, or null when they carry their selectors.
const CLXRefArray<CSelector>* MasterFor(const CXStream& rxs) noexcept
{
    const ULONG ulType = rxs.GetType();
    return (ulType == XTYPE_WORKSPACE || ulType == XTYPE_CONFIG) ? g_pMasterSelectorArray : nullptr;
}

void WriteList(CXStream& rxs, const CLXRefArray<CSelector>& asList, const CLXRefArray<CSelector>* pasMaster)
{
    rxs.WriteULONG(asList.GetSize());
    for (const CLXRefPtr<CSelector>& pSel : asList) {
        if (!pasMaster) {
            pSel->Write(rxs);
            continue;
        }
        // Find compares pointers, so a different object with equal content counts as absent.
        const ULONG ulIndex = pasMaster->Find(pSel);
        if (ulIndex == LX_INVALID_ULONG)
            ThrowXError(XERR_CORRUPT);
        rxs.WriteULONG(ulIndex);
    }
}

void ReadList(CXStream& rxs, CLXRefArray<CSelector>& asList, const CLXRefArray<CSelector>* pasMaster)
{
    // Passes the fewest bytes one entry can take: 4 for an index, otherwise the smallest selector
    // record.
    const ULONG ulCount = rxs.ReadCount(pasMaster ? 4 : CSelector::MIN_RECORD_SIZE);
    asList.SetSize(ulCount);
    for (ULONG i = 0; i < ulCount; i++) {
        if (pasMaster) {
            const ULONG ulIndex = rxs.ReadULONG();
            if (ulIndex >= pasMaster->GetSize())
                ThrowXError(XERR_CORRUPT);
            asList.SetAt(i, pasMaster->GetAt(ulIndex));
        } else {
            asList.SetAt(i, new CSelector(rxs));
        }
    }
}

} // namespace

CFilter::CFilter(CXStream& rxs)
{
    Read(rxs);
}

void CFilter::Read(CXStream& rxs)
{
    m_asMain.RemoveAll();
    m_asExcept.RemoveAll();
    const CLXRefArray<CSelector>* pasMaster = MasterFor(rxs);
    const BOOL blInclusion = rxs.ReadUSHORT() > 0;
    // Filling local lists first keeps a throw midway from leaving the members half read.
    CLXRefArray<CSelector> asMain(8), asExcept(8);
    ReadList(rxs, asMain, pasMaster);
    ReadList(rxs, asExcept, pasMaster);
    m_asMain = std::move(asMain);
    m_asExcept = std::move(asExcept);
    m_blInclusion = blInclusion;
}

void CFilter::Write(CXStream& rxs) const
{
    const CLXRefArray<CSelector>* pasMaster = MasterFor(rxs);
    rxs.WriteUSHORT(m_blInclusion ? 1 : 0);
    WriteList(rxs, m_asMain, pasMaster);
    WriteList(rxs, m_asExcept, pasMaster);
}

BOOL CFilter::Matches(const CLogMsg* pMsg) const noexcept
{
    if (m_asMain.IsEmpty() && m_asExcept.IsEmpty())
        return TRUE;
    for (const CLXRefPtr<CSelector>& pSel : m_asExcept)
        if (pSel->Matches(pMsg))
            return !m_blInclusion;
    for (const CLXRefPtr<CSelector>& pSel : m_asMain)
        if (pSel->Matches(pMsg))
            return m_blInclusion;
    // An inclusion filter holding only exceptions therefore rejects every message: a match returns
    // FALSE above, and no match returns FALSE here.
    return !m_blInclusion;
}

BOOL CFilter::Contains(const CSelector* pSel) const noexcept
{
    return m_asMain.Find(pSel) != LX_INVALID_ULONG || m_asExcept.Find(pSel) != LX_INVALID_ULONG;
}

void CFilter::Remove(const CSelector* pSel)
{
    // One call drops one slot, so a selector held twice is still found by Contains.
    if (m_asMain.Find(pSel) != LX_INVALID_ULONG)
        m_asMain.Remove(pSel);
    else
        m_asExcept.Remove(pSel);
}
