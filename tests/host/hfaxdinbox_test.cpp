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

// A stock server drops the session on the receive listing's protection field, so the fax is
// reached by its file name here.
TEST_F(HfaxdInboxTest, ReceivedFaxIsDownloadedByNameAndItsDeleteRefused) {
    ASSERT_EQ(server_.addReceivedFaxes(3, 1), "");
    const fs::path spoolFile = server_.spool() / "recvq" / "fax00000003.tif";
    ASSERT_TRUE(fs::exists(spoolFile));
    const fs::path target = fs::current_path() / "in";
    fs::create_directories(target);

    std::vector<std::string> results;
    ASSERT_TRUE(link->inbox->handleFiles({"fax00000003.tif"}, nullptr, IFaxFolder::FILE_OPEN, 0,
                                         target.string() + "/", &results))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (target / "fax00000003.tif").string());
    EXPECT_EQ(readFile(results[0]), readFile(spoolFile));

    // Only an administrator may delete received faxes there: the refusal is reported per name.
    EXPECT_FALSE(link->inbox->handleFiles({"fax00000003.tif"}, nullptr,
                                          IFaxFolder::FILE_DELETE_PERMANENT, 0, "", &results));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_THAT(results[0], ::testing::HasSubstr("not permitted"));
    EXPECT_TRUE(fs::exists(spoolFile));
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
