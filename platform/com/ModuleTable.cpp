#include "platform/com/ModuleTable.h"

#include "platform/base/WinError.h"

#include <dlfcn.h>

CModuleTable& CModuleTable::Instance()
{
    // Never destroyed: threads that outlive the end of main may still create objects.
    static CModuleTable* s_pTable = new CModuleTable;
    return *s_pTable;
}

HRESULT CModuleTable::GetCreateEntry(const std::string& strPath, PFN_LXCREATEINSTANCE* ppfn)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (auto it = m_mapEntries.find(strPath); it != m_mapEntries.end()) {
        *ppfn = it->second;
        return S_OK;
    }
    void* hModule = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!hModule)
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    auto pfn = reinterpret_cast<PFN_LXCREATEINSTANCE>(dlsym(hModule, LX_CREATE_INSTANCE_NAME));
    if (!pfn) {
        dlclose(hModule);   // nothing of it was used
        return CO_E_ERRORINDLL;
    }
    m_mapEntries.emplace(strPath, pfn);
    *ppfn = pfn;
    return S_OK;
}
