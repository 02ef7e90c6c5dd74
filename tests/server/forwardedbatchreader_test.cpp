// The forwarder's batch reader against the plain one (ReadMessageBatch): the same messages,
// fields and order, and the same failures.
#include "core/MessageBatch.h"
#include "core/XStream.h"
#include "core/XTypes.h"
#include "core/XVersion.h"
#include "server/ForwardedBatchReader.h"

#include "support/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every field of a message, key and GUID included.
std::string Fields(const CLogMsg& lm)
{
    std::string s;
    for (const CLXString* p : {&lm.m_lxsKey, &lm.m_lxsComponent, &lm.m_lxsContext, &lm.m_lxsMachine, &lm.m_lxsProcess,
                               &lm.m_lxsModule, &lm.m_lxsFile, &lm.m_lxsMessage})
        s += std::string(p->View().begin(), p->View().end()) + "|";
    const GUID& g = lm.m_guid;
    return s + std::to_string(g.Data1) + "-" + std::to_string(g.Data2) + "-" + std::to_string(g.Data3) + "-" +
           std::to_string(g.Data4[0]) + std::to_string(g.Data4[7]) + "|" + std::to_string(lm.m_ulType) + " " +
           std::to_string(lm.m_ulPID) + " " + std::to_string(lm.m_ulTID) + " " + std::to_string(lm.m_ulLine) + " " +
           std::to_string(lm.m_dwlGMT) + " " + std::to_string(lm.m_sBias);
}

// A batch of n messages as the upstream writes it: unique texts, fields that repeat in runs
// and change now and then, keys on some, placeholders and empty fields among them.
void WriteBatch(CXStream& x, int n, const GUID& guidPosition)
{
    CMessageBatchWriter writer(x, CLogMsg::formServer);
    for (int i = 0; i < n; i++) {
        CLogMsg lm;
        lm.m_guid = {0x10000000u + static_cast<DWORD>(i), 0x2222, static_cast<WORD>(i), {4, 4, 4, 4, 4, 4, 4, static_cast<BYTE>(i)}};
        lm.m_lxsKey = CLXString(i % 3 ? u"" : u"billing");
        if (i % 97 == 5) {
            lm.m_ulType = _LX_PLACEHOLDER;
            writer.Add(lm);
            continue;
        }
        lm.m_ulType = i % 5 ? _LX_INFO : _LX_ERROR;
        lm.m_ulPID = 100 + static_cast<ULONG>(i / 400);
        lm.m_ulTID = static_cast<ULONG>(i % 7);
        lm.m_ulLine = static_cast<ULONG>(i);
        lm.m_dwlGMT = 0x01D2000000000000ull + static_cast<DWORDLONG>(i) * 10;
        lm.m_sBias = static_cast<SHORT>(-60 + i % 3);
        const std::u16string strRun = u"run " + std::u16string(1, static_cast<char16_t>(u'A' + i / 300));
        lm.m_lxsComponent = CLXString(strRun);
        lm.m_lxsContext = CLXString(i % 11 ? u"" : u"nightly");
        lm.m_lxsMachine = CLXString(u"UPSTREAM");
        lm.m_lxsProcess = CLXString(strRun + u".exe");
        lm.m_lxsModule = CLXString(u"mod");
        lm.m_lxsFile = CLXString(u"file.cpp");
        std::u16string strText = u"message " + std::u16string(static_cast<size_t>(i % 40), u'x');
        for (char c : std::to_string(i))
            strText += static_cast<char16_t>(c);
        lm.m_lxsMessage = CLXString(strText);
        writer.Add(lm);
    }
    writer.EndBatch(guidPosition);
}

// The stream as a socket hands it over: sealed, received, verified.
void Receive(CXStream& x, CXStream& y)
{
    x.Seal(ENCRYPTION_TYPE_4BYTE);
    const Bytes body = BodyOf(x);
    std::copy(body.begin(), body.end(), y.Load(x.GetHeader()));
    ASSERT_TRUE(y.Verify());
}

TEST(ForwardedBatchReader, ReadsWhatThePlainReaderReads)
{
    const GUID guidPosition = {0xABCDEF01, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    CForwardedBatchReader reader;
    for (int n : {0, 3, 1500, 4000}) {
        SCOPED_TRACE(n);
        CXStream x(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
        WriteBatch(x, n, guidPosition);
        CXStream y(0, 0, 0), z(0, 0, 0);
        CXStream x2(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
        WriteBatch(x2, n, guidPosition);
        Receive(x, y);
        Receive(x2, z);
        if (n >= 1500) {
            EXPECT_GE(y.GetSize(), CForwardedBatchReader::STEPS_FROM);   // read in steps
        }

        CLXRefArray<CLogMsg> aplm, aplmPlain;
        aplm.Add(new CLogMsg);   // what the array held before stays
        GUID guid = GUID_NULL, guidPlain = GUID_NULL;
        reader.Read(y, aplm, guid);
        ReadMessageBatch(z, CLogMsg::formServer, aplmPlain, guidPlain);
        EXPECT_EQ(guid, guidPosition);
        EXPECT_EQ(guidPlain, guidPosition);
        ASSERT_EQ(aplm.GetSize(), aplmPlain.GetSize() + 1);
        for (ULONG i = 0; i < aplmPlain.GetSize(); i++) {
            ASSERT_EQ(Fields(*aplm[i + 1]), Fields(*aplmPlain[i])) << i;
            // The same interned texts.
            EXPECT_TRUE(aplm[i + 1]->m_lxsMessage == aplmPlain[i]->m_lxsMessage);
        }
    }
}

// Damage anywhere in a large batch fails it as the plain reader does, with nothing appended.
TEST(ForwardedBatchReader, ADamagedBatchFailsWithNothingAppended)
{
    CXStream x(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
    WriteBatch(x, 1500, GUID_NULL);
    const Bytes good = BodyOf(x);
    const ULONG cb = static_cast<ULONG>(good.size());
    // The offset of the first record's component number: count, key number and its string
    // ("billing": count 8 and 16 bytes), GUID, type and the fixed fields.
    const size_t cbComponent = 4 + 4 + 4 + 16 + 16 + 4 + 22;
    const struct {
        const char* pszName;
        ULONG cbKeep;              // the body cut to this size
        size_t iPatch;             // a big-endian ULONG written here, unless 0
        ULONG ulPatch;
    } cases[] = {
        {"cut inside the last record", cb - 40, 0, 0},
        {"cut inside the position", cb - 10, 0, 0},
        {"a count beyond the body", cb, 0, 0x40000000},
        {"a string number out of turn", cb, cbComponent, 7},
        {"a unit count beyond the body", cb, cbComponent + 4, 0x10000000},
    };
    CForwardedBatchReader reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        Bytes body(good.begin(), good.begin() + c.cbKeep);
        const size_t iAt = c.iPatch ? c.iPatch : (c.ulPatch ? 0 : SIZE_MAX);
        if (iAt != SIZE_MAX) {
            body[iAt] = static_cast<BYTE>(c.ulPatch >> 24);
            body[iAt + 1] = static_cast<BYTE>(c.ulPatch >> 16);
            body[iAt + 2] = static_cast<BYTE>(c.ulPatch >> 8);
            body[iAt + 3] = static_cast<BYTE>(c.ulPatch);
        }
        for (int iReader = 0; iReader < 2; iReader++) {
            CXStream y(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
            std::copy(body.begin(), body.end(), y.Alloc(static_cast<ULONG>(body.size())));
            CLXRefArray<CLogMsg> aplm;
            aplm.Add(new CLogMsg);
            GUID guid = GUID_END;
            LONG lCode = 0;
            try {
                if (iReader == 0)
                    reader.Read(y, aplm, guid);
                else
                    ReadMessageBatch(y, CLogMsg::formServer, aplm, guid);
            } catch (const CXException& e) {
                lCode = e.GetCode();
            }
            EXPECT_EQ(lCode, XERR_CORRUPT) << iReader;
            EXPECT_EQ(aplm.GetSize(), 1u) << iReader;
            EXPECT_EQ(guid, GUID_END) << iReader;
        }
    }
    // The reader goes on with the next good batch.
    CXStream y(XTYPE_MESSAGES, 'S', EX_LI_VERSION);
    std::copy(good.begin(), good.end(), y.Alloc(cb));
    CLXRefArray<CLogMsg> aplm;
    GUID guid = GUID_END;
    reader.Read(y, aplm, guid);
    EXPECT_EQ(aplm.GetSize(), 1500u);
    EXPECT_EQ(guid, GUID_NULL);
}

} // namespace
