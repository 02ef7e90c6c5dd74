// The archive reader: a string file (".lxt") and a message file (".lxa") made here byte for
// byte, read into a workspace of their messages alone, and the refusals of damaged pairs.
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxRecorder.h"
#include "support/TestFolder.h"
#include "viewer/LXDoc.h"
#include "viewer/LXViewerApp.h"
#include "viewer/WorkspaceFileStrings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

void WriteText(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A string entry: eight hexadecimal digits of the length, the text, the line end. Complemented
// as a file of version 1.0.0.1 stores it (0xFF stands for itself).
std::string Entry(const std::string& strText, bool bComplemented)
{
    char szLength[9];
    std::snprintf(szLength, sizeof(szLength), "%08zX", strText.size());
    std::string str = szLength;
    for (char ch : strText) {
        const auto b = static_cast<unsigned char>(ch);
        str.push_back(static_cast<char>(bComplemented && b != 0xFF ? ~b : b));
    }
    return str + "\r\n";
}

void PutLE(std::string& str, unsigned long long ull, int cb)
{
    for (int i = 0; i < cb; i++)
        str.push_back(static_cast<char>((ull >> (8 * i)) & 0xFF));
}

// The message file's version block: signature, a version, their complements, big-endian.
std::string VersionBlock(unsigned int uSignature = 0x0058004C)
{
    std::string str;
    for (unsigned int u : {uSignature, 0x01000000u, ~uSignature, ~0x01000000u})
        for (int i = 3; i >= 0; i--)
            str.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    return str;
}

// One 56-byte message record; the string numbers of component, context, machine, process,
// module, file and message text.
std::string Record(const std::array<unsigned int, 7>& auStrings)
{
    std::string str;
    PutLE(str, 0x01D5000011112222ULL, 8); // GMT
    PutLE(str, static_cast<unsigned short>(-120), 2);
    PutLE(str, 0xABCD, 2);  // unused
    PutLE(str, 0x0010, 4);  // a warning
    PutLE(str, 4242, 4);
    PutLE(str, 77, 4);
    for (int i = 0; i < 6; i++)
        PutLE(str, auStrings[static_cast<size_t>(i)], 4);
    PutLE(str, 99, 4);      // line
    PutLE(str, auStrings[6], 4);
    return str;
}

class CArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = MakeTestFolder("lxarchive");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    QString PathOf(const char* pszName) const { return QString::fromStdString((m_dir / pszName).string()); }

    // A text with bytes above 0x7F and 0xFF; a plain file's is cut by a zero byte (a
    // complemented file has no way to store one).
    static std::string MessageText(bool bComplemented)
    {
        const std::string str = "caf\xE9 \xFF";
        return bComplemented ? str : str + std::string(1, '\0') + "gone";
    }

    // The pair log.lxt and log.lxa: eight strings and one message naming the first seven,
    // followed by 20 bytes of no record.
    void WritePair(bool bComplemented)
    {
        std::string strStrings = bComplemented ? "1.0.0.1\r\n" : "1.0.0.0\r\n";
        for (const std::string& str : {std::string("comp"), std::string("ctx"), std::string("box"),
                                       std::string("/usr/bin/prog"), std::string("mod.so"), std::string("abc"),
                                       MessageText(bComplemented), std::string()})
            strStrings += Entry(str, bComplemented);
        WriteText(m_dir / "log.lxt", strStrings);
        WriteText(m_dir / "log.lxa", VersionBlock() + Record({0, 1, 2, 3, 4, 5, 6}) + std::string(20, 'x'));
    }

    CLXViewerApp m_app;
    CMessageBoxRecorder m_recorder;
    std::filesystem::path m_dir;
};

TEST_F(CArchiveTest, APairGivesItsMessagesAndNothingElse)
{
    m_app.m_dwLKGPort = 5678; // an archive has no connection, not even the default one
    for (const bool bComplemented : {true, false}) {
        WritePair(bComplemented);
        for (const char* pszOpened : {"log.lxa", "log.lxt", "log.xyz", "log"}) {
            SCOPED_TRACE(std::string(pszOpened) + (bComplemented ? " complemented" : " plain"));
            CLXDoc doc;
            doc.SetModifiedFlag(TRUE);
            ASSERT_TRUE(doc.OpenArchive(PathOf(pszOpened)));
            EXPECT_TRUE(m_recorder.Boxes().empty());
            EXPECT_FALSE(doc.IsModified());
            ASSERT_EQ(doc.m_aplmMessages.GetSize(), 1u);
            const CLogMsg& msg = *doc.m_aplmMessages[0];
            EXPECT_EQ(msg.m_dwlGMT, 0x01D5000011112222ULL);
            EXPECT_EQ(msg.m_sBias, -120);
            EXPECT_EQ(msg.m_ulType, 0x0010u);
            EXPECT_EQ(msg.m_ulPID, 4242u);
            EXPECT_EQ(msg.m_ulTID, 77u);
            EXPECT_EQ(msg.m_ulLine, 99u);
            EXPECT_EQ(msg.m_lxsComponent.View(), u"comp");
            EXPECT_EQ(msg.m_lxsContext.View(), u"ctx");
            EXPECT_EQ(msg.m_lxsMachine.View(), u"box");
            EXPECT_EQ(msg.m_lxsProcess.View(), u"/usr/bin/prog");
            EXPECT_EQ(msg.m_lxsModule.View(), u"mod.so");
            EXPECT_EQ(msg.m_lxsFile.View(), u"abc");
            EXPECT_EQ(msg.m_lxsMessage.View(), std::u16string_view(u"caf\u00E9 \u00FF"));
            EXPECT_EQ(doc.m_aConnections.GetSize() + doc.m_aSelectors.GetSize() + doc.m_aQueries.GetSize(), 0u);
        }
    }
}

TEST_F(CArchiveTest, AnEmptyPairGivesAnEmptyWorkspace)
{
    WriteText(m_dir / "log.lxt", "1.0.0.1\r\n");
    WriteText(m_dir / "log.lxa", VersionBlock() + std::string(55, '\0'));
    CLXDoc doc;
    ASSERT_TRUE(doc.OpenArchive(PathOf("log.lxa")));
    EXPECT_EQ(doc.m_aplmMessages.GetSize(), 0u);
    EXPECT_TRUE(m_recorder.Boxes().empty());
}

TEST_F(CArchiveTest, ADamagedPairIsRefusedWithThePathOfTheFileRead)
{
    const std::string strGoodStrings = "1.0.0.0\r\n" + Entry("a", false);
    const std::string strGoodMessages = VersionBlock() + Record({0, 0, 0, 0, 0, 0, 0});
    struct Case {
        const char* pszName;
        std::string strStrings;
        std::string strMessages;
        const char* pszFile; // whose path the box names
        QString strText;     // with %1 for that path
    } cases[] = {
        {"another version line", "1.0.0.2\r\n", strGoodMessages, "log.lxt",
         QStringLiteral("Unable to open file '%1'.  Invalid version.")},
        {"a string file shorter than its version line", "1.0.0", strGoodMessages, "log.lxt",
         QStringLiteral("Unable to open file '%1'.  Invalid version.")},
        {"a wrong signature", strGoodStrings, VersionBlock(0x0058004D) + Record({0, 0, 0, 0, 0, 0, 0}), "log.lxa",
         QStringLiteral("Unable to open file '%1'.  Invalid version.")},
        {"a message file shorter than its version block", strGoodStrings, VersionBlock().substr(0, 12), "log.lxa",
         QStringLiteral("Unable to open file '%1'.  Invalid version.")},
        {"a length that is not hexadecimal", "1.0.0.0\r\n0000000G", strGoodMessages, "log.lxt",
         QStringLiteral("Unable to open file '%1'.  The file is corrupt or is not a valid LX workspace.")},
        {"a length past the end", "1.0.0.0\r\n00000010abc\r\n", strGoodMessages, "log.lxt",
         QStringLiteral("Unable to open file '%1'.  The file is corrupt or is not a valid LX workspace.")},
        {"a length past the end of a huge size", "1.0.0.0\r\nFFFFFFFFabc\r\n", strGoodMessages, "log.lxt",
         QStringLiteral("Unable to open file '%1'.  The file is corrupt or is not a valid LX workspace.")},
        {"a string number past the strings", strGoodStrings, VersionBlock() + Record({0, 0, 0, 0, 0, 0, 1}), "log.lxa",
         QStringLiteral("Unable to open file '%1'.  The file is corrupt or is not a valid LX workspace.")},
        {"no message file", strGoodStrings, std::string(), "log.lxa", QStringLiteral("%1 was not found.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove(m_dir / "log.lxa");
        WriteText(m_dir / "log.lxt", c.strStrings);
        if (!c.strMessages.empty())
            WriteText(m_dir / "log.lxa", c.strMessages);
        m_recorder.Clear();
        CLXDoc doc;
        EXPECT_FALSE(doc.OpenArchive(PathOf("log.lxa")));
        ASSERT_EQ(m_recorder.Boxes().size(), 1u);
        const auto& box = m_recorder.Boxes()[0];
        EXPECT_EQ(box.strText, c.strText.arg(PathOf(c.pszFile)));
        if (c.strText.startsWith(QStringLiteral("Unable"))) {
            EXPECT_EQ(box.nIcon, MB_ICONHAND);
            EXPECT_EQ(box.nIDHelp, c.strText.contains(QStringLiteral("version")) ? IDP_WORKSPACE_BAD_VERSION
                                                                                 : IDP_WORKSPACE_CORRUPT);
        }
        EXPECT_EQ(doc.m_aplmMessages.GetSize(), 0u);
    }
}

} // namespace
