// Listings, downloads and uploads against the scripted appliance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxtranslatemsg.h"
#include "host/link/serverlogon.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/linkfixture.h"
#include "tests/host/refusedtransfer.h"
#include "tests/peers/peerfixtures.h"
#include "tests/support/testfiles.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Drives the client's listing, download, upload, find and delete calls against a scripted
// appliance and checks both ends: the files on disk and the commands the appliance recorded. A
// test first starts the appliance through its fixture, with scripted replies where needed, then
// opens a LinkSession on its port and works through link.access. FaxErrorHelper holds the text of
// the last failure, so a test reads it before the next failing call. The test data made here adds
// i / 251 so that the 256-byte cycle of i * 7 does not simply repeat: byte 0 is 0, byte 256 is 1.
std::string payload(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return data;
}

class TransferTest : public faxtest::ApplianceTest {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test builds its paths on an
    // empty directory name.
    void SetUp() override { ASSERT_FALSE(m_work.path().empty()); }
    // The extra text is spliced in after the accounts object and before the closing brace, so it
    // must be empty or begin with a comma, as in , "rules": [...].
    bool start(const std::string& extra = "") {
        return startAppliance(R"({"accounts": {"clerk": {"password": "pw"}})" + extra + "}");
    }
    const fs::path& work() const { return m_work.path(); }
    fs::path local(const std::string& name) { return m_work / name; }

private:
    TestDirectory m_work;
};

// The old file is read-only, so opening it for writing would normally fail; the download has to
// get past that. The control characters at the end of the data would show a transfer that converts
// line ends.
TEST_F(TransferTest, DownloadReplacesAReadOnlyFileByteForByte) {
    if (!start())
        return;
    const std::string data = payload(3 * 4071 + 5) + "\r\n\n\r";
    writeFile(appliance_.root() / "recvq/fax1.tif", data);
    const fs::path target = local("fax1.tif");
    writeFile(target, "old content");
    fs::permissions(target, fs::perms::owner_read);

    LinkSession link(appliance_.port(), "clerk", "pw");
    ASSERT_TRUE(link.access.retrieveFile("/recvq/fax1.tif", target, false))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(readFile(target), data);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // 0222 covers the write bits of owner, group and others: a mode of 0644 would leave 0200 here,
    // 0444 leaves 0.
    EXPECT_EQ(st.st_mode & 0222, 0u) << "downloads are read-only";
    // The link is still alive at this point, so the QUIT was sent by the download itself: outside
    // a caller's logon scope it logs on and off on its own.
    EXPECT_THAT(appliance_.commands(), ElementsAre("USER clerk", "PASS \"pw\"", "PASV",
                                                   "RETR /recvq/fax1.tif", "PWD", "QUIT"));
}

// The last argument decides who words the error. With false the message is checked for the path
// and the reason; with true it must be exactly the text of the failed command.
TEST_F(TransferTest, FailedDownloadLeavesNoFileAndSaysWhich) {
    if (!start())
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    const fs::path target = local("missing.tif");
    EXPECT_FALSE(link.access.retrieveFile("/recvq/missing.tif", target, false));
    EXPECT_FALSE(fs::exists(target));
    // Copied now because the quiet download below sets a message of its own.
    const std::string error = FaxErrorHelper::getErrorMessage();
    EXPECT_THAT(error, HasSubstr("/recvq/missing.tif"));
    EXPECT_THAT(error, HasSubstr("No such file"));
    // Quiet: the connection's own reason stays.
    EXPECT_FALSE(link.access.retrieveFile("/recvq/missing.tif", target, true));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              fax::platform::loadString(fax::strid::SERVER_ERROR) +
                  "\n/recvq/missing.tif: No such file or directory.");
}

TEST_F(TransferTest, BrokenDownloadKeepsItsReasonAndLeavesNoFile) {
    // The transfer opens but neither data nor a closing reply ever comes.
    if (!start(R"(, "rules": [{"command": "RETR", "times": 1,
        "reply": ["150 Opening data connection."]}])"))
        return;
    // The file exists, so the first failure comes from the scripted reply alone. That rule applies
    // once, and the second RETR gets the real file.
    writeFile(appliance_.root() / "recvq/fax1.tif", "data");
    LinkSession link(appliance_.port(), "clerk", "pw");
    // Must come before the download: nothing follows the scripted 150, so the client waits until
    // its timeouts run out.
    link.connection.setTimeouts(2000, 300);
    const fs::path target = local("fax1.tif");
    EXPECT_FALSE(link.access.retrieveFile("/recvq/fax1.tif", target, true));
    // A broken transfer is a socket failure, not a server refusal, and its text is the one for
    // 10054, the Winsock number for a connection reset by the peer.
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SOCKET);
    // Closing the passive listener resets the accepted data connection.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), CFaxTranslateMsg::TranslateNetErr(10054));
    EXPECT_FALSE(fs::exists(target));
    // The closing reply is still owed, so keeping this session would risk reading a late reply as
    // the answer to the next command.
    EXPECT_FALSE(link.connection.isConnected());
    // The next download runs in a session of its own.
    ASSERT_TRUE(link.access.retrieveFile("/recvq/fax1.tif", target, true))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(readFile(target), "data");
}

// Like a stock server, the appliance keeps its passive listener after a refusal, with the data
// connection made for the refused command waiting in it; the next transfers must not lose their
// data to it.
TEST_F(TransferTest, RefusedTransferLeavesTheSessionUsable) {
    // A server may as well close its listener with the refusal.
    if (!start(R"(, "rules": [{"command": "RETR /recvq/gone.tif", "passive": "close",
        "reply": ["550 /recvq/gone.tif: No such file or directory."]}])"))
        return;
    const std::string source = local("source.bin").string();
    writeFile(source, "content");
    LinkSession link(appliance_.port(), "clerk", "pw");
    expectTransfersAfterRefusals(
        link, appliance_.root() / "tmp", work(),
        {{"download of a missing file",
          [&](LinkSession& l) {
              return l.access.retrieveFile("/recvq/missing.tif", local("missing.tif"), true);
          },
          "/recvq/missing.tif: No such file or directory."},
         {"listing of a missing directory",
          [](LinkSession& l) {
              std::string text;
              return l.access.listFiles("FileFmt %f", "/missing", "", text);
          },
          "/missing: No such file or directory."},
         {"upload to a path the account may not write",
          [&](LinkSession& l) {
              // A variable because storeFile takes the path by reference and can write the
              // server's name back; false asks for an upload under the given path.
              std::string path = "/";
              return l.access.storeFile(source, path, false, nullptr);
          },
          "/: Permission denied."},
         {"download refused with the listener closed",
          [&](LinkSession& l) {
              return l.access.retrieveFile("/recvq/gone.tif", local("gone.tif"), true);
          },
          "/recvq/gone.tif: No such file or directory."}});
    // Transfers could also succeed by logging on anew after each refusal. A single USER command
    // rules that out.
    const auto commands = appliance_.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER clerk"), 1) << "one session";
}

// The rule has no times limit, so each RETR is refused with 425 although the file exists. The
// client treats that reply as worth another try, unlike a 550, and stops at a fixed count.
TEST_F(TransferTest, DownloadGivesUpAfterFiftyRefusals) {
    if (!start(
            R"(, "rules": [{"command": "RETR", "reply": ["425 Cannot open data connection."]}])"))
        return;
    writeFile(appliance_.root() / "recvq/fax1.tif", "data");
    LinkSession link(appliance_.port(), "clerk", "pw");
    EXPECT_FALSE(link.access.retrieveFile("/recvq/fax1.tif", local("fax1.tif"), true));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              fax::platform::loadString(fax::strid::DATA_CONNECTION_FAILED) + "\n" +
                  fax::platform::loadString(fax::strid::NO_DATA_CONNECTION));
    const auto commands = appliance_.commands();
    // Equal counts show that each attempt asks for a new passive port instead of reusing the
    // refused one. The exact 50 also fails the test if the limit moves by one either way.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "RETR /recvq/fax1.tif"), 50);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "PASV"), 50);
}

TEST_F(TransferTest, UploadsArriveWholeUnderTheNameTheServerGives) {
    if (!start())
        return;
    LinkSession link(appliance_.port(), "clerk", "pw");
    // Sizes around the chunk: exactly one chunk is followed by an empty read.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{4071}, std::size_t{4072}, std::size_t{100000}}) {
        SCOPED_TRACE(size);
        const std::string data = payload(size);
        const fs::path source = local("upload.bin");
        writeFile(source, data);
        // Starts empty because the third argument, true, leaves the choice of name to the server;
        // storeFile fills it in.
        std::string serverPath;
        ASSERT_TRUE(link.access.storeFile(source, serverPath, true, &link.shell))
            << FaxErrorHelper::getErrorMessage();
        ASSERT_THAT(serverPath, ::testing::StartsWith("/tmp/doc"));
        // The leading slash has to go: joining a path with an absolute one drops the left side, so
        // "/tmp/doc1" would point outside the appliance's root, while "tmp/doc1" stays under it.
        EXPECT_EQ(readFile(appliance_.root() / serverPath.substr(1)), data);
        EXPECT_EQ(readFile(source), data) << "uploads never change the local file";
        const auto progress = link.shell.progress();
        // Calling back() on an empty vector is undefined, hence the fatal check. Even the upload
        // of 0 bytes must report progress, ending at 0 of 0.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().current, static_cast<int>(size));
        EXPECT_EQ(progress.back().total, static_cast<int>(size));
    }

    // A named upload inside the caller's scope.
    writeFile(local("named.bin"), "named");
    // Held in a variable so that the logon scope lasts to the end of the test and encloses the
    // upload.
    auto scope = link.access.logon(CServerConnection::LOGON_MAY_ASK);
    std::string named = "/custom/named.bin";
    ASSERT_TRUE(link.access.storeFile(local("named.bin"), named, false, nullptr));
    EXPECT_EQ(named, "/custom/named.bin");
    EXPECT_EQ(readFile(appliance_.root() / "custom/named.bin"), "named");
}

// The name is what follows "FILE: " up to the blank before the bracket, or up to the end of the
// reply. A reply without that mark leaves the caller's path empty.
TEST_F(TransferTest, UploadNameComesFromTheOpeningReply) {
    struct Case {
        const char* reply;
        const char* name;
    } cases[] = {
        {"150 FILE: /tmp/doc9.tif (Opening new data connection).", "/tmp/doc9.tif"},
        {"150 Opening data connection.", ""},
        {"150 FILE: /tmp/doc9.tif", "/tmp/doc9.tif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Rules are fixed when the appliance starts, so each case needs a restart. The first round
        // stops it before any start.
        appliance_.stop();
        if (!start(std::string(R"(, "rules": [{"command": "STOT", "reply": [")") + c.reply +
                   R"(", "226 Transfer complete."]}])"))
            return;
        LinkSession link(appliance_.port(), "clerk", "pw");
        writeFile(local("doc.bin"), "content");
        std::string serverPath;
        // The scripted reply takes the place of the transfer; the client still sends the data.
        // Only the name matters here, not whether the scripted transfer counts as done.
        static_cast<void>(link.access.storeFile(local("doc.bin"), serverPath, true, nullptr));
        EXPECT_EQ(serverPath, c.name);
    }
}

TEST_F(TransferTest, ListingsGoToTheAccountHostAndJoinContinuedLines) {
    // The PASV reply names another address: the data connection still goes to the account's host.
    if (!start(R"(, "pasv_address": "10,254,254,1", "listings": {
        "sendq": "1|one\n2|two \\\ncontinued\n", "empty": ""})"))
        return;
    LinkSession link(appliance_.port(), "clerk", "pw", FakeConnectConfig::oldServer());
    std::vector<std::string> names;
    // The blanks around -a are trimmed before the command is built. In the listing, a backslash at
    // a line's end joins the next line with a blank and itself stays in the text.
    ASSERT_TRUE(link.access.listFileNames("JOBFMT \"%j|%s\"", "sendq", "  -a  ", names))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_THAT(names, ElementsAre("1|one", "2|two \\ continued"));
    // Filled beforehand to show that an empty listing clears the caller's text instead of leaving
    // it.
    std::string text = "stale";
    ASSERT_TRUE(link.access.listFiles("JOBFMT \"%j\"", "empty", "", text));
    EXPECT_EQ(text, "");
    // Six commands precede the first listing, so its five are entries 6 to 10. The iterators need
    // at least 11 recorded commands.
    const auto commands = appliance_.commands();
    EXPECT_THAT(std::vector<std::string>(commands.begin() + 6, commands.begin() + 11),
                ElementsAre("JOBFMT \"%j|%s\"", "TYPE I", "MODE S", "PASV", "LIST sendq -a"));
}

TEST_F(TransferTest, FindAndDeleteFiles) {
    if (!start())
        return;
    writeFile(appliance_.root() / "recvq/fax1.tif", "1");
    writeFile(appliance_.root() / "recvq/fax2.tif", "2");
    LinkSession link(appliance_.port(), "clerk", "pw");
    EXPECT_TRUE(link.access.findFile("/recvq", "fax2.tif"));
    EXPECT_FALSE(link.access.findFile("/recvq", "fax3.tif"));
    EXPECT_TRUE(link.access.deleteFile("/recvq/fax2.tif"));
    EXPECT_FALSE(fs::exists(appliance_.root() / "recvq/fax2.tif"));
    // The file is already gone, so the same call now fails and passes on the server's reason.
    EXPECT_FALSE(link.access.deleteFile("/recvq/fax2.tif"));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(),
              fax::platform::loadString(fax::strid::CANNOT_DELETE_FAX) +
                  "\n/recvq/fax2.tif: No such file or directory.");
}

struct EncodingCase {
    const char* name;
    const char* encoding;
    std::set<unsigned> features;
};

// The appliance's encoding and the client's feature set have to match, since the client derives
// its encoding from the features.
const EncodingCase kEncodings[] = {
    {"Utf8Account", "utf-8", FakeConnectConfig::newServer()},
    {"GbkAccount",
     "gbk",
     {IFaxConnectConfig::FEATURE_ALWAYS, IFaxConnectConfig::FEATURE_SINCE_010308,
      IFaxConnectConfig::FEATURE_SINCE_010312, IFaxConnectConfig::FEATURE_LOCAL_USERS}},
};

class EncodingTest : public faxtest::ApplianceTest,
                     public ::testing::WithParamInterface<EncodingCase> {};

// Expected texts are UTF-8 for both accounts: with gbk the conversion happens on the link, and
// callers do not see it.
TEST_P(EncodingTest, TextsCrossTheLinkInTheAccountsEncoding) {
    const std::string name = "\xe4\xbc\xa0\xe7\x9c\x9f\xe4\xb8\x80.tif";  // 传真一.tif
    if (!startAppliance(
            std::string(R"({"accounts": {"clerk": {"password": "密码"}}, "encoding": ")") +
            GetParam().encoding + R"(", "listings": {"/recvq": ")" + name + R"(\n"}})"))
        return;
    LinkSession link(appliance_.port(), "clerk", "密码", GetParam().features);
    std::vector<std::string> names;
    ASSERT_TRUE(link.access.listFileNames("RCVFMT \"%f\"", "/recvq", "", names))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_THAT(names, ElementsAre(name));
    std::string reply;
    // The appliance does not know this command and echoes it, so one refusal checks the text on
    // its way out and back.
    EXPECT_FALSE(link.access.execute("SITE 中文", 200, &reply));
    EXPECT_EQ(reply, "SITE 中文 command not recognized.");
    EXPECT_THAT(appliance_.commands(), ::testing::Contains("SITE 中文"));
    EXPECT_THAT(appliance_.commands(), ::testing::Contains("PASS \"密码\""));
}

// The suffix comes from the name field, which must be unique and hold just letters, digits or
// underscores for GoogleTest to accept it.
INSTANTIATE_TEST_SUITE_P(Accounts, EncodingTest, ::testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fax::test
