// The server root and its nodes with real accounts of the configuration library: the tree of
// accounts, folders by rights, the local store's access, the send roads and the entry points.
#include "host/link/serverfactory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "faxsettingshelper.h"
#include "host/faxhosthelper.h"
#include "host/link/faxhost.h"
#include "host/link/serverfinder.h"
#include "iconfigfactory.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/rootfixture.h"
#include "tests/peers/peerfixtures.h"
#include "tests/support/fakeshell.h"
#include "tests/support/listingline.h"

namespace fax::test {
namespace {

namespace fs = std::filesystem;

// The steps share one root and build on each other: the moves need both accounts in the order they
// were added, and the removal at the end expects that order restored.
TEST_F(ServerRoot, AccountsBecomeNodesThatMoveAndGoWithTheirAccounts) {
    EXPECT_EQ(root->getChildCount(), 0) << "no account, no node";
    EXPECT_EQ(root->getCaption(), text(fax::strid::SERVER_LIST_CAPTION));
    EXPECT_TRUE(root->isCatgory(IFaxFolder::CATGORY_SERVER));

    // An add without an account argument is refused and leaves its reason in FaxErrorHelper, where
    // the caller has to fetch it.
    EXPECT_FALSE(root->handleFolder(IFaxFolder::ACTION_ADD, 0, "", nullptr));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(fax::strid::BAD_FOLDER_ARGUMENT));

    CFaxHost* plain = addServer("127.0.0.1", 4559, "alice", "pw");
    CFaxHost* named = addServer("127.0.0.2", 4559, "bob", "pw", "前台");
    ASSERT_TRUE(plain && named);
    // The caption is the account's name, or its address when it has no name, followed by the login
    // in brackets. The path stays the bare address.
    EXPECT_EQ(plain->getCaption(), "127.0.0.1(alice)");
    EXPECT_EQ(named->getCaption(), "前台(bob)");
    EXPECT_EQ(plain->getPath(), "127.0.0.1");
    // The helper gives an account for a server node only. The root above it and the inbox below it
    // both give null, so callers have to test the result.
    EXPECT_EQ(FaxHostHelper::getConnectConifg(named), named->getAccount());
    EXPECT_EQ(FaxHostHelper::getConnectConifg(root.get()), nullptr);
    EXPECT_EQ(FaxHostHelper::getConnectConifg(plain->getInbox()), nullptr);

    // The rows run in sequence on the same root, so each starts from the order the row before it
    // left. Subcode 1 moves a node down and 0 moves it up: alice, bob becomes bob, alice, then
    // turns back. Inserting or reordering rows changes what the later ones must expect.
    struct Move {
        CFaxHost* node;
        int subCode;
        bool moved;
        std::vector<std::string> order;
    } moves[] = {
        {plain, 0, false, {"alice", "bob"}},  // the first cannot go up
        {plain, 7, false, {"alice", "bob"}},  // unknown direction
        {plain, 1, true, {"bob", "alice"}},
        {plain, 0, true, {"alice", "bob"}},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.subCode);
        EXPECT_EQ(m.node->handleFolder(IFaxFolder::ACTION_MOVE, m.subCode, "", nullptr) != 0,
                  m.moved);
        // Both the configuration's account list and the root's child list are checked after each
        // move, because the two have to stay in the same order. A refused move must leave both as
        // they were.
        EXPECT_EQ(accountLogins(), m.order);
        EXPECT_EQ(FaxHostHelper::getConnectConifg(root->getChild(0))->getLogin(), m.order[0]);
    }

    // Removing the node also removes its account from the configuration, so alice alone is left in
    // both lists.
    EXPECT_TRUE(named->handleFolder(IFaxFolder::ACTION_REMOVE, 0, "", nullptr));
    EXPECT_EQ(accountLogins(), std::vector<std::string>{"alice"});
    EXPECT_EQ(root->getChildCount(), 1);
}

TEST_F(ServerRootAppliance, NodeShowsTheFoldersOfTheGrantedRights) {
    START_OR_RETURN(appliance, R"({"accounts": {"alice": {"password": "pw",
        "rights": ",8-40,8-13,"}, "eve": {"password": "pw", "rights": ""}}})");
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "alice", "pw");
    ASSERT_TRUE(node);
    // The state has to be read before the children are counted. Counting is what logs in and
    // expands the node, so after the next line the state is no longer STATE_NOT_EXPANDED.
    EXPECT_EQ(node->getState(), IFaxFolder::STATE_NOT_EXPANDED);
    ASSERT_EQ(node->getChildCount(), 2) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(node->getChild(0), node->getInbox());
    EXPECT_EQ(node->getChild(1), node->getArchive());
    EXPECT_EQ(node->getState(), IFaxFolder::STATE_HAS_CHILDREN);

    // Logged out: every folder goes; logged in again: the same ones come back.
    node->getAccount()->setState(1);
    // Attachment is asked by slot, so the check does not depend on the index a folder had among
    // the children.
    EXPECT_FALSE(node->isAttached(CServerFolderFactory::SLOT_INBOX));
    EXPECT_FALSE(node->isAttached(CServerFolderFactory::SLOT_ARCHIVE));
    node->getAccount()->setState(2);
    EXPECT_TRUE(node->isAttached(CServerFolderFactory::SLOT_INBOX));
    EXPECT_TRUE(node->isAttached(CServerFolderFactory::SLOT_ARCHIVE));
    // Logging in again restores just the granted folders. The outbox was not among the two
    // children before and must not appear now.
    EXPECT_FALSE(node->isAttached(CServerFolderFactory::SLOT_OUTBOX));

    // A login the user cancels leaves the node collapsed, ready to try again.
    CFaxHost* other = addServer("127.0.0.1", appliance->port(), "eve", "wrong");
    // The answer has to be scripted before the count, since counting starts the login. The wrong
    // password makes the node ask the user, and the false in the first field is the cancel.
    shell.scriptLogin({false, "", "", 0});
    EXPECT_EQ(other->getChildCount(), 0);
    EXPECT_EQ(other->getState(), IFaxFolder::STATE_NOT_EXPANDED);
}

TEST_F(ServerRootAppliance, ModemControlAndImmediateDialSendTheirCommands) {
    START_OR_RETURN(appliance, R"({"accounts": {"alice": {"password": "pw", "rights": ""}},
        "rules": [{"command": "ENABLE", "reply": ["200 ok"]}, {"command": "ANSWER",
        "reply": ["504 no"]}, {"command": "JMSEND", "reply": ["200 ok"]}]})");
    CFaxHost* node = addServer("127.0.0.1", appliance->port(), "alice", "pw");
    ASSERT_TRUE(node);
    // The result follows the appliance's reply to that command: the rules answer ENABLE and JMSEND
    // with 200, giving true, and ANSWER with 504, giving false.
    EXPECT_TRUE(FaxHostHelper::ControlModem(node, "ttyS0", IFaxHost::MODEM_ENABLE));
    EXPECT_FALSE(FaxHostHelper::ControlModem(node, "ttyS0", IFaxHost::MODEM_ANSWER));
    EXPECT_TRUE(FaxHostHelper::ManulSendJob(node, "42"));
    const auto commands = appliance->commands();
    // The lines are searched for one by one rather than comparing the whole log, which may also
    // hold the commands of the login. The refused ANSWER must be there too: false means the
    // appliance said no, not that nothing was sent.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "ENABLE ttyS0"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "ANSWER ttyS0"), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "JMSEND 42"), commands.end());
}

TEST_F(ServerRoot, LocalRecordsGoToTheirServerFolderGroupedByServer) {
    CFaxHost* a = addServer("127.0.0.1", 4559, "alice", "pw");
    CFaxHost* b = addServer("127.0.0.2", 4559, "bob", "pw");
    // Makes a received-fax record from a listing line, as if the server had listed it. The inbox
    // and account passed here are what tie the record to its server, which the grouping relies on.
    auto recv = [](CFaxHost* node, const std::string& file) {
        return FaxFileHelper::parseServerJobLine(
            node->getInbox(), node->getAccount(), nullptr,
            fax::test::listingLine(CFaxRecvFileData::getListFormat(),
                                   {{'f', file}, {'o', node->getAccount()->getLogin()}}));
    };
    // The servers are interleaved as a, b, a, so grouping just neighbouring records would give
    // server a two calls instead of one.
    std::unique_ptr<IFaxFile> a1(recv(a, "a1.tif")), b1(recv(b, "b1.tif")), a2(recv(a, "a2.tif"));
    ASSERT_TRUE(a1 && b1 && a2);
    // The list borrows the records; the unique_ptrs above keep owning them.
    std::vector<IFaxFile*> records{a1.get(), b1.get(), a2.get()};
    FakeLocalFolder localInbox(IFaxFolder::TYPE_LOCAL_INBOX);
    IServerFolderAccess* access = root.get();
    EXPECT_TRUE(
        access->handleFiles(&localInbox, &records, IFaxFolder::FILE_MARK_READ, -1, "", nullptr));
    // The cast is unchecked and holds only while the fixture builds its inboxes as
    // TestQueueFolder.
    auto actionsOf = [](CFaxHost* node) {
        return static_cast<TestQueueFolder*>(node->getInbox())->fileActions();
    };
    using Calls = std::vector<std::pair<unsigned, std::size_t>>;
    // Each pair is an action and the number of records in that call. Server a gets one call with
    // two records, not two calls with one, and server b gets one call with one.
    EXPECT_EQ(actionsOf(a), (Calls{{IFaxFolder::FILE_MARK_READ, 2}}));
    EXPECT_EQ(actionsOf(b), (Calls{{IFaxFolder::FILE_MARK_READ, 1}}));

    // A record of the trash has no server folder.
    FakeLocalFolder trash(IFaxFolder::TYPE_LOCAL_TRASH);
    // This record does belong to a server, so the refusal comes from the type of the local folder
    // alone.
    std::vector<IFaxFile*> one{a1.get()};
    EXPECT_FALSE(access->handleFiles(&trash, &one, IFaxFolder::FILE_MARK_READ, -1, "", nullptr));

    // A record in no folder has no server.
    IFaxOptionConfig::CFaxSendOptionData options;
    std::unique_ptr<IFaxFile> loose(FaxFileHelper::initToSend(&options));
    std::vector<IFaxFile*> looseOnly{loose.get()};
    EXPECT_FALSE(
        access->handleFiles(&localInbox, &looseOnly, IFaxFolder::FILE_MARK_READ, -1, "", nullptr));
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    // Only the start of the message is compared, so text after the general failure sentence does
    // not matter.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().substr(0, text(fax::strid::FILE_FAILED).size()),
              text(fax::strid::FILE_FAILED));
}

TEST_F(ServerRoot, SendRoads) {
    IFaxOptionConfig::CFaxSendOptionData options;
    // Nothing configured: no message, just FALSE; a record finds no server and says so.
    EXPECT_FALSE(root->sendDocument("", nullptr, nullptr, nullptr, nullptr));
    // The same record serves several sends below. It stays owned here, whether a send fails or
    // succeeds.
    std::unique_ptr<IFaxFile> record(FaxFileHelper::initToSend(&options));
    EXPECT_FALSE(root->sendFile(record.get(), nullptr, nullptr, 0, 1, nullptr));
    // One message after two failed calls shows that sendDocument added none and the message came
    // from sendFile.
    ASSERT_EQ(shell.messages().size(), 1u);
    EXPECT_EQ(shell.messages()[0].text, text(fax::strid::NO_SERVER_CONFIGURED));
    EXPECT_EQ(shell.messages()[0].delaySeconds, 5);

    CFaxHost* node = addServer("127.0.0.1", 4559, "alice", "pw");
    ASSERT_TRUE(node);

    // A new fax with nothing chosen opens the send sheet, which keeps the record; so does a
    // document to send without destinations. A refused sheet leaves it here, where it goes.
    EXPECT_TRUE(root->sendBegin("", nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(root->sendDocument("", nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(shell.sendSheets().size(), 2u);
    // The fake shell only notes the records handed to its sheets, so the test has to delete them
    // in place of a real sheet.
    delete shell.sendSheets()[0].file;
    delete shell.sendSheets()[1].file;
    // The next sheet is refused. Its record is not deleted here, because a refused record stays
    // with the root, which disposes of it.
    shell.scriptSendSheet(0);
    EXPECT_FALSE(root->sendBegin("", nullptr, nullptr, nullptr, nullptr));
    // A record that stays its caller's never goes to a sheet, which would keep it.
    EXPECT_FALSE(root->sendFile(record.get(), node, nullptr, 1, 0, nullptr));
    // The count is still three, two accepted sheets and one refused, so the last sendFile opened
    // none.
    EXPECT_EQ(shell.sendSheets().size(), 3u);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);

    // A forwarding destination with a receiver makes an internal forward, not a fax job.
    IFaxFlowFileData::DEST_DATA forward;
    forward.receiverId = "1002";
    forward.receiverName = "bob";
    EXPECT_TRUE(root->sendFile(record.get(), node, nullptr, 0, 1, &forward));
    ASSERT_EQ(folders.submissions().size(), 1u);
    EXPECT_EQ(folders.submissions()[0].origin, IFaxFile::ORIGIN_NEW_FLOW);
    EXPECT_EQ(folders.submissions()[0].mode, -1) << "went to the flow folder";

    // Recognised numbers: the second page goes to the number before it; invalid ones are
    // skipped; every page file is gone afterwards.
    std::unique_ptr<IFaxFile> report(FaxFileHelper::initToSend(&options));
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(report.get());
    // Four destinations pair with four pages by position. Page 0 goes to 010-5551, the cleaned
    // form of (010)5551. Page 1 has the PREDIALNUMBER marker and repeats that number, page 2 is
    // invalid and skipped, and page 3 goes to 333. The markers must be spelled exactly as they are
    // here.
    for (const char* number : {"(010)5551", "PREDIALNUMBER", "INVALIDDAILNUMBER", "333"}) {
        IFaxSendFileData::DEST_DATA dest;
        dest.number = number;
        data->addDest(dest);
    }
    std::vector<std::string> pages;
    for (int i = 0; i < 4; ++i) {
        // Real files are needed because their removal is part of what is checked.
        pages.push_back((fs::current_path() / ("page" + std::to_string(i) + ".tif")).string());
        std::ofstream(pages.back()) << "page " << i;
    }
    EXPECT_TRUE(root->sendReportOCR(data, &pages, node));
    std::vector<std::vector<std::string>> numbers;
    // The forward submitted earlier is still in the list, so the entries are filtered by origin.
    for (const auto& s : folders.submissions())
        if (s.origin == IFaxFile::ORIGIN_NEW_SEND)
            numbers.push_back(s.numbers);
    EXPECT_EQ(numbers,
              (std::vector<std::vector<std::string>>{{"010-5551"}, {"010-5551"}, {"333"}}));
    // This includes page 2, which was never sent because its number was invalid.
    for (const std::string& page : pages)
        EXPECT_FALSE(fs::exists(page)) << page;

    // Pages and numbers that do not match are refused, and the caller keeps the pages.
    std::vector<std::string> twoPages{pages[0], pages[1]};
    for (const std::string& page : twoPages)
        std::ofstream(page) << "kept";
    // Two pages stand against four destinations. The counts have to be compared before any page is
    // sent or removed, or the caller would lose files in a refused call.
    EXPECT_FALSE(root->sendReportOCR(data, &twoPages, node));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(fax::strid::OCR_COUNT_MISMATCH));
    for (const std::string& page : twoPages)
        EXPECT_TRUE(fs::exists(page)) << page;
}

TEST(FaxHostHelperExports, NothingWithoutARootAndOneRootAfterwards) {
    // With null arguments the call creates nothing and just returns the present root, null here
    // and the existing one further down. The root is shared by the whole process, so this test
    // needs none to be left over.
    EXPECT_EQ(FaxHostHelper::getFactoryFolder(nullptr, nullptr), nullptr);
    EXPECT_EQ(FaxHostHelper::getServerAccess(), nullptr);
    EXPECT_EQ(FaxHostHelper::getServerFinder(), nullptr);
    EXPECT_EQ(FaxHostHelper::getSendRecvThreadSize(), 0);

    FakeShell shell;
    IConfigFactory* config =
        FaxSettingsHelper::getConfigFactory(&shell, fs::current_path().string(), "helper.xml");
    IFaxFolder* root = FaxHostHelper::getFactoryFolder(&shell, config);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(FaxHostHelper::getFactoryFolder(nullptr, nullptr), root);
    EXPECT_NE(FaxHostHelper::getServerAccess(), nullptr);
    EXPECT_EQ(FaxHostHelper::getSendRecvThreadSize(), 0) << "no pool before a request";
    IFaxHost::IServerFinder* finder = FaxHostHelper::getServerFinder();
    EXPECT_NE(finder, nullptr);
    // The finder and the setup are two interfaces of one object, and their pointers may differ in
    // address. Both are cast down to CServerFinder first, so the comparison is of the object
    // itself.
    EXPECT_EQ(static_cast<void*>(static_cast<CServerFinder*>(finder)),
              static_cast<void*>(static_cast<CServerFinder*>(FaxHostHelper::getNetSetup())));
    // The root was given the configuration, so it is cleared before the configuration factory
    // goes.
    FaxHostHelper::clearFactory();
    EXPECT_EQ(FaxHostHelper::getFactoryFolder(nullptr, nullptr), nullptr);
    FaxSettingsHelper::clearFactory();
}

}  // namespace
}  // namespace fax::test
