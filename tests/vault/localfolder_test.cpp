// The folders of a store file at folder level and the record operations they share: counters
// against a recount of the storages after every case (the fixture's TearDown), records moved,
// copied, deleted into the trash and restored, subfolders made, moved, renamed and deleted.

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "tests/vault/localstorefixture.h"

#include "common/faxapputils.h"
#include "resources/stringids.h"

namespace faxtest::vault {
namespace {

using Listener = fax::test::FakeStatusListener;

// Adds helpers that keep a fax, make a subfolder and act on a record by name. They report a
// failure with EXPECT and return a value anyway, so a test that depends on the result has to check
// it with ASSERT.
class LocalFolders : public LocalStore {
protected:
    // Stores a received fax in the folder and returns its stream's bytes.
    std::string keep(CLocalFileFolder* folder, const std::string& fileName,
                     const std::string& bytes) {
        std::unique_ptr<IFaxFile> fax(receivedFax(fileName));
        EXPECT_TRUE(folder->addFile(fax.get(), document(fileName, bytes))) << lastError();
        // The stream is named kMac followed by the file name, which is why tests look for kMac +
        // "fax000000002.tif" after keeping a fax under that file name.
        return streamBytes(folder, kMac + fileName);
    }

    // The new folder comes back through the data pointer of ACTION_ADD. child starts as null, so a
    // refused add that leaves it alone gives null to the caller.
    IFaxFolder* newSubfolder(IFaxFolder* parent, const std::string& name) {
        IFaxFolder* child = nullptr;
        EXPECT_TRUE(parent->handleFolder(IFaxFolder::ACTION_ADD, -1, name, &child)) << lastError();
        return child;
    }

    // Looks the record up in a fresh listing, then runs the action on a list of one. What data
    // means depends on the action: the target folder for a move or copy, a vector that receives
    // file paths for an open.
    int fileAction(IFaxFolder* folder, const std::string& name, unsigned action,
                   void* data = nullptr, int subCode = -1) {
        auto records = list(folder);
        IFaxFile* record = find(*records, name);
        // ASSERT macros return without a value and cannot be used in a function returning int,
        // hence the EXPECT followed by an explicit return.
        EXPECT_TRUE(record) << name;
        if (!record)
            return 0;
        // one holds a bare pointer taken from records, so records must stay in scope until
        // handleFiles is done.
        std::vector<IFaxFile*> one{record};
        return folder->handleFiles(&one, action, subCode, "", data);
    }
};

TEST_F(LocalFolders, AKeptFaxIsStoredUnreadAndCountedUpTheChain) {
    // Drops the events of the fixture's set-up, so those checked below come from keeping this fax.
    shell.listener().clear();
    const std::string bytes = faxtest::cfb::pattern(5000, 3);
    keep(inbox(), kFax, bytes);

    // One fax raises the unread count at two levels: the inbox and the store file above it. The
    // same two levels must each raise an event with code 1.
    EXPECT_EQ(inbox()->getFileCount(), 1);
    EXPECT_EQ(inbox()->getUnreadCount(), 1);
    EXPECT_EQ(store->getUnreadCount(), 1);
    // Each level that took the unread change tells the client.
    const auto events = shell.listener().folderEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), Listener::FolderEvent{1, inbox()}),
              events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), Listener::FolderEvent{1, store}),
              events.end());

    const std::string layout = storeCheck("inbox");
    EXPECT_NE(layout.find(kStream + " mask=0x10037 server=" + kIdentity.substr(0, 1)),
              std::string::npos)
        << layout;
    EXPECT_NE(layout.find(" line=" + kFax + "\t"), std::string::npos) << layout;
    // The pattern is 5000 bytes long, so the layout has to show doc=5000 followed by the checksum
    // of those same bytes.
    EXPECT_NE(layout.find("doc=5000:" + std::to_string(faxtest::cfb::checksum(bytes))),
              std::string::npos)
        << layout;
    const std::string bits = storeCheck("--bits");
    EXPECT_NE(bits.find("inbox records=1 unread=1"), std::string::npos) << bits;

    // The counters come back from the state bits when the file is opened again.
    open();
    EXPECT_EQ(inbox()->getFileCount(), 1);
    EXPECT_EQ(inbox()->getUnreadCount(), 1);
    auto records = list(inbox());
    // A fatal check, because the next lines index the first item.
    ASSERT_EQ(records->items.size(), 1u);
    EXPECT_EQ(records->items[0]->getLocalFileName(), kStream);
    EXPECT_EQ(records->items[0]->getStatus() & 1, 1);
}

// The steps form one sequence, each starting from the state the last one left, so their order
// matters. The unread count starts at 1 and goes 0, 0, 1, 1, 0, 0: repeating an action must not
// count a second time. The view update is expected only from the open that turns an unread record
// into a read one.
TEST_F(LocalFolders, ReadMarksChangeTheUnreadCountOnce) {
    keep(inbox(), kFax, "tiff bytes");
    struct Step {
        const char* name;
        unsigned action;
        int unreadAfter;
        bool hint;  // the client is told the record was read
    };
    const Step steps[] = {
        {"mark read", IFaxFolder::FILE_MARK_READ, 0, false},
        {"mark read again", IFaxFolder::FILE_MARK_READ, 0, false},
        {"mark unread", IFaxFolder::FILE_MARK_UNREAD, 1, false},
        {"mark unread again", IFaxFolder::FILE_MARK_UNREAD, 1, false},
        {"open", IFaxFolder::FILE_OPEN, 0, true},
        {"open again", IFaxFolder::FILE_OPEN, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared on each step, so that the number of view updates checked below belongs to this
        // step alone.
        shell.listener().clear();
        // Passed with each action for simplicity; its content is checked for FILE_OPEN only, which
        // must return one path to a file with the fax's bytes.
        std::vector<std::string> paths;
        EXPECT_TRUE(fileAction(inbox(), kStream, step.action, &paths)) << lastError();
        EXPECT_EQ(inbox()->getUnreadCount(), step.unreadAfter);
        EXPECT_EQ(store->getUnreadCount(), step.unreadAfter);
        EXPECT_EQ(shell.listener().viewUpdates().size(), step.hint ? 1u : 0u);
        if (step.action == IFaxFolder::FILE_OPEN) {
            ASSERT_EQ(paths.size(), 1u);
            EXPECT_EQ(fax::test::readFile(paths[0]), "tiff bytes");
        }
    }
    checkCounts();
}

// The temporary folder may be cleaned away while the client runs.
TEST_F(LocalFolders, OpeningMakesTheTemporaryFolderAgainWhenItIsGone) {
    keep(inbox(), kFax, "tiff bytes");
    std::error_code ec;
    // The error_code overload does not throw, so the test also goes on if the folder was not there
    // in the first place.
    fs::remove_all(CFaxAppUtils::getLocalTempDir(), ec);
    std::vector<std::string> paths;
    EXPECT_TRUE(fileAction(inbox(), kStream, IFaxFolder::FILE_OPEN, &paths)) << lastError();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(fax::test::readFile(paths[0]), "tiff bytes");
    EXPECT_EQ(inbox()->getUnreadCount(), 0);
}

// The unread mark moves with the record: the inbox goes from 1 to 0 and the trash from 0 to 1,
// while the store file above both stays at 1. Restoring reverses this and must give back the same
// stream, byte for byte.
TEST_F(LocalFolders, AnUnreadFaxDeletedToTheTrashTakesItsUnreadMarkAlong) {
    const std::string original = keep(inbox(), kFax, "page one");
    EXPECT_TRUE(fileAction(inbox(), kStream, IFaxFolder::FILE_DELETE)) << lastError();
    EXPECT_EQ(inbox()->getFileCount(), 0);
    EXPECT_EQ(inbox()->getUnreadCount(), 0);
    EXPECT_EQ(trash()->getFileCount(), 1);
    EXPECT_EQ(trash()->getUnreadCount(), 1);
    EXPECT_EQ(store->getUnreadCount(), 1);

    // The trash wraps the whole stream as a plain file named after its former place.
    const std::string layout = storeCheck("trash");
    EXPECT_NE(layout.find(kStream + " mask=0x10005 line=收件箱\\" + kStream + "\t\t\t\t"),
              std::string::npos)
        << layout;
    // In the trash the original stream starts at offset 4100, so the comparison skips what comes
    // before it. substr throws if the stream is shorter than that, which also fails the test.
    EXPECT_EQ(streamBytes(trash(), kStream).substr(4100), original);

    EXPECT_TRUE(fileAction(trash(), kStream, IFaxFolder::FILE_RESTORE)) << lastError();
    EXPECT_EQ(streamBytes(inbox(), kStream), original);
    EXPECT_EQ(inbox()->getUnreadCount(), 1);
    EXPECT_EQ(trash()->getFileCount(), 0);
    EXPECT_EQ(trash()->getUnreadCount(), 0);
}

// Two records with the same stream name come from different folders, so the trash has to tell them
// apart. The second is stored with a 0 appended, and its line still names the former folder and
// the unnumbered stream.
TEST_F(LocalFolders, TheSameNameDeletedTwiceGetsANumberAndBothComeBackWhole) {
    const std::string first = keep(inbox(), kFax, "first fax");
    ASSERT_TRUE(fileAction(inbox(), kStream, IFaxFolder::FILE_DELETE)) << lastError();
    IFaxFolder* sub = newSubfolder(inbox(), "clients");
    const std::string second = keep(dynamic_cast<CLocalFileFolder*>(sub), kFax, "second fax");
    ASSERT_TRUE(fileAction(sub, kStream, IFaxFolder::FILE_DELETE)) << lastError();

    EXPECT_EQ(trash()->getFileCount(), 2);
    const std::string layout = storeCheck("trash");
    EXPECT_NE(layout.find(kStream + "0 mask=0x10005 line=收件箱\\clients\\" + kStream),
              std::string::npos)
        << layout;

    // Each returns to its own folder; the numbered one keeps its number.
    EXPECT_TRUE(fileAction(trash(), kStream + "0", IFaxFolder::FILE_RESTORE)) << lastError();
    EXPECT_TRUE(fileAction(trash(), kStream, IFaxFolder::FILE_RESTORE)) << lastError();
    EXPECT_EQ(streamBytes(sub, kStream + "0"), second);
    EXPECT_EQ(streamBytes(inbox(), kStream), first);
    EXPECT_EQ(trash()->getFileCount(), 0);
    // One unread fax lies in the inbox itself and one in its subfolder; the inbox counts both.
    EXPECT_EQ(inbox()->getUnreadCount(), 2);
}

// A folder's counts include its subfolders. Before the move the inbox counts 3: two faxes of its
// own and one in the subfolder. The move replaces a record of the same name, so one record
// disappears and 2 remain; the copy then adds one, which gives 3 again.
TEST_F(LocalFolders, MovesAndCopiesCarryRecordsAndMarksAndReplaceByName) {
    IFaxFolder* sub = newSubfolder(inbox(), "kept");
    auto* target = dynamic_cast<CLocalFileFolder*>(sub);
    keep(inbox(), kFax, "inbox copy");
    keep(target, kFax, "older copy");
    keep(inbox(), "fax000000002.tif", "another");

    // Onto a record of the same name: replaced, not counted twice.
    EXPECT_TRUE(fileAction(inbox(), kStream, IFaxFolder::FILE_MOVE, sub)) << lastError();
    EXPECT_EQ(target->getFileCount(), 1);
    EXPECT_EQ(target->getUnreadCount(), 1);
    // The stream holds more than the document, so the test searches it for the text that tells the
    // moved fax from the one it replaced.
    EXPECT_NE(streamBytes(target, kStream).find("inbox copy"), std::string::npos);
    EXPECT_EQ(inbox()->getFileCount(), 2);  // the subfolder's record and the other fax

    EXPECT_TRUE(fileAction(inbox(), kMac + "fax000000002.tif", IFaxFolder::FILE_COPY, sub))
        << lastError();
    EXPECT_EQ(target->getFileCount(), 2);
    EXPECT_EQ(target->getUnreadCount(), 2);
    EXPECT_EQ(inbox()->getFileCount(), 3);
    EXPECT_EQ(inbox()->getUnreadCount(), 3);
}

TEST_F(LocalFolders, FailedMovesLeaveTheRecordWhereItWas) {
    keep(inbox(), kFax, "stays");
    IFaxFolder* sub = newSubfolder(inbox(), "target");
    struct Case {
        const char* name;
        IFaxFolder* target;
        std::string error;  // empty: the storage layer's own
    };
    // This folder reports the inbox type but is no local file folder, so a target's type alone
    // must not be enough to accept it.
    SourceFolder foreign(IFaxFolder::TYPE_LOCAL_INBOX, false);
    const Case cases[] = {
        {"no target", nullptr, text(fax::strid::BAD_FILE_ARGUMENT)},
        {"not a local folder", &foreign, text(fax::strid::BAD_FILE_ARGUMENT)},
        {"the trash", trash(), text(fax::strid::BAD_FILE_ARGUMENT)},
        {"record held open", sub, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearError();
        auto records = list(inbox());
        std::vector<IFaxFile*> one{find(*records, kStream)};
        ASSERT_TRUE(one[0]);
        std::unique_ptr<CStorageAccess::Stream> held;
        // An empty error text also marks the case in which the test itself holds the record's
        // stream open, which has to make the move fail in the storage layer.
        if (c.error.empty()) {
            ASSERT_TRUE(inbox()->getStorage()->openRecordStream(kStream, &held));
        }
        // The result is kept in a variable so that the stream can be closed before the checks,
        // which read the same record again.
        const int moved = inbox()->handleFiles(&one, IFaxFolder::FILE_MOVE, -1, "", c.target);
        held.reset();
        EXPECT_FALSE(moved);
        if (!c.error.empty())
            EXPECT_EQ(lastError(), c.error);
        else
            EXPECT_FALSE(lastError().empty());
        EXPECT_NE(streamBytes(inbox(), kStream), "<missing>");
        checkCounts();
    }
}

// The source file lies in a directory that does not exist, so storing fails for a new name and for
// a name already kept. The kept fax is marked read first: the expected unread count is then 0, and
// a fax counted by mistake would show.
TEST_F(LocalFolders, AFaxThatCannotBeStoredChangesNothing) {
    keep(inbox(), kFax, "the first copy");
    ASSERT_TRUE(fileAction(inbox(), kStream, IFaxFolder::FILE_MARK_READ));
    // Taken after the read mark, so the later comparison is with the stream in its latest state.
    const std::string kept = streamBytes(inbox(), kStream);
    struct Case {
        const char* name;
        std::string fileName;
    };
    const Case cases[] = {
        {"a new fax", "fax000000002.tif"},
        {"over a kept one", kFax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearError();
        std::unique_ptr<IFaxFile> fax(receivedFax(c.fileName));
        const std::string missing = (fs::current_path() / "nowhere" / c.fileName).string();
        EXPECT_FALSE(inbox()->addFile(fax.get(), missing));
        EXPECT_EQ(lastError(),
                  fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {missing}));
        EXPECT_EQ(inbox()->getFileCount(), 1);
        EXPECT_EQ(inbox()->getUnreadCount(), 0);
        EXPECT_EQ(streamBytes(inbox(), kStream), kept);
        checkCounts();
    }
}

TEST_F(LocalFolders, EveryRecordIsTriedAndAnEmptyListFails) {
    keep(inbox(), kFax, "one");
    std::unique_ptr<IFaxFile> missing(receivedFax("fax000000099.tif"));
    auto records = list(inbox());
    // The record that cannot be found comes first, which shows that a failure does not end the
    // loop: the call as a whole returns false, yet the second record is deleted.
    std::vector<IFaxFile*> both{missing.get(), records->items[0]};
    EXPECT_FALSE(inbox()->handleFiles(&both, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr));
    EXPECT_EQ(inbox()->getFileCount(), 0);
    EXPECT_EQ(streamBytes(inbox(), kStream), "<missing>");

    // A known text is put in as the last error. If it is still there after the call, the empty
    // list failed without reporting an error of its own.
    FaxErrorHelper::setException(0, "before", "");
    std::vector<IFaxFile*> none;
    EXPECT_FALSE(inbox()->handleFiles(&none, IFaxFolder::FILE_DELETE, -1, "", nullptr));
    EXPECT_EQ(lastError(), "before");
    EXPECT_FALSE(inbox()->handleFiles({"x"}, nullptr, IFaxFolder::FILE_DELETE, -1, "", nullptr));
    EXPECT_EQ(lastError(), text(fax::strid::UNSUPPORTED_FILE_ACTION));
}

// Each refused add has to leave the out pointer null, the number of children unchanged and an
// error behind. The name check ignores case, so "a" collides with the existing "A".
TEST_F(LocalFolders, NewSubfoldersAreRefusedWhereTheyCannotBe) {
    // A folder whose storage could not be opened holds nothing.
    CLocalInboxFolder bare(store, nullptr, &shell, "bare", "bare");
    IFaxFolder* made = newSubfolder(inbox(), "A");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getAction(), 0x67u);
    EXPECT_EQ(inbox()->getAction(), 0x1u);
    struct Case {
        const char* name;
        IFaxFolder* folder;
        std::string folderName;
        std::string error;  // empty: the storage layer's own
    };
    // A compound file allows at most 31 characters in a storage name and no slash, so 32 letters
    // and "a/b" fail below the folder level. For these two the test only asks that some message is
    // set.
    const Case cases[] = {
        {"taken name", inbox(), "A", text(fax::strid::SUBFOLDER_EXISTS)},
        {"taken in another case", inbox(), "a", text(fax::strid::SUBFOLDER_EXISTS)},
        {"outbox", outbox(), "B", text(fax::strid::NO_RIGHT_NEW_SUBFOLDER)},
        {"trash", trash(), "B", text(fax::strid::NO_RIGHT_NEW_SUBFOLDER)},
        {"flow", flow(), "B", text(fax::strid::NO_RIGHT_NEW_SUBFOLDER)},
        {"store file", store, "B", text(fax::strid::NO_RIGHT_NEW_SUBFOLDER)},
        {"folder without storage", &bare, "B", text(fax::strid::UNSUPPORTED_FOLDER_ACTION)},
        {"name a compound file cannot hold", inbox(), "a/b", ""},
        {"name too long", inbox(), std::string(32, 'n'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearError();
        const int children = c.folder->getChildCount();
        IFaxFolder* child = nullptr;
        EXPECT_FALSE(c.folder->handleFolder(IFaxFolder::ACTION_ADD, -1, c.folderName, &child));
        EXPECT_EQ(child, nullptr);
        if (c.error.empty())
            EXPECT_FALSE(lastError().empty());
        else
            EXPECT_EQ(lastError(), c.error);
        EXPECT_EQ(c.folder->getChildCount(), children);
    }
    // Without a place to return the new folder, the add is refused before the name matters: "C"
    // would have been free.
    EXPECT_FALSE(inbox()->handleFolder(IFaxFolder::ACTION_ADD, -1, "C", nullptr));
    EXPECT_EQ(lastError(), text(fax::strid::BAD_FOLDER_ARGUMENT));
}

// Folder A counts 2 files, its own and the one in A1, but 1 unread, since the fax in A1 is marked
// read. These counts have to travel with A when it moves.
TEST_F(LocalFolders, AFolderMovesWithItsCountsButNeverBelowItself) {
    IFaxFolder* a = newSubfolder(inbox(), "A");
    IFaxFolder* b = newSubfolder(inbox(), "B");
    IFaxFolder* below = newSubfolder(a, "A1");
    keep(dynamic_cast<CLocalFileFolder*>(a), kFax, "one");
    keep(dynamic_cast<CLocalFileFolder*>(below), "fax000000002.tif", "two");
    ASSERT_TRUE(fileAction(below, kMac + "fax000000002.tif", IFaxFolder::FILE_MARK_READ));
    EXPECT_EQ(a->getFileCount(), 2);
    EXPECT_EQ(a->getUnreadCount(), 1);

    IFaxFolder* holder = newSubfolder(inbox(), "holder");
    // Named in lower case on purpose: moving A into this holder must fail just as it would with a
    // subfolder "A".
    newSubfolder(holder, "a");
    struct Refused {
        const char* name;
        IFaxFolder* target;
        unsigned error;
    };
    const Refused refused[] = {
        {"itself", a, fax::strid::CANNOT_MOVE_INTO_SUBFOLDER},
        {"its own subfolder", below, fax::strid::CANNOT_MOVE_INTO_SUBFOLDER},
        // A folder of another kind would show the moved records under the wrong kind.
        {"another kind", draft(), fax::strid::BAD_FOLDER_ARGUMENT},
        {"a leaf", outbox(), fax::strid::BAD_FOLDER_ARGUMENT},
        {"name taken there", holder, fax::strid::SUBFOLDER_EXISTS},
    };
    // After each refusal the folder must still hang under the inbox with both files counted, so
    // the next row starts from the same state.
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        clearError();
        EXPECT_FALSE(a->handleFolder(IFaxFolder::ACTION_MOVE, -1, "", r.target));
        EXPECT_EQ(lastError(), text(r.error));
        EXPECT_EQ(a->getParent(), inbox());
        EXPECT_EQ(a->getFileCount(), 2);
    }

    EXPECT_TRUE(a->handleFolder(IFaxFolder::ACTION_MOVE, -1, "", b)) << lastError();
    EXPECT_EQ(a->getParent(), b);
    // B takes over A's 2 files and 1 unread. The inbox stays at 2, because the move took place
    // below it; adding A's files without first taking them off would show as 4.
    EXPECT_EQ(b->getFileCount(), 2);
    EXPECT_EQ(b->getUnreadCount(), 1);
    EXPECT_EQ(holder->getFileCount(), 0);
    EXPECT_EQ(inbox()->getFileCount(), 2);
    EXPECT_EQ(store->getFileCount(), 2);
    EXPECT_NE(a->getFullPath().find("\\inbox\\B\\A"), std::string::npos) << a->getFullPath();
    // Its subfolders are built again from the storage.
    ASSERT_EQ(a->getChildCount(), 1);
    // A1 is reached through its new parent and not through below, which points to the object from
    // before the move.
    EXPECT_EQ(a->getChild(0)->getFileCount(), 1);
    // A result of 0 means the listing starts with this record. Its mask is 0x37, while the unread
    // fax in the first test shows 0x10037.
    EXPECT_EQ(storeCheck("inbox/B/A/A1").find(kMac + "fax000000002.tif mask=0x37"), 0u);
}

TEST_F(LocalFolders, RenameKeepsTheRecords) {
    IFaxFolder* a = newSubfolder(inbox(), "A");
    keep(dynamic_cast<CLocalFileFolder*>(a), kFax, "one");
    newSubfolder(a, "inner");
    newSubfolder(inbox(), "taken");
    // Refused because a sibling has the name already; the caption must stay as it was.
    EXPECT_FALSE(a->handleFolder(IFaxFolder::ACTION_RENAME, -1, "taken", nullptr));
    EXPECT_EQ(a->getCaption(), "A");
    // Cleared after the failed attempt, so the event found below can only come from the rename
    // that worked.
    shell.listener().clear();
    EXPECT_TRUE(a->handleFolder(IFaxFolder::ACTION_RENAME, -1, "客户", nullptr)) << lastError();
    EXPECT_EQ(a->getCaption(), "客户");
    // The client shows the new caption.
    const auto events = shell.listener().folderEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), Listener::FolderEvent{1, a}), events.end());
    EXPECT_EQ(a->getPath(), "客户");
    EXPECT_EQ(list(a)->items.size(), 1u);
    EXPECT_EQ(a->getChildCount(), 1);
    // The standard folders have no rename.
    EXPECT_FALSE(inbox()->handleFolder(IFaxFolder::ACTION_RENAME, -1, "x", nullptr));
    EXPECT_EQ(inbox()->getPath(), "inbox");
}

// A deleted folder counts as one file in the trash and adds nothing to its unread count, although
// it holds three unread faxes. After the restore the inbox has to count 3 files and 3 unread
// again.
TEST_F(LocalFolders, AFolderInTheTrashIsOneEntryAndComesBackWhole) {
    IFaxFolder* a = newSubfolder(inbox(), "A");
    newSubfolder(a, "A1");
    keep(dynamic_cast<CLocalFileFolder*>(a), kFax, "one");
    keep(dynamic_cast<CLocalFileFolder*>(a->getChild(0)), "fax000000002.tif", "two");
    keep(dynamic_cast<CLocalFileFolder*>(a->getChild(0)), "fax000000003.tif", "three");

    EXPECT_TRUE(a->handleFolder(IFaxFolder::ACTION_REMOVE, -1, "", nullptr)) << lastError();
    EXPECT_EQ(inbox()->getChildCount(), 0);
    EXPECT_EQ(inbox()->getFileCount(), 0);
    EXPECT_EQ(trash()->getFileCount(), 1);
    EXPECT_EQ(trash()->getUnreadCount(), 0);
    auto entries = list(trash());
    ASSERT_EQ(entries->items.size(), 1u);
    IFaxNormalFileData* entry = FaxFileHelper::getNormalFileProperty(entries->items[0]);
    // The entry is the folder's caption path with a backslash at its end, where the line of a
    // deleted record ends in the stream name.
    EXPECT_EQ(entry->getFileName(), "收件箱\\A\\");
    EXPECT_FALSE(entry->getModifyTime().empty());
    checkCounts();

    // A folder of that name made meanwhile keeps its place; the entry stays in the trash.
    IFaxFolder* again = newSubfolder(inbox(), "a");
    std::vector<IFaxFile*> one{entries->items[0]};
    clearError();
    EXPECT_FALSE(trash()->handleFiles(&one, IFaxFolder::FILE_RESTORE, -1, "", nullptr));
    EXPECT_EQ(lastError(), text(fax::strid::SUBFOLDER_EXISTS));
    EXPECT_EQ(trash()->getFileCount(), 1);
    EXPECT_EQ(list(trash())->items.size(), 1u);
    // Deleted for good and not into the trash: this frees the name, and the trash still holds just
    // the one entry to restore.
    ASSERT_TRUE(again->handleFolder(IFaxFolder::ACTION_DELETE, -1, "", nullptr));

    EXPECT_TRUE(trash()->handleFiles(&one, IFaxFolder::FILE_RESTORE, -1, "", nullptr))
        << lastError();
    EXPECT_EQ(trash()->getFileCount(), 0);
    EXPECT_EQ(inbox()->getFileCount(), 3);
    EXPECT_EQ(inbox()->getUnreadCount(), 3);
    ASSERT_EQ(inbox()->getChildCount(), 1);
    // The folder is fetched again from the inbox, since the restore builds a new object; a still
    // points to the one from before the removal.
    IFaxFolder* back = inbox()->getChild(0);
    EXPECT_EQ(back->getCaption(), "A");
    ASSERT_EQ(back->getChildCount(), 1);
    EXPECT_EQ(list(back->getChild(0))->items.size(), 2u);
    // The mark of the trash is gone from the restored storage.
    EXPECT_EQ(storeCheck("inbox/A").find("trash "), std::string::npos);
}

// Both deletions happen while the folder is still called A, so both entries remember a path
// through A. The rename then leaves those paths without a folder. Each restore must fail with the
// two-part message and keep its entry.
TEST_F(LocalFolders, RestoringIntoAFolderThatIsGoneFailsAndKeepsTheEntry) {
    IFaxFolder* a = newSubfolder(inbox(), "A");
    IFaxFolder* b = newSubfolder(a, "B");
    keep(dynamic_cast<CLocalFileFolder*>(a), kFax, "one");
    ASSERT_TRUE(b->handleFolder(IFaxFolder::ACTION_REMOVE, -1, "", nullptr));
    ASSERT_TRUE(fileAction(a, kStream, IFaxFolder::FILE_DELETE));
    ASSERT_TRUE(a->handleFolder(IFaxFolder::ACTION_RENAME, -1, "A-renamed", nullptr));

    auto entries = list(trash());
    ASSERT_EQ(entries->items.size(), 2u);
    for (IFaxFile* entry : entries->items) {
        SCOPED_TRACE(entry->getLocalFileName());
        clearError();
        std::vector<IFaxFile*> one{entry};
        EXPECT_FALSE(trash()->handleFiles(&one, IFaxFolder::FILE_RESTORE, -1, "", nullptr));
        EXPECT_EQ(lastError(), text(fax::strid::CANNOT_RESTORE_DELETED) + "\n" +
                                   text(fax::strid::DELETED_PARENT_MISSING));
    }
    EXPECT_EQ(trash()->getFileCount(), 2);
    EXPECT_EQ(list(trash())->items.size(), 2u);
}

TEST_F(LocalFolders, DeletingForGoodAndEmptyingTheTrash) {
    // Emptying a trash that holds nothing counts as success.
    EXPECT_TRUE(trash()->handleFolder(IFaxFolder::ACTION_EMPTY_TRASH, -1, "", nullptr));
    EXPECT_EQ(trash()->getAction(), 0x8u);

    IFaxFolder* a = newSubfolder(inbox(), "A");
    keep(dynamic_cast<CLocalFileFolder*>(a), kFax, "one");
    IFaxFolder* gone = newSubfolder(inbox(), "gone");
    keep(dynamic_cast<CLocalFileFolder*>(gone), kFax, "two");
    EXPECT_TRUE(gone->handleFolder(IFaxFolder::ACTION_DELETE, -1, "", nullptr)) << lastError();
    // ACTION_DELETE goes past the trash: of the two faxes only the one in A is left, and the trash
    // count stays at 0.
    EXPECT_EQ(inbox()->getFileCount(), 1);
    EXPECT_EQ(trash()->getFileCount(), 0);

    // A draft whose name begins like a folder kept in the trash is still a record there.
    ASSERT_TRUE(draft()->importFile("", document("trash1", "draft")));
    ASSERT_TRUE(fileAction(draft(), "trash1", IFaxFolder::FILE_DELETE)) << lastError();
    ASSERT_TRUE(fileAction(a, kStream, IFaxFolder::FILE_DELETE));
    ASSERT_TRUE(a->handleFolder(IFaxFolder::ACTION_REMOVE, -1, "", nullptr));
    // The three entries are the draft, the fax and the folder A, which was empty by the time it
    // was removed. Only the fax was unread, so the unread count is 1.
    EXPECT_EQ(trash()->getFileCount(), 3);
    EXPECT_EQ(trash()->getUnreadCount(), 1);
    checkCounts();

    EXPECT_TRUE(trash()->handleFolder(IFaxFolder::ACTION_EMPTY_TRASH, -1, "", nullptr))
        << lastError();
    EXPECT_EQ(trash()->getFileCount(), 0);
    EXPECT_EQ(trash()->getUnreadCount(), 0);
    EXPECT_EQ(store->getFileCount(), 0);
    EXPECT_EQ(storeCheck("trash"), "");
}

// Checks the action mask of each standard folder and of a subfolder made in it. The mask 0x63
// under the archive is 0x67 without 0x4, and the end of the test shows the effect: an archive
// subfolder can be removed into the trash but not deleted for good.
TEST_F(LocalFolders, MasksOfTheStandardFoldersAndTheirSubfolders) {
    struct Case {
        const char* name;
        CLocalFileFolder* folder;
        unsigned own;
        unsigned subfolder;  // 0: no subfolders
    };
    const Case cases[] = {
        {"inbox", inbox(), 0x1, 0x67},     {"draft", draft(), 0x1, 0x67},
        {"sent", sent(), 0x1, 0x67},       {"failed", failed(), 0x1, 0x67},
        {"archive", archive(), 0x1, 0x63}, {"outbox", outbox(), 0x0, 0},
        {"flow", flow(), 0x0, 0},          {"trash", trash(), 0x8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.folder->getAction(), c.own);
        EXPECT_TRUE(c.folder->isCatgory(IFaxFolder::CATGORY_LOCAL));
        EXPECT_TRUE(c.folder->isCatgory(IFaxFolder::CATGORY_FILES));
        // Folders that take no subfolders must report themselves as leaves, and the rest of the
        // row does not apply to them.
        if (!c.subfolder) {
            EXPECT_EQ(c.folder->getState(), IFaxFolder::STATE_LEAF);
            continue;
        }
        IFaxFolder* sub = newSubfolder(c.folder, "sub");
        ASSERT_TRUE(sub);
        // A subfolder has the type of its parent, so the type alone does not tell the two apart,
        // while the mask does.
        EXPECT_EQ(sub->getType(), c.folder->getType());
        EXPECT_EQ(sub->getAction(), c.subfolder);
    }
    // Without the bit the action does nothing and says nothing.
    IFaxFolder* archived = archive()->getChild(0);
    // The folder acted on is the "sub" which the archive row of the loop made. The preset error
    // shows that the refused delete leaves the last error alone.
    FaxErrorHelper::setException(0, "before", "");
    EXPECT_FALSE(archived->handleFolder(IFaxFolder::ACTION_DELETE, -1, "", nullptr));
    EXPECT_EQ(lastError(), "before");
    EXPECT_TRUE(archived->handleFolder(IFaxFolder::ACTION_REMOVE, -1, "", nullptr));
}

// Caption paths use the displayed names and are looked up within the store file, even when the
// search starts from the trash. Blanks around the path and a missing final backslash are accepted.
// An empty path gives the store itself and an unknown one gives null.
TEST_F(LocalFolders, CaptionPathsAndFullPathsFindTheirFolders) {
    IFaxFolder* a = newSubfolder(inbox(), "A");
    IFaxFolder* b = newSubfolder(a, "B");
    EXPECT_EQ(CLocalFileFolder::getCaptionPath(b), "收件箱\\A\\B\\");
    EXPECT_EQ(CLocalFileFolder::findFolderByCaptionPath(trash(), " 收件箱\\A\\B "), b);
    EXPECT_EQ(CLocalFileFolder::findFolderByCaptionPath(trash(), ""), store);
    EXPECT_EQ(CLocalFileFolder::findFolderByCaptionPath(trash(), "收件箱\\X"), nullptr);
    // Full paths use the storage names, such as inbox, and start below the folder given. A path
    // that is not found gives back that starting folder and not null, so a caller has to compare
    // the result to notice a miss.
    EXPECT_EQ(CLocalFileFolder::findFolderByPath(root.get(), "inbox\\A\\B"), b);
    EXPECT_EQ(CLocalFileFolder::findFolderByPath(root.get(), "inbox\\Z"), root.get());
    EXPECT_EQ(dynamic_cast<CLocalFileFolder*>(b)->getStoreFolder(), store);
    EXPECT_EQ(dynamic_cast<CLocalFileFolder*>(b)->getRootFolder(), root.get());
}

TEST_F(LocalFolders, CountersNeverGoBelowZero) {
    keep(inbox(), kFax, "one");
    ASSERT_TRUE(fileAction(inbox(), kStream, IFaxFolder::FILE_MARK_READ));
    for (int i = 0; i < 3; ++i)
        inbox()->addUnreadCount(-1);
    // The count is 1, and 1 - 5 would be -4. The expected result is 1 and not 0, so a change that
    // is too large is dropped whole instead of being cut off at zero.
    inbox()->addFileCount(-5);
    EXPECT_EQ(inbox()->getUnreadCount(), 0);
    EXPECT_EQ(inbox()->getFileCount(), 1);
    EXPECT_EQ(store->getFileCount(), 1);
}

// Two threads list, mark and move the same six faxes. A record listed by one thread may have been
// moved by the other before it is acted on, so the single calls may fail and their results are not
// checked. What must hold is that no fax is lost or counted twice.
TEST_F(LocalFolders, WorkersAndTheUserInterfaceShareTheStore) {
    IFaxFolder* sub = newSubfolder(inbox(), "sub");
    for (int i = 0; i < 6; ++i)
        keep(inbox(), "fax00000000" + std::to_string(i) + ".tif", "page");
    // A worker marks and unmarks while the other thread moves the faxes back and forth.
    std::thread worker([&] {
        for (int round = 0; round < 20; ++round) {
            // Each round lists into its own holder, so the two threads share the store but not
            // their record objects.
            fax::OwnedRecords records;
            inbox()->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &records.items);
            inbox()->handleFiles(
                &records.items,
                round % 2 ? IFaxFolder::FILE_MARK_READ : IFaxFolder::FILE_MARK_UNREAD, -1, "",
                nullptr);
        }
    });
    for (int round = 0; round < 20; ++round) {
        // Even rounds move out of the inbox and odd rounds move back.
        IFaxFolder* from = round % 2 ? sub : inbox();
        IFaxFolder* to = round % 2 ? inbox() : sub;
        fax::OwnedRecords records;
        from->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &records.items);
        from->handleFiles(&records.items, IFaxFolder::FILE_MOVE, -1, "", to);
    }
    // Joined before the counts are read, so that no action is still running. The inbox counts its
    // subfolder as well, so the total is 6 wherever the faxes ended up.
    worker.join();
    EXPECT_EQ(inbox()->getFileCount(), 6);
    checkCounts();
}

// The folder hangs directly under the root, although its storage lies in the store's file, so
// there is no store folder above it to provide a trash. Both kinds of deletion must fail and leave
// the record and the subfolder in place.
TEST_F(LocalFolders, WithoutATrashNothingIsDeletedIntoIt) {
    // A folder outside any store file has no trash of its own.
    CLocalInboxFolder lonely(root.get(), store->getStorage()->createFolder("lonely"), &shell,
                             "lonely", "lonely");
    keep(&lonely, kFax, "stays");
    IFaxFolder* sub = newSubfolder(&lonely, "sub");
    ASSERT_TRUE(sub);
    struct Case {
        const char* name;
        std::function<int()> deleteIt;
        unsigned error;
    };
    const Case cases[] = {
        {"record", [&] { return fileAction(&lonely, kStream, IFaxFolder::FILE_DELETE); },
         fax::strid::UNSUPPORTED_FILE_ACTION},
        {"folder", [&] { return sub->handleFolder(IFaxFolder::ACTION_REMOVE, -1, "", nullptr); },
         fax::strid::UNSUPPORTED_FOLDER_ACTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearError();
        EXPECT_FALSE(c.deleteIt());
        EXPECT_EQ(lastError(), text(c.error));
    }
    EXPECT_EQ(lonely.getFileCount(), 1);
    EXPECT_EQ(lonely.getChildCount(), 1);
    EXPECT_NE(streamBytes(&lonely, kStream), "<missing>");
    // This folder is a local object, gone before the fixture's TearDown runs, so its counters are
    // compared with its storage here.
    recount(lonely.getStorage(), &lonely, false, "lonely");
}

TEST_F(LocalFolders, AFolderBackFromTheTrashIsCountedEvenWhenItCannotBeShown) {
    IFaxFolder* a = newSubfolder(inbox(), "A");
    keep(dynamic_cast<CLocalFileFolder*>(a), kFax, "one");
    keep(dynamic_cast<CLocalFileFolder*>(a), "fax000000002.tif", "two");
    ASSERT_TRUE(a->handleFolder(IFaxFolder::ACTION_REMOVE, -1, "", nullptr)) << lastError();
    // Its former place now says the outbox, which makes no subfolders: the storage goes back
    // there, but no folder object can be made for it.
    {
        // The block closes this storage again before the restore, which has to work on it. trash0
        // is the storage under which the removed folder is kept.
        auto kept = trash()->getStorage()->openFolder("trash0");
        ASSERT_TRUE(kept);
        ASSERT_TRUE(kept->writeValue(CLocalFileFolder::TRASH_VALUE,
                                     "发件箱\\A\\\t\t\t\t2026.12.17 10:00:00"));
    }
    // Listed only after the value was changed, so that the entry carries the new path.
    auto entries = list(trash());
    ASSERT_EQ(entries->items.size(), 1u);
    std::vector<IFaxFile*> one{entries->items[0]};
    clearError();
    // The call reports failure because no folder object could be made, even though the storage
    // itself has already moved. The counters have to follow the storage: 2 files and 2 unread
    // leave for the outbox.
    EXPECT_FALSE(trash()->handleFiles(&one, IFaxFolder::FILE_RESTORE, -1, "", nullptr));
    EXPECT_EQ(lastError(), text(fax::strid::UNSUPPORTED_FOLDER_ACTION));
    // Where the records are, they are counted; the trash is empty and its mark is gone.
    EXPECT_EQ(trash()->getFileCount(), 0);
    EXPECT_EQ(outbox()->getFileCount(), 2);
    EXPECT_EQ(outbox()->getUnreadCount(), 2);
    EXPECT_EQ(store->getFileCount(), 2);
    EXPECT_EQ(storeCheck("outbox/A").find("trash "), std::string::npos);
    checkCounts();
}

// The client's sink as its main window runs it: the raising thread waits while the
// user-interface thread updates the views, and the views read the store. Each wait is
// bounded; one that runs out is a deadlock.
class ViewsOnTheirOwnThread {
public:
    explicit ViewsOnTheirOwnThread(Listener& listener) : m_listener(listener) {
        listener.setFolderEventHook(
            [this](int, IFaxFolder* folder) { update([folder] { readBack(folder); }); });
        // The object is cast only for HINT_LOCAL_READ, where it is a LOCAL_READ_DATA; other hints
        // pass a null folder, which readBack ignores. The folder is taken out before the task
        // starts, so a late task does not depend on the object still existing.
        listener.setViewUpdateHook([this](int hint, CObject* object) {
            IFaxFolder* folder = hint == CLocalFileFolder::HINT_LOCAL_READ
                                     ? static_cast<LOCAL_READ_DATA*>(object)->folder
                                     : nullptr;
            update([folder] { readBack(folder); });
        });
    }
    ~ViewsOnTheirOwnThread() {
        // The hooks capture this object, so they are removed before it goes. After that the late
        // tasks are awaited, because they still use folders of the store.
        m_listener.setFolderEventHook(nullptr);
        m_listener.setViewUpdateHook(nullptr);
        for (auto& late : m_late)
            late.wait();
    }

    // Both counters are plain integers changed on the thread that raises the event. A case that
    // uses a worker joins it before they are read.
    int updates = 0;
    int stuck = 0;

private:
    void update(std::function<void()> views) {
        // The async policy forces a separate thread. A deferred task would not start during
        // wait_for and would be reported as stuck.
        auto done = std::async(std::launch::async, std::move(views));
        ++updates;
        if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // The future must be kept and not dropped here: the destructor of a future from
            // std::async waits for its task, and this thread may hold the very store the task is
            // waiting for.
            ++stuck;
            // It ends once the store is let go.
            m_late.push_back(std::move(done));
        }
    }
    // What a folder view reads on an update: the folder's counts and its records.
    static void readBack(IFaxFolder* folder) {
        // No folder means nothing to read, but the update has still been counted.
        if (!folder)
            return;
        fax::OwnedRecords records;
        // The results of these calls are of no interest. They are made because they read the store
        // and would hang if the raising thread still held it.
        folder->getCaption();
        folder->getFileCount();
        folder->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &records.items);
    }

    Listener& m_listener;
    std::vector<std::future<void>> m_late;
};

TEST_F(LocalFolders, EventsReachTheViewsOnlyOnceTheStoreIsLetGo) {
    IFaxFolder* a = newSubfolder(inbox(), "A");
    IFaxFolder* b = newSubfolder(inbox(), "B");
    IFaxFolder* gone = newSubfolder(a, "gone");
    keep(dynamic_cast<CLocalFileFolder*>(gone), "fax000000002.tif", "two");
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    // The rows build on each other: the fax kept first is the one opened next, A loses its
    // subfolder, moves into B, and goes to the trash inside B. Changing their order would leave
    // later rows without their folders.
    const Case cases[] = {
        {"a worker keeps a fax", [&] { std::thread([&] { keep(inbox(), kFax, "one"); }).join(); }},
        {"a fax is opened",
         [&] {
             std::vector<std::string> paths;
             EXPECT_TRUE(fileAction(inbox(), kStream, IFaxFolder::FILE_OPEN, &paths));
         }},
        {"a folder is deleted for good",
         [&] { EXPECT_TRUE(gone->handleFolder(IFaxFolder::ACTION_DELETE, -1, "", nullptr)); }},
        {"a folder moves",
         [&] { EXPECT_TRUE(a->handleFolder(IFaxFolder::ACTION_MOVE, -1, "", b)); }},
        {"a folder goes to the trash",
         [&] { EXPECT_TRUE(b->handleFolder(IFaxFolder::ACTION_REMOVE, -1, "", nullptr)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.listener().clear();
        // Made anew for each case, so the counters start at zero. It is destroyed at the end of
        // the round, before the next case clears the listener.
        ViewsOnTheirOwnThread views(shell.listener());
        c.run();
        // Without this check a case that raised no event would pass, having proved nothing about
        // the lock.
        EXPECT_GT(views.updates, 0);
        EXPECT_EQ(views.stuck, 0);
    }
    // Each level's event comes after its own change, in the order of the changes.
    shell.listener().clear();
    std::vector<int> seen;
    // The hook reads the count at the moment of the event. An event sent before its change would
    // show the old number.
    shell.listener().setFolderEventHook([&](int code, IFaxFolder* folder) {
        if (code == 1 && folder == inbox())
            seen.push_back(folder->getUnreadCount());
    });
    keep(inbox(), "fax000000003.tif", "three");
    ASSERT_TRUE(fileAction(inbox(), kMac + "fax000000003.tif", IFaxFolder::FILE_MARK_READ));
    // Removed before the comparison, because the hook refers to the local vector and must not
    // outlive it.
    shell.listener().setFolderEventHook(nullptr);
    // The inbox has no unread fax left by now: the first one was opened and the folders with the
    // others are gone. Keeping a fax therefore shows 1, and marking it read shows 0.
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace faxtest::vault
