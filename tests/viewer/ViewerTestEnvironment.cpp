// One QApplication, the viewer's own, for every test of the program: on the offscreen platform
// unless the environment names another, with a runtime folder of its own in place of the
// user's and a sandbox LEXVAN_ROOT (the registry, settings included), both of which the
// programs it starts inherit.
#include "support/TestFolder.h"
#include "viewer/ViewerApplication.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

class CViewerTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_runtime = MakeTestFolder("lxviewer-runtime");
        ASSERT_FALSE(m_runtime.empty());
        qputenv("XDG_RUNTIME_DIR", m_runtime.string().c_str());
        m_root = MakeTestFolder("lxviewer-root");
        ASSERT_FALSE(m_root.empty());
        qputenv("LEXVAN_ROOT", m_root.string().c_str());
        m_pApplication = std::make_unique<CViewerApplication>(m_argc, m_argv);
    }
    void TearDown() override
    {
        m_pApplication.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_runtime, ec);
        std::filesystem::remove_all(m_root, ec);
    }

private:
    int m_argc = 1;
    char m_szName[12] = "test_viewer";
    char* m_argv[2] = {m_szName, nullptr};
    std::filesystem::path m_runtime;
    std::filesystem::path m_root;
    std::unique_ptr<QApplication> m_pApplication;
};

[[maybe_unused]] ::testing::Environment* const g_pEnvironment =
    ::testing::AddGlobalTestEnvironment(new CViewerTestEnvironment);

} // namespace
