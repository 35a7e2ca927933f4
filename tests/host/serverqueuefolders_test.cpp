// The folder bases, the job access and the transfer log against the scripted appliance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/internal/faxsendfiledata.h"
#include "host/link/serverlogfolder.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/queuefixture.h"
#include "tests/peers/peerfixtures.h"
#include "tests/support/listingline.h"
#include "tests/support/testfiles.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// A send-queue folder whose deletes go through the job access, as the sent folder's do.
class DoneQueue final : public CServerSendFileFolder {
public:
    DoneQueue(IFaxFolder* parent, CServerConnection* connection)
        : CServerSendFileFolder(parent, TYPE_SERVER_SENT, connection, "doneq",
                                fax::strid::SENT_CAPTION) {}
    // Opens the job access to the tests, so that writeDestParams can be called on its own, without
    // a whole submission around it.
    CServerJobAccess& jobs() { return getJobAccess(); }

protected:
    // A permanent delete ends here, and deleteJob then settles from the job's group whether the
    // document goes as well. Its result is passed on unchanged.
    int removeFile(IFaxFile* file) override { return getJobAccess().deleteJob(file); }
    // Changing a job's text is not under test with this folder: it reports 0 and sends nothing to
    // the server.
    int setFileText(IFaxFile*, const std::string&) override { return 0; }
};

// Each test calls start() itself, because each needs its own script for the appliance. The outbox
// inside link and the done folder share one root and one connection, so the commands of both end
// up in the same transcript.
class QueueFolderTest : public faxtest::ApplianceTest {
protected:
    // Downloads land in this directory and the expectations spell out paths in it. An existing
    // directory is no error for create_directories.
    void SetUp() override { fs::create_directories(CFaxAppUtils::getLocalTempDir()); }
    // The text in extra is spliced in right behind the account entry, so it must begin with a
    // comma and close its own brackets; the last brace is added here. On false the test returns at
    // once, as link and done were not built for it.
    bool start(const std::string& extra = "") {
        if (!startAppliance("{" + std::string(faxtest::kClerkAccount) + extra + "}"))
            return false;
        link = std::make_unique<QueueLink>(appliance_.port(), "clerk", "pw");
        done = std::make_unique<DoneQueue>(&link->root, &link->connection);
        return true;
    }
    // The transcript is read afresh at each call and keeps growing. A test that wants the commands
    // of one action notes the size before it and cuts that many entries off the front afterwards.
    std::vector<std::string> jobs() const { return jobCommands(appliance_.commands()); }

    std::unique_ptr<QueueLink> link;
    // Built on the root and the connection inside link. As the later member it is destroyed before
    // link when the fixture goes.
    std::unique_ptr<DoneQueue> done;
};

TEST_F(QueueFolderTest, ListingSkipsEmptyLinesAndCutsLongOnes) {
    // Longer than the 1023 characters that are kept of a line, even before the job's own fields
    // are counted.
    const std::string longTail(1500, 'x');
    // Job lines with nothing but the job number.
    auto numbers = [](const std::string& job) {
        return listingLine(CFaxSendFileData::getListFormat(), {{'j', job}});
    };
    // The doubled newline makes an empty line between the two jobs. It must not turn into a record
    // of its own, so three lines give two records.
    const std::string listing = numbers("12") + "\n\n" + numbers("13") + longTail + "\n";
    if (!start(R"(, "listings": {"/sendq/": ")" + jsonText(listing) + "\"}"))
        return;
    Records records;
    ASSERT_TRUE(link->outbox.handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(records.items.size(), 2u);
    EXPECT_EQ(FaxFileHelper::getSendFileProperty(records.items[0])->getRawText(), numbers("12"));
    // The line of job 13 is cut at 1023 characters, yet it still becomes a record instead of being
    // dropped or split in two.
    EXPECT_EQ(FaxFileHelper::getSendFileProperty(records.items[1])->getRawText().size(), 1023u);
    const auto commands = jobs();
    ASSERT_GE(commands.size(), 2u);
    // The job format has to go out before LIST, because the server lays out the lines of the
    // listing by it and the client splits them by the same format.
    EXPECT_EQ(commands[0],
              "JOBFMT \"" + FaxFileHelper::getServerQueryFullFmt(&link->outbox) + "\"");
    EXPECT_EQ(commands[1], "LIST /sendq/");

    // A failed listing leaves the caller's records alone.
    appliance_.stop();
    EXPECT_FALSE(link->outbox.handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items));
    EXPECT_EQ(records.items.size(), 2u);
    // The appliance is stopped by now, but a null vector still gives the message about the
    // argument and not one about the connection.
    EXPECT_FALSE(link->outbox.handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", nullptr));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              platform::loadString(fax::strid::BAD_FOLDER_ARGUMENT));
}

// The name of the server file decides the local name, and the second argument decides the
// directory. Names that hold a backslash or two dots are refused.
TEST_F(QueueFolderTest, DownloadNamesTheLocalFileAfterTheServerFile) {
    if (!start())
        return;
    writeFile(appliance_.root() / "docq/doc9.ps", "page");
    writeFile(appliance_.root() / "docq/fax9.tif", "tiff");
    // Both odd names exist on the server, so their refusal below comes from the name and not from
    // a missing file.
    writeFile(appliance_.root() / "docq/a\\b.tif", "x");
    writeFile(appliance_.root() / "docq/a..b.tif", "x");
    const std::string temp = CFaxAppUtils::getLocalTempDir();
    const fs::path mine = fs::current_path() / "mine";
    fs::create_directories(mine);
    // An older download under the name that doc9.ps will get. Its content differs from the
    // server's, so comparing contents shows whether it was really replaced.
    writeFile(temp + "doc9.Tif", "older");
    struct Case {
        const char* name;
        std::string server;
        // Empty stands for the local temp directory; a given directory carries its trailing slash.
        std::string directory;
        std::string local;  // empty: refused
    } cases[] = {
        {"ps becomes Tif, older file replaced", "docq/doc9.ps", "", temp + "doc9.Tif"},
        {"other names kept", "docq/fax9.tif", mine.string() + "/", mine.string() + "/fax9.tif"},
        {"missing directory falls back", "docq/fax9.tif", "/nonexistent/dir/", temp + "fax9.tif"},
        {"backslash in the name", "docq/a\\b.tif", "", ""},
        {"dots in the name", "docq/a..b.tif", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument goes in as the wanted directory and comes back as the full path of the
        // file, so each case works on its own copy.
        std::string local = c.directory;
        const bool ok = link->outbox.downloadServerFile(c.server, local);
        EXPECT_EQ(ok, !c.local.empty());
        if (ok) {
            EXPECT_EQ(local, c.local);
            // Turning .ps into .Tif changes the name only: the bytes must be those of the server
            // file.
            EXPECT_EQ(readFile(local), readFile(appliance_.root() / c.server));
        }
    }
    // The name is checked before the transfer, so no RETR for it may show up in the transcript.
    EXPECT_THAT(jobs(), Not(Contains("RETR docq/a\\b.tif")));
}

TEST_F(QueueFolderTest, FetchingDocumentsGoesOnPastAFailure) {
    // The second job's document is gone from the server.
    if (!start(R"(, "jobs": {"1": {"DOCUMENT": ["TIFF docq/d1.ps"]},
                             "2": {"DOCUMENT": ["TIFF docq/d2.ps"]},
                             "3": {"DOCUMENT": ["TIFF docq/d3.ps"]}})"))
        return;
    writeFile(appliance_.root() / "docq/d1.ps", "one");
    writeFile(appliance_.root() / "docq/d3.ps", "three");
    Records records;
    // Refreshing by number builds one record for each job in the order asked. The missing document
    // of job 2 does not matter yet, since only the job's data is read here.
    ASSERT_TRUE(link->outbox.handleFiles({"1", "2", "3"}, &records.items, IFaxFolder::FILE_REFRESH,
                                         -1, "", nullptr));
    ASSERT_EQ(records.items.size(), 3u);
    std::vector<std::string> paths;
    // One failed download makes the whole call return false, but job 3 is still fetched after it.
    EXPECT_FALSE(link->outbox.handleFiles(&records.items, IFaxFolder::FILE_OPEN, -1, "", &paths));
    const std::string temp = CFaxAppUtils::getLocalTempDir();
    // Paths keep the positions of the records, with an empty string for the failed one, so a
    // caller can match the two lists by index.
    EXPECT_THAT(paths, ElementsAre(temp + "d1.Tif", "", temp + "d3.Tif"));
    // Without a vector there is nowhere to put the paths, and the call fails with the argument
    // message.
    EXPECT_FALSE(link->outbox.handleFiles(&records.items, IFaxFolder::FILE_OPEN, -1, "", nullptr));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              platform::loadString(fax::strid::BAD_FILE_ARGUMENT));
}

TEST_F(QueueFolderTest, KeepingALocalCopyHandsTheDocumentToTheStore) {
    if (!start(R"(, "jobs": {"4": {"DOCUMENT": ["TIFF docq/d4.ps"]}})"))
        return;
    writeFile(appliance_.root() / "docq/d4.ps", "four");
    Records records;
    ASSERT_TRUE(
        link->outbox.handleFiles({"4"}, &records.items, IFaxFolder::FILE_REFRESH, -1, "", nullptr));
    ASSERT_EQ(records.items.size(), 1u);
    // The document is downloaded first, d4.ps becoming d4.Tif in the temp directory, and the store
    // is then given that path together with the job number.
    EXPECT_TRUE(
        link->outbox.handleFiles(&records.items, IFaxFolder::FILE_KEEP_LOCAL, -1, "", nullptr));
    ASSERT_EQ(link->local.kept.size(), 1u);
    EXPECT_EQ(link->local.kept[0].serverId, "4");
    EXPECT_EQ(link->local.kept[0].localPath, CFaxAppUtils::getLocalTempDir() + "d4.Tif");
    EXPECT_EQ(link->local.kept[0].folderKind, IStorageFolderAccess::KEEP_BY_RULES);
    // With no local store on the root there is nobody to hand the document to, so the same call
    // now fails.
    link->root.local = nullptr;
    EXPECT_FALSE(
        link->outbox.handleFiles(&records.items, IFaxFolder::FILE_KEEP_LOCAL, -1, "", nullptr));
    // DoneQueue carries out this action, but the outbox turns it down as unsupported.
    EXPECT_FALSE(link->outbox.handleFiles(&records.items, IFaxFolder::FILE_DELETE_PERMANENT, -1, "",
                                          nullptr));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              platform::loadString(fax::strid::UNSUPPORTED_FILE_ACTION));
}

// JGRP asks for the jobs of the group. If job 12 is alone in group 12, its document path is read
// with JPARM DOCUMENT while the job still exists, and DELE follows once JDELE has gone through. In
// group 9 job 13 is listed too, so only the job is deleted and the document stays.
TEST_F(QueueFolderTest, DeletingAJobKeepsADocumentItsGroupStillUses) {
    struct Case {
        const char* name;
        // With the two functions set below, the group is not asked about at all: JDELE goes out
        // alone and the client leaves the document where it is.
        bool newServer;
        const char* group;  // GROUPID of job 12; job 13 is in group 9
        std::vector<std::string> commands;
        bool documentLeft;
    } cases[] = {
        {"alone in its group",
         false,
         "12",
         {"JOB 12", "JGRP 12", "JOB 12", "JPARM DOCUMENT", "JDELE 12", "DELE docq/d12.ps"},
         false},
        {"group shared", false, "9", {"JOB 12", "JGRP 9", "JDELE 12"}, true},
        {"newer server", true, "12", {"JDELE 12"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has deleted job 12, so each case needs a fresh appliance.
        appliance_.stop();
        if (!start(std::string(R"(, "jobs": {"12": {"GROUPID": ")") + c.group +
                   R"(", "DOCUMENT": ["TIFF docq/d12.ps"]}, "13": {"GROUPID": "9"}})"))
            return;
        writeFile(appliance_.root() / "docq/d12.ps", "doc");
        // This has to follow start(), which builds a new link and with it a new account.
        if (c.newServer)
            link->account.functions = {IFaxConnectConfig::FUNCTION_NO_SHARED_DOCUMENTS,
                                       IFaxConnectConfig::FUNCTION_MODIFY_IN_PLACE};
        Records records;
        ASSERT_TRUE(
            done->handleFiles({"12"}, &records.items, IFaxFolder::FILE_REFRESH, -1, "", nullptr));
        ASSERT_EQ(records.items.size(), 1u);
        // The refresh has sent commands of its own; the count lets them be cut off, so that only
        // the delete is compared.
        const std::size_t before = jobs().size();
        EXPECT_TRUE(
            done->handleFiles(&records.items, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr))
            << FaxErrorHelper::getErrorMessage();
        auto commands = jobs();
        commands.erase(commands.begin(), commands.begin() + static_cast<long>(before));
        EXPECT_EQ(commands, c.commands);
        EXPECT_EQ(fs::exists(appliance_.root() / "docq/d12.ps"), c.documentLeft);
    }
    // A job that is gone: the failed delete command says so and nothing else is deleted.
    std::unique_ptr<IFaxFile> gone(FaxFileHelper::paraseServerJobInfo(
        done.get(), nullptr, &link->account, nullptr, "JOBID: 40\nGROUPID: 40\n"));
    // The record was parsed from a text and not fetched, so the client holds a job 40 that the
    // running appliance does not know.
    std::vector<IFaxFile*> one{gone.get()};
    EXPECT_FALSE(done->handleFiles(&one, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr));
    // Searching backwards from position 0 can match only at the front. A result of 0 therefore
    // means that the message begins with this text, whatever detail follows it.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind(
                  platform::loadString(fax::strid::CANNOT_DELETE_FAX), 0),
              0u);
}

// The number, subaddress and name lines come first in each case and the two time lines follow
// later. What stands between them and after them depends on the plug-ins, the destination index
// and the account.
TEST_F(QueueFolderTest, DestinationLinesFollowPlugInsAndTheDestinationIndex) {
    struct Case {
        const char* name;
        // With 0 the external form gives way to the dialled number, while 0x80 and 0x01 send it as
        // given, trimmed of blanks. The password goes out with 0x01 but not with 0 or 0x80.
        int plugins;
        // The modem, notify and page width lines follow for index 0 only; in the case with index 1
        // the list ends with the times.
        unsigned index;
        IFaxSendFileData::DEST_DATA dest;
        std::string notifyAddr;
        std::string mail;
        std::vector<std::string> lines;
    };
    auto dest = [](std::string external, std::string password) {
        // The quotes in the name make each case check the escaping as well: the value must arrive
        // as "R \"x\"" with backslashes before the inner quotes.
        IFaxSendFileData::DEST_DATA d = destination("5550001", "R \"x\"");
        d.external = std::move(external);
        d.password = std::move(password);
        return d;
    };
    const std::vector<std::string> common = {"JPARM DIALSTRING \"5550001\"", "JPARM SUBADDR \"\"",
                                             "JPARM TOUSER \"R \\\"x\\\"\""};
    // LASTTIME is written as days, hours and minutes with two digits each, so 000300 means three
    // hours.
    const std::vector<std::string> times = {"JPARM SENDTIME NOW", "JPARM LASTTIME 000300"};
    // Puts the lines in the order they are sent: the common ones, then EXTERNAL and PASSWD as the
    // middle, the times, and the tail.
    auto join = [&](std::vector<std::string> middle, std::vector<std::string> tail) {
        std::vector<std::string> out = common;
        out.insert(out.end(), middle.begin(), middle.end());
        out.insert(out.end(), times.begin(), times.end());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    const std::vector<std::string> firstTail = {"JPARM MODEM any", "JPARM NOTIFY \"NONE\"",
                                                "JPARM PAGEWIDTH 215"};
    const Case cases[] = {
        {"no external form", 0x01, 0, dest("  ", "pw"), "", "",
         join({"JPARM PASSWD \"pw\""}, firstTail)},
        {"external form without plug-ins", 0, 0, dest("0-5550001", "pw"), "", "",
         join({"JPARM EXTERNAL \"5550001\""}, firstTail)},
        {"external form with plug-in 0x80", 0x80, 0, dest(" 0-5550001 ", "pw"), "", "",
         join({"JPARM EXTERNAL \"0-5550001\""}, firstTail)},
        {"later destination", 0x01, 1, dest("0-5550001", "pw"), "", "",
         join({"JPARM EXTERNAL \"0-5550001\"", "JPARM PASSWD \"pw\""}, {})},
        {"blank notify address falls back to the account's", 0, 0, dest("", ""), "  ",
         "me@example.org",
         join({}, {"JPARM MODEM any", "JPARM NOTIFYADDR \"me@example.org\"",
                   "JPARM NOTIFY \"NONE\"", "JPARM PAGEWIDTH 215"})},
    };
    if (!start())
        return;
    auto record = newSendRecord({"5550001"}, writeFaxPage());
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(record.get());
    ASSERT_TRUE(data->getAttachFile()->convertToSendFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link->account.plugins = c.plugins;
        link->account.mail = c.mail;
        data->setNotifyAddr(c.notifyAddr);
        auto scope = link->outbox.logon(CServerConnection::LOGON_MAY_ASK);
        ASSERT_TRUE(scope->isOpen());
        // JPARM works on the session's current job, so a new job is opened first. JNEW falls
        // before the count and is not part of the expected lines.
        ASSERT_TRUE(link->outbox.sendCommand("JNEW", 200));
        const std::size_t before = jobs().size();
        EXPECT_TRUE(done->jobs().writeDestParams(c.dest, data, c.index))
            << FaxErrorHelper::getErrorMessage();
        auto commands = jobs();
        commands.erase(commands.begin(), commands.begin() + static_cast<long>(before));
        EXPECT_EQ(commands, c.lines);
    }
}

TEST_F(QueueFolderTest, TransferLogIsReadFromTheServer) {
    if (!start())
        return;
    std::string line;
    // Nineteen fields parted by tabs, f0 to f18, except that field 13 is a pair of quotes with
    // nothing between them.
    for (int i = 0; i < 19; ++i)
        line += (i ? "\t" : "") + (i == 13 ? std::string("\"\"") : "f" + std::to_string(i));
    writeFile(appliance_.root() / "etc/xferfaxlog", line + "\n" + line + "\n");
    CServerLogFolder log(&link->root, &link->connection);
    std::vector<FaxFileHelper::LOG_DATA> lines;
    ASSERT_TRUE(log.handleFolder(IFaxFolder::ACTION_SERVER_LOG, 0, "", &lines))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].fields[0], "f0");
    // The last field comes out at index 18 only if the quoted empty field 13 still counts as a
    // field.
    EXPECT_EQ(lines[1].fields[18], "f18");
    EXPECT_THAT(jobCommands(appliance_.commands()), Contains("RETR /etc/xferfaxlog"));

    // A null vector is a caller's error and fails, unlike a missing log or server below, which
    // count as an empty log.
    EXPECT_FALSE(log.handleFolder(IFaxFolder::ACTION_SERVER_LOG, 0, "", nullptr));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              platform::loadString(fax::strid::BAD_FOLDER_ARGUMENT));

    // Without the log on the server, or without the server: no lines, no failure.
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "no log file" : "server gone");
        // On the second pass the file is already gone; fs::remove then just returns false.
        fs::remove(appliance_.root() / "etc/xferfaxlog");
        if (!running)
            appliance_.stop();
        std::vector<FaxFileHelper::LOG_DATA> none;
        EXPECT_TRUE(log.handleFolder(IFaxFolder::ACTION_SERVER_LOG, 0, "", &none));
        EXPECT_THAT(none, IsEmpty());
    }
}

TEST(ServerLogFolderTest, OffersTheLogOnlyToLoggedInUsersWithTheRight) {
    FakeShell shell;
    // No appliance runs in this test, so nothing has to answer at this port: the checks use only
    // the folder and the account.
    FakeConnectConfig account("127.0.0.1", 1, "clerk", "pw", {});
    CServerConnection connection(&shell, &account);
    TestRoot root(&shell);
    CServerLogFolder log(&root, &connection);
    EXPECT_EQ(log.getType(), IFaxFolder::TYPE_SERVER_LOG);
    EXPECT_EQ(log.getPath(), "log");
    EXPECT_EQ(log.getCaption(), "传真日志");
    EXPECT_TRUE(log.isCatgory(IFaxFolder::CATGORY_SERVER));
    struct Case {
        int state;
        bool right;
        unsigned action;
    } cases[] = {{0, true, 0}, {1, true, 0}, {2, false, 0}, {2, true, 1024}};
    for (const Case& c : cases) {
        // State and right are packed into one number for the trace: state 2 without the right
        // shows as 20, with it as 21.
        SCOPED_TRACE(c.state * 10 + c.right);
        account.setState(c.state);
        account.rights =
            c.right ? std::set<int>{IFaxConnectConfig::RIGHT_FAX_LOG} : std::set<int>{};
        // Both conditions are needed: the right alone gives 0 in states 0 and 1, and state 2
        // without the right gives 0 too.
        EXPECT_EQ(log.getAction(), c.action);
    }
}

TEST(ServerFileFolderTest, OutboxIsALeafRecordFolderOfTheServer) {
    FakeShell shell;
    FakeConnectConfig account("127.0.0.1", 1, "clerk", "pw", {});
    CServerConnection connection(&shell, &account);
    TestRoot root(&shell);
    CServerOutboxFolder outbox(&root, &connection);
    EXPECT_EQ(outbox.getType(), IFaxFolder::TYPE_SERVER_OUTBOX);
    EXPECT_EQ(outbox.getPath(), "sendq");
    EXPECT_EQ(outbox.getCaption(), "发件箱");
    EXPECT_EQ(outbox.getState(), IFaxFolder::STATE_LEAF);
    EXPECT_EQ(outbox.getChildCount(), 0);
    EXPECT_TRUE(outbox.isCatgory(IFaxFolder::CATGORY_SERVER));
    EXPECT_TRUE(outbox.isCatgory(IFaxFolder::CATGORY_FILES));
    EXPECT_FALSE(outbox.isCatgory(IFaxFolder::CATGORY_LOCAL));
    EXPECT_EQ(outbox.getAction(), 0u);
    EXPECT_EQ(outbox.getRootLinks(), &root);
    std::vector<IFaxFile*> none;
    // An empty selection counts as success, with no server running and no result vector given.
    EXPECT_TRUE(outbox.handleFiles(&none, IFaxFolder::FILE_MAIL, 0, "", nullptr));
}

}  // namespace
}  // namespace fax::test
