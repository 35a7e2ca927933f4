// The server link against a stock hfaxd: the part of the dialect a stock server speaks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "host/config/portconfigdata.h"
#include "host/config/serverconfigfolder010400.h"
#include "host/link/hosttext.h"
#include "host/link/serverlogon.h"
#include "tests/host/linkfixture.h"
#include "tests/host/refusedtransfer.h"
#include "tests/peers/peerfixtures.h"
#include "tests/peers/rawcontrolclient.h"
#include "tests/support/testfiles.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Pairs the server started by the base fixture with one link at a time.
class HfaxdLinkTest : public faxtest::HfaxdTest {
protected:
    // Each call replaces the previous link, so references and logon scopes taken from the old one
    // must be gone by then. The loop below meets this by declaring its scope inside the body.
    LinkSession& session(const std::string& login, const std::string& password) {
        m_link = std::make_unique<LinkSession>(server_.port(), login, password,
                                               FakeConnectConfig::stockServer());
        return *m_link;
    }
    std::unique_ptr<LinkSession> m_link;
};

// Each case runs through a new link, so replies and state of one login can't leak into the next.
TEST_F(HfaxdLinkTest, LogsInWithQuotedPasswordsAndAsksForAdministration) {
    struct Case {
        const char* login;
        const char* password;
        bool loggedIn;
        // A null adminReply marks a login that fails. The quoter case has a quote and a backslash
        // in its password, which the link must escape inside the quoted PASS argument.
        const char* adminReply;
    } cases[] = {
        // ADMIN is sent with the login password, which is not the administrator's here.
        {"faxuser", "userpw", true, "Password incorrect."},
        {"quoter", R"(pa"ss\word)", true, "Password incorrect."},
        {"faxuser", "wrong", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " " + c.password);
        LinkSession& link = session(c.login, c.password);
        auto scope = link.access.logon(0);
        // logon returns a scope even when the login is refused, so success has to be read from
        // isOpen.
        EXPECT_EQ(scope->isOpen(), c.loggedIn) << FaxErrorHelper::getErrorMessage();
        // Expected for the refused login too, so the address doesn't depend on the password being
        // accepted.
        EXPECT_EQ(link.config.getServerMac(), "000000000000");
        EXPECT_THAT(link.config.repliesOf(IFaxConnectConfig::REPLY_GREETING)[0],
                    HasSubstr("HylaFAX"));
        if (c.adminReply) {
            // Exactly one reply is expected, and it is a refusal: failing to become administrator
            // doesn't end the login.
            EXPECT_THAT(link.config.repliesOf(IFaxConnectConfig::REPLY_ADMIN),
                        ElementsAre(HasSubstr(c.adminReply)));
            EXPECT_EQ(link.config.state(), 2);
            // A command that gets its 200 shows that the session is still in step after the
            // refused ADMIN.
            EXPECT_TRUE(link.access.sendCommand("NOOP", 200));
        } else {
            EXPECT_EQ(link.config.state(), 1);
            // The server's refusal stays the reason: the session's follow-up commands on an
            // old server (TZONE) must not replace it.
            EXPECT_THAT(FaxErrorHelper::getErrorMessage(), HasSubstr("Login incorrect"));
            // The message may be shown to users, so the password that was tried must not appear in
            // it.
            EXPECT_THAT(FaxErrorHelper::getErrorMessage(), Not(HasSubstr(c.password)));
        }
    }
}

// The counterpart of the refusals above: here the login password is the administrator's as well.
TEST_F(HfaxdLinkTest, AdministratorPasswordGrantsAdministration) {
    server_.stop();
    // The link sends the same password for PASS and ADMIN, so the account gets bosspw for both.
    // The session is created after the restart because it takes the port from the running server.
    ASSERT_EQ(server_.start({{"boss", "bosspw", "bosspw", 100}}), "");
    LinkSession& link = session("boss", "bosspw");
    auto scope = link.access.logon(0);
    ASSERT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
    EXPECT_THAT(link.config.repliesOf(IFaxConnectConfig::REPLY_ADMIN),
                ElementsAre("Administrative privileges established."));
}

TEST_F(HfaxdLinkTest, ListsTheQueueOverPassiveConnections) {
    ASSERT_EQ(server_.addJobs(faxtest::JobQueue::Send, 1, 3), "");
    LinkSession& link = session("faxuser", "userpw");
    std::vector<std::string> lines;
    // No scope is held here, so the call does its own logon. The format gives one line per job,
    // number and owner around a bar, so job 1 of faxuser reads 1|faxuser.
    ASSERT_TRUE(link.access.listFileNames("JOBFMT \"%j|%o\"", "sendq", "", lines))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_THAT(lines, ElementsAre("1|faxuser", "2|faxuser", "3|faxuser"));
}

TEST_F(HfaxdLinkTest, StatusListingIsHandedToTheAccount) {
    LinkSession& link = session("faxuser", "userpw");
    // LOGON_READ_STATUS makes the logon itself fetch the status; no listing is requested by the
    // test.
    auto scope =
        link.access.logon(CServerConnection::LOGON_MAY_ASK | CServerConnection::LOGON_READ_STATUS);
    ASSERT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
    const auto status = link.config.repliesOf(IFaxConnectConfig::REPLY_STATUS);
    // The listing arrives as one reply, not one per line. The assertion also guards the index that
    // follows.
    ASSERT_EQ(status.size(), 1u);
    EXPECT_THAT(status[0], HasSubstr("scheduler on"));
}

// Compares content through the link first, then checks over a plain control connection how the
// server announces the size.
TEST_F(HfaxdLinkTest, UploadedDocumentDownloadsByteIdentical) {
    std::string data;
    // The i / 97 term keeps the pattern from repeating every 256 bytes: i = 0 gives 0, while i =
    // 256 gives 3328 + 2, which is 2 after the mask. A lost or swapped block therefore shows up in
    // the comparison.
    for (int i = 0; i < 50000; ++i)
        data += static_cast<char>((i * 13 + i / 97) & 0xff);
    // Mixed line ends at the very end would be altered by a transfer in text mode. They bring the
    // size to 50004 bytes.
    data += "\r\n\n\r";
    const fs::path source = fs::current_path() / "upload.bin";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the upload reads it.
    std::ofstream(source, std::ios::binary) << data;

    LinkSession& link = session("faxuser", "userpw");
    auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK);
    ASSERT_TRUE(scope->isOpen()) << FaxErrorHelper::getErrorMessage();
    // Left empty, so that storeFile picks the name on the server and writes it back here.
    std::string serverPath;
    ASSERT_TRUE(link.access.storeFile(source, serverPath, false, nullptr))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_THAT(serverPath, ::testing::StartsWith("/tmp/"));
    const fs::path target = fs::current_path() / "download.bin";
    ASSERT_TRUE(link.access.retrieveFile(serverPath, target, false))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(fax::test::readFile(target), data);
    // The part after the last slash, as findFile takes directory and name separately: /tmp/doc1
    // would give doc1.
    const std::string name = serverPath.substr(serverPath.rfind('/') + 1);
    EXPECT_TRUE(link.access.findFile("/tmp", name));
    // Rules out a match on the mere beginning of a name.
    EXPECT_FALSE(link.access.findFile("/tmp", name + "x"));

    // The stock server announces the size of a download, by which a cut one is told.
    faxtest::RawControlClient raw;
    // A separate login without the link, because the test needs the server's opening reply to RETR
    // word for word.
    ASSERT_TRUE(raw.connect(server_.port()));
    ASSERT_EQ(raw.readReply().code, 220);
    ASSERT_EQ(raw.command("USER faxuser").code, 331);
    ASSERT_EQ(raw.command("PASS userpw").code, 230);
    ASSERT_EQ(raw.command("TYPE I").code, 200);
    std::string bytes;
    faxtest::RawReply opening;
    ASSERT_TRUE(raw.receiveData("RETR " + serverPath, &bytes, nullptr, &opening));
    // The size read from the opening reply must be 50004, the full length of the upload.
    EXPECT_EQ(fax::host::announcedBytes(opening.text), static_cast<long long>(data.size()))
        << opening.text;
}

// A stock server keeps its passive listener after refusing a transfer, and names it again at the
// next PASV, with the data connection made for the refused command still waiting in it.
TEST_F(HfaxdLinkTest, RefusedTransferLeavesTheSessionUsable) {
    TestDirectory work;
    ASSERT_FALSE(work.path().empty());
    const std::string source = (work / "source.bin").string();
    // The source must exist, so that the upload below is refused by the server and not by a
    // missing local file.
    writeFile(source, "content");
    LinkSession& link = session("faxuser", "userpw");
    // Each entry has a title, an operation that the server must refuse and the server's text
    // expected for it. Download, listing and upload are all covered, since each uses the data
    // connection in its own way.
    expectTransfersAfterRefusals(
        link, server_.spool() / "tmp", work.path(),
        {{"download of a missing file",
          [&](LinkSession& l) {
              return l.access.retrieveFile("/tmp/missing.tif", work / "missing.tif", true);
          },
          "/tmp/missing.tif: No such file or directory."},
         {"listing of a missing directory",
          [](LinkSession& l) {
              std::string text;
              return l.access.listFiles("FileFmt %f", "/missing", "", text);
          },
          "/missing: No such file or directory."},
         {"upload to a path the account may not write",
          [&](LinkSession& l) {
              // A named string, because storeFile takes the path by reference and can write to it.
              std::string path = "/etc/faxdesk";
              return l.access.storeFile(source, path, false, nullptr);
          },
          "/etc/faxdesk: Operation not permitted."}});
}

// What a stock server can do of an older appliance's settings exchange: port files stored under
// their own names in a directory the account may write, listed with the file format, fetched,
// rewritten and stored again.
TEST_F(HfaxdLinkTest, PortFilesGoThroughListingFetchAndStore) {
    const fs::path work = fs::current_path() / "olderports";
    // A run that stopped at a failed assertion skips the clean-up at the end, so leftovers are
    // removed first.
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string port = "ModemName:\"CONEXANT\"\nModemPort:\"fport0\"\nFAXNumber:\"8001\"\n";
    writeFile(work / "config.ttyS0", port);
    // A name without a line suffix: it is stored and listed like the other but must not be taken
    // for a port.
    writeFile(work / "config.tty", "ModemName:\"CONEXANT\"\n");

    LinkSession& link = session("faxuser", "userpw");
    for (const char* name : {"config.ttyS0", "config.tty"}) {
        // A path given in advance is the name the file gets, unlike the empty one in the upload
        // test.
        std::string serverPath = std::string("/tmp/") + name;
        ASSERT_TRUE(link.access.storeFile((work / name).string(), serverPath, true, nullptr))
            << name << ": " << FaxErrorHelper::getErrorMessage();
    }
    std::vector<std::string> names;
    ASSERT_TRUE(link.access.listFileNames("FileFmt %f", "/tmp", "", names))
        << FaxErrorHelper::getErrorMessage();
    std::vector<std::string> ports;
    ASSERT_TRUE(CServerConfigFolder010400::portFileNames(names, ports));
    // config.tty and anything else in /tmp must have been filtered out, and ports[0] is used as a
    // file name from here on.
    ASSERT_EQ(ports, std::vector<std::string>{"config.ttyS0"});

    const fs::path fetched = work / "fetched";
    fs::create_directories(fetched);
    ASSERT_TRUE(link.access.retrieveFile("/tmp/config.ttyS0", (fetched / ports[0]).string(), false))
        << FaxErrorHelper::getErrorMessage();
    CPortConfigData data(&link.config);
    // load takes the directory and the name separately, and the directory is passed with its
    // trailing slash.
    ASSERT_TRUE(data.load(fetched.string() + "/", ports[0], true));
    EXPECT_EQ(data.getFaxNumber(), "8001");
    data.setFaxNumber("8002");
    bool changed = false;
    bool restart = false;
    // Rewrites the fetched copy on disk. Both flags start as false, so a true in changed can come
    // only from save, which noticed the step from 8001 to 8002.
    ASSERT_TRUE(data.save(true, changed, restart));
    EXPECT_TRUE(changed);
    // A stock server replaces no file: the rewritten port goes under a name of its own.
    std::string serverPath = "/tmp/config.ttyS1";
    ASSERT_TRUE(link.access.storeFile(data.getPath(), serverPath, true, nullptr))
        << FaxErrorHelper::getErrorMessage();
    // names and ports are used a second time, so the exact comparison below also needs both calls
    // to replace the old contents: appending would list config.ttyS0 twice.
    ASSERT_TRUE(link.access.listFileNames("FileFmt %f", "/tmp", "", names));
    ASSERT_TRUE(CServerConfigFolder010400::portFileNames(names, ports));
    // Sorted because the order of a directory listing is not fixed.
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(ports, (std::vector<std::string>{"config.ttyS0", "config.ttyS1"}));

    // Fetched again, the stored file reads the new number, its own lines kept in front.
    ASSERT_TRUE(link.access.retrieveFile(serverPath, (work / "again").string(), false));
    // The three original lines keep their places, with 8002 in the third, and the settings that
    // save adds follow them, beginning with CountryCode. Only the start is compared, so the later
    // ones are left open.
    EXPECT_THAT(readFile(work / "again"),
                ::testing::StartsWith("ModemName:\"CONEXANT\"\nModemPort:\"fport0\"\n"
                                      "FAXNumber:\"8002\"\nCountryCode:\"86\"\n"));
    fs::remove_all(work);
}

}  // namespace
}  // namespace fax::test
