// The inbox, sent and archive folders on a real hfaxd spool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "tests/host/inboxfixture.h"
#include "tests/peers/peerfixtures.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class HfaxdInboxTest : public faxtest::HfaxdTest {
protected:
    void SetUp() override {
        faxtest::HfaxdTest::SetUp();
        if (IsSkipped())
            return;
        fs::create_directories(CFaxAppUtils::getLocalTempDir());
        link = std::make_unique<NodeLink>(server_.port(), "faxuser", "userpw",
                                          std::set<unsigned>{0, 1, 3, 4, 5, 6, 8, 9, 14});
    }
    std::unique_ptr<NodeLink> link;
};

// A received fax is fetched and deleted by its file name. Whether the session may delete it
// follows the server's rights: the file's group is its owner's uid and the group bits are the
// owner's rights; an administrator (the link sends ADMIN with the login's password to servers
// before 010300) may delete any fax.
TEST_F(HfaxdInboxTest, ReceivedFaxIsDownloadedAndDeletedWhereTheSessionMay) {
    faxtest::FakeFax own;
    own.ghostscript = true;
    own.mode = 0660;
    faxtest::FakeFax readOnly = own;
    readOnly.mode = 0640;
    faxtest::FakeFax foreign = own;
    foreign.ownerUid = 101;
    foreign.mode = 0600;
    auto accounts = faxtest::HfaxdServer::defaultAccounts();
    auto admins = accounts;
    admins[0].adminPassword = admins[0].password;
    struct Case {
        const char* name;
        std::vector<faxtest::HfaxdAccount> accounts;
        faxtest::FakeFax fax;
        std::set<int> rights;  // an administrator's include 11, so every login sends ADMIN
        std::string result;    // of the delete
    } cases[] = {
        {"the user's fax, writable for its owner", accounts, own, {}, "ok"},
        {"the user's fax, read only", accounts, readOnly, {}, "Operation not permitted."},
        {"another user's fax, administrator session", admins, foreign, {11}, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(server_.start(c.accounts), "");
        ASSERT_EQ(server_.addReceivedFaxes(3, 1, c.fax), "");
        link = std::make_unique<NodeLink>(server_.port(), "faxuser", "userpw",
                                          std::set<unsigned>{0, 1, 3, 4, 5, 6, 8, 9, 14});
        link->account.rights = c.rights;
        const fs::path spoolFile = server_.spool() / "recvq" / "fax00000003.tif";
        const std::string original = readFile(spoolFile);
        ASSERT_EQ(original.substr(0, 2), "II");
        const fs::path target = fs::current_path() / "in";
        fs::create_directories(target);
        fs::remove(target / "fax00000003.tif");

        std::vector<std::string> results;
        ASSERT_TRUE(link->inbox->handleFiles({"fax00000003.tif"}, nullptr, IFaxFolder::FILE_OPEN, 0,
                                             target.string() + "/", &results))
            << FaxErrorHelper::getErrorMessage();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], (target / "fax00000003.tif").string());
        EXPECT_EQ(readFile(results[0]), original);

        const bool deleted = c.result == "ok";
        EXPECT_EQ(link->inbox->handleFiles({"fax00000003.tif"}, nullptr,
                                           IFaxFolder::FILE_DELETE_PERMANENT, 0, "", &results),
                  deleted ? 1 : 0);
        ASSERT_EQ(results.size(), 1u);
        if (deleted)
            EXPECT_EQ(results[0], "ok");
        else
            EXPECT_THAT(results[0], ::testing::EndsWith(c.result));
        EXPECT_EQ(fs::exists(spoolFile), !deleted);
    }
}

// A stock server ends its session process on the receive listing's protection field ("%q"):
// after the 150 reply it aborts, closing the data and the control connection without a reply.
// The listing fails, and the next request starts a new session.
TEST_F(HfaxdInboxTest, StockServerEndsTheSessionOnTheReceiveListing) {
    ASSERT_EQ(server_.addReceivedFaxes(3, 1), "");
    Records records;
    EXPECT_FALSE(link->inbox->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items));
    EXPECT_TRUE(records.items.empty());
    EXPECT_NE(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_OK);

    std::vector<std::string> results;
    EXPECT_TRUE(link->inbox->handleFiles({"fax00000003.tif"}, nullptr, IFaxFolder::FILE_OPEN, 0, "",
                                         &results))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(readFile(results[0]), readFile(server_.spool() / "recvq" / "fax00000003.tif"));
}

TEST_F(HfaxdInboxTest, DoneQueueListsAFinishedJob) {
    ASSERT_EQ(server_.addJobs(faxtest::JobQueue::Done, 40, 1), "");
    Records records;
    ASSERT_TRUE(link->sent->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(records.items.size(), 1u);
    EXPECT_EQ(records.items[0]->getServerId(), "40");
}

TEST_F(HfaxdInboxTest, StockArchiveListsNoZipFile) {
    Records records;
    EXPECT_TRUE(link->archive->handleFolder(IFaxFolder::ACTION_LIST_FILES, 0, "", &records.items))
        << FaxErrorHelper::getErrorMessage();
    EXPECT_TRUE(records.items.empty());
}

}  // namespace
}  // namespace fax::test
