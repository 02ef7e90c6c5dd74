#include "server/IPCBlock.h"

BYTE* CIPCBlock::AllocData(ULONG cb)
{
    std::unique_ptr<BYTE[]> pData(cb != 0 ? new BYTE[cb] : nullptr);
    m_pData = std::move(pData);
    m_cbData = cb;
    return m_pData.get();
}
