// One QApplication for every test of the program, on the offscreen platform unless the
// environment names another.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

class CViewerTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_pApplication = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_pApplication.reset(); }

private:
    int m_argc = 1;
    char m_szName[12] = "test_viewer";
    char* m_argv[2] = {m_szName, nullptr};
    std::unique_ptr<QApplication> m_pApplication;
};

[[maybe_unused]] ::testing::Environment* const g_pEnvironment =
    ::testing::AddGlobalTestEnvironment(new CViewerTestEnvironment);

} // namespace
