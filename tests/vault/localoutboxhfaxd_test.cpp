// The local outbox under the server root's send-and-receive run against a real hfaxd with its
// scheduler: a parked job is submitted and leaves the outbox, a copy of a job the server has
// finished moves to the sent folder, and a copy of a job the server no longer has stays marked
// failed. The reports come from the root's worker thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/faxapputils.h"
#include "host/link/faxhost.h"
#include "istoragefolderaccess.h"
#include "resources/stringids.h"
#include "tests/common/pagetools.h"
#include "tests/host/rootfixture.h"
#include "tests/peers/hfaxdserver.h"
#include "tests/vault/localstorefixture.h"

namespace faxtest::vault {
namespace {

// The local store's access as the server root sees it, over the test store's folders.
class StoreAccess final : public IStorageFolderAccess {
public:
    // Keeps the bare pointer without owning it, so the store has to outlive every call made
    // through this object.
    explicit StoreAccess(CFaxVault* store) : m_store(store) {}
    IFaxFolder* getDefaultOutboxFolder() override {
        return m_store->getFolder(CFaxVault::SLOT_OUTBOX);
    }
    IFaxFolder* getDefaultInboxFolder() override {
        return m_store->getFolder(CFaxVault::SLOT_INBOX);
    }
    // Change notices are dropped; the tests read the counters from the folders and storages
    // themselves.
    void notifyChanged(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, std::int32_t, std::int32_t) override {}
    std::string getRecordValue(const std::string&) override { return {}; }
    bool keepServerRecord(IFaxFile*, const std::string&, int) override { return false; }
    bool saveOfflineJob(IFaxFile*) override { return false; }

private:
    CFaxVault* m_store;
};

// Joins three parties: the root under test, a running server and a local store. The root reaches
// the store only through the access object set at the end of SetUp.
class OutboxAgainstHfaxd : public fax::test::LibraryRootAppliance {
protected:
    void SetUp() override {
        LibraryRootAppliance::SetUp();
        SKIP_WITHOUT_PEER(faxtest::HfaxdServer::unavailableReason());
        // These two values are the mark of the server's own record: the tests look for state 7 and
        // "sent" in the local copies afterwards.
        FakeJob done;
        done.state = 7;
        done.status = "sent";
        ASSERT_EQ(server.start(), "");
        ASSERT_EQ(server.addJobs(JobQueue::Done, 40, 1, done), "");
        ASSERT_EQ(server.startScheduler(), "");
        // Both tests use the same file name, so records left by an earlier test would upset the
        // exact counts.
        fs::remove(file);
        vaultRoot = std::make_unique<TestRoot>(&shell, config);
        store = new CFaxVault(vaultRoot.get(), IFaxFolder::TYPE_PERSONAL_STORE, &shell, file,
                              "个人传真");
        vaultRoot->add(store);
        access = std::make_unique<StoreAccess>(store);
        root->setLocalAccess(access.get());
    }
    // The base is torn down while the store and the server still exist, because root was given a
    // bare pointer to access, which leads into the store. This also runs when SetUp stopped early
    // at a failed assertion, so vaultRoot may still be null, which reset accepts.
    void TearDown() override {
        LibraryRootAppliance::TearDown();
        vaultRoot.reset();
        server.stop();
    }

    // Returns the first child of the type, or null when there is none or it is not a
    // CLocalFileFolder.
    CLocalFileFolder* folder(IFaxFolder::ENUM_TYPE type) {
        for (int i = 0; i < store->getChildCount(); ++i)
            if (store->getChild(static_cast<unsigned>(i))->getType() == type)
                return dynamic_cast<CLocalFileFolder*>(store->getChild(static_cast<unsigned>(i)));
        return nullptr;
    }

    // A copy of the server's job, kept before the server's address was known: its name
    // carries no address, unlike the records the server hands over now.
    void keepCopy(CFaxHost* node, int id, const std::string& state) {
        CStorageFileProperty p;
        // The listing line is parsed only to obtain the record name and server identity that
        // belong to this job id; the parsed record itself is not stored.
        std::unique_ptr<IFaxFile> listed(FaxFileHelper::parseServerJobLine(
            node->getOutbox(), node->getAccount(), nullptr,
            fax::test::TestFolderFactory::jobLine(std::to_string(id), 3, "faxuser")));
        // A failed assertion here leaves only this helper, not the calling test; the count of
        // three checked after both calls would then fail.
        ASSERT_TRUE(listed);
        p.setName(listed->getLocalFileName());
        p.setServerText(listed->getServerIdentity());
        // The parameter text is one KEY:value pair per line. State and status are given unfinished
        // values, so a later change in them must come from the server's report.
        p.setLine("JOBID:" + std::to_string(id) + "\nSTATE:" + state +
                  "\nSTATUS:waiting\nOWNER:faxuser\n");
        p.setMask(CStorageFileProperty::MASK_RECORD | CStorageFileProperty::MASK_SERVER_TEXT |
                  CStorageFileProperty::MASK_LINE);
        // The id is part of the name, giving copy40 and copy9999, so the two copies do not share a
        // document.
        const std::string doc = (fs::current_path() / ("copy" + std::to_string(id))).string();
        fax::test::writeFile(doc, "document");
        p.setFilePath(doc);
        ASSERT_TRUE(folder(IFaxFolder::TYPE_LOCAL_OUTBOX)->storeFile(&p)) << lastError();
    }

    faxtest::HfaxdServer server;
    const std::string file = (fs::current_path() / "hfaxd-personal.fsd").string();
    std::unique_ptr<TestRoot> vaultRoot;
    CFaxVault* store = nullptr;
    std::unique_ptr<StoreAccess> access;
};

TEST_F(OutboxAgainstHfaxd, ParkedJobsGoOutAndReportsSettleTheCopies) {
    CFaxHost* node = addServer("127.0.0.1", server.port(), "faxuser", "userpw");
    ASSERT_TRUE(node);
    CLocalFileFolder* outbox = folder(IFaxFolder::TYPE_LOCAL_OUTBOX);

    // A job made while the server could not be reached.
    std::unique_ptr<IFaxFile> job = onePageJob("parked.tif", node->getAccount());
    ASSERT_TRUE(job);
    ASSERT_TRUE(dynamic_cast<CLocalSendFileFolder*>(outbox)->saveOfflineFile(
        job.get(), FaxFileHelper::saveToOffline(job.get())))
        << lastError();
    // Both copies start in the same state; only the server's answer can separate them, since SetUp
    // gave it job 40 and never 9999.
    keepCopy(node, 40, "SLEEPING");
    keepCopy(node, 9999, "SLEEPING");
    // One parked job plus two copies.
    ASSERT_EQ(outbox->getFileCount(), 3);

    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0x3000, "", nullptr));
    // The folders may be read only after this wait, as the worker thread is still changing them
    // until then.
    ASSERT_TRUE(waitForIdle(1, 30)) << server.log();

    // The parked job is on the server now and no longer here.
    std::size_t queued = 0;
    // With start position 0, rfind can match only at the first character, so this is a prefix
    // test: "q12" gives 0 and counts, "seq" gives npos and does not. Other files in the directory
    // are passed over.
    for (const auto& entry : fs::directory_iterator(server.spool() / "sendq"))
        queued += entry.path().filename().string().rfind('q', 0) == 0 ? 1 : 0;
    EXPECT_EQ(queued, 1u) << server.log();

    fax::OwnedRecords left;
    ASSERT_TRUE(outbox->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &left.items));
    ASSERT_EQ(left.items.size(), 1u);
    EXPECT_EQ(left.items[0]->getServerId(), "9999");
    IFaxSendFileData* dropped = FaxFileHelper::getSendFileProperty(left.items[0]);
    // Compared with the loaded resource string rather than a literal, so the check holds whatever
    // the wording.
    EXPECT_EQ(dropped->getStatus(), text(fax::strid::SERVER_JOB_GONE));

    fax::OwnedRecords sent;
    ASSERT_TRUE(folder(IFaxFolder::TYPE_LOCAL_SENT)
                    ->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &sent.items));
    ASSERT_EQ(sent.items.size(), 1u);
    EXPECT_EQ(sent.items[0]->getServerId(), "40");
    // The copy was stored as SLEEPING, so 7 shows that the server's values replaced the old ones
    // during the move.
    EXPECT_EQ(FaxFileHelper::getSendFileProperty(sent.items[0])->getState(), 7);

    // Of the three records one went to the server, one moved and one stayed: 1 in the outbox plus
    // 1 in the sent folder gives 2 for the store.
    EXPECT_EQ(outbox->getFileCount(), 1);
    EXPECT_EQ(folder(IFaxFolder::TYPE_LOCAL_SENT)->getFileCount(), 1);
    EXPECT_EQ(store->getFileCount(), 2);
    // Counts the stored records again, so a counter that drifted during the moves is caught even
    // if the folder agrees with itself. False means the folder is not the trash, where a subfolder
    // would count as one entry.
    recount(outbox->getStorage(), outbox, false, "outbox");
    recount(folder(IFaxFolder::TYPE_LOCAL_SENT)->getStorage(), folder(IFaxFolder::TYPE_LOCAL_SENT),
            false, "sent");
}

TEST_F(OutboxAgainstHfaxd, AJobKnownOnlyFromAListingIsCompletedFromItsServer) {
    CFaxHost* node = addServer("127.0.0.1", server.port(), "faxuser", "userpw");
    ASSERT_TRUE(node);
    CLocalFileFolder* sent = folder(IFaxFolder::TYPE_LOCAL_SENT);
    const std::string doc = (fs::current_path() / "done40").string();
    fax::test::writeFile(doc, "document");
    struct Case {
        const char* name;
        std::string id;
        bool kept;
    };
    // The known job comes first, so the refusal that follows also has to leave the stored record
    // alone.
    const Case cases[] = {{"a job the server has", "40", true},
                          {"a job the server does not have", "9999", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IFaxFile> listed(FaxFileHelper::parseServerJobLine(
            node->getSent(), node->getAccount(), nullptr,
            fax::test::TestFolderFactory::jobLine(c.id, 3, "faxuser")));
        ASSERT_TRUE(listed);
        // Form 0 is the starting point that makes the later check for form 1 meaningful: the
        // fuller record cannot have come from the listing line.
        ASSERT_EQ(FaxFileHelper::getSendFileProperty(listed.get())->getForm(), 0);
        // Without this, a message left from before could satisfy the check that a refusal reports
        // an error.
        clearError();
        EXPECT_EQ(sent->addFile(listed.get(), doc), c.kept ? 1 : 0) << lastError();
        if (!c.kept) {
            EXPECT_FALSE(lastError().empty());
        }
    }
    // What is stored is the job's whole parameter text as the server gave it.
    fax::OwnedRecords records;
    ASSERT_TRUE(sent->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &records.items));
    // Two jobs were offered and one accepted; the refused one must leave no record behind.
    ASSERT_EQ(records.items.size(), 1u);
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(records.items[0]);
    EXPECT_EQ(data->getForm(), 1);
    EXPECT_EQ(data->getState(), 7);
    EXPECT_EQ(data->getStatus(), "sent");
    EXPECT_EQ(sent->getFileCount(), 1);
    recount(sent->getStorage(), sent, false, "sent");
}

}  // namespace
}  // namespace faxtest::vault
