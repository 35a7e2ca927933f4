// The server root's send-and-receive runs against the real local store root: a fax on the
// scripted appliance is copied into the person's inbox once and listed as kept, and a job made
// while its server cannot be reached waits in the local outbox and reaches a real hfaxd's send
// queue with the next run after the server is back.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/internal/faxrecvfiledata.h"
#include "host/link/faxhost.h"
#include "host/link/serverfactory.h"
#include "tests/common/pagetools.h"
#include "tests/host/rootfixture.h"
#include "tests/peers/hfaxdserver.h"
#include "tests/support/listingline.h"
#include "tests/vault/localstorefixture.h"
#include "vault/faxvault.h"
#include "vault/storagefactory.h"

namespace faxtest::vault {
namespace {

// Passed as the second argument of handleFolder with ACTION_SEND_RECEIVE, to choose what a run
// does.
constexpr unsigned kReceive = 0x4000;
constexpr unsigned kSendWithStatus = 0x3000;

// A loopback port nothing listens on: a server that is down.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // The zeroed sin_port asks the kernel for any free port, and getsockname then reads back the
    // one it picked. The socket is bound but never put into listening state, and it is closed
    // before the return, so a connection to that port is refused. If bind or getsockname fails,
    // port stays 0, which the caller has to check.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The server root of the library wired to a real local store root in the person directory.
class StoreLink : public fax::test::LibraryRootAppliance {
protected:
    // The base fixture goes first because the steps below use its config, shell and root. The
    // store files and vault entries are then cleared, since the tests compare absolute counts and
    // leftovers would shift them.
    void SetUp() override {
        LibraryRootAppliance::SetUp();
        const std::string personDir = config->getPersonDir();
        fs::create_directories(personDir);
        for (const char* name : {"personal.fsd", "personal.rec"})
            fs::remove(fs::path(personDir) / name);
        // Removing item 0 until the count is zero avoids stepping an index over a list that
        // shrinks.
        while (config->getVaultConfigs()->count() > 0)
            config->getVaultConfigs()->remove(config->getVaultConfigs()->item(0));
        // The two roots hold raw pointers to each other, so both calls are needed before a run can
        // pass faxes from one to the other.
        store = std::make_unique<CStorageFactory>(&shell, config, nullptr);
        store->setServerAccess(root.get());
        root->setLocalAccess(store.get());
    }
    void TearDown() override {
        // The server root's workers use the store: the server root goes first.
        root.reset();
        store.reset();
        LibraryRootAppliance::TearDown();
    }
    CLocalFileFolder* folder(CFaxVault::SLOT slot) { return store->getDefaultFolder(slot); }

    std::unique_ptr<CStorageFactory> store;
};

// Two identical runs against an unchanged appliance: the first has to copy the fax, the second has
// to leave every count, the stored list and the number of downloads as they were.
TEST_F(StoreLink, AReceivedFaxIsCopiedOnceAndListedAsKept) {
    const std::string mac = "00E0F4000007";
    // The line is built from the format string that CFaxRecvFileData itself supplies, so the
    // scripted listing follows any change to that format.
    const std::string line = fax::test::jsonListingLine(CFaxRecvFileData::getListFormat(),
                                                        {{'f', "fax12.tif"}, {'o', "alice"}});
    START_OR_RETURN(appliance, R"({"mac": ")" + mac +
                                   R"(", "accounts": {"alice": {"password": "pw", "rights": )"
                                   R"(",8-40,8-31,8-51,"}}, "listings": {"/recvq/": ")" +
                                   line + R"(", "flowq": ""}})");
    fs::create_directories(appliance->root() / "recvq");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the appliance has to serve it.
    std::ofstream(appliance->root() / "recvq/fax12.tif", std::ios::binary) << "page twelve";
    ASSERT_TRUE(addServer("127.0.0.1", appliance->port(), "alice", "pw"));

    for (std::size_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, kReceive, "", nullptr));
        // The number of runs so far is passed, 1 and then 2, rather than 1 each time.
        ASSERT_TRUE(waitForIdle(run)) << appliance->log();
        CLocalFileFolder* inbox = folder(CFaxVault::SLOT_INBOX);
        ASSERT_TRUE(inbox);
        // Declared inside the loop so that the second listing starts empty; a shared list could
        // show two items for one stored fax.
        fax::OwnedRecords kept;
        ASSERT_TRUE(inbox->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &kept.items));
        ASSERT_EQ(kept.items.size(), 1u) << lastError();
        EXPECT_EQ(kept.items[0]->getServerId(), "fax12.tif");
        EXPECT_EQ(inbox->getFileCount(), 1);
        EXPECT_EQ(inbox->getUnreadCount(), 1);
        EXPECT_EQ(store->getRecordValue(mac + "receive"), ":fax12.tif");
    }
    const auto commands = appliance->commands();
    // The log covers both runs, so a count of 1 shows that the second one did not even download
    // the fax again, which the inbox count alone would not reveal. rfind with position 0 is a
    // prefix test.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) {
                                return c.rfind("RETR", 0) == 0 &&
                                       c.find("fax12.tif") != std::string::npos;
                            }),
              1);
    // The copy is the appliance's document.
    fax::OwnedRecords kept;
    ASSERT_TRUE(folder(CFaxVault::SLOT_INBOX)
                    ->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &kept.items));
    std::vector<std::string> paths;
    ASSERT_TRUE(folder(CFaxVault::SLOT_INBOX)
                    ->handleFiles(&kept.items, IFaxFolder::FILE_OPEN, -1, "", &paths))
        << lastError();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(fax::test::readFile(paths[0]), "page twelve");
}

TEST_F(StoreLink, ArchiveFilesAreKeptInTheShownArchiveOnce) {
    const std::string mac = "00E0F4000008";
    // In a raw literal \t and \n remain backslash pairs, and they become tabs and line ends only
    // when the JSON is parsed.
    START_OR_RETURN(appliance, R"({"mac": ")" + mac +
                                   R"(", "accounts": {"alice": {"password": "pw", "rights": )"
                                   R"(",8-13,"}}, "listings": {"archive": )"
                                   R"("1.zip\t\t\t\t\t\n11.zip\t\t\t\t\t\n"}})");
    // One name is the tail of the other: a plain search for "1.zip" also matches "11.zip", while
    // ":1.zip" does not occur in ":11.zip". The colon before each name in the stored list keeps
    // them apart.
    for (const char* name : {"1.zip", "11.zip"}) {
        fs::create_directories(appliance->root() / "archive");
        std::ofstream(appliance->root() / "archive" / name, std::ios::binary) << "zip " << name;
    }
    ASSERT_TRUE(addServer("127.0.0.1", appliance->port(), "alice", "pw"));
    // Starting with the archive hidden shows that the run itself brings the folder up: 8 children
    // before, 9 after the first run, and still 9 after the second.
    config->getOptionConfig()->setShowArchiveFolder(false);
    ASSERT_EQ(store->getFirstStore()->getChildCount(), 8);

    for (std::size_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x8000, "", nullptr));
        ASSERT_TRUE(waitForIdle(run)) << appliance->log();
        EXPECT_EQ(store->getFirstStore()->getChildCount(), 9) << "the archive is shown";
        EXPECT_EQ(folder(CFaxVault::SLOT_ARCHIVE)->getFileCount(), 2);
        EXPECT_EQ(store->getRecordValue(mac + "archive"), ":1.zip:11.zip");
    }
    const auto commands = appliance->commands();
    // Two files over two runs give two downloads, not four.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.rfind("RETR", 0) == 0; }),
              2);
}

TEST_F(StoreLink, AJobMadeWhileTheServerIsDownIsQueuedAfterTheNextLogin) {
    SKIP_WITHOUT_PEER(faxtest::HfaxdServer::unavailableReason());
    const int downPort = closedPort();
    ASSERT_NE(downPort, 0);
    CFaxHost* node = addServer("127.0.0.1", downPort, "faxuser", "userpw");
    ASSERT_TRUE(node);

    std::unique_ptr<IFaxFile> job = onePageJob("offline.tif", node->getAccount());
    ASSERT_TRUE(job);
    std::vector<std::string> ids;
    // Fails only if sendFile returns 1 and also hands back an id; the next check rules out ids
    // whatever was returned.
    EXPECT_FALSE(root->sendFile(job.get(), node, &ids, 0, 0, nullptr) == 1 && !ids.empty());
    EXPECT_TRUE(ids.empty());
    CLocalFileFolder* outbox = folder(CFaxVault::SLOT_OUTBOX);
    ASSERT_EQ(outbox->getFileCount(), 1) << lastError();

    // The server is back (on a port of its own: the account follows it).
    faxtest::HfaxdServer server;
    ASSERT_EQ(server.start(), "");
    ASSERT_EQ(server.startScheduler(), "");
    IFaxConnectConfig::ACCOUNT_DATA account;
    account.host = "127.0.0.1";
    account.port = server.port();
    account.login = "faxuser";
    account.password = "userpw";
    // This is the same account the parked job was created with, so changing it in place redirects
    // that job too. The port can be read only once the server has started.
    ASSERT_TRUE(node->getAccount()->setAccountData(account));

    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, kSendWithStatus, "", nullptr));
    ASSERT_TRUE(waitForIdle(1, 30)) << server.log();
    std::vector<std::string> queued;
    for (const auto& entry : fs::directory_iterator(server.spool() / "sendq"))
        if (entry.path().filename().string().rfind('q', 0) == 0)
            queued.push_back(entry.path().filename().string().substr(1));
    ASSERT_EQ(queued.size(), 1u) << server.log();

    // The parked job left the outbox; what waits there now is the server's job.
    fax::OwnedRecords left;
    ASSERT_TRUE(outbox->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &left.items));
    // An empty outbox passes as well; the loop only demands that whatever is listed belongs to the
    // queued job.
    for (IFaxFile* record : left.items) {
        EXPECT_EQ(record->getOrigin(), IFaxFile::ORIGIN_SERVER_SEND);
        EXPECT_EQ(record->getServerId(), queued[0]);
    }
    EXPECT_EQ(outbox->getFileCount(), static_cast<int>(left.items.size()));
    server.stop();
}

}  // namespace
}  // namespace faxtest::vault
