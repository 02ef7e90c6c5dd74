// The COM-like library under test: a sandbox with the modules of tools/ registered, an
// apartment on the test's thread, and small holders for interfaces and records.
#pragma once

#include "ToolTestSupport.h"

#include "platform/com/ClassRegistry.h"
#include "platform/com/ComBinding.h"
#include "platform/base/Utf16.h"
#include "platform/base/WinError.h"
#include "platform/com/MessageHandler.h"
#include "tools/samplehandler/SampleHandler.h"
#include "tools/testhandler/TestHandler.h"

#include <string>
#include <vector>

// An interface pointer released at the end of the scope.
template <class T>
class CInterface {
public:
    CInterface() = default;
    explicit CInterface(T* p) : m_p(p) {}
    CInterface(const CInterface&) = delete;
    CInterface& operator=(const CInterface&) = delete;
    ~CInterface()
    {
        if (m_p)
            m_p->Release();
    }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    T** operator&() { return &m_p; }
    // Hands the reference over to the caller.
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};

// COM and DCOM allowed, and the sample and test modules of tools/ registered in
// HKEY_CLASSES_ROOT (of the sandbox's registry).
void RegisterTestModules();

// A sandbox whose HKEY_CLASSES_ROOT has the sample and test modules registered, and whose
// test thread is in the multithreaded apartment while the test runs.
class CComTest : public CSandboxTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the class as the server does, asking for IMessageHandler only.
    static HRESULT Create(REFCLSID rclsid, CInterface<IMessageHandler>& handler, DWORD dwClsCtx = CLSCTX_ALL,
                          COSERVERINFO* pServerInfo = nullptr)
    {
        MULTI_QI qi{&IID_IMessageHandler, nullptr, E_FAIL};
        HRESULT hr = CallCoCreateInstanceEx(rclsid, nullptr, dwClsCtx, pServerInfo, 1, &qi);
        if (hr != E_NOTIMPL) {   // else the library was not called
            EXPECT_EQ(qi.hr, hr);
        }
        if (SUCCEEDED(hr))
            *&handler = static_cast<IMessageHandler*>(qi.pItf);
        else
            EXPECT_EQ(qi.pItf, nullptr);
        return hr;
    }

    // A file in the sandbox, as an absolute path.
    std::string SandboxFile(const char* pszName) const { return (Root() / pszName).string(); }

    // The lines of a text file.
    static std::vector<std::string> ReadLines(const std::string& strPath);

private:
    bool m_blCoInit = false;
};

// The texts of one record, kept alive while the record points at them.
struct CTestMessage {
    FILETIME ftGMT{};
    SHORT sLocalOffset = 0;
    DWORD dwType = 0x4;
    DWORD dwPID = 0, dwTID = 0, dwLine = 0;
    std::u16string strComponent, strContext, strMachine, strProcess, strModule, strFile, strMessage;

    HANDLERMSG Record() const;
};

// n records whose message texts are "m1" .. "mn" (the texts live in the returned vector).
struct CTestBatch {
    std::vector<CTestMessage> aMessages;
    std::vector<HANDLERMSG> aRecords;

    explicit CTestBatch(size_t n);
};
