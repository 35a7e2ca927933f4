// Address books as the client uses them: the factory's books, their contacts and groups with
// the memberships between them, the listener, and the book file with its backup.
#include "dial/faxdiallogic.h"
#include "dial/faxdialconfig.h"
#include "dial/faxdialfactory.h"
#include "dial/faxdialpersonaldata.h"
#include "dial/faxdialphysics.h"

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "ifaxdiallogic.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/support/fakeshell.h"
#include "tests/support/filesizelimit.h"

#include "dialtestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <utility>

#include <unistd.h>

using namespace dialtest;
namespace fs = std::filesystem;

namespace {

// Stands in for a client window: it stores what each onChanged call delivered, in order of
// arrival, so a test can compare the codes and the item pointers afterwards. The pointers are
// borrowed from the book.
class RecordingListener final : public IFaxDialStatusListen {
public:
    struct Call {
        int code;
        std::vector<IFaxDialData*> items;
    };
    void onChanged(int code, std::vector<IFaxDialData*> items) override {
        calls.push_back({code, std::move(items)});
    }
    // Flattens the calls to their codes, which lets a test compare a whole sequence at once, for
    // example {1000, 1002} for an add followed by a change.
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Call& c : calls)
            codes.push_back(c.code);
        return codes;
    }
    std::vector<Call> calls;
};

std::vector<std::string> Names(const std::vector<IFaxDialPersonalData*>& contacts) {
    std::vector<std::string> names;
    for (IFaxDialPersonalData* c : contacts)
        names.push_back(c->getName());
    return names;
}

std::vector<std::string> GroupNames(const std::vector<IFaxDialGroupData*>& groups) {
    std::vector<std::string> names;
    for (IFaxDialGroupData* g : groups)
        names.push_back(g->getName());
    return names;
}

// Names of the contacts and groups in a book file, read with a store of its own.
struct FileContents {
    std::uint32_t result = 0;
    std::vector<std::string> contacts, groups;
};

// Opens the file in a second store, so the result shows what is on disk and not what a live book
// holds in memory. The password is set before the open, as the store needs it to read the file.
FileContents ReadBook(const std::string& path) {
    FileContents contents;
    Physics store;
    store.SetBookPassword();
    contents.result = store.OpenBook(path.c_str());
    contents.contacts = EntryNames(store);
    for (std::uint32_t i = 0; i < store.GetGroupCount(); ++i)
        contents.groups.push_back(store.GetGroup(i)->name);
    return contents;
}

// Gives each test an empty book directory and a fake shell that collects messages. The factory and
// the configuration are reached through static calls, so their state would carry over from one
// test to the next if SetUp and TearDown did not reset it.
class BookTest : public ::testing::Test {
protected:
    // The password is reset here as well as in TearDown, so a test starts from the default
    // whatever ran before it in the process.
    void SetUp() override {
        CFaxDialConfig::ResetBookPassword();
        m_dir = CFaxAppUtils::getLocalPersonDir(std::string());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        CFaxDialFactory::SetFaxShell(&m_shell);
    }
    // The order matters: clearing the factory destroys the books, and destruction saves them, so
    // it has to happen while the shell and the test's password are still in place. The shell
    // pointer is then dropped because m_shell dies with the fixture.
    void TearDown() override {
        CFaxDialFactory::ClearLogicData();
        CFaxDialFactory::SetFaxShell(nullptr);
        CFaxDialConfig::ResetBookPassword();
    }

    std::string BookPath(const char* name = CFaxDialLogic::PERSONAL_FILE_NAME) const {
        return m_dir + name;
    }
    // Finds the files that were moved aside, by a part of their name. Directory iteration has no
    // fixed order, so comparing two results as vectors is sound for at most one name; with more,
    // compare the sizes.
    std::vector<std::string> Unreadable() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".unreadable-") != std::string::npos)
                names.push_back(name);
        }
        return names;
    }

    // With reload 0 an existing book is handed back and the listener argument has no effect on it.
    // With reload 1 the file is opened again as a new book object.
    IFaxDialLogic* Personal(IFaxDialStatusListen* listener = nullptr, int reload = 0) {
        return CFaxDialFactory::GetFaxDialLogic(listener, CFaxDialFactory::KIND_PERSONAL, reload);
    }

    // Fills a form, adds it and returns the item at the end of the contact list, which is the one
    // the book lists from then on. The check is an EXPECT because the ASSERT macros return without
    // a value and do not compile in a function that has to return one.
    IFaxDialPersonalData* AddContact(IFaxDialLogic* book, const std::string& name,
                                     const std::string& fax = "") {
        IFaxDialPersonalData* form = book->newContact("", 0);
        form->setName(name);
        form->setFax(fax);
        EXPECT_TRUE(book->addContact(form));
        return book->getContacts()->back();
    }

    // Works like AddContact, with the members taken by value so that callers can pass a braced
    // list and addGroup still gets an address.
    IFaxDialGroupData* AddGroup(IFaxDialLogic* book, const std::string& name,
                                std::vector<IFaxDialPersonalData*> members) {
        IFaxDialGroupData* form = book->newGroup("cat", 0);
        form->setName(name);
        EXPECT_TRUE(book->addGroup(form, &members));
        return book->getGroups()->back();
    }

    // The group ids in the member list of the contact's entry, up to the first 0.
    static std::vector<std::uint32_t> EntryGroups(IFaxDialLogic* book,
                                                  IFaxDialPersonalData* contact) {
        // Goes past the interface to the store itself, so a test can check the recorded ids apart
        // from what getGroups() answers.
        CFaxDialPhysics& store = static_cast<CFaxDialLogic*>(book)->GetPhysics();
        std::vector<std::uint32_t> ids;
        for (std::uint32_t i = 0; i < store.GetEntryCount(); ++i) {
            const auto* e = store.GetEntry(i);
            // The entry is found by name, so contacts looked up this way need distinct names; two
            // entries of the same name would have their ids joined in one result.
            if (e->name != contact->getName())
                continue;
            // Reading stops at the first 0, so a hole left by a removal would hide what follows
            // it: {5, 0, 7} gives {5}, while a properly closed list {5, 7, 0} gives {5, 7}.
            for (std::uint32_t id : e->memberGroups) {
                if (id == 0)
                    break;
                ids.push_back(id);
            }
        }
        return ids;
    }

    // File names are appended with a plain +, so this path has to end in a separator.
    std::string m_dir;
    fax::test::FakeShell m_shell;
};

// --- the factory ----------------------------------------------------------------------------

TEST_F(BookTest, PersonalBookIsMadeFirstWhateverKindIsAsked) {
    // Kind 1 is the common book and kind 2 has no book, so the second round expects null and no
    // common file, yet still a personal book.
    for (unsigned kind : {1u, 2u}) {
        SCOPED_TRACE(kind);
        IFaxDialLogic* book = CFaxDialFactory::GetFaxDialLogic(nullptr, kind, 0);
        EXPECT_EQ(book == nullptr, kind == 2);
        IFaxDialLogic* personal = Personal();
        ASSERT_NE(personal, nullptr);
        EXPECT_NE(personal, book);
        EXPECT_EQ(Personal(), personal);
        // Destruction saves: the personal book was made by the first call.
        CFaxDialFactory::ClearLogicData();
        EXPECT_TRUE(fs::exists(BookPath()));
        EXPECT_EQ(fs::exists(BookPath(CFaxDialLogic::COMMON_FILE_NAME)), kind == 1);
        // Empties the directory for the next round, whose file checks would otherwise be answered
        // by this round's files. It has to come after the clear, which writes the books.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
}

TEST_F(BookTest, SecondRequestKeepsTheBookAndItsListener) {
    RecordingListener first, second;
    IFaxDialLogic* book = Personal(&first);
    // The second listener is passed along with a request for a book that exists already, so it is
    // not attached and the add below reaches the first one.
    EXPECT_EQ(Personal(&second), book);
    AddContact(book, "Ann");
    EXPECT_EQ(first.Codes(), std::vector<int>{1000});
    EXPECT_TRUE(second.calls.empty());
}

TEST_F(BookTest, ReloadOpensTheFileAgainAndLeavesTheOldBookWorking) {
    IFaxDialLogic* old = Personal();
    // Ann is in the file and Bob is in memory alone, so the two books can be told apart: a reload
    // that copied the old book would list both.
    IFaxDialPersonalData* ann = AddContact(old, "Ann");
    ASSERT_TRUE(old->save());
    AddContact(old, "Bob");  // not saved

    IFaxDialLogic* fresh = Personal(nullptr, 1);
    ASSERT_NE(fresh, old);
    EXPECT_EQ(Personal(), fresh);
    EXPECT_EQ(Names(*fresh->getContacts()), std::vector<std::string>{"Ann"});
    // The old book is still usable by whoever holds it.
    EXPECT_EQ(Names(*old->getContacts()), (std::vector<std::string>{"Ann", "Bob"}));
    // A write through an item of the replaced book shows that its record is still there, not
    // merely a cached name.
    ann->setFax("123");
    EXPECT_EQ(ann->getFax(), "123");

    // Clearing frees the old book too (the sanitizer pass sees a leak otherwise) without
    // letting its unsaved contact over the file the fresh book wrote.
    CFaxDialFactory::ClearLogicData();
    // This book is read from the file after both others were destroyed. If the old one had saved
    // on its way out, Bob would be listed here.
    EXPECT_EQ(Names(*Personal()->getContacts()), std::vector<std::string>{"Ann"});
}

TEST_F(BookTest, BooksPushedOutByReloadsLiveUntilTheFactoryIsCleared) {
    // The address-book window opens the common book, fetches its file, then reloads it.
    IFaxDialLogic* first = CFaxDialFactory::GetFaxDialLogic(nullptr, 1, 0);
    // Local is never saved, so it must not turn up in the books opened by the two reloads below,
    // nor in the file.
    AddContact(first, "Local");
    IFaxDialLogic* second = CFaxDialFactory::GetFaxDialLogic(nullptr, 1, 1);
    IFaxDialLogic* third = CFaxDialFactory::GetFaxDialLogic(nullptr, 1, 1);
    ASSERT_TRUE(third->save());
    // Stale is added after the third book has been saved, so the second book holds something newer
    // than the file at the moment it is destroyed.
    AddContact(second, "Stale");
    for (IFaxDialLogic* held : {first, second})
        EXPECT_FALSE(held->getContacts()->empty());
    EXPECT_TRUE(third->getContacts()->empty());

    CFaxDialFactory::ClearLogicData();
    // An empty list shows that neither Local nor Stale reached the file, whatever order the three
    // books were destroyed in.
    EXPECT_TRUE(CFaxDialFactory::GetFaxDialLogic(nullptr, 1, 0)->getContacts()->empty());
}

TEST_F(BookTest, NoFileIsWrittenBeforeTheFirstSaveAndThatSaveMakesNoBackup) {
    IFaxDialLogic* book = Personal();
    EXPECT_TRUE(book->getContacts()->empty());
    EXPECT_TRUE(book->getAllItems(0)->empty());
    AddContact(book, "Ann");
    EXPECT_FALSE(fs::exists(BookPath()));
    ASSERT_TRUE(book->save());
    EXPECT_TRUE(fs::exists(BookPath()));
    EXPECT_FALSE(fs::exists(BookPath() + ".bak"));
    // A missing file counts as a new, empty book and not as an unreadable one, so the user is told
    // nothing.
    EXPECT_TRUE(m_shell.messages().empty());
}

// --- contacts -------------------------------------------------------------------------------

TEST_F(BookTest, AddedContactIsLastEverywhereAndInNoGroup) {
    IFaxDialLogic* book = Personal();
    AddContact(book, "Ann");
    AddGroup(book, "Team", {});
    IFaxDialPersonalData* bob = AddContact(book, "Bob", "555");
    EXPECT_EQ(book->getContacts()->back(), bob);
    // The combined list keeps the order of adding, here Ann, Team, Bob, so its last item is Bob
    // although a group was added in between. Its items are views, and toContact() leads from a
    // view to the contact behind it.
    IFaxDialData* last = book->getAllItems(0)->back();
    EXPECT_EQ(book->toContact(last), bob);
    EXPECT_EQ(last->getKind(), 2);
    EXPECT_EQ(bob->getKind(), 2);
    // The id of a contact is the fixed value 1000, so it cannot be used to tell contacts apart.
    // The kind, 2 for a contact and 1 for a group, separates the two sorts of item.
    EXPECT_EQ(last->getId(), 1000);
    EXPECT_EQ(bob->getId(), 1000);
    EXPECT_TRUE(bob->getGroups().empty());
    EXPECT_EQ(bob->getFax(), "555");
    EXPECT_EQ(book->toGroup(last), nullptr);
}

TEST_F(BookTest, ContactTextsReadBackOnlyTheEightFieldsOfTheContactPage) {
    IFaxDialLogic* book = Personal();
    IFaxDialPersonalData* form = book->newContact("客户", 0);
    EXPECT_EQ(form->getCategory(), "客户");
    EXPECT_TRUE(form->getGroups().empty());

    // Every setter gets its own text; slot k + 30 pairs with getter k.
    using Setter = void (IFaxDialPersonalData::*)(std::string);
    // The order is part of the test: the setter at index i belongs to slot i + 2, and TEXT_GETTERS
    // has to follow the same order. A new text field must go into both at the same place.
    const Setter setters[] = {
        &IFaxDialPersonalData::setName,        &IFaxDialPersonalData::setNickname,
        &IFaxDialPersonalData::setEmail,       &IFaxDialPersonalData::setMobile,
        &IFaxDialPersonalData::setHomePhone,   &IFaxDialPersonalData::setSpareText1,
        &IFaxDialPersonalData::setSpareText2,  &IFaxDialPersonalData::setHomeFax,
        &IFaxDialPersonalData::setSpareText3,  &IFaxDialPersonalData::setSpareText4,
        &IFaxDialPersonalData::setSpareText5,  &IFaxDialPersonalData::setSpareText6,
        &IFaxDialPersonalData::setSpareText7,  &IFaxDialPersonalData::setSpareText8,
        &IFaxDialPersonalData::setPhone,       &IFaxDialPersonalData::setFax,
        &IFaxDialPersonalData::setSpareText9,  &IFaxDialPersonalData::setSpareText10,
        &IFaxDialPersonalData::setSpareText11, &IFaxDialPersonalData::setSpareText12,
        &IFaxDialPersonalData::setCompany,     &IFaxDialPersonalData::setSpareText13,
        &IFaxDialPersonalData::setSpareText14, &IFaxDialPersonalData::setAddress,
        &IFaxDialPersonalData::setCategory,    &IFaxDialPersonalData::setNotes,
    };
    // Slots start at 2, so the name gets "t2", the mobile number "t5" and the notes "t27". As no
    // two texts are equal, a setter that writes to the wrong field shows up below.
    std::size_t slot = 2;
    for (Setter setter : setters)
        std::invoke(setter, form, "t" + std::to_string(slot++));
    ASSERT_TRUE(book->addContact(form));
    IFaxDialPersonalData* added = book->getContacts()->back();

    // slot -> expected answer; every other text getter answers empty
    const std::map<std::size_t, std::string> shown = {
        {2, "t2"},   {3, "t2"},   {4, "t4"},   {16, "t16"}, {17, "t17"},
        {22, "t22"}, {25, "t25"}, {26, "t26"}, {27, "t27"},
    };
    // The form and the listed item are held to the same answers, so adding a contact may neither
    // reveal nor lose a text.
    for (IFaxDialPersonalData* item : {form, added}) {
        for (std::size_t k = 0; k < CFaxDialPersonalData::TEXT_COUNT; ++k) {
            SCOPED_TRACE(k + 2);
            // A slot missing from the map is expected to be empty. For k = 1 that is slot 3, where
            // the nickname getter answers the name "t2"; for k = 3 it is slot 5, where the mobile
            // getter answers nothing although "t5" was set.
            const auto expected = shown.count(k + 2) ? shown.at(k + 2) : std::string();
            EXPECT_EQ((item->*CFaxDialPersonalData::TEXT_GETTERS[k])(), expected);
        }
    }

    // The stored entry keeps the texts that are not shown, but never a mobile number.
    ASSERT_TRUE(book->save());
    Physics store;
    store.SetBookPassword();
    ASSERT_EQ(store.OpenBook(BookPath().c_str()), Physics::BOOK_SUCCESS);
    ASSERT_EQ(store.GetEntryCount(), 1u);
    const auto* entry = store.GetEntry(0);
    // The file holds the nickname as it was set, while the getter above answered the name. The
    // texts are hidden on reading, not thrown away.
    EXPECT_EQ(entry->nickname, "t3");
    EXPECT_EQ(entry->homeFax, "t9");
    EXPECT_EQ(entry->spareText14, "t24");
    EXPECT_EQ(entry->mobile, "");
    EXPECT_EQ(entry->groupId, 1000u);
    EXPECT_EQ(entry->image, 1u);
}

TEST_F(BookTest, GroupItemAnswersOnBothViews) {
    IFaxDialLogic* book = Personal();
    IFaxDialGroupData* group = AddGroup(book, "Team", {});
    group->setCategory("VIP");
    group->setNotes("ignored");
    // A group has one text behind both getters: setCategory() writes it, and setNotes() leaves it
    // alone.
    EXPECT_EQ(group->getNotes(), "VIP");
    EXPECT_EQ(group->getCategory(), "VIP");
    IFaxDialData* view = book->getAllItems(0)->back();
    EXPECT_EQ(book->toGroup(view), group);
    EXPECT_EQ(book->toContact(view), nullptr);
    EXPECT_EQ(view->getKind(), 1);
    EXPECT_EQ(group->getKind(), 1);
    EXPECT_EQ(view->getId(), group->getId());
    // Zero ends the list of group ids in a contact's entry, so a group with that id could not be
    // recorded as a membership.
    EXPECT_NE(group->getId(), 0);
    EXPECT_EQ(view->getName(), "Team");
    EXPECT_EQ(book->toGroup(nullptr), nullptr);
}

TEST_F(BookTest, ModifyRefusesItemsThatAreNotListedInThisBook) {
    IFaxDialLogic* book = Personal();
    IFaxDialLogic* common = CFaxDialFactory::GetFaxDialLogic(nullptr, 1, 0);
    IFaxDialPersonalData* ann = AddContact(book, "Ann");
    IFaxDialPersonalData* other = AddContact(common, "Other");
    IFaxDialGroupData* team = AddGroup(book, "Team", {ann});
    IFaxDialPersonalData* form = book->newContact("", 0);
    form->setName("New");
    IFaxDialGroupData* groupForm = book->newGroup("", 0);

    // Finds the view that belongs to a contact, since modifying and deleting take views. The cast
    // on the null gives both returns one type, which the deduced return type of a lambda requires.
    auto contactView = [&](IFaxDialPersonalData* c) {
        for (IFaxDialData* item : *book->getAllItems(0))
            if (book->toContact(item) == c)
                return item;
        return static_cast<IFaxDialData*>(nullptr);
    };
    IFaxDialData* annView = contactView(ann);
    IFaxDialData* teamView = book->getAllItems(0)->back();
    std::vector<IFaxDialData*> doomed{teamView, annView};
    // The views are collected beforehand because a deleted item is no longer in the list to be
    // found.
    ASSERT_TRUE(book->deleteItems(&doomed, 0));

    RecordingListener listener;
    book->setStatusListener(&listener);
    IFaxDialData* otherView = common->getAllItems(0)->back();
    // Four refusals in turn: a live item of another book, a deleted contact, a deleted group and
    // null. Each must return false and leave the listener silent.
    EXPECT_FALSE(book->modifyContact(otherView, form));
    EXPECT_FALSE(book->modifyContact(annView, form));
    EXPECT_FALSE(book->modifyGroup(teamView, groupForm, nullptr));
    EXPECT_FALSE(book->modifyContact(nullptr, form));
    EXPECT_TRUE(listener.calls.empty());
    // Deleted items still answer what they held.
    EXPECT_EQ(ann->getName(), "Ann");
    EXPECT_EQ(team->getName(), "Team");
    EXPECT_EQ(other->getName(), "Other");
}

// --- groups ---------------------------------------------------------------------------------

TEST_F(BookTest, GroupWithThreeMembersIsListedOnBothSides) {
    IFaxDialLogic* book = Personal();
    IFaxDialPersonalData* a = AddContact(book, "A");
    IFaxDialPersonalData* b = AddContact(book, "B");
    IFaxDialPersonalData* c = AddContact(book, "C");
    // A joins another group first, so for A the new membership has to go behind an existing one
    // and not into an empty list.
    IFaxDialGroupData* first = AddGroup(book, "First", {a});
    IFaxDialGroupData* team = AddGroup(book, "Team", {a, b, c});
    const auto id = static_cast<std::uint32_t>(team->getId());

    EXPECT_EQ(team->getMembers(), (std::vector<IFaxDialPersonalData*>{a, b, c}));
    for (IFaxDialPersonalData* member : {a, b, c}) {
        SCOPED_TRACE(member->getName());
        // New memberships go to the end, in the item's group list as well as in the entry's ids,
        // so the last element on both sides is Team.
        EXPECT_EQ(member->getGroups().back(), team);
        EXPECT_EQ(EntryGroups(book, member).back(), id);
    }
    EXPECT_EQ(a->getGroups(), (std::vector<IFaxDialGroupData*>{first, team}));

    // The memberships come back from the file.
    ASSERT_TRUE(book->save());
    IFaxDialLogic* reopened = Personal(nullptr, 1);
    ASSERT_EQ(reopened->getGroups()->size(), 2u);
    IFaxDialGroupData* again = reopened->getGroups()->back();
    // The reload builds new item objects, so the members are compared by name and not by pointer.
    EXPECT_EQ(Names(again->getMembers()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(GroupNames(reopened->getContacts()->front()->getGroups()),
              (std::vector<std::string>{"First", "Team"}));
}

// The member list given to modifyGroup replaces the old one. Each row starts from a group holding
// A, B and C, and the repeat row {2, 0, 2} names C, A, C and must end with A and C once each.
TEST_F(BookTest, ModifyGroupSetsExactlyTheGivenMembers) {
    struct Case {
        const char* name;
        std::vector<int> members;  // indexes into a, b, c
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"same list", {0, 1, 2}, {"A", "B", "C"}},
        {"empty list", {}, {}},
        {"drop the middle one, add none", {0, 2}, {"A", "C"}},
        {"reordered with a repeat", {2, 0, 2}, {"A", "C"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Clearing has to come before the file is removed, because destruction saves; the other
        // way round, the last row's contacts would be back in the new book.
        CFaxDialFactory::ClearLogicData();
        fs::remove(BookPath());
        IFaxDialLogic* book = Personal();
        std::vector<IFaxDialPersonalData*> people{AddContact(book, "A"), AddContact(book, "B"),
                                                  AddContact(book, "C")};
        // B is put into three groups in turn so that Team sits in the middle of B's ids. Dropping
        // it must close the gap, from {other, team, last} to {other, last}.
        IFaxDialGroupData* other = AddGroup(book, "Other", {people[1]});
        IFaxDialGroupData* team = AddGroup(book, "Team", people);
        IFaxDialGroupData* last = AddGroup(book, "Last", {people[1]});
        const auto otherId = static_cast<std::uint32_t>(other->getId());
        const auto teamId = static_cast<std::uint32_t>(team->getId());
        const auto lastId = static_cast<std::uint32_t>(last->getId());

        std::vector<IFaxDialPersonalData*> members;
        for (int i : row.members)
            members.push_back(people[i]);
        IFaxDialGroupData* form = book->newGroup("", 0);
        form->setName("Renamed");
        // Index 4 is Team, counting in order of adding: A, B and C at 0 to 2, Other at 3, Team at
        // 4, Last at 5. Another contact or group added above would shift it.
        ASSERT_TRUE(book->modifyGroup(book->getAllItems(0)->at(4), form, &members));

        EXPECT_EQ(team->getName(), "Renamed");
        // Sorted because the order of members after a change is not part of what is checked.
        auto sorted = Names(team->getMembers());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, row.expected);
        for (IFaxDialPersonalData* person : people) {
            const bool in =
                std::count(row.expected.begin(), row.expected.end(), person->getName()) > 0;
            SCOPED_TRACE(person->getName());
            const auto groups = person->getGroups();
            // The exact count catches a membership entered twice, which a mere search would let
            // through.
            EXPECT_EQ(std::count(groups.begin(), groups.end(), team), in ? 1 : 0);
            const auto ids = EntryGroups(book, person);
            EXPECT_EQ(std::count(ids.begin(), ids.end(), teamId), in ? 1 : 0);
            // Ids behind a removed one move down; other memberships stay.
            if (person == people[1]) {
                const std::vector<std::uint32_t> expected =
                    in ? std::vector<std::uint32_t>{otherId, teamId, lastId}
                       : std::vector<std::uint32_t>{otherId, lastId};
                EXPECT_EQ(ids, expected);
            }
        }
    }
}

// --- deleting and saving --------------------------------------------------------------------

TEST_F(BookTest, DeletedContactLeavesTheFileAtSaveButTheBackupKeepsIt) {
    IFaxDialLogic* book = Personal();
    IFaxDialPersonalData* ann = AddContact(book, "Ann");
    AddContact(book, "Bob");
    IFaxDialGroupData* team = AddGroup(book, "Team", {ann});
    ASSERT_TRUE(book->save());

    // The front item is Ann's view, as she was added first.
    std::vector<IFaxDialData*> doomed{book->getAllItems(0)->front()};
    ASSERT_TRUE(book->deleteItems(&doomed, 0));
    // Gone from the lists and the group at once, still in the file until the save.
    EXPECT_EQ(Names(*book->getContacts()), std::vector<std::string>{"Bob"});
    EXPECT_EQ(book->getAllItems(0)->size(), 2u);
    EXPECT_TRUE(team->getMembers().empty());
    EXPECT_EQ(ReadBook(BookPath()).contacts, (std::vector<std::string>{"Ann", "Bob"}));

    ASSERT_TRUE(book->save());
    EXPECT_EQ(ReadBook(BookPath()).contacts, std::vector<std::string>{"Bob"});
    // The backup is the file as it stood before the latest save, so one deletion can still be
    // looked up there until the next save replaces it.
    EXPECT_EQ(ReadBook(BookPath() + ".bak").contacts, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(ann->getName(), "Ann");
}

TEST_F(BookTest, TwoSavesInARowLeaveTheFirstSavesBytesInTheBackup) {
    IFaxDialLogic* book = Personal();
    AddContact(book, "Ann");
    ASSERT_TRUE(book->save());
    // The bytes have to be kept before the second save, since writing the same contacts again
    // gives a different file.
    const Bytes first = ReadBytes(BookPath());
    ASSERT_TRUE(book->save());
    EXPECT_EQ(ReadBytes(BookPath() + ".bak"), first);
    EXPECT_NE(ReadBytes(BookPath()), first);  // fresh seeds at every write
}

TEST_F(BookTest, DeletedGroupIsRemovedOnceAndLeavesItsMembers) {
    IFaxDialLogic* book = Personal();
    IFaxDialPersonalData* ann = AddContact(book, "Ann");
    IFaxDialGroupData* keep = AddGroup(book, "Keep", {ann});
    IFaxDialGroupData* team = AddGroup(book, "Team", {ann});
    const auto keepId = static_cast<std::uint32_t>(keep->getId());
    ASSERT_TRUE(book->save());

    // Through both views of the same group, in one call and again in a second one.
    IFaxDialData* view = book->getAllItems(0)->back();
    // The same view twice in one call, then the same list again: deleting what is gone already
    // counts as success, unlike modifying it, which is refused.
    std::vector<IFaxDialData*> doomed{view, view};
    ASSERT_TRUE(book->deleteItems(&doomed, 0));
    ASSERT_TRUE(book->deleteItems(&doomed, 0));
    EXPECT_EQ(GroupNames(*book->getGroups()), std::vector<std::string>{"Keep"});
    EXPECT_EQ(ann->getGroups(), std::vector<IFaxDialGroupData*>{keep});
    // Keep was joined before Team, so its id stays first in the entry and nothing of Team may
    // remain behind it.
    EXPECT_EQ(EntryGroups(book, ann), std::vector<std::uint32_t>{keepId});
    EXPECT_EQ(team->getName(), "Team");

    // Destruction saves.
    CFaxDialFactory::ClearLogicData();
    const FileContents file = ReadBook(BookPath());
    EXPECT_EQ(file.groups, std::vector<std::string>{"Keep"});
    EXPECT_EQ(file.contacts, std::vector<std::string>{"Ann"});
}

TEST_F(BookTest, ItemsFollowTheirRecordsWhenTheStoreGrowsAndClosesUp) {
    IFaxDialLogic* book = Personal();
    // Past the store's first table size, so its table is reallocated.
    std::vector<IFaxDialPersonalData*> people;
    for (int i = 0; i < 300; ++i)
        people.push_back(AddContact(book, "P" + std::to_string(i)));
    // Both members must survive the deletion of every third contact: 10 and 299 are not multiples
    // of 3.
    IFaxDialGroupData* team = AddGroup(book, "Team", {people[10], people[299]});

    std::vector<IFaxDialData*> doomed;
    // All views are gathered before the deletion, while position i still is contact Pi. Deleting
    // one at a time would shift the positions behind it. The loop picks 0, 3 up to 297, which
    // makes 100 contacts.
    for (int i = 0; i < 300; i += 3)
        doomed.push_back(book->getAllItems(0)->at(static_cast<std::size_t>(i)));
    ASSERT_TRUE(book->deleteItems(&doomed, 0));
    ASSERT_TRUE(book->save());  // the store closes up here

    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        // The loop covers the deleted contacts too, so an item has to keep its own name after its
        // record has left the store. The ASSERT stops at the first mismatch instead of reporting
        // hundreds.
        ASSERT_EQ(people[static_cast<std::size_t>(i)]->getName(), "P" + std::to_string(i));
    }
    // This write goes straight through the item after the records have moved, so it would land in
    // another contact or outside the table if the item still used its old position.
    people[299]->setFax("999");
    IFaxDialPersonalData* form = book->newContact("", 0);
    form->setName("Ten");
    // Six contacts are left in front of P10, namely P1, P2, P4, P5, P7 and P8, so its position is
    // 6.
    ASSERT_TRUE(book->modifyContact(book->getAllItems(0)->at(6), form));  // P10 after the deletes
    EXPECT_EQ(people[10]->getName(), "Ten");
    EXPECT_EQ(people[11]->getName(), "P11");
    EXPECT_EQ(Names(team->getMembers()), (std::vector<std::string>{"Ten", "P299"}));

    ASSERT_TRUE(book->save());
    Physics store;
    store.SetBookPassword();
    ASSERT_EQ(store.OpenBook(BookPath().c_str()), Physics::BOOK_SUCCESS);
    // 300 contacts less the 100 deleted leave 200, with P299 at the end, at index 199.
    ASSERT_EQ(store.GetEntryCount(), 200u);
    EXPECT_EQ(store.GetEntry(6)->name, "Ten");
    EXPECT_EQ(store.GetEntry(199)->fax, "999");
}

TEST_F(BookTest, FailedSaveSaysSoAndKeepsThePendingRemovals) {
    IFaxDialLogic* book = Personal();
    AddContact(book, "Ann");
    AddContact(book, "Bob");
    ASSERT_TRUE(book->save());
    std::vector<IFaxDialData*> doomed{book->getAllItems(0)->front()};
    ASSERT_TRUE(book->deleteItems(&doomed, 0));

    // The disk is full: no byte of the new book can be written.
    FaxErrorHelper::setException(0, "", "");
    {
        // The limit lasts for the inner block alone, so the later save can write again.
        fax::test::FileSizeLimit full(0);
        EXPECT_FALSE(book->save());
    }
    // The stored error was blanked before the save, so a path found here comes from this failure
    // and not from an earlier one.
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find(BookPath()), std::string::npos);
    EXPECT_EQ(ReadBook(BookPath()).contacts, (std::vector<std::string>{"Ann", "Bob"}));

    // Ann is not deleted a second time, so her absence from the file after this save shows that
    // the failed one did not forget the pending removal.
    EXPECT_TRUE(book->save());
    EXPECT_EQ(ReadBook(BookPath()).contacts, std::vector<std::string>{"Bob"});
}

// --- the listener ---------------------------------------------------------------------------

TEST_F(BookTest, ListenerHearsAddsAndChangesInOrder) {
    RecordingListener listener;
    IFaxDialLogic* book = Personal(&listener);
    IFaxDialPersonalData* ann = AddContact(book, "Ann");
    // The view is taken right after the add, while it is the last item; once Team is added, the
    // last item is the group.
    IFaxDialData* annView = book->getAllItems(0)->back();
    AddGroup(book, "Team", {ann});
    IFaxDialData* teamView = book->getAllItems(0)->back();
    IFaxDialPersonalData* form = book->newContact("", 0);
    form->setName("Anna");
    ASSERT_TRUE(book->modifyContact(annView, form));
    // An empty list, passed by address, asks for a group without members.
    std::vector<IFaxDialPersonalData*> none;
    ASSERT_TRUE(book->modifyGroup(teamView, book->newGroup("", 0), &none));
    std::vector<IFaxDialData*> doomed{annView};
    ASSERT_TRUE(book->deleteItems(&doomed, 0));
    ASSERT_TRUE(book->save());

    // Two adds give 1000 twice and two changes give 1002 twice. Neither the deletion nor the save
    // adds a code.
    ASSERT_EQ(listener.Codes(), (std::vector<int>{1000, 1000, 1002, 1002}));
    EXPECT_EQ(listener.calls[0].items, std::vector<IFaxDialData*>{annView});
    EXPECT_EQ(listener.calls[1].items, std::vector<IFaxDialData*>{teamView});
    EXPECT_EQ(listener.calls[2].items, std::vector<IFaxDialData*>{annView});
    EXPECT_EQ(listener.calls[3].items, std::vector<IFaxDialData*>{teamView});

    // A null listener detaches the old one, so the add below goes unreported and the count stays
    // at 4.
    book->setStatusListener(nullptr);
    AddContact(book, "Bob");
    EXPECT_EQ(listener.calls.size(), 4u);
}

// --- import through the book -----------------------------------------------------------------

TEST_F(BookTest, ImportedContactsJoinTheBookAndTheListenerHearsTheRebuild) {
    RecordingListener listener;
    IFaxDialLogic* book = Personal(&listener);
    IFaxDialPersonalData* ann = AddContact(book, "Ann");
    const std::string csv = m_dir + "in.csv";
    {
        std::ofstream out(csv);
        // The first line holds headings and must not become a contact: two data rows follow, and
        // two contacts are expected.
        out << "Name,Fax\nBob,111\nCid,222\n";
    }
    std::string path = csv;
    std::vector<std::string> columns{"姓名", "传真"};
    ASSERT_TRUE(book->importFile(1, path, columns));

    // The first 1000 is Ann's own add and the other five codes belong to the import. Their order
    // counts, because the last call is the one that brings the rebuilt list.
    EXPECT_EQ(listener.Codes(), (std::vector<int>{1000, 1000, 1000, 1001, 1003, 1003}));
    EXPECT_EQ(Names(*book->getContacts()), (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    EXPECT_EQ(book->getContacts()->back()->getFax(), "222");
    EXPECT_EQ(listener.calls.back().items, *book->getAllItems(0));
    // The test does not call save(), so finding all three names on disk shows that the import
    // writes the file itself.
    EXPECT_EQ(ReadBook(BookPath()).contacts, (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    // The item from before the rebuild still answers; the rebuilt one is a new object.
    EXPECT_EQ(ann->getName(), "Ann");
    // Pointers fetched before an import no longer match the lists, so a client has to fetch its
    // items again.
    EXPECT_NE(book->getContacts()->front(), ann);
}

// --- a book file that cannot be read --------------------------------------------------------

struct DamageCase {
    // Becomes part of the test's name, so it may hold letters, digits and underscores but no
    // spaces.
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*damage)(const std::string& path);
    bool tooManyRounds = false;  // the message names the reason
};

const DamageCase kDamages[] = {
    {"flipped_body_byte",
     [](const std::string& path) {
         Bytes b = ReadBytes(path);
         // Turns over a single bit behind the header, so the length and the header stay as they
         // were and the fault lies in the body alone.
         b[Physics::HEADER_SIZE + 5] ^= 0x40;
         WriteBytes(path, b);
     }},
    {"truncated",
     [](const std::string& path) {
         Bytes b = ReadBytes(path);
         b.resize(b.size() - 7);
         WriteBytes(path, b);
     }},
    {"empty", [](const std::string& path) { WriteBytes(path, {}); }},
    {"other_password", [](const std::string&) { CFaxDialConfig::SetBookPassword("other"); }},
    {"rounds_past_the_ceiling",
     [](const std::string& path) {
         Bytes b = ReadBytes(path);
         // One above the highest accepted count, the smallest value that has to be refused, so the
         // limit itself is tested at its edge.
         SetU32(b, 120, Physics::MAX_ROUNDS + 1);
         WriteBytes(path, b);
     },
     true},
};

class DamagedBookTest : public BookTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedBookTest, IsKeptAsideAndANewBookIsWritten) {
    IFaxDialLogic* book = Personal();
    AddContact(book, "Ann");
    ASSERT_TRUE(book->save());
    CFaxDialFactory::ClearLogicData();  // saves again: a backup of the good book
    const Bytes goodBackup = ReadBytes(BookPath() + ".bak");
    ASSERT_FALSE(goodBackup.empty());
    GetParam().damage(BookPath());
    // Read after the damage, so it is the reference for the file moved aside. In the
    // other_password case the bytes are still those of the good book and only the password
    // differs.
    const Bytes damaged = ReadBytes(BookPath());

    book = Personal();
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(book->getContacts()->empty());
    const auto kept = Unreadable();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadBytes(m_dir + kept[0]), damaged);
    // The file was moved and not copied, so the path is free and the next save has nothing to turn
    // into a backup.
    EXPECT_FALSE(fs::exists(BookPath()));
    ASSERT_EQ(m_shell.messages().size(), 1u);
    EXPECT_NE(m_shell.messages()[0].text.find(kept[0]), std::string::npos);
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find(kept[0]), std::string::npos);
    const std::string rounds = fax::platform::formatString(
        fax::strid::BOOK_TOO_MANY_ROUNDS, {BookPath(), std::to_string(Physics::MAX_ROUNDS)});
    // Tests both directions: the message must begin with the text about the rounds in the one case
    // that sets the flag, and must not begin with it in the others.
    EXPECT_EQ(m_shell.messages()[0].text.find(rounds) == 0, GetParam().tooManyRounds)
        << m_shell.messages()[0].text;

    // New books are written; neither the kept file nor the good backup is rotated over.
    AddContact(book, "Bob");
    ASSERT_TRUE(book->save());
    // The first save finds no book file to rotate, so the backup is still Ann's good book. The two
    // saves after it do rotate, and even then the kept file must stay untouched.
    EXPECT_EQ(ReadBytes(BookPath() + ".bak"), goodBackup);
    ASSERT_TRUE(book->save());
    ASSERT_TRUE(book->save());
    EXPECT_EQ(ReadBook(BookPath()).contacts, std::vector<std::string>{"Bob"});
    EXPECT_EQ(Unreadable(), kept);
    EXPECT_EQ(ReadBytes(m_dir + kept[0]), damaged);

    // A second unreadable book in the same second gets a name of its own.
    CFaxDialFactory::ClearLogicData();
    // The clear comes first because it saves Bob's book to this path; these three bytes then
    // replace it with something that cannot be opened.
    WriteBytes(BookPath(), {1, 2, 3});
    Personal();
    EXPECT_EQ(Unreadable().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedBookTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BookTest, UnreadableBookThatCannotBeMovedIsNeverWrittenOver) {
    // Two ways the move aside fails: the directory refuses it (not for root, whom directory
    // permissions do not bind), or every name it could take is there already.
    const struct {
        const char* name;
        bool lockDirectory;
    } ways[] = {{"directory not writable", true}, {"every keep-aside name taken", false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Root may rename files in a directory without write permission, so the move would succeed
        // and the case would test nothing.
        if (way.lockDirectory && geteuid() == 0)
            continue;
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The shell keeps its messages across both rounds, so each round counts from where it
        // started.
        const std::size_t told = m_shell.messages().size();
        WriteBytes(BookPath(), {1, 2, 3, 4});
        if (way.lockDirectory) {
            // Without this permission a file in the directory can be neither renamed nor created,
            // yet the existing book could still be written in place. That is what the byte check
            // below guards against.
            fs::permissions(m_dir, fs::perms::owner_write, fs::perm_options::remove);
        } else {
            // The names carry the second of the move: take those of the next half minute.
            const std::time_t now = std::time(nullptr);
            for (std::time_t t = now; t < now + 30; ++t) {
                std::tm local{};
                localtime_r(&t, &local);
                char stamp[32];
                std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
                const std::string base = BookPath() + CFaxDialLogic::UNREADABLE_SUFFIX + stamp;
                // Takes the 100 names of each second, the bare one and then -1 to -99, by creating
                // empty files. Over 30 seconds that makes 3000, and the book has to be opened
                // within that time for the case to hold.
                for (int n = 0; n < 100; ++n)
                    std::ofstream(n == 0 ? base : base + "-" + std::to_string(n));
            }
        }
        IFaxDialLogic* book = Personal();
        // The book still works in memory, so there is a change worth saving, and the save must
        // refuse it all the same.
        AddContact(book, "Ann");
        EXPECT_FALSE(book->save());
        // Destruction saves as well, so the file has to survive this second attempt too. The
        // directory is still locked here and is opened afterwards, so that it can be emptied
        // again.
        CFaxDialFactory::ClearLogicData();
        fs::permissions(m_dir, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(ReadBytes(BookPath()), (Bytes{1, 2, 3, 4}));
        // One message, from the opening: the refused save and the destruction do not tell the user
        // again.
        ASSERT_EQ(m_shell.messages().size(), told + 1);
        EXPECT_NE(m_shell.messages()[told].text.find(BookPath()), std::string::npos);
    }
}

}  // namespace
