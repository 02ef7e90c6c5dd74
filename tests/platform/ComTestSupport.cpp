/*
 * Prepares the sandbox and apartment for tests of the COM-like library, and builds handler records
 * from owned texts. SetUp registers the modules before entering the apartment, and TearDown leaves
 * it before the sandbox is torn down. Records only borrow their texts, so a message must outlive
 * its record.
 */
#include "ComTestSupport.h"

void CComTest::SetUp()
{
    CSandboxTest::SetUp();
    // A fatal assertion inside the helper returns only from the helper; this wrapper makes SetUp
    // stop too.
    ASSERT_NO_FATAL_FAILURE(RegisterTestModules());
    ASSERT_EQ(CallCoInitializeEx(COINIT_MULTITHREADED), S_OK);
    m_blCoInit = true;
}

void CComTest::TearDown()
{
    // TearDown also runs after a failed SetUp, when the apartment may not have been entered.
    if (m_blCoInit)
        CallCoUninitialize();
    unsetenv("LEXVAN_NO_COM");
    unsetenv("LEXVAN_NO_DCOM");
    CSandboxTest::TearDown();
}

std::vector<std::string> CComTest::ReadLines(const std::string& strPath)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(strPath));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

HANDLERMSG CTestMessage::Record() const
{
    HANDLERMSG rec{};
    rec.ftGMT = ftGMT;
    rec.sLocalOffset = sLocalOffset;
    rec.dwType = dwType;
    rec.dwPID = dwPID;
    rec.dwTID = dwTID;
    rec.pszComponent = strComponent.c_str();
    rec.pszContext = strContext.c_str();
    rec.pszMachine = strMachine.c_str();
    rec.pszProcess = strProcess.c_str();
    rec.pszModule = strModule.c_str();
    rec.pszFile = strFile.c_str();
    rec.dwLine = dwLine;
    rec.pszMessage = strMessage.c_str();
    return rec;
}

CTestBatch::CTestBatch(size_t n) : aMessages(n)
{
    for (size_t i = 0; i < n; ++i)
        aMessages[i].strMessage = u"m" + Utf8ToUtf16(std::to_string(i + 1));
    // Pointers are taken once the texts are final: changing a text or growing aMessages afterwards
    // could leave them dangling.
    for (const auto& m : aMessages)
        aRecords.push_back(m.Record());
}

void RegisterTestModules()
{
    unsetenv("LEXVAN_NO_COM");
    unsetenv("LEXVAN_NO_DCOM");
    ASSERT_EQ(RegisterInprocServer(CLSID_SampleHandler, ToolPath("lxsamplehandler.so"), PROGID_SampleHandler),
              ERROR_SUCCESS);
    ASSERT_EQ(RegisterInprocServer(CLSID_TestHandler, ToolPath("lxtesthandler.so"), PROGID_TestHandler),
              ERROR_SUCCESS);
    ASSERT_EQ(RegisterInprocServer(CLSID_TestHandlerThrowingFactory, ToolPath("lxtesthandler.so"), u""),
              ERROR_SUCCESS);
}
