/*
 * Copies, reads and writes a configuration that owns its handlers, forwarders and filters through
 * arrays of plain pointers. Assignment and Read build a complete second object and swap it in, so
 * a failure leaves the target unchanged and the destructor clears up the half-built one. In a
 * configuration stream the selectors come before the lists, because the filters inside refer to
 * them by index. A scope object sets the master list that those indexes belong to.
 */
#include "core/ServerConfig.h"

#include "core/MasterSelectors.h"
#include "core/XStream.h"
#include "core/XTypes.h"

#include <memory>
#include <utility>

namespace {

template <class T>
void DeleteAll(CLXPtrArray<T>& ap) noexcept
{
    for (T* p : ap)
        delete p;
    ap.RemoveAll();
}

// Appends a copy of each of the source's objects to the destination, which owns them (and
// those copied before a failure).
template <class T>
void CopyAll(const CLXPtrArray<T>& apSource, CLXPtrArray<T>& apDest)
{
    for (const T* p : apSource) {
        // The copy has an owner until the array has it: if Add throws, the copy is deleted, and
        // release comes only after success.
        auto pCopy = std::make_unique<T>(*p);
        apDest.Add(pCopy.get());
        pCopy.release();
    }
}

template <class T>
void WriteAll(CXStream& rxs, const CLXPtrArray<T>& ap)
{
    rxs.WriteULONG(ap.GetSize());
    for (const T* p : ap)
        p->Write(rxs);
}

// Fills the empty destination, which owns what it holds, with the counted records.
template <class T>
void ReadAll(CXStream& rxs, CLXPtrArray<T>& ap)
{
    // The count is checked against the smallest record before the array is sized, so a corrupt one
    // cannot ask for a huge array.
    const ULONG ulCount = rxs.ReadCount(T::MIN_RECORD_SIZE);
    ap.SetSize(ulCount);
    // Each object is stored in its slot as soon as it is made, so the destructor finds it if a
    // later record throws. The slots not reached by then must hold null for DeleteAll.
    for (T*& p : ap)
        p = new T(rxs);
}

void AddSelectors(CLXRefArray<CSelector>& asMaster, const CFilter& filter)
{
    // A selector shared by filters gets one entry: filters with A, B and B, C give A, B, C.
    for (const CLXRefArray<CSelector>* pas : {&filter.m_asMain, &filter.m_asExcept})
        for (const CLXRefPtr<CSelector>& pSel : *pas)
            if (asMaster.Find(pSel) == LX_INVALID_ULONG)
                asMaster.Add(pSel);
}

} // namespace

// Once the delegated default constructor has finished, the object counts as constructed. If
// ReadRecord throws, the destructor therefore runs and deletes what was read so far.
CServerConfig::CServerConfig(CXStream& rxs) : CServerConfig()
{
    ReadRecord(rxs);
}

// Delegates for the same reason as the reading constructor: when a copy fails, the objects already
// copied are deleted.
CServerConfig::CServerConfig(const CServerConfig& other) : CServerConfig()
{
    m_lxsName = other.m_lxsName;
    m_lxsDescription = other.m_lxsDescription;
    m_lxsCacheDir = other.m_lxsCacheDir;
    m_lxsIPCDir = other.m_lxsIPCDir;
    m_lxsIPAddress = other.m_lxsIPAddress;
    m_lxsServerName = other.m_lxsServerName;
    m_ulIPCBufferSize = other.m_ulIPCBufferSize;
    m_ulAvgMemSize = other.m_ulAvgMemSize;
    m_ulMaxMemSize = other.m_ulMaxMemSize;
    m_ulPort = other.m_ulPort;
    m_ulStreamSize = other.m_ulStreamSize;
    m_ulRestart = other.m_ulRestart;
    m_guidStamp = other.m_guidStamp;
    CopyAll(other.m_apHandlers, m_apHandlers);
    CopyAll(other.m_apForwarders, m_apForwarders);
    m_aSelectors = other.m_aSelectors;
    CopyAll(other.m_apFilters, m_apFilters);
}

CServerConfig& CServerConfig::operator=(const CServerConfig& other)
{
    if (this != &other) {
        // After the swap the local object holds the old contents and deletes them as it goes out
        // of scope.
        CServerConfig copy(other);
        Swap(copy);
    }
    return *this;
}

CServerConfig::~CServerConfig()
{
    DeleteAll(m_apHandlers);
    DeleteAll(m_apForwarders);
    DeleteAll(m_apFilters);
}

// Ownership of the pointed-to objects moves with the arrays. A new member has to be added here and
// in the copy constructor, or assignment and Read will lose it.
void CServerConfig::Swap(CServerConfig& other) noexcept
{
    using std::swap;
    swap(m_lxsName, other.m_lxsName);
    swap(m_lxsDescription, other.m_lxsDescription);
    swap(m_lxsCacheDir, other.m_lxsCacheDir);
    swap(m_lxsIPCDir, other.m_lxsIPCDir);
    swap(m_lxsIPAddress, other.m_lxsIPAddress);
    swap(m_lxsServerName, other.m_lxsServerName);
    swap(m_ulIPCBufferSize, other.m_ulIPCBufferSize);
    swap(m_ulAvgMemSize, other.m_ulAvgMemSize);
    swap(m_ulMaxMemSize, other.m_ulMaxMemSize);
    swap(m_ulPort, other.m_ulPort);
    swap(m_ulStreamSize, other.m_ulStreamSize);
    swap(m_ulRestart, other.m_ulRestart);
    swap(m_guidStamp, other.m_guidStamp);
    swap(m_apHandlers, other.m_apHandlers);
    swap(m_apForwarders, other.m_apForwarders);
    swap(m_aSelectors, other.m_aSelectors);
    swap(m_apFilters, other.m_apFilters);
}

// --- the record -------------------------------------------------------------------------------

void CServerConfig::Read(CXStream& rxs)
{
    CServerConfig config(rxs);
    // The new object's name and description are still empty here, so they are taken over before
    // the swap.
    if (rxs.GetType() != XTYPE_WORKSPACE) {
        config.m_lxsName = m_lxsName;
        config.m_lxsDescription = m_lxsDescription;
    }
    Swap(config);
}

// Reads the record into this new, empty configuration.
void CServerConfig::ReadRecord(CXStream& rxs)
{
    const bool bConfig = rxs.GetType() == XTYPE_CONFIG;
    if (bConfig) {
        const ULONG ulCount = rxs.ReadCount(CSelector::MIN_RECORD_SIZE);
        m_aSelectors.SetSize(ulCount);
        // Each selector keeps the index at which it was written, which is how the filter records
        // find it.
        for (ULONG i = 0; i < ulCount; i++)
            m_aSelectors.SetAt(i, new CSelector(rxs));
    }
    {
        // The braces limit the scope to the three lists. In other streams it is given the list
        // already in force, so the indexes refer to the caller's selectors.
        CMasterSelectorScope scope(bConfig ? &m_aSelectors : g_pMasterSelectorArray);
        ReadAll(rxs, m_apHandlers);
        ReadAll(rxs, m_apForwarders);
        ReadAll(rxs, m_apFilters);
    }
    if (rxs.GetType() == XTYPE_WORKSPACE) {
        m_lxsName = rxs.ReadIndexedString();
        m_lxsDescription = rxs.ReadIndexedString();
    }
    m_lxsCacheDir = rxs.ReadIndexedString();
    m_lxsIPCDir = rxs.ReadIndexedString();
    m_lxsIPAddress = rxs.ReadIndexedString();
    m_lxsServerName = rxs.ReadIndexedString();
    m_ulIPCBufferSize = rxs.ReadULONG();
    m_ulAvgMemSize = rxs.ReadULONG();
    m_ulMaxMemSize = rxs.ReadULONG();
    m_ulPort = rxs.ReadULONG();
    m_ulStreamSize = rxs.ReadULONG();
    m_ulRestart = rxs.ReadULONG();
    m_guidStamp = rxs.ReadGUID();
}

void CServerConfig::CollectSelectors()
{
    // Starting from an empty list drops the selectors that no filter uses any more.
    m_aSelectors.RemoveAll();
    m_aSelectors.SetGrowBy(64);
    for (const CMessageHandlerConfig* pHandler : m_apHandlers)
        AddSelectors(m_aSelectors, pHandler->m_filter);
    for (const CForwarderConfig* pForwarder : m_apForwarders)
        AddSelectors(m_aSelectors, pForwarder->m_filter);
    for (const CFilter* pFilter : m_apFilters)
        AddSelectors(m_aSelectors, *pFilter);
}

// Not const, because a configuration stream rebuilds m_aSelectors.
void CServerConfig::Write(CXStream& rxs)
{
    const bool bConfig = rxs.GetType() == XTYPE_CONFIG;
    if (bConfig) {
        // Has to come before the count and the lists, whose filters are written as indexes into
        // this result.
        CollectSelectors();
        rxs.WriteULONG(m_aSelectors.GetSize());
        for (const CLXRefPtr<CSelector>& pSel : m_aSelectors)
            pSel->Write(rxs);
    }
    {
        CMasterSelectorScope scope(bConfig ? &m_aSelectors : g_pMasterSelectorArray);
        WriteHandlers(rxs);
        WriteForwarders(rxs);
        WriteFilters(rxs);
    }
    if (rxs.GetType() == XTYPE_WORKSPACE) {
        rxs.WriteIndexedString(m_lxsName);
        rxs.WriteIndexedString(m_lxsDescription);
    }
    rxs.WriteIndexedString(m_lxsCacheDir);
    rxs.WriteIndexedString(m_lxsIPCDir);
    rxs.WriteIndexedString(m_lxsIPAddress);
    rxs.WriteIndexedString(m_lxsServerName);
    rxs.WriteULONG(m_ulIPCBufferSize);
    rxs.WriteULONG(m_ulAvgMemSize);
    rxs.WriteULONG(m_ulMaxMemSize);
    rxs.WriteULONG(m_ulPort);
    rxs.WriteULONG(m_ulStreamSize);
    rxs.WriteULONG(m_ulRestart);
    rxs.WriteGUID(m_guidStamp);
}

// Sets no master list itself: when called outside Write, the filters refer to the list in force at
// that moment.
void CServerConfig::WriteHandlers(CXStream& rxs) const
{
    WriteAll(rxs, m_apHandlers);
}

void CServerConfig::WriteForwarders(CXStream& rxs) const
{
    WriteAll(rxs, m_apForwarders);
}

void CServerConfig::WriteFilters(CXStream& rxs) const
{
    WriteAll(rxs, m_apFilters);
}
