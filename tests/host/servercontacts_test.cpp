// An appliance's shared contacts through a server's contacts folder against the scripted
// appliance: one owner's book read, linked and changed with the exact commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/internal/faxnormalfiledata.h"
#include "host/config/servercontactfolder.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/directoryfixture.h"
#include "tests/support/listingline.h"

namespace {

using fax::test::DirectoryApplianceTest;

using fax::test::text;

// Owner 5: groups 10 (contacts 1 and 2) and 11 (contact 2), contacts 1 to 3; owner 7: one.
constexpr const char* kBooks = R"({"contacts": {
    "5": ["10:Friends:1,2:home:best", "11:Work:2:office:", "1:Ann:(null)8001:555:a@x:Acme:Road 1:home:n",
          "2:Ben:8002:(null):::::", "3:Cy:8003::::::", "4:Odd:name:8004::::::"],
    "7": ["20:Dora:9001::::::"]}})";

// Serves as both fixture and status listener, so each notice from the folder lands in events.
// Records are looked up by name in the folder's current lists, and the tests look them up again
// after a reload instead of keeping old pointers.
class ServerContactsTest : public DirectoryApplianceTest, public IFaxDialStatusListen {
protected:
    // The version decides the text encoding in use: the GBK test passes 10300. The extra argument
    // is a piece of scenario JSON, which the callers here begin with a comma.
    bool start(const std::string& books, int version = 10401, const std::string& extra = "") {
        if (!DirectoryApplianceTest::start(books, version, extra))
            return false;
        // The folder gets a plain pointer to the inherited connection. As a member of the derived
        // class it is destroyed before the members of the base, so the connection outlives it.
        folder = std::make_unique<CServerContactFolder>(nullptr, connection.get());
        folder->setStatusListener(this);
        return true;
    }

    // Stores the item pointers, not copies of the items. The tests look only at the code and the
    // number of notices, never through these pointers.
    void onChanged(int code, std::vector<IFaxDialData*> items) override {
        events.emplace_back(code, items);
    }

    // Returns the first match, or null when the name is not in the book, which is how the tests
    // check a deletion. Calls that use the result directly rely on the name being there.
    IFaxDialPersonalData* contact(const std::string& name) {
        for (IFaxDialPersonalData* c : *folder->getContacts())
            if (c->getName() == name)
                return c;
        return nullptr;
    }
    IFaxDialGroupData* group(const std::string& name) {
        for (IFaxDialGroupData* g : *folder->getGroups())
            if (g->getName() == name)
                return g;
        return nullptr;
    }
    // Keeps the order of the list, so comparing the result also checks the order of the links.
    static std::vector<std::string> namesOf(const std::vector<IFaxDialPersonalData*>& items) {
        std::vector<std::string> out;
        for (IFaxDialPersonalData* i : items)
            out.push_back(i->getName());
        return out;
    }
    static std::vector<std::string> namesOf(const std::vector<IFaxDialGroupData*>& items) {
        std::vector<std::string> out;
        for (IFaxDialGroupData* i : items)
            out.push_back(i->getName());
        return out;
    }
    // The leading 0 asks for the loaded book without a reload, so a lookup adds no command to the
    // session log. It returns the common item type that modifying and deleting take.
    IFaxDialData* item(const std::string& name) {
        for (IFaxDialData* i : *folder->loadServerItems(0, 5))
            if (i->getName() == name)
                return i;
        return nullptr;
    }

    std::unique_ptr<CServerContactFolder> folder;
    std::vector<std::pair<int, std::vector<IFaxDialData*>>> events;
};

TEST_F(ServerContactsTest, BookIsReadOnceAndLinkedBothWays) {
    START_OR_SKIP(kBooks);
    std::vector<IFaxDialData*>* all = folder->loadServerItems(0, 5);
    ASSERT_EQ(all->size(), 5u);  // the contact named with a colon is not listed
    // Groups are listed ahead of contacts, so with two groups the first contact stands at index 2.
    EXPECT_EQ((*all)[0]->getKind(), IFaxDialData::KIND_GROUP);
    EXPECT_EQ((*all)[2]->getKind(), IFaxDialData::KIND_CONTACT);

    // Ann's line is read as id, name, fax, phone, email, company, address, category and notes,
    // split at the colons.
    IFaxDialPersonalData* ann = contact("Ann");
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->getFax(), "8001");  // "(null)" dropped
    EXPECT_EQ(ann->getPhone(), "555");
    EXPECT_EQ(ann->getEmail(), "a@x");
    EXPECT_EQ(ann->getCompany(), "Acme");
    EXPECT_EQ(ann->getAddress(), "Road 1");
    EXPECT_EQ(ann->getCategory(), "home");
    EXPECT_EQ(ann->getNotes(), "n");
    // Reading owner 5's book does not stamp the owner on its items. Tests that modify or delete
    // therefore set it themselves first.
    EXPECT_EQ(ann->getOwner(), 0);
    // Ben's phone field is just "(null)", which reads as empty text.
    EXPECT_EQ(contact("Ben")->getPhone(), "");
    // The book stores links only on the group side, as "1,2" and "2"; the contacts' own group
    // lists are built from those ids.
    EXPECT_EQ(namesOf(ann->getGroups()), (std::vector<std::string>{"Friends"}));
    EXPECT_EQ(namesOf(contact("Ben")->getGroups()), (std::vector<std::string>{"Friends", "Work"}));
    EXPECT_EQ(namesOf(group("Friends")->getMembers()), (std::vector<std::string>{"Ann", "Ben"}));
    EXPECT_EQ(group("Friends")->getNotes(), "best");

    // Without a reload the first owner's book stays, whatever owner is asked for.
    EXPECT_EQ(folder->loadServerItems(0, 7), all);
    EXPECT_EQ(all->size(), 5u);
    // Two loads, one command: the second was answered from memory although it named another owner.
    EXPECT_EQ(sessionCommands(), (std::vector<std::string>{"SITE CLIST 5"}));
    // A first argument of 1 forces the reload, which replaces the book: only Dora is left.
    ASSERT_EQ(folder->loadServerItems(1, 7)->size(), 1u);
    EXPECT_EQ(contact("Dora")->getFax(), "9001");
    EXPECT_EQ(sessionCommands(), (std::vector<std::string>{"SITE CLIST 5", "SITE CLIST 7"}));
}

TEST_F(ServerContactsTest, RefusedListLeavesTheBookEmpty) {
    START_OR_SKIP(kBooks, 10401, R"(, "rules": [{"command": "SITE CLIST",
                  "reply": ["500 Busy."]}])");
    // A refused list still gives an empty vector, not null, so the result can be used without a
    // check; the failure shows only in the error state.
    EXPECT_TRUE(folder->loadServerItems(0, 5)->empty());
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    // A search limited to position 0 tests that the message starts with this text, leaving room
    // for the appliance's own words after it.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind(text(1415), 0), 0u);
}

TEST_F(ServerContactsTest, AddedContactAndGroupTakeTheirIdsAndLinks) {
    START_OR_SKIP(kBooks);
    folder->loadServerItems(0, 5);
    // The new contact is not in the book yet. Owner and fields are set on it first, since
    // addContact builds its command from them.
    IFaxDialPersonalData* made = folder->newContact("home", 0);
    made->setOwner(5);
    made->setName("张三");
    made->setFax("8010");
    made->setEmail("z@x");
    made->setNickname("never sent");
    ASSERT_TRUE(folder->addContact(made)) << FaxErrorHelper::getErrorMessage();
    // The appliance chooses the id, and it appears on the caller's object after the call.
    EXPECT_EQ(made->getId(), 1000);  // the same record
    IFaxDialPersonalData* added = contact("张三");
    ASSERT_NE(added, nullptr);
    // The book lists an object of its own, not the caller's, yet both show the new id because they
    // share one record.
    EXPECT_NE(added, made);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, IFaxDialStatusListen::ITEMS_ADDED);

    IFaxDialGroupData* team = folder->newGroup("office", 0);
    team->setOwner(5);
    team->setName("Team");
    team->setNotes("q");
    // The order matters: it becomes "3,1000" in the command and the order of the group's members.
    // The second id is the one the appliance just gave out.
    std::vector<IFaxDialPersonalData*> members = {contact("Cy"), added};
    ASSERT_TRUE(folder->addGroup(team, &members)) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(namesOf(group("Team")->getMembers()), (std::vector<std::string>{"Cy", "张三"}));
    EXPECT_EQ(namesOf(contact("Cy")->getGroups()), (std::vector<std::string>{"Team"}));
    // Contacts and groups draw their ids from one sequence here: 1000 went to the contact, 1001 to
    // the group.
    EXPECT_EQ(group("Team")->getId(), 1001);
    // The five listed items plus the two added, counted without a reload.
    EXPECT_EQ(folder->loadServerItems(0, 5)->size(), 7u);

    // The value starts with 0 for a contact or 1 for a group, then the id, which is 0 for a new
    // entry. Groups are sent in quotes, these contacts without. The nickname has no field and does
    // not appear.
    EXPECT_EQ(sessionCommands(),
              (std::vector<std::string>{"SITE CLIST 5", "SITE CADD 5 0:0:张三:8010::z@x:::home:",
                                        "SITE CADD 5 \"1:0:Team:3,1000:office:q\""}));
    // What the appliance stored reads back the same.
    folder->loadServerItems(1, 5);
    EXPECT_EQ(contact("张三")->getFax(), "8010");
    EXPECT_EQ(namesOf(group("Team")->getMembers()), (std::vector<std::string>{"Cy", "张三"}));
}

TEST_F(ServerContactsTest, ChineseContactTravelsInGbkAndComesBackTheSame) {
    START_OR_SKIP(R"({"contacts": {"5": ["1:李四:8001:::北京:::"]}})", 10300);
    // Guards the test itself: on a UTF-8 connection the remaining checks could pass without any
    // conversion taking place.
    ASSERT_FALSE(connection->usesUtf8());
    folder->loadServerItems(0, 5);
    EXPECT_EQ(contact("李四")->getCompany(), "北京");
    IFaxDialPersonalData* made = folder->newContact("", 0);
    made->setOwner(5);
    made->setName("王五");
    made->setAddress("上海市");
    ASSERT_TRUE(folder->addContact(made)) << FaxErrorHelper::getErrorMessage();
    folder->loadServerItems(1, 5);
    ASSERT_NE(contact("王五"), nullptr);
    EXPECT_EQ(contact("王五")->getAddress(), "上海市");
    // Index 1 is the command after the initial list. The empty fields between name and address are
    // fax, phone, email and company, and they must be kept for the address to land in its place.
    EXPECT_EQ(sessionCommands()[1], "SITE CADD 5 0:0:王五:::::上海市::");
}

TEST_F(ServerContactsTest, ModifiedContactAndGroupTakeTheNewValues) {
    START_OR_SKIP(kBooks);
    folder->loadServerItems(0, 5);
    IFaxDialPersonalData* ann = contact("Ann");
    // For the contact the owner is set on the listed entry; for the group further down it is set
    // on the source object that carries the new values.
    ann->setOwner(5);
    // Carries new values only. The command still names id 1, which comes from the entry being
    // modified.
    IFaxDialPersonalData* values = folder->newContact("work", 0);
    values->setName("Anne");
    values->setFax("8101");
    ASSERT_TRUE(folder->modifyContact(item("Ann"), values)) << FaxErrorHelper::getErrorMessage();
    // The pointer taken before the call shows the new name, so the entry is updated in place and
    // not replaced.
    EXPECT_EQ(ann->getName(), "Anne");
    // All fields are taken over, including those left unset: Ann's phone was 555 and is now empty.
    EXPECT_EQ(ann->getPhone(), "");
    EXPECT_EQ(ann->getCategory(), "work");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, IFaxDialStatusListen::ITEMS_CHANGED);

    // The same new member twice links it once.
    IFaxDialGroupData* work = group("Work");
    IFaxDialGroupData* source = folder->newGroup("office", 0);
    source->setOwner(5);
    source->setName("Work");
    std::vector<IFaxDialPersonalData*> members = {contact("Ben"), contact("Cy")};
    // Fetched once and used for three changes, which works because modifying keeps the same entry
    // in the book.
    IFaxDialData* workItem = item("Work");
    ASSERT_TRUE(folder->modifyGroup(workItem, source, &members));
    ASSERT_TRUE(folder->modifyGroup(workItem, source, &members));
    EXPECT_EQ(namesOf(work->getMembers()), (std::vector<std::string>{"Ben", "Cy"}));
    EXPECT_EQ(namesOf(contact("Cy")->getGroups()), (std::vector<std::string>{"Work"}));
    // A member left out is unlinked.
    std::vector<IFaxDialPersonalData*> fewer = {contact("Cy")};
    ASSERT_TRUE(folder->modifyGroup(workItem, source, &fewer));
    EXPECT_EQ(namesOf(work->getMembers()), (std::vector<std::string>{"Cy"}));
    // Only the link to Work is removed; Ben's membership in Friends is untouched.
    EXPECT_EQ(namesOf(contact("Ben")->getGroups()), (std::vector<std::string>{"Friends"}));

    // The comparison is case-sensitive: a contact change is sent as lower-case "cmod" without
    // quotes, a group change as "CMOD" with quotes. The repeated change is sent again in full even
    // though it alters nothing.
    EXPECT_EQ(sessionCommands(),
              (std::vector<std::string>{
                  "SITE CLIST 5",
                  "SITE cmod 5 0:1:Anne:8101:::::work:", "SITE CMOD 5 \"1:11:Work:2,3:office:\"",
                  "SITE CMOD 5 \"1:11:Work:2,3:office:\"", "SITE CMOD 5 \"1:11:Work:3:office:\""}));
}

TEST_F(ServerContactsTest, DeletedContactLeavesItsGroupsAndRefusalsFailTheCall) {
    // The rule refuses just the deletion of contact 3, so the other deletions in this test go
    // through.
    START_OR_SKIP(kBooks, 10401, R"(, "rules": [{"command": "SITE CDEL 5 3",
                  "reply": ["550 Contact locked."]}])");
    folder->loadServerItems(0, 5);
    // Gives each item owner 5, as items are read with owner 0 and the delete command names the
    // owner.
    for (IFaxDialData* i : *folder->loadServerItems(0, 5))
        i->setOwner(5);
    std::vector<IFaxDialData*> one = {item("Ben")};
    ASSERT_TRUE(folder->deleteItems(&one, 0));
    EXPECT_EQ(contact("Ben"), nullptr);
    EXPECT_EQ(namesOf(group("Friends")->getMembers()), (std::vector<std::string>{"Ann"}));
    // Ben was the sole member of Work. The group stays in the book, empty.
    EXPECT_TRUE(group("Work")->getMembers().empty());
    EXPECT_NE(group("Work"), nullptr);

    // Cy comes first and is refused, but Friends is still deleted: one failure does not stop the
    // rest of the list, it only makes the whole call return false.
    std::vector<IFaxDialData*> two = {item("Cy"), item("Friends")};
    EXPECT_FALSE(folder->deleteItems(&two, 0));
    // The reason for the refusal survives the successful deletion that follows it.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(1415) + "\nContact locked.");
    EXPECT_NE(contact("Cy"), nullptr);
    EXPECT_EQ(group("Friends"), nullptr);
    // Deleting a group unlinks its contacts but leaves them in the book.
    EXPECT_TRUE(contact("Ann")->getGroups().empty());
    // Deletions send no notice to the listener, unlike additions and changes.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(sessionCommands(), (std::vector<std::string>{"SITE CLIST 5", "SITE CDEL 5 2",
                                                           "SITE CDEL 5 3", "SITE CDEL 5 10"}));
}

TEST_F(ServerContactsTest, ItemsOutsideTheBookAreRefusedWithAReason) {
    START_OR_SKIP(kBooks);
    for (IFaxDialData* i : *folder->loadServerItems(0, 5))
        i->setOwner(5);
    IFaxDialData* ben = item("Ben");
    std::vector<IFaxDialData*> first = {ben};
    // The pointer is kept on purpose and passed in again below, after the book has dropped the
    // entry.
    ASSERT_TRUE(folder->deleteItems(&first, 0));

    // Ben was deleted already; Cy still goes.
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "earlier", "");
    // The bad entries stand on both sides of Cy, so neither a stale item nor a null may end the
    // loop or reach the appliance.
    std::vector<IFaxDialData*> again = {ben, item("Cy"), nullptr};
    EXPECT_FALSE(folder->deleteItems(&again, 0));
    // The error planted just before must be replaced; otherwise the caller would be shown an
    // unrelated old reason.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(fax::strid::BAD_FOLDER_ARGUMENT));
    EXPECT_EQ(contact("Cy"), nullptr);

    // The item the caller made and added names the book's new entry.
    IFaxDialPersonalData* made = folder->newContact("", 0);
    made->setOwner(5);
    made->setName("Eve");
    ASSERT_TRUE(folder->addContact(made)) << FaxErrorHelper::getErrorMessage();
    ASSERT_NE(contact("Eve"), nullptr);
    // The list takes the common item type. A failed cast would give null, which the folder
    // refuses, so the deletion below would fail.
    std::vector<IFaxDialData*> callers = {dynamic_cast<IFaxDialData*>(made)};
    // Works although the caller's object is not the one in the book: the entry is found through
    // the shared record, here with id 1000.
    ASSERT_TRUE(folder->deleteItems(&callers, 0)) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(contact("Eve"), nullptr);

    // Contact 2 is deleted just once, so the second attempt was refused without a command.
    EXPECT_EQ(sessionCommands(),
              (std::vector<std::string>{"SITE CLIST 5", "SITE CDEL 5 2", "SITE CDEL 5 3",
                                        "SITE CADD 5 0:0:Eve:::::::", "SITE CDEL 5 1000"}));
}

TEST_F(ServerContactsTest, FieldBreakingTextIsRefusedBeforeSending) {
    START_OR_SKIP(kBooks);
    folder->loadServerItems(0, 5);
    struct Case {
        const char* name;
        // A pointer to the setter lets each row spoil a single field while the rest of the contact
        // stays empty.
        void (IFaxDialPersonalData::*setter)(std::string);
        const char* value;
    };
    // A colon separates fields, a quote encloses a group's value and a line break ends the
    // command. Any of them inside a field would change what the appliance reads.
    const Case cases[] = {
        {"colon in the name", &IFaxDialPersonalData::setName, "a:b"},
        {"quote in the company", &IFaxDialPersonalData::setCompany, "\"Q\""},
        {"line feed in the note", &IFaxDialPersonalData::setNotes, "a\nb"},
        {"carriage return in the fax", &IFaxDialPersonalData::setFax, "1\r"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A new contact for each row, so a bad value from an earlier row cannot cause the refusal.
        IFaxDialPersonalData* made = folder->newContact("", 0);
        (made->*row.setter)(row.value);
        EXPECT_FALSE(folder->addContact(made));
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(1360));
        // Modifying applies the same check and leaves the entry alone: the next row still finds it
        // under the name Ann.
        EXPECT_FALSE(folder->modifyContact(item("Ann"), made));
    }
    IFaxDialGroupData* bad = folder->newGroup("", 0);
    bad->setName("a\"b");
    EXPECT_FALSE(folder->addGroup(bad, nullptr));
    // Only the initial list was sent, so every refusal above came before any writing.
    EXPECT_EQ(sessionCommands(), (std::vector<std::string>{"SITE CLIST 5"}));
}

TEST_F(ServerContactsTest, OwnersWithABookAndTheOperationsItDoesNotHave) {
    // The listing is built from the client's own format, so its lines keep matching what the
    // client parses if that format changes.
    const std::string format = CFaxNormalFileData::getListFormat();
    std::string listing;
    for (const char* owner : {"5", "7", "5"})
        listing +=
            fax::test::listingLine(format, {{'f', owner}, {'o', "admin"}, {'s', "10"}}) + "\n";
    START_OR_SKIP(kBooks, 10401,
                  R"(, "listings": {"/contacts/": ")" + fax::test::jsonText(listing) + R"("})");
    // Starts with 7 to show that found owners are appended to the caller's list. The listing names
    // 5, 7 and 5: 7 is already there and 5 is added once, giving 7, 5.
    std::vector<int> owners = {7};
    folder->listOwnerIds(&owners);
    EXPECT_EQ(owners, (std::vector<int>{7, 5}));

    std::string path;
    std::vector<std::string> columns;
    // Of the operations this folder does not carry out, save alone reports success. The others
    // return null or false, so callers must check the result before using it.
    EXPECT_EQ(folder->getAllItems(0), nullptr);
    EXPECT_TRUE(folder->save());
    EXPECT_FALSE(folder->importFile(0, path, columns));
    EXPECT_FALSE(folder->exportFile());
    EXPECT_FALSE(folder->importBook());
    EXPECT_FALSE(folder->exportBook());
    EXPECT_EQ(folder->toGroup(nullptr), nullptr);
    EXPECT_EQ(folder->toContact(nullptr), nullptr);
}

// ---- linking a book just read

// A contact that counts how often its id is read.
class CountingContact : public fax::host::CFaxDialPersonalData {
public:
    // The counter belongs to the caller and must outlive the contact. The record is built by a
    // static function because it is needed before the base class, and so the object, exists.
    CountingContact(int id, std::string name, long* reads)
        : CFaxDialPersonalData(record(id, std::move(name))), m_reads(reads) {}
    // linkMembers works through interface pointers, so its id reads arrive here by virtual
    // dispatch and are counted.
    int getId() override {
        ++*m_reads;
        return CFaxDialPersonalData::getId();
    }

private:
    static std::shared_ptr<fax::host::ContactRecord> record(int id, std::string name) {
        auto r = std::make_shared<fax::host::ContactRecord>();
        r->id = id;
        r->name = std::move(name);
        return r;
    }
    long* m_reads;
};

// Owns the items and keeps parallel lists of plain pointers in the form linkMembers takes. The
// contacts point at idReads inside this object, so a Book must stay where it is once contacts have
// been added.
struct Book {
    std::vector<std::unique_ptr<CountingContact>> contactItems;
    std::vector<std::unique_ptr<fax::host::CFaxDialGroupData>> groupItems;
    std::vector<IFaxDialPersonalData*> contacts;
    std::vector<IFaxDialGroupData*> groups;
    long idReads = 0;

    void contact(int id, const std::string& name) {
        contactItems.push_back(std::make_unique<CountingContact>(id, name, &idReads));
        // Stays valid as the vectors grow, since only the owning pointers move and not the
        // contacts themselves.
        contacts.push_back(contactItems.back().get());
    }
    void group(const std::string& name, std::vector<int> memberIds) {
        auto r = std::make_shared<fax::host::GroupRecord>();
        r->name = name;
        r->memberIds = std::move(memberIds);
        groupItems.push_back(std::make_unique<fax::host::CFaxDialGroupData>(r));
        groups.push_back(groupItems.back().get());
    }
};

// Reads names only and makes no getId call of its own, so using it does not disturb the count of
// id reads.
std::vector<std::string> memberNames(IFaxDialGroupData* group) {
    std::vector<std::string> out;
    for (IFaxDialPersonalData* c : group->getMembers())
        out.push_back(c->getName());
    return out;
}

std::vector<std::string> groupNames(IFaxDialPersonalData* contact) {
    std::vector<std::string> out;
    for (IFaxDialGroupData* g : contact->getGroups())
        out.push_back(g->getName());
    return out;
}

// Members in the order the group lists them; an id listed twice, or nobody's, adds nothing;
// contacts sharing an id are both members.
TEST(LinkMembers, LinksBothWaysInListedOrder) {
    Book book;
    book.contact(1, "Ann");
    book.contact(2, "Ben");
    book.contact(2, "Bea");
    book.contact(3, "Cy");
    book.group("Friends", {3, 1, 1, 9});
    // Id 2 belongs to both Ben and Bea, so this group gets three members from two ids. Contacts
    // sharing an id follow the order of the contact list.
    book.group("Work", {2, 1});
    fax::host::linkMembers(book.groups, book.contacts);

    using Names = std::vector<std::string>;
    EXPECT_EQ(memberNames(book.groups[0]), (Names{"Cy", "Ann"}));
    EXPECT_EQ(memberNames(book.groups[1]), (Names{"Ben", "Bea", "Ann"}));
    // A contact's groups follow the order of the group list: Friends was added before Work.
    EXPECT_EQ(groupNames(book.contacts[0]), (Names{"Friends", "Work"}));
    EXPECT_EQ(groupNames(book.contacts[1]), (Names{"Work"}));
    EXPECT_EQ(groupNames(book.contacts[2]), (Names{"Work"}));
    EXPECT_EQ(groupNames(book.contacts[3]), (Names{"Friends"}));
}

// A book near the reply cap holds tens of thousands of contacts in groups listing them all:
// looking each listed id up among all contacts would read ids some billion times.
TEST(LinkMembers, ReadsEachContactsIdAboutOnce) {
    constexpr int kContacts = 2000;
    Book book;
    std::vector<int> everyone;
    for (int id = 1; id <= kContacts; ++id) {
        book.contact(id, "c" + std::to_string(id));
        everyone.push_back(id);
    }
    book.group("All", everyone);
    // A second, small group checks that contacts can be linked again after the large one; the
    // contact at index 3 has id 4 and is in both.
    book.group("Evens", {2, 4, 6, 8});
    fax::host::linkMembers(book.groups, book.contacts);

    ASSERT_EQ(book.groups[0]->getMembers().size(), static_cast<std::size_t>(kContacts));
    EXPECT_EQ(groupNames(book.contacts[3]), (std::vector<std::string>{"All", "Evens"}));
    // Allows two reads per contact, 4000 in all. Searching the contacts from the start for every
    // id of the large group would take 1 + 2 + ... + 2000, about two million reads, so the limit
    // tells the two methods clearly apart.
    EXPECT_LE(book.idReads, 2 * kContacts);
}

}  // namespace
