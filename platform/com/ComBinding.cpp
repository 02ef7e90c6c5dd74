/*
 * Calls the library's entries without linking it. Each public function puts a CBoundLibrary on its
 * stack, asks Entry for a typed pointer and calls through it before the destructor drops the load.
 * No pointer is kept between calls. A missing library, a missing entry and a set switch all arrive
 * as nullptr, which the functions turn into E_NOTIMPL, FALSE or no action.
 */
#include "platform/com/ComBinding.h"

#include "platform/files/ServerHelpers.h"
#include "platform/base/WinError.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

// Only the exact text 1 turns a switch on.
bool SwitchSet(const char* pszName)
{
    const char* psz = std::getenv(pszName);
    return psz && std::strcmp(psz, "1") == 0;
}

// One load of the library for the length of one call.
class CBoundLibrary {
public:
    CBoundLibrary()
    {
        if (SwitchSet("LEXVAN_NO_COM"))
            return;
        char szProgram[4096];
        if (!GetModulePath(szProgram, sizeof szProgram))
            return;
        // For /opt/app/bin/prog this is /opt/app/bin. The slash in the joined path keeps dlopen
        // from searching the system's library folders.
        std::string strDir(szProgram, std::strrchr(szProgram, '/'));
        for (const char* pszFolder : {"/", "/../lib/lexvan/"}) {
            // RTLD_NODELETE: the last dlclose must not unmap what live objects and apartments need.
            m_hLib = dlopen((strDir + pszFolder + COM_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
            if (m_hLib)
                break;
        }
    }
    ~CBoundLibrary()
    {
        if (m_hLib)
            dlclose(m_hLib);
    }
    // A copy would close the same handle twice.
    CBoundLibrary(const CBoundLibrary&) = delete;
    CBoundLibrary& operator=(const CBoundLibrary&) = delete;

    // The entry, or nullptr when the library or the entry is missing.
    template <class PFN>
    PFN Entry(const char* pszName) const
    {
        if (!m_hLib || (IsDCOMEntry(pszName) && SwitchSet("LEXVAN_NO_DCOM")))
            return nullptr;
        return reinterpret_cast<PFN>(dlsym(m_hLib, pszName));
    }

private:
    static bool IsDCOMEntry(const char* pszName)
    {
        return std::strcmp(pszName, "CoInitializeEx") == 0 || std::strcmp(pszName, "CoCreateInstanceEx") == 0;
    }

    void* m_hLib = nullptr;
};

} // namespace

BOOL IsDCOMAvailable()
{
    CBoundLibrary lib;
    return lib.Entry<PFN_COINITIALIZEEX>("CoInitializeEx") && lib.Entry<PFN_COCREATEINSTANCEEX>("CoCreateInstanceEx");
}

HRESULT CallCoInitializeEx(DWORD dwCoInit)
{
    CBoundLibrary lib;
    auto pfn = lib.Entry<PFN_COINITIALIZEEX>("CoInitializeEx");
    return pfn ? pfn(nullptr, dwCoInit) : E_NOTIMPL;
}

HRESULT CallCoCreateInstanceEx(REFCLSID rclsid, IUnknown* punkOuter, DWORD dwClsCtx, COSERVERINFO* pServerInfo,
                               DWORD dwCount, MULTI_QI* pResults)
{
    CBoundLibrary lib;
    auto pfn = lib.Entry<PFN_COCREATEINSTANCEEX>("CoCreateInstanceEx");
    return pfn ? pfn(rclsid, punkOuter, dwClsCtx, pServerInfo, dwCount, pResults) : E_NOTIMPL;
}

HRESULT InitializeCOM(DWORD dwCoInit)
{
    CBoundLibrary lib;
    if (auto pfnEx = lib.Entry<PFN_COINITIALIZEEX>("CoInitializeEx"))
        return pfnEx(nullptr, dwCoInit);
    // CoInitialize takes no flags, so dwCoInit, even COINIT_MULTITHREADED, has no effect on this
    // path.
    if (auto pfn = lib.Entry<PFN_COINITIALIZE>("CoInitialize"))
        return pfn(nullptr);
    return E_NOTIMPL;
}

// Must run on the thread that initialized: the library counts per thread, and the count outlasts
// each load because the library stays mapped.
void CallCoUninitialize()
{
    CBoundLibrary lib;
    if (auto pfn = lib.Entry<PFN_COUNINITIALIZE>("CoUninitialize"))
        pfn();
}
