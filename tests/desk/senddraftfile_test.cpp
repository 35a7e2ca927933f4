// The send draft file checked against Python's own INI reader and writer, and at its limits.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "desk/compose/senddraftfile.h"
#include "platform/process.h"
#include "platform/textcodec.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using Dest = IFaxSendFileData::DEST_DATA;

constexpr const char* kPython = "/usr/bin/python3";

Dest dest(std::vector<std::string> f) {  // in the record's own field order
    Dest d;
    d.number = f[0];
    d.subaddress = f[1];
    d.receiver = f[2];
    d.company = f[3];
    d.location = f[4];
    d.voice = f[5];
    d.external = f[6];
    d.password = f[7];
    return d;
}

std::string gbk(const std::string& utf8) {
    return fax::platform::utf8ToCodePage(utf8, fax::platform::CodePage::Gbk);
}

class SendDraftFile : public ::testing::Test {
protected:
    // Runs a Python script over the draft with the parser set as drafts need it: no "%"
    // interpolation, keys kept as written, GBK text. Its output is UTF-8.
    std::string python(const std::string& body, const fs::path& draft) {
        const fs::path script = fs::current_path() / "draft.py";
        fax::test::writeFile(script,
                             "import configparser, sys\n"
                             "c = configparser.RawConfigParser(interpolation=None)\n"
                             "c.optionxform = str\n" +
                                 body);
        std::string out;
        fax::platform::SpawnOptions options;
        options.wait = true;
        options.timeoutMs = 30000;
        options.output = &out;
        const auto run =
            fax::platform::startProcess({kPython, script.string(), draft.string()}, options);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0) << out;
        return out;
    }
    std::string pythonKeys(const fs::path& draft) {
        return python(
            "c.read(sys.argv[1], encoding='gbk')\n"
            "for k, v in c['Draft'].items():\n"
            "    sys.stdout.buffer.write((k + '=' + v + '\\n').encode('utf-8'))\n",
            draft);
    }

    fs::path path = fs::current_path() / "1218101010_draft.dox";
};

TEST_F(SendDraftFile, PythonReadsEveryKeyInOrder) {
    SKIP_WITHOUT_PEER(fs::exists(kPython) ? "" : "Debian's /usr/bin/python3 is missing");
    fax::dox::SendDraft draft;
    draft.destinations = {dest({"n1", "s1", "r1", "c1", "l1", "v1", "e1", "p1"}),
                          dest({"5551234", "", "张三", "", "", "", "", ""})};
    draft.attachments = {"/home/kim/a b.doc", "/spool/Fax_1.oif.draft"};
    draft.comments = "50% 折扣";  // "%" would raise in an interpolating parser
    draft.isFlow = true;
    draft.isStamped = true;
    draft.stampedFile = "/spool/1218101010.tif";
    draft.flowReceiverUid = "1001";
    draft.flowReceiverLogin = "lee";
    draft.flowReceiverGecos = "李四";
    draft.flowTagline = "\"请尽快\"";  // its quotes are its own
    draft.flowJobinfo = 2;
    ASSERT_TRUE(fax::dox::saveFile(path.string(), draft));
    // The fields of a destination go company, external, location, number, password, receiver,
    // subaddress, voice.
    EXPECT_EQ(pythonKeys(path),
              "Dest=c1$e1$l1$n1$p1$r1$s1$v1|$$$5551234$$张三$$\n"
              "Attachments=/home/kim/a b.doc|/spool/Fax_1.oif.draft\n"
              "Comments=50% 折扣\nIsFlow=True\nIsStamped=True\n"
              "StampedFile=/spool/1218101010.tif\nFlowReceiveruid=1001\n"
              "FlowReceiverlogin=lee\nFlowReceivergecos=李四\nFlowTagline=\"\"请尽快\"\"\n"
              "FlowJobinfo=2\n");

    // Read back whole by us.
    const fax::dox::SendDraft back = fax::dox::loadFile(path.string());
    EXPECT_EQ(fax::dox::destinationsText(back.destinations),
              fax::dox::destinationsText(draft.destinations));
    EXPECT_EQ(back.attachments, draft.attachments);
    EXPECT_EQ(back.comments, draft.comments);
    EXPECT_TRUE(back.isFlow && back.isStamped);
    EXPECT_EQ(back.stampedFile, draft.stampedFile);
    EXPECT_EQ(back.flowReceiverGecos, "李四");
    EXPECT_EQ(back.flowTagline, "\"请尽快\"");
    EXPECT_EQ(back.flowJobinfo, 2);

    // Saved again without destinations, stamps or forwarding over the same name: an empty
    // "Dest", and nothing of the old file's keys.
    ASSERT_TRUE(fax::dox::saveFile(path.string(), fax::dox::SendDraft{}));
    EXPECT_EQ(pythonKeys(path), "Dest=\nAttachments=\nComments=\nIsFlow=False\nIsStamped=False\n");
    EXPECT_TRUE(fax::dox::loadFile(path.string()).destinations.empty());
}

TEST_F(SendDraftFile, ReadsWhatPythonWrites) {
    SKIP_WITHOUT_PEER(fs::exists(kPython) ? "" : "Debian's /usr/bin/python3 is missing");
    // Python writes "key = value", in its own key case.
    python(
        "c['Draft'] = {'Dest': ' 公司$$$555$$王五$$ |1$2$3$4$5$6$7', 'Comments': '备注',\n"
        "  'ATTACHMENTS': '/a.doc | /b.oif.draft', 'isflow': 'true',\n"
        "  'FlowReceiverlogin': 'wang', 'FlowJobinfo': '3', 'IsStamped': 'TRUE'}\n"
        "with open(sys.argv[1], 'w', encoding='gbk') as f:\n"
        "    c.write(f)\n",
        path);
    const fax::dox::SendDraft draft = fax::dox::loadFile(path.string());
    // The destination of seven fields is skipped; blanks around pieces go.
    ASSERT_EQ(draft.destinations.size(), 1u);
    EXPECT_EQ(draft.destinations[0].company, "公司");
    EXPECT_EQ(draft.destinations[0].number, "555");
    EXPECT_EQ(draft.destinations[0].receiver, "王五");
    EXPECT_EQ(draft.comments, "备注");
    EXPECT_EQ(draft.attachments, (std::vector<std::string>{"/a.doc", "/b.oif.draft"}));
    EXPECT_TRUE(draft.isFlow);  // "true" counts, "TRUE" does not
    EXPECT_FALSE(draft.isStamped);
    EXPECT_EQ(draft.flowReceiverLogin, "wang");
    EXPECT_EQ(draft.flowReceiverUid, "0");  // missing: its default
    EXPECT_EQ(draft.flowJobinfo, 3);
}

TEST_F(SendDraftFile, LongValuesAreCutOnWholeCharacters) {
    std::string chars;
    for (int i = 0; i < 150; ++i)
        chars += "传";
    // The second destination is cut inside its first field and skipped; the remarks keep the
    // "a" and the 126 whole characters that fit in 254 bytes.
    fax::test::writeFile(path, gbk("[Draft]\r\nDest=c$e$l$n$p$r$s$v|" + chars +
                                   "$$$$$$$\r\n"
                                   "Comments=a" +
                                   chars + "\r\n"));
    const fax::dox::SendDraft draft = fax::dox::loadFile(path.string());
    ASSERT_EQ(draft.destinations.size(), 1u);
    EXPECT_EQ(draft.destinations[0].number, "n");
    EXPECT_EQ(draft.comments, "a" + chars.substr(0, 126 * 3));
}

TEST_F(SendDraftFile, FailedWriteKeepsTheOldFile) {
    fax::dox::SendDraft draft;
    draft.comments = "old";
    ASSERT_TRUE(fax::dox::saveFile(path.string(), draft));
    const std::string before = fax::test::readFile(path);
    draft.comments = std::string(200, 'x');
    draft.attachments.assign(20, "/some/long/attachment/path.doc");
    bool saved = true;
    FaxErrorHelper::setException(0, "", "");
    {
        const fax::test::FileSizeLimit full(before.size() + 40);
        saved = fax::dox::saveFile(path.string(), draft);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SYSTEM);
    EXPECT_EQ(fax::test::readFile(path), before);

    // A path the format cannot hold is refused before anything is written.
    const fs::path deep = fs::current_path() / (std::string(250, 'd') + ".dox");
    EXPECT_FALSE(fax::dox::saveFile(deep.string(), draft));
    EXPECT_FALSE(fs::exists(deep));
}

TEST(SendDraftName, TimeStampAndCleanRemarks) {
    const std::time_t now = 1797588610;
    std::tm t{};
    localtime_r(&now, &t);
    char full[32], shortStamp[32];
    std::strftime(full, sizeof full, "%Y%m%d%H%M%S", &t);
    std::strftime(shortStamp, sizeof shortStamp, "%m%d%H%M%S_", &t);
    const struct {
        const char* remarks;
        std::string name;
    } cases[] = {
        {"", std::string(full) + ".dox"},
        {"abcdefghij", std::string(shortStamp) + "abcdefgh.dox"},
        {"a/b/../c", std::string(shortStamp) + "a_b___c.dox"},
        {"../../x", std::string(shortStamp) + "____x.dox"},
        {"传真测试文件", std::string(shortStamp) + "传真测试.dox"},  // 8 bytes in GBK
        {"a传真测试", std::string(shortStamp) + "a传真测.dox"},      // a cut character goes
        {"a:b*c?\"<>|", std::string(shortStamp) + "a_b_c___.dox"},
        {"a\U0001F600b", std::string(shortStamp) + "a_b.dox"},  // no GBK for it: not a "?"
    };
    const fs::path tmp = "/home/kim/Documents/FaxDesk/data/Person/tmp";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remarks);
        const std::string name = fax::dox::fileName(c.remarks, now);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ((tmp / name).parent_path(), tmp);
    }
}

}  // namespace
