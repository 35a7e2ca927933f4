/*
 * Checks the folder tree's base classes through small test folders whose expansion, listing and
 * file actions are scripted, with a fake shell whose listener records the folder events. A folder
 * is expanded once, by a getter or by request, and its state then remembers the outcome, even a
 * failed one. Changes to the children raise events in a fixed order, which a hold can delay. A
 * parent owns its children, while listed records belong to whoever asked for them. Refused actions
 * and escaping exceptions return 0 and leave their text in the last-error store.
 */
#include "common/faxfolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/faxdatafolder.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilefolder.h"
#include "common/folderevents.h"
#include "ifaxfile.h"
#include "ifaxuser.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/support/fakeshell.h"

namespace {

using Event = fax::test::FakeStatusListener::FolderEvent;
using Listener = IFaxShell::IFaxStatusListener;

// A folder of subfolders whose expansion is scripted by the test.
class TreeFolder : public CFaxDataFolder {
public:
    // The same text serves as path and caption. The counter is optional and must outlive the
    // folder, since the destructor writes to it.
    TreeFolder(IFaxShell* shell, IFaxFolder* parent, const std::string& path,
               int* destroyed = nullptr)
        : CFaxDataFolder(shell, parent, TYPE_LOCAL_ROOT, path, path), m_destroyed(destroyed) {}
    ~TreeFolder() override {
        if (m_destroyed)
            ++*m_destroyed;
    }

    using CFaxFolder::addChild;
    using CFaxFolder::deleteChild;
    using CFaxFolder::swapChild;

    std::vector<int> expansions;            // the `requested` argument of each expansion
    std::function<int(TreeFolder&)> build;  // builds the children; none: nothing, FALSE

private:
    int onExpanding(int requested) override {
        // Noted before build runs, so an expansion that throws or builds nothing is counted too.
        expansions.push_back(requested);
        return build ? build(*this) : 0;
    }
    int* m_destroyed;
};

// A record that counts its own deletion.
class OwnedRecord : public IFaxFile {
public:
    // The counter belongs to the folder that lists the record, so that folder must outlive the
    // record.
    OwnedRecord(std::string owner, int* deleted) : m_owner(std::move(owner)), m_deleted(deleted) {}
    ~OwnedRecord() override { ++*m_deleted; }
    std::string getOwner() override { return m_owner; }
    // From here on the answers are neutral; the tests tell records apart by owner only.
    std::string getOwnerName() override { return {}; }
    void setOwnerName(const std::string&) override {}
    std::string getServerHost() override { return {}; }
    std::string getServerDisplayName() override { return {}; }
    std::string getServerLogin() override { return {}; }
    std::string getServerIdentity() override { return {}; }
    std::string getLocalLine() override { return {}; }
    unsigned getAction() override { return 0; }
    int getOrigin() override { return 0; }
    IFaxFolder::ENUM_TYPE getFolderType() override { return IFaxFolder::TYPE_NONE; }
    bool isFolderCategory(IFaxFolder::ENUM_CATGORY) override { return false; }
    std::string getServerId() override { return {}; }
    std::string getLocalFileName() override { return {}; }
    int getStatus() override { return 0; }
    bool isServerRecord() override { return false; }
    PHONE_DATA* newPhoneData() override { return nullptr; }

private:
    std::string m_owner;
    int* m_deleted;
};

// A record folder listing one new record per owner, and logging the file actions it runs.
class RecordFolder : public CFaxFileFolder {
public:
    RecordFolder(IFaxShell* shell, std::vector<std::string> owners)
        : CFaxFileFolder(shell, nullptr, TYPE_SERVER_INBOX, "inbox", "inbox"),
          m_owners(std::move(owners)) {
        // There are no subfolders to build, and onExpanding below answers 0.
        setAsLeaf();
    }

    int getFileCount() override { return static_cast<int>(m_owners.size()); }
    int getUnreadCount() override { return 0; }

    // Counted up by the records' destructors through a pointer to this member.
    int recordsDeleted = 0;
    bool listingFails = false;
    int fileActionResult = 1;
    struct FileAction {
        unsigned action;
        int subCode;
        std::vector<std::string> owners;
        bool deletedDuringAction;  // a record was deleted before the action ran
    };
    // One entry for each call on records, in order. The tests compare these entries and also
    // require the list to be empty when nothing should be deleted.
    std::vector<FileAction> fileActions;

protected:
    // Makes new records on every call and hands them over through the vector; the folder keeps no
    // pointer to them.
    int doListFiles(std::vector<IFaxFile*>* files, const std::string&) override {
        for (const auto& owner : m_owners)
            files->push_back(new OwnedRecord(owner, &recordsDeleted));
        return listingFails ? 0 : 1;  // a failing listing may still have listed some
    }

private:
    // Calls by name are not logged, so an entry in fileActions proves that the overload taking
    // records was used.
    int doHandleFiles(std::vector<std::string>, std::vector<IFaxFile*>*, unsigned, int,
                      const std::string&, void*) override {
        return 0;
    }
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string&, void*) override {
        std::vector<std::string> owners;
        // Copies the owners because the records may be freed as soon as the action returns; stored
        // pointers would be left dangling.
        for (IFaxFile* f : *files)
            owners.push_back(f->getOwner());
        // Since recordsDeleted starts at 0, any other value here means that a record was freed too
        // early.
        fileActions.push_back({action, subCode, owners, recordsDeleted != 0});
        return fileActionResult;
    }
    // Only listing is announced. ACTION_DELETE_USER_FILES is still carried out by the base, while
    // ACTION_SEND_RECEIVE is refused.
    unsigned doGetAction() override { return ACTION_LIST_FILES; }
    int onExpanding(int) override { return 0; }

    std::vector<std::string> m_owners;
};

class FaxFolderTest : public ::testing::Test {
protected:
    std::vector<Event> events() const { return shell.listener().folderEvents(); }
    // Plants a number that no test expects and a detail, so an error left in place, or a detail
    // left attached to a new text, is noticed.
    static void staleError() { FaxErrorHelper::setException(99, "stale", "detail"); }

    // A member of the fixture, so it outlives the folders, which are locals of the test bodies.
    fax::test::FakeShell shell;
};

TEST_F(FaxFolderTest, GetterExpandsOnceEvenWhenNothingWasBuilt) {
    TreeFolder root(&shell, nullptr, "A");
    EXPECT_EQ(root.getState(), IFaxFolder::STATE_NOT_EXPANDED);

    // The first getter triggers the expansion; the two calls after it find the folder already
    // tried and must not trigger another.
    EXPECT_EQ(root.getChildCount(), 0);
    EXPECT_EQ(root.getChild(0), nullptr);
    EXPECT_EQ(root.getChildCount(), 0);

    EXPECT_EQ(root.expansions, std::vector<int>{0});  // asked for by a getter: FALSE
    // The state moves on although nothing was built, which is how a folder that was tried differs
    // from one that was not.
    EXPECT_EQ(root.getState(), IFaxFolder::STATE_EMPTY);
    EXPECT_EQ(events(), (std::vector<Event>{{Listener::EVENT_CHANGED, &root}}));
}

TEST_F(FaxFolderTest, RequestedExpansionBuildsChildrenAndIsNotRepeated) {
    TreeFolder root(&shell, nullptr, "A");
    TreeFolder* first = nullptr;
    TreeFolder* second = nullptr;
    // Runs inside the expansion, so children are added while the folder is still being expanded,
    // and that must not start a second expansion.
    root.build = [&](TreeFolder& self) {
        self.addChild(first = new TreeFolder(&shell, &self, "B"));
        self.addChild(second = new TreeFolder(&shell, &self, "C"));
        return 1;
    };

    EXPECT_EQ(
        root.handleFolder(IFaxFolder::ACTION_EXPAND, IFaxFolder::EXPAND_REQUESTED, "", nullptr), 1);
    EXPECT_EQ(root.expansions, std::vector<int>{1});
    EXPECT_EQ(root.getState(), IFaxFolder::STATE_HAS_CHILDREN);
    EXPECT_EQ(root.getChildCount(), 2);
    EXPECT_EQ(root.getChild(0), first);
    EXPECT_EQ(root.getChild(1), second);
    // An index past the last child gives null.
    EXPECT_EQ(root.getChild(2), nullptr);
    // Each added child raises two events, one for the child and one for its parent, and the
    // finished expansion adds a last change event: 2 * 2 + 1 = 5.
    EXPECT_EQ(events(), (std::vector<Event>{{Listener::EVENT_CHILD_ADDED, first},
                                            {Listener::EVENT_CHANGED, &root},
                                            {Listener::EVENT_CHILD_ADDED, second},
                                            {Listener::EVENT_CHANGED, &root},
                                            {Listener::EVENT_CHANGED, &root}}));

    // Expanded folders are not expanded again, and say so without an event.
    shell.listener().clear();
    EXPECT_EQ(root.handleFolder(IFaxFolder::ACTION_EXPAND, 0, "", nullptr), 0);
    EXPECT_EQ(root.expansions.size(), 1u);
    EXPECT_TRUE(events().empty());
}

TEST_F(FaxFolderTest, FailedExpansionIsNotRetried) {
    TreeFolder root(&shell, nullptr, "A");
    // Without a build function the expansion reports 0. The getter on the next line must accept
    // that outcome instead of trying again.
    EXPECT_EQ(root.handleFolder(IFaxFolder::ACTION_EXPAND, 0, "", nullptr), 0);
    EXPECT_EQ(root.getChildCount(), 0);
    EXPECT_EQ(root.expansions.size(), 1u);
    EXPECT_EQ(root.getState(), IFaxFolder::STATE_EMPTY);
    EXPECT_EQ(events(), (std::vector<Event>{{Listener::EVENT_CHANGED, &root}}));
}

TEST_F(FaxFolderTest, FullPathAddsOneLeadingBackslashPerLevel) {
    TreeFolder root(&shell, nullptr, "A");
    auto* b = new TreeFolder(&shell, &root, "B");
    auto* c = new TreeFolder(&shell, b, "C");
    root.addChild(b);
    b->addChild(c);
    // A path is one backslash, the parent's full path, another backslash and the folder's own
    // name; the root has only the one. B is thus "\" + "\A" + "\B", which begins with two, and C
    // begins with three.
    EXPECT_EQ(root.getFullPath(), "\\A");
    EXPECT_EQ(b->getFullPath(), "\\\\A\\B");
    EXPECT_EQ(c->getFullPath(), "\\\\\\A\\B\\C");

    b->setParent(nullptr);  // a folder moved to the top is a root again
    // The path follows the current parent links and is not kept from earlier calls, so C's path
    // changes when B gets a new parent.
    EXPECT_EQ(c->getFullPath(), "\\\\B\\C");
}

TEST_F(FaxFolderTest, DeletingTheLastChildEmptiesTheFolder) {
    int destroyed = 0;
    TreeFolder root(&shell, nullptr, "A");
    auto* child = new TreeFolder(&shell, &root, "B", &destroyed);
    root.addChild(child);
    // Drops the events of adding the child, so that the list below holds those of the removal
    // only.
    shell.listener().clear();

    // With 0 the child is destroyed as well as removed; 1 leaves it alive for the caller.
    EXPECT_EQ(root.deleteChild(child, 0), 1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(root.getState(), IFaxFolder::STATE_EMPTY);
    // The child is already destroyed here. Its pointer serves only as a value to compare and must
    // not be followed.
    EXPECT_EQ(events(), (std::vector<Event>{{Listener::EVENT_CHILD_REMOVED, child},
                                            {Listener::EVENT_CHANGED, &root}}));

    // Not a child (any more): nothing happens.
    shell.listener().clear();
    // This folder lives on the stack, so the call must not try to delete it; it returns 0 and
    // raises no event.
    TreeFolder stranger(&shell, nullptr, "X");
    EXPECT_EQ(root.deleteChild(&stranger, 0), 0);
    EXPECT_TRUE(events().empty());
}

TEST_F(FaxFolderTest, KeptChildIsRemovedButNotDeleted) {
    int destroyed = 0;
    TreeFolder root(&shell, nullptr, "A");
    auto* kept = new TreeFolder(&shell, &root, "B", &destroyed);
    root.addChild(kept);
    root.addChild(new TreeFolder(&shell, &root, "C"));

    EXPECT_EQ(root.deleteChild(kept, 1), 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(root.getChildCount(), 1);
    // One child is left, so the folder does not become empty as in the test above.
    EXPECT_EQ(root.getState(), IFaxFolder::STATE_HAS_CHILDREN);
    // Once removed and kept, the child no longer belongs to the folder, so the test has to delete
    // it.
    delete kept;
}

// The client looks the removed child up in its tree while handling event 3.
TEST_F(FaxFolderTest, RemovedChildIsStillListedDuringItsEvent) {
    struct Checking final : Listener {
        // Set once the root exists and before a child is removed; the handler follows it on the
        // removal event only.
        TreeFolder* parent = nullptr;
        bool listedAtEvent = false;
        // Asks the parent for its children from inside the event and reads the path of the removed
        // one, so the child must be both listed and alive at that moment.
        int onFolderEvent(int code, IFaxFolder* folder) override {
            if (code == EVENT_CHILD_REMOVED)
                for (int i = 0; i < parent->getChildCount(); ++i)
                    listedAtEvent |= parent->getChild(i) == folder && folder->getPath() == "B";
            return 1;
        }
        void updateViews(int, CObject*) override {}
        void onFileReady(IFaxFile*, const std::string&) override {}
    } checking;
    fax::test::FakeShell checkingShell(&checking);
    TreeFolder root(&checkingShell, nullptr, "A");
    checking.parent = &root;
    auto* child = new TreeFolder(&checkingShell, &root, "B");
    root.addChild(child);
    root.deleteChild(child, 0);
    EXPECT_TRUE(checking.listedAtEvent);
}

// A lock the client's sink must not run under holds the events back: they come, in order, when
// the last level goes or the holder steps aside, and a removed child lives until its event.
TEST_F(FaxFolderTest, HeldEventsComeInOrderAfterTheHoldAndRemovedChildrenOutliveThem) {
    int destroyed = 0;
    TreeFolder root(&shell, nullptr, "A");
    auto* child = new TreeFolder(&shell, &root, "B", &destroyed);
    root.addChild(child);
    shell.listener().clear();
    std::vector<int> destroyedAtEvent;
    // Stores the value of the counter at the time of the event: 0 means the child was still alive.
    // Reading its path needs a live child as well.
    shell.listener().setFolderEventHook([&](int code, IFaxFolder* folder) {
        if (code == Listener::EVENT_CHILD_REMOVED && folder->getPath() == "B")
            destroyedAtEvent.push_back(destroyed);
    });

    // Two levels are taken, so the first release still leaves one and nothing may come out yet.
    fax::folderevents::hold();
    fax::folderevents::hold();
    EXPECT_EQ(root.deleteChild(child, 0), 1);
    fax::folderevents::release();
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(destroyed, 0);
    // The child leaves the list at once even under a hold; only its event and its destruction
    // wait. A listener called later therefore no longer finds it among the children.
    EXPECT_EQ(root.getChildCount(), 0);
    fax::folderevents::release();
    EXPECT_EQ(events(), (std::vector<Event>{{Listener::EVENT_CHILD_REMOVED, child},
                                            {Listener::EVENT_CHANGED, &root}}));
    EXPECT_EQ(destroyedAtEvent, std::vector<int>{0});
    EXPECT_EQ(destroyed, 1);

    // Stepping aside lets out what waited; what comes after waits again.
    shell.listener().clear();
    fax::folderevents::hold();
    auto* next = new TreeFolder(&shell, &root, "C");
    root.addChild(next);
    // Gives up all levels at once and returns their number, which resume needs to restore the same
    // depth.
    const int levels = fax::folderevents::suspend();
    // The two are the child added event and the parent's change event.
    EXPECT_EQ(events().size(), 2u);
    fax::folderevents::resume(levels);
    root.deleteChild(next, 1);
    // The removal raises two more events, but the hold is back in force, so the count stays at 2
    // until the release below brings it to 4.
    EXPECT_EQ(events().size(), 2u);
    fax::folderevents::release();
    EXPECT_EQ(events().size(), 4u);
    delete next;
    // The hook refers to locals of this test, while the listener lives on in the fixture, so it is
    // taken out before they go.
    shell.listener().setFolderEventHook(nullptr);
}

TEST_F(FaxFolderTest, SwapMovesWithinBoundsOnly) {
    TreeFolder root(&shell, nullptr, "A");
    std::vector<TreeFolder*> kids;
    for (const char* name : {"B", "C", "D"}) {
        kids.push_back(new TreeFolder(&shell, &root, name));
        root.addChild(kids.back());
    }
    // Joins the children's paths in their current order, so that one short text shows the whole
    // arrangement.
    auto order = [&] {
        std::string names;
        for (int i = 0; i < root.getChildCount(); ++i)
            names += root.getChild(i)->getPath();
        return names;
    };
    shell.listener().clear();

    // The second argument gives the direction, 1 for up and 0 for down. A move past either end
    // returns 0, changes nothing and raises no event.
    EXPECT_EQ(root.swapChild(kids[0], 1), 0);  // first child, up
    EXPECT_EQ(root.swapChild(kids[2], 0), 0);  // last child, down
    EXPECT_TRUE(events().empty());

    // C moves up, turning BCD into CBD; then B moves down, giving CDB.
    EXPECT_EQ(root.swapChild(kids[1], 1), 1);
    EXPECT_EQ(order(), "CBD");
    EXPECT_EQ(root.swapChild(kids[0], 0), 1);
    EXPECT_EQ(order(), "CDB");
    // Each move raises one event that names the moved child; unlike adding or removing, it raises
    // none for the parent.
    EXPECT_EQ(events(), (std::vector<Event>{{Listener::EVENT_CHILD_MOVED, kids[1]},
                                            {Listener::EVENT_CHILD_MOVED, kids[0]}}));
}

TEST_F(FaxFolderTest, DestructionDeletesChildrenSilently) {
    int destroyed = 0;
    {
        TreeFolder root(&shell, nullptr, "A");
        auto* b = new TreeFolder(&shell, &root, "B", &destroyed);
        root.addChild(b);
        b->addChild(new TreeFolder(&shell, b, "C", &destroyed));
        root.addChild(new TreeFolder(&shell, &root, "D", &destroyed));
        // Cleared as the last step inside the block, so any event found afterwards must come from
        // the destructors.
        shell.listener().clear();
    }
    // B and D are deleted by the root, and C by B, so the deletion reaches every level.
    EXPECT_EQ(destroyed, 3);
    EXPECT_TRUE(events().empty());
}

TEST_F(FaxFolderTest, CaptionFromResourceId) {
    // Takes over the base's constructors, among them the one that accepts a resource number in
    // place of the caption text.
    struct Probe : CFaxDataFolder {
        using CFaxDataFolder::CFaxDataFolder;
    } probe(&shell, nullptr, IFaxFolder::TYPE_SERVER_USERS, "user",
            fax::strid::UNSUPPORTED_FOLDER_ACTION);
    EXPECT_EQ(probe.getCaption(), fax::platform::loadString(fax::strid::UNSUPPORTED_FOLDER_ACTION));
    EXPECT_EQ(probe.getPath(), "user");
    EXPECT_EQ(probe.getType(), IFaxFolder::TYPE_SERVER_USERS);
}

TEST_F(FaxFolderTest, CategoriesOfTheBases) {
    TreeFolder data(&shell, nullptr, "A");
    RecordFolder records(&shell, {});
    for (auto category :
         {IFaxFolder::CATGORY_LOCAL, IFaxFolder::CATGORY_SERVER, IFaxFolder::CATGORY_FILES}) {
        SCOPED_TRACE(category);
        EXPECT_EQ(data.isCatgory(category), 0);
        // The type passed to the base is a server inbox, yet only the files category is answered:
        // the base does not derive the local or server category from the type.
        EXPECT_EQ(records.isCatgory(category), category == IFaxFolder::CATGORY_FILES ? 1 : 0);
    }
}

// Every refused action answers FALSE with its own text, replacing whatever error was stored.
TEST_F(FaxFolderTest, RefusedActionsSetTheirError) {
    TreeFolder data(&shell, nullptr, "A");
    RecordFolder records(&shell, {"alice"});
    // Passed to several of the cases and must still be empty at the end, since a refused action
    // may not list anything first.
    std::vector<IFaxFile*> listed;
    struct Case {
        const char* name;
        std::function<int()> run;
        unsigned textId;
    } cases[] = {
        {"rename on a data folder",
         [&] { return data.handleFolder(IFaxFolder::ACTION_RENAME, 0, "x", nullptr); },
         fax::strid::UNSUPPORTED_FOLDER_ACTION},
        {"listing a data folder",
         [&] { return data.handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &listed); },
         fax::strid::UNSUPPORTED_FOLDER_ACTION},
        {"user records of a data folder",
         [&] {
             IFaxUser::USER_DATA user;
             return data.handleFolder(IFaxFolder::ACTION_DELETE_USER_FILES, 0, "", &user);
         },
         fax::strid::UNSUPPORTED_FOLDER_ACTION},
        {"file action by names on a data folder",
         [&] {
             // The name needs no real file, because the action is refused before a file is looked
             // for.
             return data.handleFiles({"a.tif"}, &listed, IFaxFolder::FILE_OPEN, -1, "", nullptr);
         },
         fax::strid::UNSUPPORTED_FILE_ACTION},
        {"file action by records on a data folder",
         [&] { return data.handleFiles(&listed, IFaxFolder::FILE_DELETE, -1, "", nullptr); },
         fax::strid::UNSUPPORTED_FILE_ACTION},
        {"listing without a vector",
         [&] { return records.handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", nullptr); },
         fax::strid::BAD_FOLDER_ARGUMENT},
        {"user records without a user",
         [&] { return records.handleFolder(IFaxFolder::ACTION_DELETE_USER_FILES, 0, "", nullptr); },
         fax::strid::BAD_FOLDER_ARGUMENT},
        {"send and receive on a record folder",
         [&] { return records.handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, 0, "", nullptr); },
         fax::strid::UNSUPPORTED_FOLDER_ACTION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated for every case, so no case can pass on the error that the one before it left.
        staleError();
        EXPECT_EQ(c.run(), 0);
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
        // Exact equality also shows that the planted detail is gone; otherwise a newline and
        // "detail" would follow the text.
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), fax::platform::loadString(c.textId));
    }
    EXPECT_TRUE(listed.empty());
    // A missing argument must be caught before the file action runs, or the call without a user
    // could reach the records.
    EXPECT_TRUE(records.fileActions.empty());
    EXPECT_EQ(records.recordsDeleted, 0);
}

TEST_F(FaxFolderTest, ListingHandsNewRecordsToTheCaller) {
    RecordFolder records(&shell, {"alice", "bob"});
    std::vector<IFaxFile*> listed;
    EXPECT_EQ(records.handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &listed), 1);
    ASSERT_EQ(listed.size(), 2u);
    // None may be freed by the folder on success, as the caller now holds the pointers.
    EXPECT_EQ(records.recordsDeleted, 0);
    // Freeing the records is the caller's duty, and it must happen while the folder with their
    // counter still exists.
    for (IFaxFile* f : listed)
        delete f;
    EXPECT_EQ(records.recordsDeleted, 2);
}

// Action 0x8000: the user's records are deleted for good through the folder's own file action,
// and every record listed for it is freed afterwards.
struct UserFilesCase {
    const char* name;
    std::vector<std::string> owners;
    std::string user;
    // The defaults describe a successful run without a file action, so each case names only what
    // differs.
    bool listingFails = false;
    int fileActionResult = 1;
    int expectResult = 1;
    bool expectFileAction = false;
    std::vector<std::string> expectDeleted{};  // owners handed to the file action
    // The test library finds this function by argument lookup and prints the case's name in place
    // of its raw bytes.
    friend void PrintTo(const UserFilesCase& c, std::ostream* os) { *os << c.name; }
};

class DeleteUserFilesTest : public FaxFolderTest,
                            public ::testing::WithParamInterface<UserFilesCase> {};

TEST_P(DeleteUserFilesTest, DeletesMatchingRecordsAndFreesAllListed) {
    const auto& c = GetParam();
    RecordFolder records(&shell, c.owners);
    records.listingFails = c.listingFails;
    records.fileActionResult = c.fileActionResult;
    IFaxUser::USER_DATA user;
    user.name = c.user;
    user.displayName = "alice";  // only the login counts

    EXPECT_EQ(records.handleFolder(IFaxFolder::ACTION_DELETE_USER_FILES, 0, "", &user),
              c.expectResult);
    if (c.expectFileAction) {
        ASSERT_EQ(records.fileActions.size(), 1u);
        EXPECT_EQ(records.fileActions[0].action, IFaxFolder::FILE_DELETE_PERMANENT);
        // The sub-code of -1 is set by the base, as the action for the user's records is called
        // with 0.
        EXPECT_EQ(records.fileActions[0].subCode, -1);
        EXPECT_EQ(records.fileActions[0].owners, c.expectDeleted);
        // The file action still works with the records, so they may be freed only after it has
        // returned.
        EXPECT_FALSE(records.fileActions[0].deletedDuringAction);
    } else {
        EXPECT_TRUE(records.fileActions.empty());
    }
    // All listed records are freed, matching or not: in SomeMatch three are listed, two go to the
    // file action and three are freed. The same holds when the file action or the listing fails.
    EXPECT_EQ(records.recordsDeleted, static_cast<int>(c.owners.size()));
}

// A user without records counts as success, and the file action is not called with an empty list.
// A failing listing returns 0 without a file action, even though the record it did list belongs to
// the user.
const UserFilesCase kUserFilesCases[] = {
    {.name = "SomeMatch",
     .owners = {"alice", "bob", "alice"},
     .user = "alice",
     .expectFileAction = true,
     .expectDeleted = {"alice", "alice"}},
    {.name = "DeleteFails",
     .owners = {"alice", "bob"},
     .user = "alice",
     .fileActionResult = 0,
     .expectResult = 0,
     .expectFileAction = true,
     .expectDeleted = {"alice"}},
    {.name = "NoMatch", .owners = {"bob", "carol"}, .user = "alice"},
    {.name = "CaseMatters", .owners = {"Alice"}, .user = "alice"},
    {.name = "EmptyFolder", .owners = {}, .user = "alice"},
    {.name = "ListingFails",
     .owners = {"alice"},
     .user = "alice",
     .listingFails = true,
     .expectResult = 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeleteUserFilesTest, ::testing::ValuesIn(kUserFilesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxFolderTest, EscapingExceptionBecomesTheLastError) {
    TreeFolder root(&shell, nullptr, "A");
    // The lambda never returns normally, so its result type has to be spelled out to fit the build
    // function.
    root.build = [](TreeFolder&) -> int { throw std::runtime_error("disk gone"); };
    staleError();
    // The exception is caught inside the getter, which answers 0 as for an empty folder; the error
    // store is what tells the two apart.
    EXPECT_EQ(root.getChildCount(), 0);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    // The exception's own text becomes the message, and the planted detail is gone.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "disk gone");
}

}  // namespace
