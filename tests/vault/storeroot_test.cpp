// The local store root and its store-file folders over real store files in a person directory
// of their own: building the tree from the configuration, the store-file actions (add, remove,
// rename, move, compact, export, merge), the per-person record lists and the keeping of server
// records with automatic archiving. Store files are read back with olefile where it matters.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/recordlist.h"
#include "dial/faxdialfactory.h"
#include "ifaxdialdata.h"
#include "ifaxdiallogic.h"
#include "ifaxrecvfiledata.h"
#include "ifaxruleconfig.h"
#include "ifaxvaultconfig.h"
#include "resources/stringids.h"
#include "tests/vault/localstorefixture.h"
#include "vault/faxvault.h"
#include "vault/faxvaulthelper.h"
#include "vault/storagefactory.h"

namespace faxtest::vault {
namespace {

// The tests here run the real store root against files on disk and check the result both through
// the live folders and through an external reader. Each test starts with a configuration directory
// of its own and a person directory emptied of earlier store files, prepares entries, options or
// files, and only then calls makeRoot, because the tree is built from what is there at that
// moment. Resetting the root closes its store files, which has to happen before a test opens,
// copies or rebuilds them. The fake shell, the configuration and the last error text keep their
// contents between steps, so tests clear them or remember a starting position before the action
// they check.
class StoreRoot : public ::testing::Test {
protected:
    void SetUp() override {
        // The error text is not a member of the fixture, so a message from an earlier test could
        // otherwise be taken for one of this test.
        clearError();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const fs::path configDir = fs::current_path() / (std::string("root-") + info->name());
        // A configuration left by an earlier run would bring its store entries along, and the
        // tests that expect a first start would not see one.
        fs::remove_all(configDir);
        fs::create_directories(configDir);
        config = FaxSettingsHelper::getConfigFactory(nullptr, configDir.string() + "/", "fax.xml");
        ASSERT_TRUE(config);
        // The store files live in the person directory, which the tests share.
        dir = config->getPersonDir();
        fs::create_directories(dir);
        // Only regular files go, and .xml files stay. A leftover personal.rec matters as much as a
        // leftover store: it would already list names such as fax1.tif as kept, and keeping them
        // again would add no record.
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().extension() != ".xml")
                fs::remove(entry.path());
        // These two values are what the tests count on: with the archive hidden a store shows
        // eight folders instead of nine, and 500 is far above what a test puts into an inbox, so
        // automatic archiving starts only where a test lowers the limit.
        config->getOptionConfig()->setShowArchiveFolder(false);
        config->getOptionConfig()->setMoveToSubFolderFileCount(500);
    }
    void TearDown() override {
        // The root was built with the configuration pointer, so it goes first; the factory behind
        // that pointer is cleared after it.
        root.reset();
        FaxSettingsHelper::clearFactory();
    }

    // Builds the tree from the current entries. To build a second one, a test resets root first:
    // the assignment destroys the old root only after the new one is constructed, so both would be
    // after the same store files at once.
    void makeRoot() {
        root = std::make_unique<CStorageFactory>(&shell, config,
                                                 [this](const std::string& m, std::string* chosen) {
                                                     // Each missing path is noted before the answer is
                                                     // chosen, so asked also holds the paths for which no
                                                     // replacement was given. An empty locateAnswer plays
                                                     // the person who cancels the question.
                                                     asked.push_back(m);
                                                     if (locateAnswer.empty())
                                                         return false;
                                                     *chosen = locateAnswer;
                                                     return true;
                                                 });
    }

    std::vector<std::string> entries() {
        // Path and caption are joined as "path|caption", so one comparison covers number, order
        // and content of the configured entries.
        std::vector<std::string> list;
        IFaxVaultConfigVector* vaults = config->getVaultConfigs();
        for (int i = 0; i < vaults->count(); ++i)
            list.push_back(vaults->item(i)->getPath() + "|" + vaults->item(i)->getCaption());
        return list;
    }
    void addEntry(const std::string& path, const std::string& caption) {
        // The data object is handed to the configuration's list; the tests do not delete it.
        config->getVaultConfigs()->add(new IFaxVaultConfig::CONFIG_DATA(path, caption));
    }
    // The default folders belong to the store that is currently first, so the result can change
    // when automatic archiving puts a new store there.
    CLocalFileFolder* folder(CFaxVault::SLOT slot) { return root->getDefaultFolder(slot); }
    CFaxVault* store(int i) {
        // Gives null when the child is of another class. The pointer belongs to the tree and is
        // stale once root is reset, so tests ask again after each rebuild.
        return dynamic_cast<CFaxVault*>(root->getChild(static_cast<unsigned>(i)));
    }
    std::string path(const std::string& name) { return (dir / name).string(); }
    std::string document(const std::string& name, const std::string& bytes) {
        // Source documents lie beside the store files, so the next SetUp clears them away too.
        const std::string p = path(name);
        fax::test::writeFile(p, bytes);
        return p;
    }
    // A received fax of the appliance, with its caller's number.
    IFaxFile* receivedFax(const std::string& fileName, const std::string& caller = "") {
        CStorageFileProperty p;
        // The fields are told apart by tabs alone. Seven tabs follow the file name, which makes
        // the caller field 7 when counting from 0; 1234 is field 10 and the time is field 16. One
        // tab more or less would shift the fields after it.
        p.setLine(fileName + "\t\t\t\t\t\t\t" + caller +
                  "\t\t\t1234\talice\t1\t\t\tsender\t2026.12.17 10:00:00");
        p.setServerText(kIdentity);
        // The record is built with serverInbox as its folder, and the caller of this helper owns
        // it; the tests put it into a unique_ptr at once.
        return FaxFileHelper::parseLocalJobLine(&serverInbox, nullptr, &p);
    }
    std::string tool(const std::vector<std::string>& args) {
        // The check runs in a process of its own, so it sees only what has reached the file and
        // nothing that the root still holds in memory.
        std::vector<std::string> all{faxtest::cfb::kPython,
                                     faxtest::cfb::sourcePath("tests/vault/storecheck.py")};
        all.insert(all.end(), args.begin(), args.end());
        return faxtest::cfb::runTool(all);
    }
    std::vector<std::string> childTypesAndCaptions(IFaxFolder* folder) {
        std::vector<std::string> list;
        for (int i = 0; i < folder->getChildCount(); ++i) {
            IFaxFolder* child = folder->getChild(static_cast<unsigned>(i));
            // The type number comes first because captions and types are checked together: two
            // folders share type 7 and differ only in their caption.
            list.push_back(std::to_string(child->getType()) + " " + child->getCaption());
        }
        return list;
    }

    fs::path dir;
    // The root keeps working with the address of this shell. Members are destroyed in reverse
    // order, so the shell has to stay declared before root.
    fax::test::FakeShell shell;
    // Not owned here: the settings helper hands it out and clearFactory ends its life.
    IConfigFactory* config = nullptr;
    std::unique_ptr<CStorageFactory> root;
    std::string locateAnswer;
    // Grows over several makeRoot calls, since nothing clears it; a test that compares it does so
    // after its first build.
    std::vector<std::string> asked;
    // Serves as the source folder of the received faxes, so it has to outlive the records made by
    // receivedFax. Those are locals of the test bodies and are gone before the fixture's members.
    SourceFolder serverInbox{IFaxFolder::TYPE_LOCAL_INBOX, true};
};

TEST_F(StoreRoot, AFirstStartMakesThePersonsStoreWithItsNineStorages) {
    struct Case {
        const char* name;
        bool showArchive;
        std::vector<std::string> children;
    };
    const std::vector<std::string> withoutArchive{"4 收件箱",           "5 发件箱",
                                                  "11 草稿箱",          "6 已发送传真",
                                                  "9 未发送传真",       "7 收到的内部转发传真",
                                                  "7 已发送的内部传真", "10 已删除传真"};
    std::vector<std::string> withArchive = withoutArchive;
    // The trash stays last: inserting at end() - 1 puts the archive between "7 已发送的内部传真" and "10
    // 已删除传真".
    withArchive.insert(withArchive.end() - 1, "12 传真档案");
    const Case cases[] = {{"archive hidden", false, withoutArchive},
                          {"archive shown", true, withArchive}};
    // Every storage below the root, the one with the empty name too.
    const std::string storages =
        " records=0 unread=0\narchive records=0 unread=0\ndraft records=0 unread=0\n"
        "failed records=0 unread=0\nflow records=0 unread=0\ninbox records=0 unread=0\n"
        "outbox records=0 unread=0\nsent records=0 unread=0\ntrash records=0 unread=0\n";
    // Both cases expect the same nine storages in the file. The option decides only whether the
    // archive folder is shown, so the hidden archive still has its storage.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.reset();
        // Taking item 0 until the list is empty avoids skipping entries as the indexes move up.
        // Together with deleting the store file this makes the second case a first start as well.
        while (config->getVaultConfigs()->count() > 0)
            config->getVaultConfigs()->remove(config->getVaultConfigs()->item(0));
        fs::remove(path("personal.fsd"));
        config->getOptionConfig()->setShowArchiveFolder(c.showArchive);
        makeRoot();
        EXPECT_EQ(root->getCaption(), "本地传真");
        // Nothing was configured before makeRoot, so this entry is one the root added by itself.
        EXPECT_EQ(entries(), std::vector<std::string>{path("personal.fsd") + "|个人传真"});
        ASSERT_EQ(root->getChildCount(), 1);
        EXPECT_EQ(store(0)->getType(), IFaxFolder::TYPE_PERSONAL_STORE);
        EXPECT_EQ(store(0)->getPath(), path("personal.fsd"));
        EXPECT_EQ(childTypesAndCaptions(store(0)), c.children);
        EXPECT_EQ(root->getAction(), IFaxFolder::ACTION_ADD);
        // The value differs from the 0x162 of an added store only in the bit 0x2, the one that
        // offers removal.
        EXPECT_EQ(store(0)->getAction(), 0x160u) << "the person's own store cannot be removed";
        // The new storages are in the file while it is open, not only once it is closed.
        EXPECT_EQ(tool({path("personal.fsd"), "--bits"}), storages);
    }
    root.reset();
    // Closing the file must neither add nor lose a storage compared with the listing taken while
    // it was open.
    EXPECT_EQ(tool({path("personal.fsd"), "--bits"}), storages);
}

// Checks the limit from both sides. The first size is 838,860,810 bytes, ten bytes over 800 MiB,
// and gives no warning; the second is 839,909,376 bytes, a full MiB more, and gives one.
TEST_F(StoreRoot, ThePersonsStoreAbove800MiBIsReported) {
    struct Case {
        const char* name;
        std::uintmax_t size;
        bool warned;
    };
    const Case cases[] = {{"800 MiB and a few bytes", (800ull << 20) + 10, false},
                          {"801 MiB", 801ull << 20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.reset();
        // The shell keeps its texts from case to case, so only those from this position on belong
        // to the current one.
        const std::size_t seen = shell.statusTexts().size();
        clearError();
        // resize_file needs an existing file. The part it adds reads as zeros, so the file has the
        // wanted size without being a valid store.
        fax::test::writeFile(path("personal.fsd"), "");
        fs::resize_file(path("personal.fsd"), c.size);
        makeRoot();
        const fax::test::FakeShell::StatusText warning{IFaxShell::STATUS_POPUP,
                                                       text(fax::strid::STORE_TOO_LARGE)};
        const auto shown = shell.statusTexts();
        // Counts this exact text rather than the number of messages, because a file that cannot be
        // read as a store may cause other messages too.
        EXPECT_EQ(std::count(shown.begin() + static_cast<long>(seen), shown.end(), warning),
                  c.warned ? 1 : 0);
        // The store is still there (a file that is no store file gives a folder without
        // children).
        EXPECT_EQ(root->getChildCount(), 1);
    }
}

TEST_F(StoreRoot, MissingStoreFilesAreAskedForAndDroppedWhenNotFound) {
    // One existing entry between two missing ones shows that the root asks in the order of the
    // configuration and passes over the file that is there.
    addEntry(path("gone0.fsd"), "个人传真");
    addEntry(path("there.fsd"), "A");
    addEntry(path("gone2.fsd"), "B");
    ASSERT_TRUE(CStorageAccess::createFile(path("there.fsd")));
    makeRoot();
    EXPECT_EQ(asked, (std::vector<std::string>{path("gone0.fsd"), path("gone2.fsd")}));
    // Entry 0 stays (its file is made empty); entry 2 is gone.
    EXPECT_EQ(entries(), (std::vector<std::string>{path("gone0.fsd") + "|个人传真",
                                                   path("there.fsd") + "|A"}));
    ASSERT_EQ(root->getChildCount(), 2);
    EXPECT_TRUE(fs::exists(path("gone0.fsd")));
    // The position decides the type: the first entry is the person's own store, and this later one
    // is an archive store whatever its caption.
    EXPECT_EQ(store(1)->getType(), IFaxFolder::TYPE_ARCHIVE_STORE);
    EXPECT_EQ(store(1)->getCaption(), "A");

    // A file chosen in its place is taken.
    root.reset();
    // gone0.fsd exists by now, since the first build made it, so this time there.fsd is the only
    // file to be asked for.
    fs::remove(path("there.fsd"));
    locateAnswer = path("gone0.fsd");
    // The copy is taken while no root is open, which makes it a complete store file that can stand
    // in for the missing one. The entry then changes its path and keeps its caption "A".
    ASSERT_TRUE(fs::copy_file(path("gone0.fsd"), path("chosen.fsd")));
    locateAnswer = path("chosen.fsd");
    // The answer is read during the build, so it has to be set before this call.
    makeRoot();
    EXPECT_EQ(entries(), (std::vector<std::string>{path("gone0.fsd") + "|个人传真",
                                                   path("chosen.fsd") + "|A"}));
}

TEST_F(StoreRoot, AStoreFileHeldByAnotherClientAtStartIsReported) {
    addEntry(path("own.fsd"), "个人传真");
    addEntry(path("more.fsd"), "A");
    ASSERT_TRUE(CStorageAccess::createFile(path("own.fsd")));
    ASSERT_TRUE(CStorageAccess::createFile(path("more.fsd")));
    for (int heldEntry : {0, 1}) {
        SCOPED_TRACE(heldEntry);
        // The root of the previous round still has this round's file open; without the reset the
        // test could not get hold of it.
        root.reset();
        clearError();
        const std::size_t seen = shell.statusTexts().size();
        const std::string heldPath = heldEntry == 0 ? path("own.fsd") : path("more.fsd");
        // This handle plays the other client. It lives until the end of the round, so the file is
        // held during the whole build and all the checks.
        auto held = CStorageAccess::openFile(heldPath);
        ASSERT_TRUE(held);
        makeRoot();
        // Both stay configured and shown; the held one is empty and named in the message.
        ASSERT_EQ(root->getChildCount(), 2);
        EXPECT_EQ(store(heldEntry)->getChildCount(), 0);
        // 1 - heldEntry is the other store: 0 gives 1 and 1 gives 0. Its eight folders show that
        // one held file does not keep the next from being opened.
        EXPECT_EQ(store(1 - heldEntry)->getChildCount(), 8);
        EXPECT_EQ(config->getVaultConfigs()->count(), 2);
        const std::string start = text(1027) + "\n" + heldPath + "\n";
        // rfind with position 0 matches only at the very start, so this is a prefix test. The
        // reason after the prefix is not compared word for word, only required to be there.
        EXPECT_EQ(lastError().rfind(start, 0), 0u) << lastError();
        EXPECT_GT(lastError().size(), start.size()) << "says why";
        const auto shown = shell.statusTexts();
        // Exactly one message per build, although two stores are configured.
        ASSERT_EQ(shown.size(), seen + 1);
        EXPECT_EQ(shown.back().kind, IFaxShell::STATUS_POPUP);
        EXPECT_EQ(shown.back().text, lastError());
    }
}

TEST_F(StoreRoot, AHeldValueFileStopsKeepingUntilItIsFree) {
    makeRoot();
    const std::string doc = document("fax.tif", "page");
    const std::string values = path("personal.rec");
    {
        // Another client holds the kept-id lists: nothing is kept, so nothing is kept twice.
        auto held = fs::exists(values) ? CStorageAccess::openFile(values)
                                       : CStorageAccess::createFile(values);
        ASSERT_TRUE(held);
        clearError();
        std::unique_ptr<IFaxFile> fax(receivedFax("fax1.tif"));
        // The refusal covers the record as well as the list. If the fax were stored while its name
        // could not be noted, the next attempt would store it a second time.
        EXPECT_FALSE(root->keepServerRecord(fax.get(), doc, IStorageFolderAccess::KEEP_BY_RULES));
        EXPECT_NE(lastError().find(values), std::string::npos) << lastError();
        EXPECT_GT(lastError().size(), values.size() + 1) << "says why";
        EXPECT_EQ(store(0)->getFolder(CFaxVault::SLOT_INBOX)->getFileCount(), 0);
    }
    // Once it is free the same fax is kept.
    std::unique_ptr<IFaxFile> fax(receivedFax("fax1.tif"));
    // The same name as in the refused attempt is used on purpose: success with one record shows
    // that the failure left no trace of the name in the kept list.
    ASSERT_TRUE(root->keepServerRecord(fax.get(), doc, IStorageFolderAccess::KEEP_BY_RULES))
        << lastError();
    EXPECT_EQ(store(0)->getFolder(CFaxVault::SLOT_INBOX)->getFileCount(), 1);
}

TEST_F(StoreRoot, StoreFilesAreAddedOnceAndRemovedWithoutTheirFile) {
    makeRoot();
    IFaxFolder* added = nullptr;
    // more.fsd does not exist yet, so adding it also creates the file with its folders. The
    // pointer handed back belongs to the tree, as the comparison with store(1) shows.
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_ADD, -1, path("more.fsd"), &added))
        << lastError();
    ASSERT_EQ(added, store(1));
    EXPECT_EQ(added->getType(), IFaxFolder::TYPE_ARCHIVE_STORE);
    EXPECT_EQ(added->getCaption(), "传真档案");
    EXPECT_EQ(added->getAction(), 0x162u);
    EXPECT_EQ(added->getChildCount(), 8);

    struct Case {
        const char* name;
        std::string path;
        std::string error;
    };
    const Case refused[] = {
        {"a file shown already", path("more.fsd"), text(1027) + "\n" + text(1028)},
        {"the person's own file", path("personal.fsd"), text(1027) + "\n" + text(1028)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // A value that is not null and must not be dereferenced: the check below can hold only if
        // the refused call itself writes null.
        IFaxFolder* none = reinterpret_cast<IFaxFolder*>(1);
        EXPECT_FALSE(root->handleFolder(IFaxFolder::ACTION_ADD, -1, c.path, &none));
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(lastError(), c.error);
    }

    // A store file another client holds open is not opened a second time.
    {
        // createFile leaves the new file open, and held keeps it so until the block ends.
        auto held = CStorageAccess::createFile(path("held.fsd"));
        ASSERT_TRUE(held);
        IFaxFolder* none = nullptr;
        EXPECT_FALSE(root->handleFolder(IFaxFolder::ACTION_ADD, -1, path("held.fsd"), &none));
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(lastError().rfind(text(1027) + "\n", 0), 0u) << lastError();
        EXPECT_GT(lastError().size(), text(1027).size() + 1) << "says why";
    }
    // After three refused additions the tree and the configuration still agree on two stores.
    EXPECT_EQ(root->getChildCount(), 2);
    EXPECT_EQ(config->getVaultConfigs()->count(), 2);

    EXPECT_FALSE(store(0)->handleFolder(IFaxFolder::ACTION_REMOVE, -1, "", nullptr));
    // The removed store's folder is taken out of the tree, so added is not used after this.
    ASSERT_TRUE(store(1)->handleFolder(IFaxFolder::ACTION_REMOVE, -1, "", nullptr));
    EXPECT_EQ(root->getChildCount(), 1);
    EXPECT_EQ(entries(), std::vector<std::string>{path("personal.fsd") + "|个人传真"});
    // Removing takes away the folder and its entry only; the person's data stays on disk and can
    // be added again.
    EXPECT_TRUE(fs::exists(path("more.fsd")));
}

TEST_F(StoreRoot, RenameChangesTheCaptionAndMoveTheFile) {
    makeRoot();
    CFaxVault* own = store(0);
    // A name of nothing but a space counts as no name and is refused before anything changes.
    EXPECT_FALSE(own->handleFolder(IFaxFolder::ACTION_RENAME, -1, " ", nullptr));
    EXPECT_EQ(lastError(), text(fax::strid::BAD_FOLDER_ARGUMENT));
    ASSERT_TRUE(own->handleFolder(IFaxFolder::ACTION_RENAME, -1, "Mine", nullptr));
    EXPECT_EQ(own->getCaption(), "Mine");
    EXPECT_EQ(entries(), std::vector<std::string>{path("personal.fsd") + "|Mine"});
    EXPECT_TRUE(fs::exists(path("personal.fsd")));

    const std::string doc = document("doc.tif", "page");
    // Gives the move something to carry, so that an empty new store at the new path would be
    // noticed.
    ASSERT_TRUE(own->getFolder(CFaxVault::SLOT_DRAFT)->importFile("", doc)) << lastError();
    // Drops the events of the rename and the import; what is recorded from here on comes from the
    // move.
    shell.listener().clear();
    ASSERT_TRUE(own->handleFolder(IFaxFolder::ACTION_MOVE, -1, path("moved.fsd"), nullptr))
        << lastError();
    // The store object survives the move and only its path changes. Its folders are rebuilt, so
    // they are fetched again through getFolder instead of being kept across the call.
    EXPECT_EQ(own->getPath(), path("moved.fsd"));
    EXPECT_EQ(own->getCaption(), "Mine");
    EXPECT_EQ(entries(), std::vector<std::string>{path("moved.fsd") + "|Mine"});
    EXPECT_FALSE(fs::exists(path("personal.fsd")));
    EXPECT_EQ(own->getChildCount(), 8);
    EXPECT_EQ(own->getFolder(CFaxVault::SLOT_DRAFT)->getFileCount(), 1);
    // The rebuilt store is announced with 7, then 8, after its folders came back.
    std::vector<int> codes;
    // Events of other folders and other codes are passed over, so the check fixes the order of
    // these two and leaves the rest free.
    for (const auto& e : shell.listener().folderEvents())
        if (e.folder == own && (e.code == 7 || e.code == 8))
            codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<int>{7, 8}));
}

TEST_F(StoreRoot, CompactionShrinksTheFileAndKeepsEveryCounter) {
    makeRoot();
    const std::string file = store(0)->getPath();
    {
        CFaxVault* own = store(0);
        CLocalFileFolder* drafts = own->getFolder(CFaxVault::SLOT_DRAFT);
        // Six documents of about 200,000 bytes make some 1.2 MB. Four are deleted later, which
        // leaves about 400 KB in use, well under the half that the size check asks for.
        const std::string big(200000, 'x');
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(drafts->importFile(
                "", document("d" + std::to_string(i) + ".tif", big + std::to_string(i))))
                << lastError();
        std::unique_ptr<IFaxFile> fax(receivedFax("fax1.tif"));
        ASSERT_TRUE(own->getFolder(CFaxVault::SLOT_INBOX)->addFile(fax.get(), document("f", "p")));
        fax::OwnedRecords listed;
        ASSERT_TRUE(drafts->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &listed.items));
        // Borrows the first four pointers; listed still owns all six records and frees them at the
        // end of the block.
        std::vector<IFaxFile*> gone(listed.items.begin(), listed.items.begin() + 4);
        // Deleted for good rather than moved to the trash, where the documents would still take up
        // room and count in the store's total.
        ASSERT_TRUE(drafts->handleFiles(&gone, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr))
            << lastError();
    }
    // The file is measured and listed only after it is closed, so its size and counters are final.
    // The block above keeps folder pointers from outliving the root.
    root.reset();
    const std::string bitsBefore = tool({file, "--bits"});
    ASSERT_NE(bitsBefore.find("draft records=2 unread=0"), std::string::npos) << bitsBefore;
    ASSERT_NE(bitsBefore.find("inbox records=1 unread=1"), std::string::npos) << bitsBefore;
    const auto before = fs::file_size(file);

    makeRoot();
    CFaxVault* own = store(0);
    shell.listener().clear();
    // The number after ACTION_STORE_FILE picks the work: 0 compacts, 1 exports to the given path
    // and 2 merges the given file in.
    ASSERT_TRUE(own->handleFolder(IFaxFolder::ACTION_STORE_FILE, 0, "", nullptr)) << lastError();
    EXPECT_LT(fs::file_size(file), before / 2);
    EXPECT_EQ(own->getFolder(CFaxVault::SLOT_DRAFT)->getFileCount(), 2);
    EXPECT_EQ(own->getFolder(CFaxVault::SLOT_INBOX)->getUnreadCount(), 1);
    // Two remaining drafts and one received fax. The imported drafts count as read, so the fax
    // alone makes up the unread count.
    EXPECT_EQ(own->getFileCount(), 3);
    EXPECT_EQ(own->getUnreadCount(), 1);
    std::vector<int> codes;
    for (const auto& e : shell.listener().folderEvents())
        if (e.folder == own && (e.code == 7 || e.code == 8))
            codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<int>{7, 8}));

    // An export is a copy of the whole store with the same counters.
    const std::string exported = path("exported.fsd");
    ASSERT_TRUE(own->handleFolder(IFaxFolder::ACTION_STORE_FILE, 1, exported, nullptr))
        << lastError();
    root.reset();
    EXPECT_EQ(tool({file, "--bits"}), bitsBefore);
    EXPECT_EQ(tool({exported, "--bits"}), bitsBefore);
    // Equal counters would not show damaged records, so the drafts themselves are compared too.
    EXPECT_EQ(tool({exported, "draft"}), tool({file, "draft"}));
}

TEST_F(StoreRoot, MergeBringsRecordsAndSubfoldersButNotTheTrash) {
    // The other store: a received fax in the inbox, a subfolder of the drafts with a record,
    // and a record in its trash.
    const std::string other = path("other.fsd");
    makeRoot();
    IFaxFolder* added = nullptr;
    // The file to be merged is filled through a second store of the same root, which gives it the
    // same structure as a store in daily use.
    ASSERT_TRUE(root->handleFolder(IFaxFolder::ACTION_ADD, -1, other, &added)) << lastError();
    auto* second = dynamic_cast<CFaxVault*>(added);
    const std::string doc = document("doc.tif", "page");
    {
        std::unique_ptr<IFaxFile> fax(receivedFax("fax1.tif"));
        ASSERT_TRUE(second->getFolder(CFaxVault::SLOT_INBOX)->addFile(fax.get(), doc))
            << lastError();
    }
    IFaxFolder* sub = nullptr;
    ASSERT_TRUE(second->getFolder(CFaxVault::SLOT_DRAFT)
                    ->handleFolder(IFaxFolder::ACTION_ADD, -1, "Letters", &sub))
        << lastError();
    ASSERT_TRUE(dynamic_cast<CLocalFileFolder*>(sub)->importFile("", document("letter.tif", "l")));
    ASSERT_TRUE(
        second->getFolder(CFaxVault::SLOT_DRAFT)->importFile("", document("gone.tif", "g")));
    {
        fax::OwnedRecords listed;
        ASSERT_TRUE(second->getFolder(CFaxVault::SLOT_DRAFT)
                        ->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &listed.items));
        // FILE_DELETE moves records to the trash, unlike the permanent delete, and that is how the
        // trash gets its one record. The letter in the subfolder is not in the list and stays
        // where it is.
        ASSERT_TRUE(second->getFolder(CFaxVault::SLOT_DRAFT)
                        ->handleFiles(&listed.items, IFaxFolder::FILE_DELETE, -1, "", nullptr))
            << lastError();
    }
    ASSERT_EQ(second->getFolder(CFaxVault::SLOT_TRASH)->getFileCount(), 1);
    // This store already has a draft of its own.
    ASSERT_TRUE(
        store(0)->getFolder(CFaxVault::SLOT_DRAFT)->importFile("", document("mine.tif", "m")));
    // Takes the second store out of the tree before its file is named as the source of the merge.
    ASSERT_TRUE(second->handleFolder(IFaxFolder::ACTION_REMOVE, -1, "", nullptr));

    clearError();
    CFaxVault* own = store(0);
    ASSERT_TRUE(own->handleFolder(IFaxFolder::ACTION_STORE_FILE, 2, other, nullptr)) << lastError();
    // Still eight folders: the merged folders go into those of the same kind and do not appear
    // beside them.
    ASSERT_EQ(own->getChildCount(), 8);
    EXPECT_EQ(own->getFolder(CFaxVault::SLOT_INBOX)->getFileCount(), 1);
    EXPECT_EQ(own->getFolder(CFaxVault::SLOT_INBOX)->getUnreadCount(), 1);
    EXPECT_EQ(own->getFolder(CFaxVault::SLOT_TRASH)->getFileCount(), 0);
    CLocalFileFolder* drafts = own->getFolder(CFaxVault::SLOT_DRAFT);
    // The count of a folder includes its subfolders: mine.tif lies in the drafts and letter.tif in
    // Letters. gone.tif was in the other store's trash and is not brought over.
    EXPECT_EQ(drafts->getFileCount(), 2) << "its own draft and the subfolder's letter";
    ASSERT_EQ(drafts->getChildCount(), 1);
    EXPECT_EQ(drafts->getChild(0)->getCaption(), "Letters");
    EXPECT_EQ(drafts->getChild(0)->getFileCount(), 1);
    for (int i = 0; i < own->getChildCount(); ++i) {
        auto* folder = dynamic_cast<CLocalFileFolder*>(own->getChild(static_cast<unsigned>(i)));
        recount(folder->getStorage(), folder, folder->getType() == IFaxFolder::TYPE_LOCAL_TRASH,
                folder->getPath());
    }
    // The merged file is left as it was.
    EXPECT_NE(tool({other, "trash"}), "");

    // A file that is not there merges nothing and says so; this store stays as it was.
    EXPECT_FALSE(own->handleFolder(IFaxFolder::ACTION_STORE_FILE, 2, path("none.fsd"), nullptr));
    EXPECT_EQ(lastError().rfind(text(1031), 0), 0u) << lastError();
    // A mistyped source must not be created as an empty store on the way to the error.
    EXPECT_FALSE(fs::exists(path("none.fsd")));
    EXPECT_EQ(own->getFolder(CFaxVault::SLOT_INBOX)->getFileCount(), 1);

    // The store file's own totals come with the merged file, and a later change adds to them.
    EXPECT_EQ(own->getFileCount(), 3);
    // The total of three is the received fax, mine.tif and letter.tif, and only the fax is unread.
    EXPECT_EQ(own->getUnreadCount(), 1);
    ASSERT_TRUE(own->getFolder(CFaxVault::SLOT_DRAFT)->importFile("", document("late.tif", "l")));
    EXPECT_EQ(own->getFileCount(), 4);
    const std::string file = own->getPath();
    root.reset();
    // Reads the totals of the store file itself, apart from those of its storages. They have to
    // include late.tif, which came after the merge, and not just the sums the merge wrote.
    EXPECT_EQ(tool({file, "--root-bits"}), "records=4 unread=1\n");
    const std::string bits = tool({file, "--bits"});
    // mine.tif, letter.tif and late.tif; the letter is counted here although it lies in the
    // subfolder.
    EXPECT_NE(bits.find("draft records=3 unread=0"), std::string::npos) << bits;
    EXPECT_NE(bits.find("inbox records=1 unread=1"), std::string::npos) << bits;
}

TEST_F(StoreRoot, AFullInboxStartsANewStoreBeforeAFaxIsKept) {
    makeRoot();
    const std::string doc = document("fax.tif", "page");
    // The second round offers the same name again. keepServerRecord still reports success, but the
    // inbox gets no second record.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<IFaxFile> fax(receivedFax("fax12.tif"));
        ASSERT_TRUE(root->keepServerRecord(fax.get(), doc, IStorageFolderAccess::KEEP_BY_RULES))
            << lastError();
    }
    {
        // This name begins like fax12.tif and still has to count as a new one.
        std::unique_ptr<IFaxFile> fax(receivedFax("fax1.tif"));
        ASSERT_TRUE(root->keepServerRecord(fax.get(), doc, IStorageFolderAccess::KEEP_BY_RULES));
    }
    // Kept again under its name: one record.
    EXPECT_EQ(store(0)->getFolder(CFaxVault::SLOT_INBOX)->getFileCount(), 2);

    // One record more than the option allows: the person gets a new store file first.
    config->getOptionConfig()->setMoveToSubFolderFileCount(1);
    // Copied beforehand, because store(0) is another store after the next fax has been kept.
    const std::string former = store(0)->getPath();
    std::unique_ptr<IFaxFile> fax(receivedFax("fax3.tif"));
    ASSERT_TRUE(root->keepServerRecord(fax.get(), doc, IStorageFolderAccess::KEEP_BY_RULES));
    ASSERT_EQ(root->getChildCount(), 2);
    const std::string fresh = fs::path(store(0)->getPath()).filename().string();
    EXPECT_EQ(fresh.rfind("personal_", 0), 0u) << fresh;
    // Nine characters of prefix, fourteen for the moment of creation and four for the extension
    // make 27. The moment differs from run to run, so only the length is compared.
    EXPECT_EQ(fresh.size(), std::string("personal_20261217100000.fsd").size()) << fresh;
    EXPECT_EQ(store(0)->getType(), IFaxFolder::TYPE_PERSONAL_STORE);
    // The fax that set off the archiving lands in the new store, while the two earlier records
    // stay in the old one, which has become an archive store.
    EXPECT_EQ(store(0)->getFolder(CFaxVault::SLOT_INBOX)->getFileCount(), 1);
    EXPECT_EQ(store(1)->getPath(), former);
    EXPECT_EQ(store(1)->getType(), IFaxFolder::TYPE_ARCHIVE_STORE);
    EXPECT_EQ(store(1)->getCaption(), "传真档案");
    EXPECT_EQ(store(1)->getFolder(CFaxVault::SLOT_INBOX)->getFileCount(), 2);
    EXPECT_EQ(entries().front(), store(0)->getPath() + "|个人传真");
    // The default folders have to follow the new store, or later faxes would go on into the full
    // one.
    EXPECT_EQ(root->getDefaultInboxFolder(), store(0)->getFolder(CFaxVault::SLOT_INBOX));
    const auto shown = shell.statusTexts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(),
                         fax::test::FakeShell::StatusText{IFaxShell::STATUS_POPUP,
                                                          text(fax::strid::AUTO_ARCHIVING)}),
              1);
}

TEST_F(StoreRoot, AKeptFaxNamesTheContactWhoseNumberSentItWhenARuleAsks) {
    const std::string caller = "075512345678";
    std::unique_ptr<IFaxFile> probe(receivedFax("probe.tif", caller));
    // Makes sure the number really arrives in the caller field. If it did not, the two cases that
    // expect no name would pass for the wrong reason.
    ASSERT_EQ(FaxFileHelper::getRecvFileProperty(probe.get())->getCallerNumber(), caller);
    IFaxDialLogic* book =
        CFaxDialFactory::GetFaxDialLogic(nullptr, CFaxDialFactory::KIND_PERSONAL, 0);
    ASSERT_TRUE(book);
    IFaxDialPersonalData* form = book->newContact("", 0);
    form->setName("张三");
    form->setFax(caller);
    ASSERT_TRUE(book->addContact(form));

    struct Case {
        const char* name;
        int ruleKind;
        std::string value;
        bool named;
    };
    // Only a rule of kind 0 with the value "TRUE" adds the name. The other two cases change one of
    // these settings each, so each is shown to matter by itself.
    const Case cases[] = {{"rule asks", 0, "TRUE", true},
                          {"rule of sent faxes", 1, "TRUE", false},
                          {"rule says no", 0, "FALSE", false}};
    makeRoot();
    const std::string doc = document("fax.tif", "page");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rules of the previous case would still apply to this fax, so each case starts with none
        // and adds exactly one.
        IFaxRuleConfigVector* rules = config->getRules();
        while (rules->count() > 0)
            rules->remove(rules->item(0));
        auto* data = new IFaxRuleConfig::CONFIG_DATA;
        data->type = c.ruleKind;
        data->name = "names";
        IFaxRuleConfig* rule = rules->add(data);
        ASSERT_TRUE(rule);
        rule->getConditions()->add(new IFaxRuleConditonConfig::CONFIG_DATA(0, "any"));
        rule->getActions()->add(new IFaxRuleActionConfig::CONFIG_DATA(
            IFaxRuleActionConfig::ACTION_CALLER_ADDRESS, c.value));

        // A new name for each case, since a name that was kept before adds no record and the case
        // would have nothing to look at.
        const std::string name = "fax" + std::to_string(++n) + ".tif";
        std::unique_ptr<IFaxFile> fax(receivedFax(name, caller));
        ASSERT_TRUE(root->keepServerRecord(fax.get(), doc, IStorageFolderAccess::KEEP_BY_RULES))
            << lastError();
        fax::OwnedRecords kept;
        ASSERT_TRUE(store(0)
                        ->getFolder(CFaxVault::SLOT_INBOX)
                        ->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &kept.items));
        std::string line;
        // The inbox collects the faxes of the earlier cases too, so the record is picked out by
        // its name.
        for (IFaxFile* r : kept.items)
            if (r->getLocalFileName().find(name) != std::string::npos)
                line = FaxFileHelper::getRecvFileProperty(r)->getRawLine();
        // The name is looked for in the form "张三(075512345678)", contact first and number in
        // brackets.
        EXPECT_EQ(line.find("张三(" + caller + ")") != std::string::npos, c.named) << line;
    }
    // The address book is reached through a static factory, so the contact would otherwise outlive
    // this test.
    CFaxDialFactory::ClearLogicData();
}

TEST_F(StoreRoot, ARuleCopiesKeptFaxesToDiskUnderSafeNames) {
    const fs::path copies = dir / "copies";
    fs::create_directories(copies);
    auto* data = new IFaxRuleConfig::CONFIG_DATA;
    data->name = "to disk";
    IFaxRuleConfig* rule = config->getRules()->add(data);
    ASSERT_TRUE(rule);
    rule->getConditions()->add(new IFaxRuleConditonConfig::CONFIG_DATA(0, ""));
    // The value of this action is the target folder, which is created above before the rule can
    // use it.
    rule->getActions()->add(new IFaxRuleActionConfig::CONFIG_DATA(
        IFaxRuleActionConfig::ACTION_SAVE_TO_DISK, copies.string()));
    makeRoot();
    const std::string doc = document("fax.tif", "page");
    for (int i = 0; i < 2; ++i) {
        // The leading dots would look like a step to the parent folder in a path. Both rounds use
        // the same name, so the two copies have to be told apart by something else.
        std::unique_ptr<IFaxFile> fax(receivedFax("..evil.tif"));
        ASSERT_TRUE(root->keepServerRecord(fax.get(), doc, IStorageFolderAccess::KEEP_BY_RULES))
            << lastError();
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(copies)) {
        names.push_back(entry.path().filename().string());
        EXPECT_EQ(fax::test::readFile(entry.path().string()), "page");
    }
    // A directory is listed in no fixed order. After sorting, the copy with _1_ in its name is at
    // index 0 and the one with _2_ at index 1.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(names[i].find(".."), std::string::npos);
        // A colon cannot be part of a file name on Windows.
        EXPECT_EQ(names[i].find(':'), std::string::npos);
        EXPECT_NE(names[i].find("_" + std::to_string(i + 1) + "_"), std::string::npos);
    }
    while (config->getRules()->count() > 0)
        config->getRules()->remove(config->getRules()->item(0));
}

TEST_F(StoreRoot, ChangesAreAnnouncedOnTheDefaultFoldersInOrder) {
    makeRoot();
    CFaxVault* own = store(0);
    ASSERT_EQ(own->getChildCount(), 8) << "the archive starts hidden";
    // Building the root causes events of its own, which must not be mixed with those of the call
    // below.
    shell.listener().clear();
    // Eight numbers are passed. The second is 0 and brings no event, the last brings none either,
    // and the other six give the six captions below. A number of 2 still means one event, not two.
    root->notifyChanged(1, 0, 2, 1, 1, 1, 1, 1);
    std::vector<std::string> changed;
    for (const auto& e : shell.listener().folderEvents())
        if (e.code == IFaxShell::IFaxStatusListener::EVENT_CONTENT_CHANGED)
            changed.push_back(e.folder->getCaption());
    EXPECT_EQ(changed, (std::vector<std::string>{"发件箱", "已发送传真", "未发送传真", "传真档案",
                                                 "收到的内部转发传真", "收件箱"}));
    // The archive has changed, so it is put on show and the option is set with it; otherwise the
    // next start would hide it again.
    EXPECT_EQ(own->getChildCount(), 9) << "the archive is shown now";
    EXPECT_TRUE(config->getOptionConfig()->getShowArchiveFolder());

    shell.listener().clear();
    // Only the last number is set here, which shows that it announces no folder's content on its
    // own.
    root->notifyChanged(0, 0, 0, 0, 0, 0, 0, 5);
    for (const auto& e : shell.listener().folderEvents())
        EXPECT_NE(e.code, IFaxShell::IFaxStatusListener::EVENT_CONTENT_CHANGED);
}

TEST_F(StoreRoot, KeptServerJobsGoByTheirState) {
    makeRoot();
    SourceFolder serverOutbox{IFaxFolder::TYPE_LOCAL_OUTBOX, true};
    // Builds a record as the server's outbox would list it. Calls with the same id and another
    // state stand for the same job at a later time.
    auto job = [&](int id, const std::string& state) {
        CStorageFileProperty p;
        p.setLine("JOBID:" + std::to_string(id) + "\nSTATE:" + state + "\nSTATUS:x\nOWNER:alice\n");
        p.setServerText(kIdentity);
        return std::unique_ptr<IFaxFile>(
            FaxFileHelper::paraseLocalJobInfo(&serverOutbox, nullptr, &p));
    };
    const std::string doc = document("job.tif", "page");
    // The job waits in the local outbox first, then its final state takes it out.
    {
        // SLEEPING is a state in which the job still waits, so the record goes to the local
        // outbox.
        auto waiting = job(7, "SLEEPING");
        ASSERT_TRUE(waiting);
        ASSERT_TRUE(root->keepServerRecord(waiting.get(), doc, IStorageFolderAccess::KEEP_BY_RULES))
            << lastError();
    }
    EXPECT_EQ(folder(CFaxVault::SLOT_OUTBOX)->getFileCount(), 1);
    struct Case {
        const char* name;
        int id;
        std::string state;
        CFaxVault::SLOT to;
    };
    // Job 7 is the one already waiting, so keeping it as DONE has to move it. Job 8 was never in
    // the outbox and goes straight to the failed faxes.
    const Case cases[] = {{"done", 7, "DONE", CFaxVault::SLOT_SENT},
                          {"failed", 8, "FAILED", CFaxVault::SLOT_FAILED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = job(c.id, c.state);
        ASSERT_TRUE(record);
        EXPECT_TRUE(root->keepServerRecord(record.get(), doc, IStorageFolderAccess::KEEP_BY_RULES))
            << lastError();
        EXPECT_EQ(folder(c.to)->getFileCount(), 1);
    }
    EXPECT_EQ(folder(CFaxVault::SLOT_OUTBOX)->getFileCount(), 0);
    // One sent and one failed job. A waiting record left behind for job 7 would make it three.
    EXPECT_EQ(store(0)->getFileCount(), 2);
}

TEST_F(StoreRoot, RecordListsOfTheStoreFileMoveToTheValueFileOnce) {
    {
        // Lists as an earlier version kept them: streams in the person's store file.
        auto file = CStorageAccess::createFile(path("personal.fsd"));
        ASSERT_TRUE(file);
        // In the store file the list of received faxes goes by kMac alone, while getRecordValue
        // asks for it with "receive" added. The archive list has its suffix in both places.
        ASSERT_TRUE(file->writeValue(kMac, ":fax1.tif"));
        ASSERT_TRUE(file->writeValue(kMac + "archive", ":1.zip"));
    }
    // The block above has let go of the file by now, so the root can open it and take the lists
    // over.
    makeRoot();
    EXPECT_EQ(root->getRecordValue(kMac + "receive"), ":fax1.tif");
    EXPECT_EQ(root->getRecordValue(kMac + "archive"), ":1.zip");
    EXPECT_EQ(root->getRecordValue("unknown"), "");
    EXPECT_TRUE(fs::exists(path("personal.rec")));
    // The store file has to be closed before the test can open and change it.
    root.reset();
    // Once there, the value file is what counts.
    {
        auto file = CStorageAccess::openFile(path("personal.fsd"));
        ASSERT_TRUE(file);
        // A list that differs from the one taken over: if the store file were read again,
        // :other.tif would show up below.
        ASSERT_TRUE(file->writeValue(kMac, ":other.tif"));
    }
    makeRoot();
    EXPECT_EQ(root->getRecordValue(kMac + "receive"), ":fax1.tif");
}

TEST(RecordList, IdsAreMatchedWholeAndTheListIsCutAtAnEntry) {
    struct Case {
        const char* name;
        std::string list;
        std::string id;
        std::size_t limit;
        std::string after;
    };
    // Traced for the last two cases: ":1111:2222:3333:44" has 18 characters, without the first
    // entry still 13, so a second one goes and 8 remain under the limit of 10. ":1111:2222:33:44"
    // has 16 and is exactly 11 without its first entry, which the limit of 11 allows. The oldest
    // entries go first.
    const Case cases[] = {
        {"new id", ":123", "12", 100, ":123:12"},
        {"listed id", ":12:123", "12", 100, ":12:123"},
        {"first id", "", "7", 100, ":7"},
        {"cut keeps whole entries", ":1111:2222:3333", "44", 10, ":3333:44"},
        {"cut at an entry", ":1111:2222:33", "44", 11, ":2222:33:44"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string after = fax::recordListAdd(c.list, c.id, c.limit);
        EXPECT_EQ(after, c.after);
        EXPECT_LE(after.size(), c.limit);
        // Whatever is cut, the id just added has to remain, or the same record would be taken for
        // a new one next time.
        EXPECT_TRUE(fax::recordListHas(after, c.id));
    }
    // "12" is the beginning and "23" the end of the entry 123. A plain search for the text would
    // find both.
    EXPECT_FALSE(fax::recordListHas(":123", "12"));
    EXPECT_FALSE(fax::recordListHas(":123", "23"));
}

TEST_F(StoreRoot, SavingBackFindsTheFolderByItsFullPathOrKind) {
    makeRoot();
    const std::string doc = document("page.tif", "page");
    CFaxVault* own = store(0);
    CLocalFileFolder* inbox = own->getFolder(CFaxVault::SLOT_INBOX);
    IFaxFolder* sub = nullptr;
    ASSERT_TRUE(inbox->handleFolder(IFaxFolder::ACTION_ADD, -1, "Sub", &sub)) << lastError();
    EXPECT_EQ(root->findFolderByFullPath(sub->getFullPath()), sub) << sub->getFullPath();
    // Spaces around the path are ignored.
    EXPECT_EQ(root->findFolderByFullPath(" " + inbox->getFullPath() + " "), inbox);
    EXPECT_EQ(root->findFolderByFullPath(own->getFullPath()), own);
    // The path is well formed but names a store that is not in the tree, so nothing is found and
    // no default folder is put in its place.
    EXPECT_EQ(root->findFolderByFullPath("\\\\其它\\inbox"), nullptr);

    struct Case {
        const char* name;
        int kind;
        std::string folder;
        bool saved;
        CLocalFileFolder* into;
    };
    // With an empty folder the kind alone chooses the target, and the outbox is no allowed target.
    // With a folder given, it has to exist and be of the stated kind: the inbox path together with
    // the draft kind is refused.
    const Case cases[] = {
        {"drafts by kind", IFaxFolder::TYPE_LOCAL_DRAFT, "", true,
         own->getFolder(CFaxVault::SLOT_DRAFT)},
        {"outbox by kind", IFaxFolder::TYPE_LOCAL_OUTBOX, "", false, nullptr},
        {"kind of another folder", IFaxFolder::TYPE_LOCAL_DRAFT, inbox->getFullPath(), false,
         nullptr},
        {"unknown folder", IFaxFolder::TYPE_LOCAL_DRAFT, "\\\\x\\y", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused cases have no target folder, so there is no count to compare and the return
        // value is the whole check.
        const int before = c.into ? c.into->getFileCount() : 0;
        EXPECT_EQ(root->saveFromLocal(c.kind, c.folder, "", doc), c.saved ? 1 : 0);
        if (c.into) {
            EXPECT_EQ(c.into->getFileCount(), before + 1);
        }
    }
}

TEST_F(StoreRoot, TheEntryPointsServeOneRootAtATime) {
    // With null arguments the call only asks for an existing root and creates none.
    EXPECT_EQ(FaxVaultHelper::getFactoryFolder(nullptr, nullptr), nullptr);
    EXPECT_EQ(FaxVaultHelper::getLocalAccess(), nullptr);
    EXPECT_EQ(FaxVaultHelper::getDefaultDraftFolder(), nullptr);
    IFaxFolder* made = FaxVaultHelper::getFactoryFolder(&shell, config);
    ASSERT_TRUE(made);
    // Once a root exists the arguments no longer matter, and the same folder comes back.
    EXPECT_EQ(FaxVaultHelper::getFactoryFolder(nullptr, nullptr), made);
    IStorageFolderAccess* access = FaxVaultHelper::getLocalAccess();
    ASSERT_TRUE(access);
    // The static entry points and the access object have to lead to the same folder, not to two
    // trees over one file.
    EXPECT_EQ(FaxVaultHelper::getDefaultInboxFolder(), access->getDefaultInboxFolder());
    EXPECT_EQ(FaxVaultHelper::getDefaultDraftFolder()->getType(), IFaxFolder::TYPE_LOCAL_DRAFT);
    EXPECT_EQ(FaxVaultHelper::getDefaultSentFolder()->getType(), IFaxFolder::TYPE_LOCAL_SENT);
    EXPECT_EQ(FaxVaultHelper::getDefaultSentFailFolder()->getType(), IFaxFolder::TYPE_LOCAL_FAILED);
    EXPECT_EQ(FaxVaultHelper::getDefaultFlowFolder()->getCaption(), "收到的内部转发传真");
    EXPECT_EQ(
        FaxVaultHelper::saveFromLocal(IFaxFolder::TYPE_LOCAL_DRAFT, "", "", document("d.tif", "x")),
        1);
    // This root is not the fixture's own, which stays empty in this test, so TearDown would not
    // release it. It has to go here, before the configuration it was built with is cleared.
    FaxVaultHelper::clearFactory();
    EXPECT_EQ(FaxVaultHelper::getLocalAccess(), nullptr);
    EXPECT_EQ(FaxVaultHelper::getFactoryFolder(nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace faxtest::vault
