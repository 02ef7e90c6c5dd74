// CModuleTable: the modules the library has loaded, one load per path for the life of the
// process. Modules are never unloaded: an object of a module may outlive every apartment,
// and code that is unmapped under a live object is a crash, so the small gain of unloading is
// not worth it. A module replaced on disk is taken up by the next start of the program.
#pragma once

#include "platform/com/Unknown.h"

#include <map>
#include <mutex>
#include <string>

class CModuleTable {
public:
    // The one table of the process.
    static CModuleTable& Instance();

    // The module's creation entry, loading the module (an absolute path) with
    // RTLD_NOW | RTLD_LOCAL on first use. S_OK; HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when
    // it cannot be loaded; CO_E_ERRORINDLL when it does not export LX_CREATE_INSTANCE_NAME.
    // May throw std::bad_alloc.
    HRESULT GetCreateEntry(const std::string& strPath, PFN_LXCREATEINSTANCE* ppfn);

private:
    CModuleTable() = default;

    std::mutex m_mtx;
    std::map<std::string, PFN_LXCREATEINSTANCE> m_mapEntries;
};
