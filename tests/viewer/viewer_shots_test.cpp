// lxviewershots writes the pictures of the viewer's windows into the folder given, in the
// sandbox that LEXVAN_ROOT names, and refuses to run without one.
#include "platform/files/ChildProcess.h"
#include "support/BuiltProgram.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <filesystem>
#include <system_error>

namespace {

TEST(ViewerShotsTest, WritesTheWindowsPicturesInASandboxOnly)
{
    const std::filesystem::path folder = MakeTestFolder("lxviewershots");
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path pictures = folder / "pictures";

    CChildProcess::SETUP setup;
    setup.argv = {BuiltProgram("viewer/lxviewershots").string(), pictures.string()};
    setup.input = CChildProcess::Input::null;
    setup.out = CChildProcess::Output::capture;
    setup.err = CChildProcess::Output::capture;

    setup.env = CChildProcess::Environment({"LEXVAN_ROOT="});
    const CChildProcess::RESULT refused = CChildProcess::Run(setup);
    EXPECT_EQ(refused.nStatus, 2) << refused.strErr;
    EXPECT_NE(refused.strErr.find("LEXVAN_ROOT"), std::string::npos) << refused.strErr;
    EXPECT_FALSE(std::filesystem::exists(pictures));

    setup.env->push_back("LEXVAN_ROOT=" + (folder / "sandbox").string());
    const CChildProcess::RESULT result = CChildProcess::Run(setup);
    ASSERT_EQ(result.nStatus, 0) << result.strErr;
    const std::filesystem::path picture = pictures / "main-window.png";
    EXPECT_NE(result.strOut.find(picture.string()), std::string::npos) << result.strOut;
    const QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 200);
    EXPECT_GT(image.height(), 100);
    // A modal window is taken from inside its loop, which then ends.
    EXPECT_FALSE(QImage(QString::fromStdString((pictures / "message-box.png").string())).isNull());

    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace
