// The appliance's user directory through a server's users folder against the scripted appliance:
// the directory lines, the logon context, the lookups, the older appliances' user file, and the
// exact commands of adding, modifying and deleting entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/faxerrorhelper.h"
#include "host/config/serveruserfolder.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/directoryfixture.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;
using fax::test::DirectoryApplianceTest;
using USER = IFaxUser::USER_DATA;

using fax::test::text;

// Checks how CServerUserFolder reads, looks up and changes an appliance's users. The first two
// tests parse single lines without an appliance; the others start one through START_OR_SKIP, which
// must come first because folder is empty until then. The version given there picks the path:
// 10300 and 10401 use the SITE ULIST, UADD, UMOD and UDEL commands, while 10200 keeps its users in
// a file that is downloaded, edited and stored back. sessionCommands() then shows which calls
// reached the appliance and which were answered from the cached list.
std::string builtin(int item) {
    std::string names = text(fax::strid::BUILTIN_DIRECTORY_NAMES);
    // Each round cuts one name and its bar: with "a|b|c" and item 1, "b|c" remains. Without a bar,
    // npos + 1 wraps to 0 and nothing is erased, so an item past the end gives the last name.
    for (int i = 0; i < item; ++i)
        names.erase(0, names.find('|') + 1);
    // For the last name find returns npos, and substr then takes the rest of the string.
    return names.substr(0, names.find('|'));
}

// Expected result for one directory line. When taken is false, the fields after it are
// placeholders and are not compared.
struct LineCase {
    const char* name;
    const char* line;
    bool taken;
    int kind;
    int id;
    std::string displayName;
    const char* extra;
};

// A line needs exactly nine fields, that is eight colons: name, kind letter, id, parent, detail,
// display name, e-mail, extension and extra. Built-in names are replaced on an exact match and for
// low ids: id 2 gets the resource text, id 700 keeps "company name".
TEST(UserDirectoryLines, FieldsKindsAndBuiltinNames) {
    const LineCase cases[] = {
        {"unit", "acme:c:700:0::Acme Ltd:a@x:100:more", true, USER::KIND_UNIT, 700, "Acme Ltd",
         "more"},
        {"department", "sales:d:40:700:::::", true, USER::KIND_DEPARTMENT, 40, "sales", ""},
        {"group", "team:g:900:0:812,815:Team:::", true, USER::KIND_GROUP, 900, "Team", ""},
        {"role", "clerk:r:650:0:1-30,2-31:Clerk:::", true, USER::KIND_ROLE, 650, "Clerk", ""},
        {"user", "bob:u:813:40:3:Bob:b@x:12:", true, USER::KIND_USER, 813, "Bob", ""},
        {"unknown letter is a user", "eve:z:814:40:3:Eve:::", true, USER::KIND_USER, 814, "Eve",
         ""},
        {"blank display name takes the name", "carl:u:820:40:3:   :::", true, USER::KIND_USER, 820,
         "carl", ""},
        {"backslash removed", "hsu:u:821:40:3:A\\B\\:::", true, USER::KIND_USER, 821, "AB", ""},
        {"built-in unit", "co:c:2:0::company name:::", true, USER::KIND_UNIT, 2, builtin(0), ""},
        {"built-in unit past 640 keeps its name", "co:c:700:0::company name:::", true,
         USER::KIND_UNIT, 700, "company name", ""},
        {"built-in administrator", "admin:u:1:2:1:system administrator:::", true, USER::KIND_USER,
         1, builtin(1), ""},
        {"built-in roles", "r1:r:3:0::system administrator role:::", true, USER::KIND_ROLE, 3,
         builtin(2), ""},
        {"normal user role", "r2:r:4:0::normal user role:::", true, USER::KIND_ROLE, 4, builtin(3),
         ""},
        {"name compared exactly", "r3:r:5:0::Normal User Role:::", true, USER::KIND_ROLE, 5,
         "Normal User Role", ""},
        {"eight fields skipped", "bob:u:813:40:3:Bob:b@x:12", false, 0, 0, "", ""},
        {"ten fields skipped", "bob:u:813:40:3:Bob:b@x:12::", false, 0, 0, "", ""},
    };
    for (const LineCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A new entry for each row, so that no value left by the row before can satisfy a check.
        USER entry;
        ASSERT_EQ(CServerUserFolder::parseDirectoryLine(row.line, entry), row.taken);
        if (!row.taken)
            continue;
        EXPECT_EQ(entry.kind, row.kind);
        EXPECT_EQ(entry.id, row.id);
        EXPECT_EQ(entry.displayName, row.displayName);
        EXPECT_EQ(entry.extra, row.extra);
        // Directory lines carry no password, so the field stays empty after parsing.
        EXPECT_EQ(entry.password, "");
    }
    // The table leaves out the plain fields, so one complete user line checks them here.
    USER user;
    ASSERT_TRUE(CServerUserFolder::parseDirectoryLine("bob:u:813:40:3:Bob:b@x:12:", user));
    EXPECT_EQ(user.name, "bob");
    EXPECT_EQ(user.parentId, 40);
    EXPECT_EQ(user.detail, "3");
    EXPECT_EQ(user.email, "b@x");
    EXPECT_EQ(user.extension, "12");
}

// The older format has four fields separated by carets: name, extension, e-mail and display name.
// The word null stands for an empty field, and the id is derived from the line's index, as the
// file holds none.
TEST(UserDirectoryLines, OlderUserFileLines) {
    const USER admin = CServerUserFolder::parseFileLine("admin^100^null^Boss", 0);
    EXPECT_EQ(admin.id, 0);
    EXPECT_EQ(admin.kind, USER::KIND_USER);
    EXPECT_EQ(admin.extension, "100");
    EXPECT_EQ(admin.email, "");
    EXPECT_EQ(admin.displayName, "Boss");
    // Index 3 gives id 640 + 3 = 643, while index 0 above stays 0. The display name is everything
    // after the third caret, so its own caret survives.
    const USER other = CServerUserFolder::parseFileLine("bob^null^b@x^Bob ^ Jr", 3);
    EXPECT_EQ(other.id, 643);
    EXPECT_EQ(other.name, "bob");
    EXPECT_EQ(other.extension, "");
    EXPECT_EQ(other.email, "b@x");
    EXPECT_EQ(other.displayName, "Bob ^ Jr");
    // What a change wrote after one of the characters that need it reads back without it.
    EXPECT_EQ(CServerUserFolder::parseFileLine("hsu^^^許\\先生", 2).displayName, "許先生");
    // Fields missing at the end of a line come back empty; the name alone is enough.
    const USER bare = CServerUserFolder::parseFileLine("carl", 1);
    EXPECT_EQ(bare.name, "carl");
    EXPECT_EQ(bare.displayName, "");
}

// A department of two users, a group holding one of them and a user elsewhere.
constexpr const char* kDirectory = R"({"users": [
    "acme:c:2:0::company name:::", "sales:d:40:2:::::", "admin:u:812:40:3:Admin:a@x:10:",
    "bob:u:813:40:3:Bob:b@x:11:", "carol:u:815:41:3:Carol:::", "team:g:900:0:812,815:Team:::",
    "others:g:901:0:813:Others:::", "0042:u:860:41:3:Digits:::", "z:u:42:41:3:Forty-two:::",
    "staff:r:650:0:1-30:Staff:::"]})";

class UserDirectoryTest : public DirectoryApplianceTest {
protected:
    bool start(const std::string& directory, int version = 10401, const std::string& extra = "") {
        if (!DirectoryApplianceTest::start(directory, version, extra))
            return false;
        // Built after the base has started, because the connection it is given exists from then
        // on.
        folder = std::make_unique<CServerUserFolder>(nullptr, connection.get());
        return true;
    }

    // Reads through the cache, but sends SITE ULIST or starts a download if no list has been read
    // yet.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (USER* entry : *folder->getUserList(false))
            out.push_back(entry->name);
        return out;
    }

    // Holds a plain pointer to the connection. Members of this class are destroyed before those of
    // its base, so the folder goes first.
    std::unique_ptr<CServerUserFolder> folder;
};

// The logon user is admin, id 812, in department 40 of unit 2. One read of the list yields both
// the entries and this context.
TEST_F(UserDirectoryTest, ListAndLogonContextFromOneRead) {
    START_OR_SKIP(kDirectory);
    std::vector<USER*>* list = folder->getUserList(false);
    ASSERT_EQ(list->size(), 10u);
    EXPECT_EQ((*list)[0]->displayName, builtin(0));
    EXPECT_EQ(folder->getUnitId(), 2);
    // Group 900 lists 812 and group 901 does not. The comma at each end lets a search for ",900,"
    // match whole ids and not 1900.
    EXPECT_EQ(folder->getGroupIds(), ",900,");
    // The department comes first, then the users whose parent it is: 812 and 813 belong to 40,
    // carol belongs to 41. The names below follow the same order.
    EXPECT_EQ(folder->getDepartmentIds(), ",40,812,813,");
    EXPECT_EQ(folder->getDepartmentNames(), ",sales,admin,bob,");
    // The cache answers from now on.
    EXPECT_EQ(folder->getUserList(false), list);
    EXPECT_EQ(sessionCommands(), (std::vector<std::string>{"SITE ULIST"}));

    // Unlike the getters, this reads the directory again, which accounts for the second SITE
    // ULIST, and stores the context in the account.
    ASSERT_TRUE(folder->refreshLogonUser());
    ASSERT_EQ(account->userInfos.size(), 1u);
    const auto& info = account->userInfos[0];
    EXPECT_EQ(info.user.id, 812);
    EXPECT_EQ(info.unitId, 2);
    EXPECT_EQ(info.groups, ",900,");
    EXPECT_EQ(info.departmentIds, ",40,812,813,");
    EXPECT_EQ(info.departmentNames, ",sales,admin,bob,");
    EXPECT_EQ(sessionCommands(), (std::vector<std::string>{"SITE ULIST", "SITE ULIST"}));
}

// Nobody is listed, not even the logon user, so the refresh fails and the context keeps its empty
// values.
TEST_F(UserDirectoryTest, EmptyDirectoryLeavesTheContextEmpty) {
    START_OR_SKIP(R"({"users": []})");
    EXPECT_TRUE(folder->getUserList(false)->empty());
    EXPECT_EQ(folder->getUnitId(), CServerUserFolder::NO_UNIT);
    EXPECT_EQ(folder->getGroupIds(), "");
    EXPECT_EQ(folder->getDepartmentIds(), "");
    EXPECT_FALSE(folder->refreshLogonUser());
    // An empty directory is an answer: owner lookups of a listing do not ask again.
    for (const char* owner : {"bob", "813", "carol"})
        EXPECT_FALSE(folder->findUser(owner, nullptr));
    // One read for the list and one for the refresh; the three owner lookups add none.
    EXPECT_EQ(sessionCommands(), (std::vector<std::string>{"SITE ULIST", "SITE ULIST"}));
}

// A refusal differs from an empty directory: the caller gets an empty list in both cases, but a
// refusal is not cached as an answer. The rule applies once, so the second read succeeds.
TEST_F(UserDirectoryTest, RefusedListIsReadAgainNextTime) {
    START_OR_SKIP(kDirectory, 10401, R"(, "rules": [{"command": "SITE ULIST", "times": 1,
                  "reply": ["500 Directory busy."]}])");
    EXPECT_TRUE(folder->getUserList(false)->empty());
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    // rfind with position 0 can match at the start alone, so this tests for a prefix; the server's
    // reason may follow.
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind(text(1415), 0), 0u)
        << FaxErrorHelper::getErrorMessage();
    // Lookups leave the retry to the next read of the list.
    EXPECT_FALSE(folder->findUser("bob", nullptr));
    EXPECT_EQ(folder->getUserList(false)->size(), 10u);
    // The failed findUser between the two reads has sent nothing.
    EXPECT_EQ(sessionCommands(), (std::vector<std::string>{"SITE ULIST", "SITE ULIST"}));
}

// findUser takes digits as an id first, getUserByName as a login first, and each falls back to the
// other. "0042" is the number 42 to the former, user z, and the login of 860 to the latter.
TEST_F(UserDirectoryTest, LookupsByIdAndByName) {
    START_OR_SKIP(kDirectory);
    struct Case {
        const char* name;
        bool byName;  // getUserByName, else findUser
        const char* key;
        bool found;
        int id;
    };
    const Case cases[] = {
        {"digits are an id first", false, "0042", true, 42},
        {"the same digits are a login first by name", true, "0042", true, 860},
        {"a digit login not found by id", false, "860", true, 860},
        {"name", false, "bob", true, 813},
        {"names compared exactly", false, "Bob", false, 0},
        {"empty text is the own login", true, "", true, 812},
        {"empty text finds the own login", false, "", true, 812},
        {"unknown digits by name fall back to the id", true, "813", true, 813},
        {"unknown name", true, "nobody", false, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        USER out;
        const bool found =
            row.byName ? folder->getUserByName(row.key, &out) : folder->findUser(row.key, &out);
        // Fatal, because the id compared below has a meaning just when the outcome is the expected
        // one.
        ASSERT_EQ(found, row.found);
        if (found) {
            EXPECT_EQ(out.id, row.id);
        }
    }
    USER out;
    EXPECT_FALSE(folder->getUserById(999, &out));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(1349));
    // Nine table rows and one lookup by id were answered from a single read.
    EXPECT_EQ(sessionCommands(), (std::vector<std::string>{"SITE ULIST"}));
}

// One thread looks up an owner while this one replaces the list five times. A match must be bob's
// complete entry, whichever list it came from; a lookup that finds nobody is not counted as wrong.
TEST_F(UserDirectoryTest, OwnerLookupsOfAWorkerSurviveReloads) {
    START_OR_SKIP(kDirectory);
    // Fills the cache before the worker starts, since lookups do not read the list themselves.
    folder->getUserList(false);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread worker([&] {
        while (!done) {
            USER out;
            if (folder->findUser("bob", &out) && (out.id != 813 || out.displayName != "Bob"))
                ++wrong;
        }
    });
    // Checks between the start of the worker and its join must not be fatal: returning early would
    // destroy a joinable thread and end the process.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(folder->getUserList(true)->size(), 10u);
    done = true;
    worker.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(UserDirectoryTest, ListHandedOutStaysUntilThisThreadReloads) {
    START_OR_SKIP(kDirectory);
    std::vector<USER*>* shown = folder->getUserList(false);
    // Copies the pointers, not the entries, so the later checks read the entries the folder itself
    // owns.
    const std::vector<USER*> handed = *shown;
    ASSERT_EQ(handed.size(), 10u);
    // A worker's logon reads the directory anew.
    std::thread([&] { EXPECT_TRUE(folder->refreshLogonUser()); }).join();

    std::vector<USER*>* now = folder->getUserList(false);
    ASSERT_EQ(now->size(), 10u);
    // The old entries still exist, so their memory cannot have been reused, and a different
    // address proves a new entry.
    EXPECT_NE((*now)[0], handed[0]);
    // What an open picker holds still reads as before.
    EXPECT_EQ(*shown, handed);
    EXPECT_EQ(handed[3]->name, "bob");
    EXPECT_EQ(handed[3]->id, 813);
    EXPECT_EQ(folder->getUserList(false), now);
    // A forced reload on this thread ends the promise for the old list, so this comes last and
    // nothing reads the handed pointers after it.
    EXPECT_EQ(folder->getUserList(true)->size(), 10u);
}

// The file has a blank line on purpose. It gives no entry but still counts towards the index
// behind each id.
TEST_F(UserDirectoryTest, OlderApplianceReadsItsUserFile) {
    START_OR_SKIP("{}", 10200);
    fax::test::writeFile(appliance.root() / "custom" / "FaxDial.conf",
                         "admin^100^null^Boss\nbob^11^b@x^Bob\n\ncarl^null^null^Carl\n");
    // An owner lookup between the transfers of a session does not start a download.
    EXPECT_FALSE(folder->findUser("bob", nullptr));
    EXPECT_TRUE(sessionCommands().empty());
    std::vector<USER*>* list = folder->getUserList(false);
    ASSERT_EQ(list->size(), 3u) << FaxErrorHelper::getErrorMessage() << "\n"
                                << testing::PrintToString(sessionCommands());
    EXPECT_EQ((*list)[0]->id, 0);
    EXPECT_EQ((*list)[1]->id, 641);
    // carl is on the fourth line, index 3, so the id is 643 although this is the third entry.
    EXPECT_EQ((*list)[2]->id, 643);
    EXPECT_EQ((*list)[2]->extension, "");
    EXPECT_EQ(folder->getUnitId(), CServerUserFolder::NO_UNIT);
    const auto commands = sessionCommands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "RETR /custom/FaxDial.conf"),
              commands.end());
}

// A missing file is an error that names the path, not an empty directory.
TEST_F(UserDirectoryTest, OlderApplianceWithoutUserFileFails) {
    START_OR_SKIP("{}", 10200);
    EXPECT_TRUE(folder->getUserList(false)->empty());
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    const std::string message = fax::platform::formatString(fax::strid::SERVER_CONFIG_ACCESS_FAILED,
                                                            {"/custom/FaxDial.conf"});
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind(message, 0), 0u)
        << FaxErrorHelper::getErrorMessage();
}

// Each kind is added through handleFolder, where 0 as the second argument means add. The new id
// comes from the server's reply and is written into the caller's entry.
TEST_F(UserDirectoryTest, AddSendsEachKindAndTakesTheNewId) {
    START_OR_SKIP(kDirectory);
    struct Case {
        const char* name;
        USER entry;
        const char* command;
    };
    // Gives each entry an e-mail and an extension, which shows that a role's command leaves both
    // out while the other kinds send them.
    auto make = [](int kind, const char* name, const char* password, int parent, const char* detail,
                   const char* display) {
        USER e;
        e.kind = kind;
        e.name = name;
        e.password = password;
        e.parentId = parent;
        e.detail = detail;
        e.displayName = display;
        e.email = "m@x";
        e.extension = "7";
        return e;
    };
    // A user's second field is the password; the other kinds put their letter there instead. The 0
    // in third place stands where the id goes, as a new entry has none yet.
    Case cases[] = {
        {"user", make(USER::KIND_USER, "dan", "pw1", 40, "650", "Dan"),
         R"(SITE UADD "dan:pw1:0:40:650:Dan:m@x:7:")"},
        {"department", make(USER::KIND_DEPARTMENT, "ops", "", 2, "", "Ops"),
         R"(SITE UADD "ops:d:0:2::Ops:m@x:7:")"},
        {"group", make(USER::KIND_GROUP, "crew", "", 0, "812,813", "Crew"),
         R"(SITE UADD "crew:g:0:0:812,813:Crew:m@x:7:")"},
        {"role", make(USER::KIND_ROLE, "boss", "", 0, "8-10", "Boss"),
         R"(SITE UADD "boss:r:0:0:8-10:Boss:::")"},
    };
    // The appliance numbers new entries from 1000 upwards, so the order of the rows fixes each
    // expected id.
    int expectedId = 1000;
    for (Case& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(folder->handleFolder(IFaxFolder::ACTION_USER_ADMIN, 0, "", &row.entry))
            << FaxErrorHelper::getErrorMessage();
        EXPECT_EQ(row.entry.id, expectedId++);
        const auto commands = sessionCommands();
        // With fewer than two commands the unsigned subtraction below would wrap round. The change
        // is next to last because a reload follows it.
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(commands[commands.size() - 2], row.command);
        EXPECT_EQ(commands.back(), "SITE ULIST");  // reloaded
    }
    USER found;
    ASSERT_TRUE(folder->getUserByName("dan", &found));
    EXPECT_EQ(found.id, 1000);

    // Units cannot be added. The unchanged command count shows that the folder refuses this
    // itself, before anything is sent.
    USER unit = make(USER::KIND_UNIT, "branch", "", 0, "", "Branch");
    const auto before = sessionCommands().size();
    EXPECT_FALSE(folder->handleFolder(IFaxFolder::ACTION_USER_ADMIN, 0, "", &unit));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(1360));
    EXPECT_EQ(sessionCommands().size(), before);
}

// A bracketed number counts as the new id just when text stands before it: "[77] added" is passed
// over, "Added as [78]." gives 78.
TEST_F(UserDirectoryTest, AddReplyIdOnlyAfterOtherText) {
    START_OR_SKIP(kDirectory, 10401, R"(, "rules": [{"command": "SITE UADD", "times": 1,
                  "reply": ["200 [77] added"]}, {"command": "SITE UADD",
                  "reply": ["200 Added as [78]."]}])");
    USER first;
    first.kind = USER::KIND_GROUP;
    first.name = "a";
    // A value neither reply contains, so an id left alone can be told from one that was taken
    // over.
    first.id = 5;
    ASSERT_TRUE(folder->addUser(&first));
    EXPECT_EQ(first.id, 5);
    USER second = first;
    ASSERT_TRUE(folder->addUser(&second));
    EXPECT_EQ(second.id, 78);
}

// Colons separate the fields and quotes enclose the whole argument, while a line break would end
// the command. Such text would shift fields or split the command, so it is refused locally.
TEST_F(UserDirectoryTest, FieldBreakingTextIsRefusedBeforeSending) {
    START_OR_SKIP(kDirectory);
    struct Case {
        const char* name;
        std::string USER::*field;
        const char* value;
    };
    const Case cases[] = {
        {"colon in the name", &USER::name, "a:b"},
        {"colon in the password", &USER::password, "p:w"},
        {"quote in the display name", &USER::displayName, "say \"hi\""},
        {"carriage return in the e-mail", &USER::email, "a@x\r"},
        {"line feed in the extension", &USER::extension, "1\n2"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        USER entry;
        entry.kind = USER::KIND_USER;
        entry.name = "dan";
        // An id that exists, so modifyUser fails over the text and not over a missing entry.
        entry.id = 813;
        entry.*row.field = row.value;
        EXPECT_FALSE(folder->addUser(&entry));
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(1360));
        // A modify command sends x in place of the name, so a colon in the name cannot harm it and
        // that row is left out.
        if (row.field != &USER::name) {
            EXPECT_FALSE(folder->modifyUser(&entry));
            EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(1360));
        }
    }
    for (const std::string& c : sessionCommands())
        EXPECT_TRUE(c == "SITE ULIST") << c;
}

// A backslash goes in after 許 and after 功, and parsing the reloaded list takes both out again.
TEST_F(UserDirectoryTest, DisplayNameCarriesBackslashesOutAndReadsBackWithout) {
    START_OR_SKIP(kDirectory);
    USER entry;
    entry.kind = USER::KIND_USER;
    entry.name = "hsu";
    entry.password = "pw";
    entry.parentId = 40;
    entry.detail = "650";
    entry.displayName = "許功先生";
    ASSERT_TRUE(folder->addUser(&entry)) << FaxErrorHelper::getErrorMessage();
    // addUser changes the caller's entry too: it now holds the text as sent.
    EXPECT_EQ(entry.displayName, "許\\功\\先生");
    const auto commands = sessionCommands();
    EXPECT_EQ(commands[commands.size() - 2], "SITE UADD \"hsu:pw:0:40:650:許\\功\\先生:::\"");
    USER back;
    ASSERT_TRUE(folder->getUserByName("hsu", &back));
    EXPECT_EQ(back.displayName, "許功先生");
}

TEST_F(UserDirectoryTest, ChineseTextTravelsInGbkAndComesBackTheSame) {
    START_OR_SKIP(kDirectory, 10300);
    // Fatal, because with UTF-8 in use the rest would pass without trying the conversion to GBK.
    ASSERT_FALSE(connection->usesUtf8());
    USER entry;
    entry.kind = USER::KIND_DEPARTMENT;
    entry.name = "财务部";
    entry.parentId = 2;
    entry.displayName = "财务部门";
    ASSERT_TRUE(folder->addUser(&entry)) << FaxErrorHelper::getErrorMessage();
    // The appliance decodes what it receives as GBK.
    const auto commands = sessionCommands();
    EXPECT_EQ(commands[commands.size() - 2], "SITE UADD \"财务部:d:0:2::财务部门:::\"");
    USER back;
    // Looking the name up compares text that went out as GBK and came back through the reloaded
    // list, so a loss in either direction makes this fail.
    ASSERT_TRUE(folder->getUserByName("财务部", &back));
    EXPECT_EQ(back.displayName, "财务部门");
    EXPECT_EQ(back.kind, USER::KIND_DEPARTMENT);
}

// Fields that did not change go out as marks: x for name, password and detail, 0 for the parent.
// Display name, e-mail and extension are sent as they stand, changed or not.
TEST_F(UserDirectoryTest, ModifySendsUnchangedMarksAndEachKind) {
    START_OR_SKIP(kDirectory);
    // Uses a non-fatal check because GoogleTest's fatal ones need a function that returns void.
    auto stored = [&](int id) {
        USER e;
        EXPECT_TRUE(folder->getUserById(id, &e));
        return e;
    };
    struct Case {
        const char* name;
        USER entry;
        const char* command;
    };
    // The entries are copied before the first change, so each row starts from the directory as it
    // was at the beginning.
    USER untouched = stored(813);
    USER moved = stored(813);
    moved.parentId = 41;
    moved.detail = "651";
    moved.password = "newpw";
    USER unit = stored(2);
    unit.displayName = "Acme";
    USER department = stored(40);
    department.email = "s@x";
    USER group = stored(900);
    group.detail = "812";
    USER role = stored(650);
    role.detail = "1-30,2-31";
    // In the moved row parent 41, detail 651 and the new password replace the marks 0, x and x.
    // The letter case of SITE UMOD differs between the unit and the other kinds, and the
    // comparison is exact.
    Case cases[] = {
        {"user untouched", untouched, R"(site umod "x:x:813:0:x:Bob:b@x:11:")"},
        {"user moved", moved, R"(site umod "x:newpw:813:41:651:Bob:b@x:11:")"},
        {"unit", unit, R"(SITE UMOD "x:c:2:0:x:Acme:::")"},
        {"department", department, R"(site umod "x:d:40:0:x:sales:s@x::")"},
        {"group", group, R"(site umod "x:g:900:0:812:Team:::")"},
        {"role", role, R"(site umod "x:r:650:0:1-30,2-31:Staff:::")"},
    };
    for (Case& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(folder->modifyUser(&row.entry)) << FaxErrorHelper::getErrorMessage();
        const auto commands = sessionCommands();
        EXPECT_EQ(commands[commands.size() - 2], row.command);
        EXPECT_EQ(commands.back(), "SITE ULIST");
    }
    // The lookup answers from the list reloaded after the changes, so this confirms what the
    // appliance stored.
    EXPECT_EQ(stored(813).parentId, 41);
    EXPECT_EQ(account->accountChanges, 0);  // another user's password

    // An id that is not in the list is refused with the same message as a failed lookup by id.
    USER missing = untouched;
    missing.id = 999;
    EXPECT_FALSE(folder->modifyUser(&missing));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(1349));
}

// An empty name finds the logon user's own entry. Changing that password must also change the
// account, or the next logon would still use the old one.
TEST_F(UserDirectoryTest, OwnPasswordFollowsIntoTheAccount) {
    START_OR_SKIP(kDirectory);
    USER own;
    ASSERT_TRUE(folder->getUserByName("", &own));
    own.password = "changed";
    ASSERT_TRUE(folder->modifyUser(&own)) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(account->account().password, "changed");
    EXPECT_EQ(account->accountChanges, 1);
}

// With 1 as its second argument handleFolder deletes. A successful delete reloads the list; a
// refused one keeps the cached entry and reports the server's text without its number.
TEST_F(UserDirectoryTest, DeleteByIdAndRefusedDelete) {
    START_OR_SKIP(kDirectory, 10401, R"(, "rules": [{"command": "SITE UDEL 815",
                  "reply": ["550 Entry in use."]}])");
    USER bob;
    ASSERT_TRUE(folder->getUserById(813, &bob));
    ASSERT_TRUE(folder->handleFolder(IFaxFolder::ACTION_USER_ADMIN, 1, "", &bob));
    // A null result pointer asks just whether the entry exists.
    EXPECT_FALSE(folder->getUserById(813, nullptr));
    USER carol;
    ASSERT_TRUE(folder->getUserById(815, &carol));
    EXPECT_FALSE(folder->deleteUser(&carol));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(1415) + "\nEntry in use.");
    EXPECT_TRUE(folder->getUserById(815, nullptr));
    // No SITE ULIST follows the refused delete, which shows that the list was not read again.
    EXPECT_EQ(sessionCommands(), (std::vector<std::string>{"SITE ULIST", "SITE UDEL 813",
                                                           "SITE ULIST", "SITE UDEL 815"}));

    EXPECT_FALSE(folder->handleFolder(IFaxFolder::ACTION_USER_ADMIN, 1, "", nullptr));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(fax::strid::BAD_FOLDER_ARGUMENT));
}

// On an older appliance logins and passwords change through commands and the remaining details
// through the user file. The steps build on each other: dan is added, admin is modified, bob is
// deleted.
TEST_F(UserDirectoryTest, OlderApplianceChangesGoThroughItsCommandsAndUserFile) {
    START_OR_SKIP("{}", 10200);
    const fs::path file = appliance.root() / "custom" / "FaxDial.conf";
    fax::test::writeFile(file, "admin^100^null^Boss\nbob^11^b@x^Bob\n");
    ASSERT_EQ(folder->getUserList(false)->size(), 2u);

    USER dan;
    dan.kind = USER::KIND_USER;
    dan.name = "dan";
    dan.password = "pw1";
    dan.detail = "1";
    dan.extension = "12";
    ASSERT_TRUE(folder->addUser(&dan)) << FaxErrorHelper::getErrorMessage();
    // The file gets neither the password nor the detail, and the empty display name is filled with
    // the login. The new line has no line end; the rewrite after the delete below adds one.
    EXPECT_EQ(fax::test::readFile(file), "admin^100^null^Boss\nbob^11^b@x^Bob\ndan^12^^dan");

    USER own;
    ASSERT_TRUE(folder->getUserByName("admin", &own));
    own.password = "x";  // one character: unchanged, here and in the account
    own.email = "boss@x";
    ASSERT_TRUE(folder->modifyUser(&own)) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(account->account().password, "secret");

    USER bob;
    ASSERT_TRUE(folder->getUserByName("bob", &bob))
        << testing::PrintToString(names()) << FaxErrorHelper::getErrorMessage()
        << testing::PrintToString(sessionCommands());
    ASSERT_TRUE(folder->deleteUser(&bob)) << FaxErrorHelper::getErrorMessage();
    // The admin line still says null for the e-mail: the own entry was changed through SITE
    // MODINFO, not through the file.
    EXPECT_EQ(fax::test::readFile(file), "admin^100^null^Boss\ndan^12^^dan\n");

    std::vector<std::string> changes;
    // Leaves out the file transfers, so the comparison shows the user commands in their order.
    // dan's password appears twice in his because his detail is "1"; without that it is sent once.
    for (const std::string& c : sessionCommands())
        if (c.rfind("site ", 0) == 0 || c.rfind("SITE MODINFO", 0) == 0)
            changes.push_back(c);
    EXPECT_EQ(changes, (std::vector<std::string>{"site adduser ^dan@ pw1 pw1",
                                                 R"(SITE MODINFO 100 "boss@x" "Boss")",
                                                 "site deluser ^bob@"}));
}

TEST_F(UserDirectoryTest, OlderApplianceChangeWithoutLocalCopyFetchesItFirst) {
    START_OR_SKIP("{}", 10200);
    const fs::path file = appliance.root() / "custom" / "FaxDial.conf";
    fax::test::writeFile(file, "admin^100^null^Boss\nbob^11^b@x^Bob\n");
    // No list has been read in this test, and a copy left at this path would make the download
    // unnecessary.
    fs::remove(folder->getLocalFilePath());
    USER dan;
    dan.kind = USER::KIND_USER;
    dan.name = "dan";
    dan.password = "pw1";
    ASSERT_TRUE(folder->addUser(&dan)) << FaxErrorHelper::getErrorMessage();
    // The new line follows the two existing ones. Had the change started from an empty local copy,
    // admin and bob would be lost when the file is stored.
    EXPECT_EQ(fax::test::readFile(file), "admin^100^null^Boss\nbob^11^b@x^Bob\ndan^^^dan");
    const auto commands = sessionCommands();
    const auto fetch = std::find(commands.begin(), commands.end(), "RETR /custom/FaxDial.conf");
    const auto add = std::find(commands.begin(), commands.end(), "site adduser ^dan@ pw1");
    // If the command were missing, add would be the end of the list and the comparison below could
    // pass by accident. A missing fetch is caught there, as end is not less than add.
    ASSERT_NE(add, commands.end());
    EXPECT_LT(fetch, add);
}

// A user command without the matching file change would leave the two apart, so the folder makes
// sure it has the file before it sends a command.
TEST_F(UserDirectoryTest, OlderApplianceChangeWithoutAnyUserFileIsRefusedBeforeSending) {
    START_OR_SKIP("{}", 10200);
    const fs::path file = appliance.root() / "custom" / "FaxDial.conf";
    fax::test::writeFile(file, "admin^100^null^Boss\nbob^11^b@x^Bob\n");
    ASSERT_EQ(folder->getUserList(false)->size(), 2u);
    USER bob;
    // bob is read while the list can still be loaded; the later calls need a valid entry to reach
    // the check of the file.
    ASSERT_TRUE(folder->getUserByName("bob", &bob));
    // The local copy cannot be read, and the appliance's file cannot be fetched again.
    const std::string local = folder->getLocalFilePath();
    fs::remove(local);
    // A directory in place of the file cannot be read as one, nor can a download be written over
    // it.
    fs::create_directory(local);
    fs::rename(file, appliance.root() / "custom" / "FaxDial.old");
    const std::string message = fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {local});

    USER dan;
    dan.kind = USER::KIND_USER;
    dan.name = "dan";
    dan.password = "pw1";
    EXPECT_FALSE(folder->addUser(&dan));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind(message, 0), 0u)
        << FaxErrorHelper::getErrorMessage();
    bob.email = "new@x";
    EXPECT_FALSE(folder->modifyUser(&bob));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind(message, 0), 0u);
    EXPECT_FALSE(folder->deleteUser(&bob));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage().rfind(message, 0), 0u);

    // Neither a user command nor an upload may have gone out, so the appliance is as it was before
    // the three attempts.
    for (const std::string& c : sessionCommands())
        EXPECT_TRUE(c.rfind("site ", 0) != 0 && c.rfind("STOR", 0) != 0) << c;
    EXPECT_FALSE(fs::exists(file));
    // The failed changes leave the cached list alone, so both users are still shown.
    EXPECT_EQ(folder->getUserList(false)->size(), 2u);
    fs::remove(local);
}

// The message has two parts: the general text for a failed change, then the server's reason from
// the refused STOR.
TEST_F(UserDirectoryTest, OlderApplianceUserFileNotStoredSaysWhy) {
    START_OR_SKIP("{}", 10200, R"(, "rules": [{"command": "STOR", "reply": ["552 Disk full."]}])");
    const fs::path file = appliance.root() / "custom" / "FaxDial.conf";
    fax::test::writeFile(file, "admin^100^null^Boss\nbob^11^b@x^Bob\n");
    ASSERT_EQ(folder->getUserList(false)->size(), 2u);
    USER bob;
    ASSERT_TRUE(folder->getUserByName("bob", &bob));
    bob.email = "new@x";
    EXPECT_FALSE(folder->modifyUser(&bob));
    const std::string message = FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(message.rfind(text(1360) + "\n", 0), 0u) << message;
    EXPECT_NE(message.find("Disk full."), std::string::npos) << message;
    // The refused upload leaves the appliance's file with bob's old e-mail.
    EXPECT_EQ(fax::test::readFile(file), "admin^100^null^Boss\nbob^11^b@x^Bob\n");
}

// Carets separate the fields of the file and blanks the arguments of the commands, so either would
// break up a value. The tab in one row shows that other white space counts as a blank.
TEST_F(UserDirectoryTest, OlderApplianceRefusesSeparatorsBeforeSending) {
    START_OR_SKIP("{}", 10200);
    fax::test::writeFile(appliance.root() / "custom" / "FaxDial.conf", "admin^^^\nbob^^^\n");
    ASSERT_EQ(folder->getUserList(false)->size(), 2u);
    // With this right another user's password may be changed, so the rows for bob fail over the
    // text and not over missing rights.
    account->adminFlags = {IFaxConnectConfig::ADMIN_UNIT};
    struct Case {
        const char* name;
        const char* user;
        bool modify;
        std::string USER::*field;
        const char* value;
    };
    const Case cases[] = {
        {"caret in the name", "a^b", false, &USER::name, "a^b"},
        {"caret in the extension", "dan", false, &USER::extension, "1^2"},
        {"caret in the e-mail", "bob", true, &USER::email, "b^x"},
        {"blank in the name", "a b", false, &USER::name, "a b"},
        {"blank in the password of an added user", "dan", false, &USER::password, "pw 1"},
        {"blank in another user's new password", "bob", true, &USER::password, "new pw"},
        {"blank in the own password", "admin", true, &USER::password, "new\tpw"},
        {"blank in the own extension", "admin", true, &USER::extension, "1 2"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        USER entry;
        entry.kind = USER::KIND_USER;
        entry.name = row.user;
        entry.password = "pw1";
        entry.detail = "1";
        // Set after the defaults so that it replaces one of them; the other fields stay valid and
        // cannot be the cause of the refusal.
        entry.*row.field = row.value;
        EXPECT_FALSE(row.modify ? folder->modifyUser(&entry) : folder->addUser(&entry));
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), text(1360));
    }
    for (const std::string& c : sessionCommands())
        EXPECT_TRUE(c.rfind("site ", 0) != 0 && c.rfind("SITE MODINFO", 0) != 0) << c;

    // A display name is the file line's rest: a caret in it is kept.
    USER dan;
    dan.kind = USER::KIND_USER;
    dan.name = "dan";
    dan.password = "pw1";
    dan.displayName = "Dan ^ Co";
    ASSERT_TRUE(folder->addUser(&dan)) << FaxErrorHelper::getErrorMessage();
    USER back;
    ASSERT_TRUE(folder->getUserByName("dan", &back));
    EXPECT_EQ(back.displayName, "Dan ^ Co");
}

TEST_F(UserDirectoryTest, OlderApplianceRefusalsSayWhy) {
    // The doubled backslash is JSON for a single one, which makes the caret a literal character in
    // the pattern. Each login, e1 to e4, gets its own refusal.
    START_OR_SKIP("{}", 10200, R"(, "rules": [
        {"regex": "site adduser \\^e1@.*", "reply": ["500 Bad password: expecting password."]},
        {"regex": "site adduser \\^e2@.*", "reply": ["500 Sorry, password is too short."]},
        {"regex": "site adduser \\^e3@.*", "reply": ["500 Use upper and lower case."]},
        {"regex": "site adduser \\^e4@.*", "reply": ["500 No."]}])");
    fax::test::writeFile(appliance.root() / "custom" / "FaxDial.conf", "admin^^^\nbob^^^\n");
    ASSERT_EQ(folder->getUserList(false)->size(), 2u);
    // The sent field separates refusals the folder makes itself from those it translates. Known
    // phrases in a server reply select a specific message; any other reply, such as "No.", is
    // appended to the general one.
    struct Case {
        const char* name;
        const char* user;
        bool modify;
        const char* password;
        const char* detail;
        std::set<int> adminFlags;
        std::string message;
        bool sent;
    };
    const Case cases[] = {
        {"empty name", "", false, "pw", "0", {}, text(1359), false},
        {"own administrator flag cleared",
         "admin",
         true,
         "",
         "0",
         {IFaxConnectConfig::ADMIN_UNIT},
         text(1348),
         false},
        {"other password without the unit right", "bob", true, "newpw", "0", {}, text(1013), false},
        {"password not given", "e1", false, "pw", "0", {}, text(1358), true},
        {"password too short", "e2", false, "pw", "0", {}, text(1357), true},
        {"password all lower case", "e3", false, "pw", "0", {}, text(1356), true},
        {"other refusal",
         "e4",
         false,
         "pw",
         "0",
         {},
         text(1360) + "\n" + text(fax::strid::SERVER_ERROR) + "\nNo.",
         true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Set for each row, as rights left over from the row before would change the outcome:
        // bob's password is refused just because the unit right is absent.
        account->adminFlags = row.adminFlags;
        USER entry;
        entry.kind = USER::KIND_USER;
        entry.name = row.user;
        entry.password = row.password;
        entry.detail = row.detail;
        const auto before = sessionCommands().size();
        EXPECT_FALSE(row.modify ? folder->modifyUser(&entry) : folder->addUser(&entry));
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), row.message);
        // Compares the command count before and after, so a row that must fail locally shows no
        // traffic at all.
        EXPECT_EQ(sessionCommands().size() > before, row.sent);
    }
}

// State and rights are both needed: setting the state alone still gives 0. The first right allows
// viewing, and the department right adds changes without taking viewing away.
TEST_F(UserDirectoryTest, ActionsFollowTheLogonAndTheAdminRights) {
    START_OR_SKIP(kDirectory);
    EXPECT_EQ(folder->getAction(), 0u);
    account->setState(2);
    EXPECT_EQ(folder->getAction(), 0u);
    account->adminFlags = {IFaxConnectConfig::ADMIN_ANY_SCOPE};
    EXPECT_EQ(folder->getAction(), CServerUserFolder::ACTION_VIEW_USERS);
    account->adminFlags.insert(IFaxConnectConfig::ADMIN_DEPARTMENT);
    EXPECT_EQ(folder->getAction(),
              CServerUserFolder::ACTION_VIEW_USERS | IFaxFolder::ACTION_USER_ADMIN);
}

}  // namespace
