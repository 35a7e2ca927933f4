// The configuration file as other tools see it: layout and defaults of a new file, accounts,
// rules and storage entries read back with xmllint, hand-edited and damaged files, the no-save
// switch, saves held for a burst, and the OCR dictionary export and import.
#include "settings/configfactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "faxsettingshelper.h"
#include "platform/paths.h"
#include "settings/faxautorun.h"
#include "settingstestsupport.h"
#include "tests/support/apputilsaccess.h"
#include "tests/support/fakeshell.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using namespace fax::test;

namespace {

using fax::test::readFile;
using fax::test::writeFile;

// Gives a test a fresh folder, a private registry and no open factory. FaxSettingsHelper holds one
// factory for the whole process, so it has to be cleared on both sides of a test or the next one
// would get the old one. Tests change settings through the factory and check the file itself with
// x(); changes that do not save at once reach the file only when the factory is cleared.
class FactoryTest : public ::testing::Test {
protected:
    // Clearing comes first, so that a factory left open by an earlier test does not answer for
    // this one. The registry and the file path both depend on the fresh folder.
    void SetUp() override {
        FaxSettingsHelper::clearFactory();
        dir =
            freshDir("factory-" +
                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        registry = std::make_unique<PrivateRegistry>(dir);
        file = dir / CConfigFactory::kDefaultFileName;
        // An existing person directory: no first-run migration changes what these tests read.
        fs::create_directories(CFaxAppUtils::getLocalPersonDir(""));
    }
    // Runs before the members are destroyed, so the factory ends while the shell it was given by
    // address still exists.
    void TearDown() override { FaxSettingsHelper::clearFactory(); }

    // Creates the factory on the first call; later calls return the same one until clearFactory,
    // so calling it twice in a test does not read the file again.
    IConfigFactory* open() { return FaxSettingsHelper::getConfigFactory(&shell, dir.string(), ""); }

    // Leaves the port at the default of the data structure; host and login are filled in so that
    // the account is accepted.
    static IFaxConnectConfig::ACCOUNT_DATA account(const std::string& login,
                                                   const std::string& password = "",
                                                   bool remember = false) {
        IFaxConnectConfig::ACCOUNT_DATA data;
        data.host = "fax.example";
        data.login = login;
        data.password = password;
        data.remember = remember;
        return data;
    }

    // Reads the file on disk, not the factory's memory. In XPath string() of a missing element is
    // also empty, so tests that need to prove absence use count() instead.
    std::string x(const std::string& expression) { return xpath(file, expression); }

    FakeShell shell;
    fs::path dir;
    fs::path file;
    std::unique_ptr<PrivateRegistry> registry;
};

// Pins the number, order and defaults of the elements in a new file. Adding an option changes the
// count of 50 and perhaps the name at position 50, so those rows have to change with it.
TEST_F(FactoryTest, NewFileHasEverySectionWithItsDefaults) {
    ASSERT_NE(open(), nullptr);
    FaxSettingsHelper::clearFactory();

    struct Row {
        const char* expression;
        const char* value;
    };
    const Row rows[] = {
        {"count(/xmlRoot/*)", "6"},
        {"count(/xmlRoot/option/*)", "50"},
        {"string(/xmlRoot/option/AddrSplitSign)", ",,,,,,,,,"},
        {"string(/xmlRoot/option/AutoCheckTime)", "5"},
        {"string(/xmlRoot/option/Separator)", ";"},
        {"string(/xmlRoot/option/ValidDialChars)", "#+-,*"},
        {"string(/xmlRoot/option/CoverSheetVersion)", "4.1"},
        {"string(/xmlRoot/option/MaxDial)", "2"},
        {"string(/xmlRoot/option/MoveToSubFolderFileCount)", "500"},
        {"string(/xmlRoot/option/AutoArchiveDel)", "1"},
        {"string(/xmlRoot/option/ShowPreviewPane)", "1"},
        {"string(/xmlRoot/option/*[1])", ""},  // EMail leads the text keys
        {"name(/xmlRoot/option/*[1])", "EMail"},
        {"name(/xmlRoot/option/*[50])", "AutoFolderSend"},
        {"string(/xmlRoot/option/SetupAdmin)", "admin"},
        {"string(/xmlRoot/option/SetupAdminPassword)", ""},
        {"string(/xmlRoot/connect/count)", "0"},
        {"string(/xmlRoot/storage/count)", "0"},
        {"string(/xmlRoot/rule/count)", "0"},
        {"string(/xmlRoot/OCR/dict/count)", "0"},
        {"string(/xmlRoot/OCR/option/UseTrainA)", "1"},
        {"string(/xmlRoot/OCR/option/CurrentOCRStauts)", "0"},
        {"count(/xmlRoot/OCR/option/*)", "5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression);
        EXPECT_EQ(x(row.expression), row.value);
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The file holds account passwords, so only its owner may read or write it. The mask drops the
    // file type bits of st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FactoryTest, SecondCallReturnsTheSameFactoryAndClearReadsAgain) {
    IConfigFactory* first = open();
    // While a factory exists the arguments are ignored, even a null shell and another file name;
    // the check for "other.xml" below shows that nothing was created for them.
    EXPECT_EQ(FaxSettingsHelper::getConfigFactory(nullptr, "/elsewhere", "other.xml"), first);
    FaxSettingsHelper::clearFactory();
    FaxSettingsHelper::clearFactory();  // nothing to clear
    EXPECT_FALSE(fs::exists(dir / "other.xml"));
    EXPECT_NE(open(), nullptr);
}

// Covers a remembered and a forgotten password. The first has characters that XML must escape, the
// second must not reach the file in any form.
TEST_F(FactoryTest, AccountsRoundTripWithoutClearPasswords) {
    IConfigFactory* factory = open();
    auto data = account("alice", "Se(ret&<pw>", true);
    data.port = 0;
    ASSERT_NE(factory->getConnectConfigs()->add(&data), nullptr);
    auto bob = account("bob", "plain", false);
    ASSERT_NE(factory->getConnectConfigs()->add(&bob), nullptr);

    // Written at once, before the factory ends.
    EXPECT_EQ(x("string(/xmlRoot/connect/count)"), "2");
    EXPECT_EQ(x("string(/xmlRoot/connect/config0/Login)"), "alice");
    // Port 0 is replaced by 4559 when the account is added, and the file already holds the
    // replaced value.
    EXPECT_EQ(x("string(/xmlRoot/connect/config0/Port)"), "4559");
    EXPECT_EQ(x("string(/xmlRoot/connect/config1/PassWord)"), "");
    const std::string text = readFile(file);
    // Searches the raw text for a part of the password without any character XML would escape; a
    // clear password would be found even though its "&" and "<" were written as entities.
    EXPECT_EQ(text.find("Se(ret"), std::string::npos);
    EXPECT_EQ(text.find("plain"), std::string::npos);
    // The stored form takes three characters for each one of the password: 11 become 33.
    EXPECT_EQ(x("string-length(/xmlRoot/connect/config0/PassWord)"), "33");

    FaxSettingsHelper::clearFactory();
    factory = open();
    ASSERT_EQ(factory->getConnectConfigs()->count(), 2);
    IFaxConnectConfig::ACCOUNT_DATA back;
    factory->getConnectConfigs()->item(0)->getAccountData(back);
    // Read by a new factory, so the password has gone through the file and back and not merely
    // stayed in memory.
    EXPECT_EQ(back.password, "Se(ret&<pw>");
    EXPECT_EQ(back.port, 4559);
    factory->getConnectConfigs()->item(1)->getAccountData(back);
    EXPECT_EQ(back.password, "");
    EXPECT_FALSE(back.remember);
}

// Entries are stored under numbered names, so removing the middle one of three has to move "c"
// from config2 to config1 and delete the last element.
TEST_F(FactoryTest, RemovedAccountLeavesNoElementBehind) {
    IConfigFactory* factory = open();
    IFaxConnectConfigVector* list = factory->getConnectConfigs();
    for (const char* login : {"a", "b", "c"}) {
        auto data = account(login, std::string("pw-") + login, true);
        list->add(&data);
    }
    ASSERT_TRUE(list->remove(list->item(1)));
    EXPECT_FALSE(list->remove(nullptr));
    EXPECT_EQ(x("string(/xmlRoot/connect/count)"), "2");
    EXPECT_EQ(x("string(/xmlRoot/connect/config1/Login)"), "c");
    EXPECT_EQ(x("count(/xmlRoot/connect/config2)"), "0");

    auto d = account("d");
    list->add(&d);
    EXPECT_EQ(x("string(/xmlRoot/connect/config2/Login)"), "d");
    // The new account takes the position that "c" had before; its empty password shows that
    // nothing of the old entry, which had a remembered password, was left there.
    EXPECT_EQ(x("string(/xmlRoot/connect/config2/PassWord)"), "");
}

// A login of blanks only counts as missing. The whole file is compared, so even a save with
// unchanged accounts but other content would be noticed.
TEST_F(FactoryTest, InvalidAccountIsRefusedWithoutTouchingTheFile) {
    IConfigFactory* factory = open();
    const std::string before = readFile(file);
    auto data = account("  ");
    EXPECT_EQ(factory->getConnectConfigs()->add(&data), nullptr);
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(x("count(/xmlRoot/connect/config0)"), "0");
}

TEST_F(FactoryTest, MovingEntriesSavesOnlyWhenSomethingMoved) {
    IConfigFactory* factory = open();
    IFaxVaultConfigVector* stores = factory->getVaultConfigs();
    stores->add(new IFaxVaultConfig::CONFIG_DATA("/data/a.fsd", "A"));
    const auto mtime = fs::last_write_time(file);
    // The time is set back by an hour so that a save shows up even if it falls into the same clock
    // tick as the previous one.
    fs::last_write_time(file, mtime - std::chrono::hours(1));
    // Moving the only entry up or down succeeds although there is nowhere to go; the unchanged
    // time below shows that no save followed.
    EXPECT_TRUE(stores->move(stores->item(0), true));
    EXPECT_TRUE(stores->move(stores->item(0), false));
    EXPECT_EQ(fs::last_write_time(file), mtime - std::chrono::hours(1));

    stores->add(new IFaxVaultConfig::CONFIG_DATA("/data/b.fsd", "B"));
    // With two entries the move is real: true moves towards the front, so "B" goes from position 1
    // to 0, and the file follows without a clear.
    EXPECT_TRUE(stores->move(stores->item(1), true));
    EXPECT_EQ(x("string(/xmlRoot/storage/config0/caption)"), "B");
    EXPECT_EQ(x("string(/xmlRoot/storage/config1/path)"), "/data/a.fsd");
}

// Setters behave differently from add, remove and move, which save at once: they change only the
// document in memory, and the file keeps the old values until a later save or the clear.
TEST_F(FactoryTest, StorageSetterChangesTheDocumentAndTheFileWithTheNextSave) {
    IConfigFactory* factory = open();
    IFaxVaultConfig* store =
        factory->getVaultConfigs()->add(new IFaxVaultConfig::CONFIG_DATA("/p.fsd", "Old"));
    store->setCaption("New");
    EXPECT_EQ(x("string(/xmlRoot/storage/config0/caption)"), "Old");
    factory->getOptionConfig()->setIsOffline(true);
    EXPECT_EQ(x("string(/xmlRoot/option/IsOffline)"), "0");
    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(x("string(/xmlRoot/storage/config0/caption)"), "New");
    EXPECT_EQ(x("string(/xmlRoot/option/IsOffline)"), "1");
}

// Conditions and actions are stored below the numbered element of their rule. When rules move or
// go, those numbers change, and each rule has to keep its own children; both rules get different
// values here so that a mix-up is visible.
TEST_F(FactoryTest, RuleConditionsAndActionsFollowTheirRule) {
    IConfigFactory* factory = open();
    IFaxRuleConfig* first = factory->newRule();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getType(), 0);
    EXPECT_EQ(first->getName(), "");
    ASSERT_NE(first->getConditions(), nullptr);
    EXPECT_EQ(first->getConditions()->count(), 0);
    first->setName("first");
    first->getConditions()->add(new IFaxRuleConditonConfig::CONFIG_DATA(0, "inbox-1"));
    first->getActions()->add(new IFaxRuleActionConfig::CONFIG_DATA(
        IFaxRuleActionConfig::ACTION_MOVE_TO_FOLDER, "\\Local\\Sales"));

    IFaxRuleConfig* second = factory->newRule();
    second->setName("second");
    second->setType(1);
    second->getConditions()->add(new IFaxRuleConditonConfig::CONFIG_DATA(1, "010"));
    // The factory and the rule must hand out the same list object, otherwise a change made through
    // one would be missing from the other.
    EXPECT_EQ(factory->getRuleConditions(second), second->getConditions());
    EXPECT_EQ(factory->getRuleActions(second), second->getActions());

    // Moves the second rule to the front: it becomes config0 and the first becomes config1, each
    // with its conditions and actions.
    factory->getRules()->move(second, true);
    EXPECT_EQ(x("string(/xmlRoot/rule/config0/value)"), "second");
    EXPECT_EQ(x("string(/xmlRoot/rule/config0/condition/config0/value)"), "010");
    EXPECT_EQ(x("string(/xmlRoot/rule/config0/action/count)"), "0");
    EXPECT_EQ(x("string(/xmlRoot/rule/config1/condition/config0/value)"), "inbox-1");
    EXPECT_EQ(x("string(/xmlRoot/rule/config1/action/config0/value)"), "\\Local\\Sales");

    factory->getRules()->remove(second);
    EXPECT_EQ(x("string(/xmlRoot/rule/count)"), "1");
    EXPECT_EQ(x("string(/xmlRoot/rule/config0/value)"), "first");
    EXPECT_EQ(x("string(/xmlRoot/rule/config0/condition/config0/value)"), "inbox-1");
    EXPECT_EQ(x("count(/xmlRoot/rule/config1)"), "0");

    // A new rule on the freed position starts empty.
    IFaxRuleConfig* third = factory->newRule();
    // Position 1 held the first rule with its condition before the removal, so leftovers would
    // show here as a count of 1.
    EXPECT_EQ(third->getConditions()->count(), 0);

    FaxSettingsHelper::clearFactory();
    factory = open();
    IFaxRuleConfig* reread = factory->getRules()->item(0);
    ASSERT_NE(reread, nullptr);
    ASSERT_EQ(reread->getActions()->count(), 1);
    // The action was added as ACTION_MOVE_TO_FOLDER, whose stored number is 1; files already
    // written depend on that number.
    EXPECT_EQ(reread->getActions()->item(0)->getType(), 1);
    EXPECT_EQ(reread->getActions()->item(0)->getValue(), "\\Local\\Sales");
}

TEST_F(FactoryTest, ClearingConditionsSavesEachRemoval) {
    IConfigFactory* factory = open();
    IFaxRuleConfig* rule = factory->newRule();
    for (int i = 0; i < 3; ++i)
        rule->getConditions()->add(new IFaxRuleConditonConfig::CONFIG_DATA(0, "v"));
    // The result is 0 after three conditions were cleared, so it does not tell how many were
    // removed.
    EXPECT_EQ(rule->clearConditions(), 0);
    EXPECT_EQ(x("string(/xmlRoot/rule/config0/condition/count)"), "0");
    EXPECT_EQ(x("count(/xmlRoot/rule/config0/condition/config0)"), "0");
}

// The file leaves out most elements and whole sections. It shows which values are taken as
// written, which are cut down and which fall back to their defaults.
TEST_F(FactoryTest, HandEditedFileIsReadBack) {
    writeFile(file,
              "<?xml version=\"1.0\"?>\n<xmlRoot><option><Separator>|;</Separator>"
              "<MaxDial>7</MaxDial><AutoCheckTime>2.5</AutoCheckTime></option>"
              "<connect><count>2</count><config0><Hostname>h1</Hostname><Login>u1</Login>"
              "<Port>4560</Port><SrvCompatibility>0102030001:10401:30100</SrvCompatibility>"
              "</config0><config1><Hostname>  </Hostname><Login>u2</Login></config1></connect>"
              "<rule><count>1</count><config0><value>r</value></config0></rule>"
              "</xmlRoot>");
    IConfigFactory* factory = open();
    IFaxOptionConfig* options = factory->getOptionConfig();
    // Only the first character of "|;" is used, and the save at the end writes back just that one.
    EXPECT_EQ(options->getSeparator(), '|');
    EXPECT_DOUBLE_EQ(options->getAutoCheckTime(), 2.5);
    IFaxOptionConfig::CFaxSendOptionData send;
    send.jobTag = "mine";
    send.sendTime = 99;
    options->getSendOptionData(send);
    EXPECT_EQ(send.maxDials, 7);
    // getSendOptionData overwrites the send time with 0 but leaves the job tag as the caller set
    // it; 99 and "mine" are put in beforehand to tell the two apart.
    EXPECT_EQ(send.sendTime, 0);
    EXPECT_EQ(send.jobTag, "mine");
    // The file has no element for this value, so 5 is the default.
    EXPECT_EQ(send.killTime, 5);

    ASSERT_EQ(factory->getConnectConfigs()->count(), 1);  // the blank host is dropped
    IFaxConnectConfig* a = factory->getConnectConfigs()->item(0);
    EXPECT_EQ(a->getHostName(), "h1");
    // The middle one of the three parts separated by colons, 10401, is the server version.
    EXPECT_EQ(a->getServerVersion(), 10401);
    EXPECT_EQ(a->getModelCode(), 1);
    EXPECT_EQ(factory->getRules()->item(0)->getConditions()->count(), 0);
    FaxSettingsHelper::clearFactory();
    // The rule had no condition element; the save adds one with a count of 0.
    EXPECT_EQ(x("string(/xmlRoot/rule/config0/condition/count)"), "0");
    EXPECT_EQ(x("string(/xmlRoot/option/Separator)"), "|");
}

// A damaged file is copied aside byte for byte, the user is told, and whatever could be parsed is
// carried into a new sound file.
TEST_F(FactoryTest, DamagedFileReportsAndKeepsTheAccountsItCouldRead) {
    IConfigFactory* factory = open();
    auto data = account("alice", "pw", true);
    factory->getConnectConfigs()->add(&data);
    FaxSettingsHelper::clearFactory();
    const std::string whole = readFile(file);

    struct Row {
        const char* name;
        std::string text;
        int accounts;
    };
    const Row rows[] = {
        {"Truncated", whole.substr(0, whole.find("</connect>")), 1},
        {"NotXml", "this is not XML", 0},
        {"Empty", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(file, row.text);
        // Empties the last error, so that the message checked below can only come from this open.
        FaxErrorHelper::setException(0, "", "");
        factory = open();
        EXPECT_NE(FaxErrorHelper::getErrorMessage().find("damaged"), std::string::npos);
        EXPECT_EQ(readFile(dir / (std::string(CConfigFactory::kDefaultFileName) + ".bad")),
                  row.text);
        EXPECT_EQ(factory->getConnectConfigs()->count(), row.accounts);
        FaxSettingsHelper::clearFactory();
        // The clear has saved by now; that xmllint can answer shows that the damaged file was
        // replaced by a well-formed one.
        EXPECT_EQ(x("string(/xmlRoot/connect/count)"), std::to_string(row.accounts));
        if (row.accounts) {
            EXPECT_EQ(x("string(/xmlRoot/connect/config0/Login)"), "alice");
        }
    }
}

// Two ways in which saving would destroy data: the content is unknown, or it is damaged and could
// not be copied aside. The factory then works in memory only and refuses to write, both at an add
// and at the clear.
TEST_F(FactoryTest, FileThatCannotBeReadIsNeverSavedOver) {
    IConfigFactory* factory = open();
    auto alice = account("alice", "pw", true);
    factory->getConnectConfigs()->add(&alice);
    FaxSettingsHelper::clearFactory();
    const std::string whole = readFile(file);
    const fs::path bad = dir / (std::string(CConfigFactory::kDefaultFileName) + ".bad");

    struct Row {
        const char* name;
        std::string text;
        bool readable;  // false: no read permission; true: damaged, and no copy can be made
        const char* openError;
    };
    const Row rows[] = {
        {"Unreadable", whole, false, "could not be read"},
        {"DamagedWithoutCopy", whole.substr(0, whole.find("</connect>")), true, "damaged"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(file, row.text);
        fs::remove_all(bad);
        if (row.readable)
            fs::create_directory(bad);  // the copy cannot replace a folder
        else
            fs::permissions(file, fs::perms::none);
        {
            // The guard lives for this block, which holds each step that has to meet the blocked
            // file or copy; it ends before the mode is restored.
            FilePermissionsApply permissions;
            FaxErrorHelper::setException(0, "", "");
            factory = open();
            ASSERT_NE(factory, nullptr);
            EXPECT_NE(FaxErrorHelper::getErrorMessage().find(row.openError), std::string::npos)
                << FaxErrorHelper::getErrorMessage();
            auto bob = account("bob");
            // The add itself succeeds because the list in memory takes the account; that it was
            // not saved is told only through the last error.
            EXPECT_NE(factory->getConnectConfigs()->add(&bob), nullptr);
            EXPECT_NE(FaxErrorHelper::getErrorMessage().find("not saved"), std::string::npos)
                << FaxErrorHelper::getErrorMessage();
            FaxSettingsHelper::clearFactory();
        }
        // The test needs to read the file again to compare it, and the next row has to be able to
        // write it.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(readFile(file), row.text);
        // Looks for temporary files of a save. Searching backwards from position 0 is a test for
        // the start of the name; the copy's own name starts the same way, so it alone is allowed
        // to match.
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().rfind("faxFaxTally.xml.", 0),
                      entry.path() == bad ? 0 : std::string::npos)
                << entry.path();
    }
    // Once readable again, the accounts are all there.
    fs::remove_all(bad);
    writeFile(file, whole);
    // Both calls of open() return one factory; the first has read the restored file.
    ASSERT_EQ(open()->getConnectConfigs()->count(), 1);
    EXPECT_EQ(open()->getConnectConfigs()->item(0)->getLogin(), "alice");
}

// A count in the file is only an upper bound for positions, not a promise. Two thousand million
// must not lead to that many steps or entries, and gaps in the numbering are skipped.
TEST_F(FactoryTest, ListCountsOnlyReachTheEntriesTheFileHolds) {
    writeFile(file,
              "<xmlRoot>"
              "<storage><count>2000000000</count>"
              "<config0><path>/a.fsd</path></config0><config1><path>/b.fsd</path></config1>"
              "<config999999999><path>/far.fsd</path></config999999999></storage>"
              "<rule><count>4</count><config0><value>r0</value></config0>"
              "<config2><value>r2</value></config2><config4><value>r4</value></config4>"
              "<config02><value>not an entry</value></config02></rule>"
              "<connect><count>-5</count><config0><Hostname>h</Hostname></config0></connect>"
              "</xmlRoot>");
    IConfigFactory* factory = open();
    // The three entries that exist are taken in order of their numbers, so config999999999 becomes
    // the third.
    ASSERT_EQ(factory->getVaultConfigs()->count(), 3);
    EXPECT_EQ(factory->getVaultConfigs()->item(2)->getPath(), "/far.fsd");
    EXPECT_EQ(factory->getConnectConfigs()->count(), 0);
    // A count of 4 covers the positions 0 to 3: r0 and r2 are read, config4 lies outside, and
    // config02 is not the way a position is written.
    ASSERT_EQ(factory->getRules()->count(), 2);
    EXPECT_EQ(factory->getRules()->item(1)->getName(), "r2");
    // A new entry takes the next position without disturbing the one read from further on.
    factory->newRule()->setName("new");

    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(x("string(/xmlRoot/storage/count)"), "3");
    EXPECT_EQ(x("string(/xmlRoot/storage/config2/path)"), "/far.fsd");
    EXPECT_EQ(x("count(/xmlRoot/storage/config999999999)"), "0");
    EXPECT_EQ(x("string(/xmlRoot/rule/count)"), "3");
    // Saving closes the gaps: r2 moves from config2 to config1 and the new rule follows as
    // config2.
    EXPECT_EQ(x("string(/xmlRoot/rule/config1/value)"), "r2");
    EXPECT_EQ(x("string(/xmlRoot/rule/config2/value)"), "new");
    EXPECT_EQ(x("count(/xmlRoot/rule/config4)"), "0");
}

// The switch stops both the save at the add and the one at the clear, while the list in memory
// still changes.
TEST_F(FactoryTest, NoSaveKeepsTheFileAsItWas) {
    IConfigFactory* factory = open();
    const std::string before = readFile(file);
    factory->setNoSave(true);
    auto data = account("alice");
    ASSERT_NE(factory->getConnectConfigs()->add(&data), nullptr);
    EXPECT_EQ(factory->getConnectConfigs()->count(), 1);
    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(readFile(file), before);
}

// Held saves: nothing reaches the file until the release, which writes once what the saves
// without a hold would have left; a factory cleared while they are held still writes.
TEST_F(FactoryTest, HeldSavesReachTheFileOnceAtTheRelease) {
    // A save puts a new file in place of the old one, so a changed inode number shows that one
    // took place even when the content is the same. 0 stands for a missing file.
    auto inode = [this] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    // Opens the factory in whatever folder dir names at the moment, which lets the same steps run
    // once without and once with a hold. The assertions end only this lambda, not the test.
    auto addAccountAndStore = [this](const std::string& login) {
        IConfigFactory* factory = open();
        ASSERT_NE(factory, nullptr);
        IFaxConnectConfig::ACCOUNT_DATA data = account(login);
        ASSERT_NE(factory->getConnectConfigs()->add(&data), nullptr);
        ASSERT_NE(factory->getVaultConfigs()->add(
                      new IFaxVaultConfig::CONFIG_DATA("/srv/fax/personal.fsd", "Mine")),
                  nullptr);
    };
    // The same changes without a hold, in a folder of their own.
    const fs::path heldDir = dir;
    // The folder members are switched for the reference run and set back afterwards; the factory
    // has to be cleared in between, or the second run would go on using it.
    dir = freshDir("factory-unheld");
    file = dir / CConfigFactory::kDefaultFileName;
    addAccountAndStore("ann");
    const std::string unheld = readFile(file);
    FaxSettingsHelper::clearFactory();
    dir = heldDir;
    file = dir / CConfigFactory::kDefaultFileName;

    FaxSettingsHelper::holdSaves();
    FaxSettingsHelper::holdSaves();  // holds nest
    addAccountAndStore("ann");
    FaxSettingsHelper::releaseSaves();
    // One of the two holds is still open after the first release. Even the new file that opening
    // normally creates is not there yet.
    EXPECT_FALSE(fs::exists(file));
    FaxSettingsHelper::releaseSaves();
    ASSERT_TRUE(fs::exists(file));
    // Compares the whole text, so a held burst may differ from single saves in how often it writes
    // but not in what it leaves.
    EXPECT_EQ(readFile(file), unheld);
    EXPECT_EQ(x("string(/xmlRoot/connect/config0/Login)"), "ann");

    // A release with nothing saved meanwhile leaves the file alone.
    const ino_t written = inode();
    FaxSettingsHelper::holdSaves();
    FaxSettingsHelper::releaseSaves();
    EXPECT_EQ(inode(), written);

    // Cleared while held (the client ends during its start): the change is written all the same.
    FaxSettingsHelper::holdSaves();
    IFaxConnectConfig::ACCOUNT_DATA bob = account("bob");
    ASSERT_NE(open()->getConnectConfigs()->add(&bob), nullptr);
    // The account is in memory only; the inode still being the same shows that the hold works for
    // an existing file too.
    EXPECT_EQ(inode(), written);
    FaxSettingsHelper::clearFactory();
    // Closes the hold taken above, so that none is left for the tests that follow.
    FaxSettingsHelper::releaseSaves();
    EXPECT_EQ(x("string(/xmlRoot/connect/count)"), "2");
}

// A save must write beside the old file and replace it only when complete; writing in place would
// leave half a configuration here.
TEST_F(FactoryTest, FailedSaveLeavesTheOldFileWhole) {
    IConfigFactory* factory = open();
    auto first = account("alice");
    factory->getConnectConfigs()->add(&first);
    const std::string before = readFile(file);

    // A file size limit makes the write of the new file fail part way, for every user.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a file grows past the limit. Ignored, it lets
    // the write return an error that the factory can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Half the present size is surely too little for a file with one more account, yet enough for
    // the write to begin. Only the soft limit is lowered, so it can be raised again without
    // privileges.
    small.rlim_cur = before.size() / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto second = account("bob");
    EXPECT_NE(factory->getConnectConfigs()->add(&second), nullptr);
    // Kept for later, because the limit also applies to files the test framework may write; the
    // checks wait until it is lifted.
    const long error = FaxErrorHelper::getErrNum();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(error, FaxErrorHelper::FAX_FAILED_SYSTEM);
    EXPECT_EQ(readFile(file), before);
    // The unfinished temporary file has to be removed after the failure.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind("faxFaxTally.xml.", 0), std::string::npos)
            << entry.path();
    // The next save writes everything, the account added meanwhile included.
    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(x("string(/xmlRoot/connect/config1/Login)"), "bob");
}

// Some setters do more than store their value, and some values are not stored at all. The getters
// show the state in memory, the last lines what reaches the file.
TEST_F(FactoryTest, OptionsAsTheirSettersLeaveThem) {
    IFaxOptionConfig* o = open()->getOptionConfig();
    o->setAutoCheckTime(2.5);
    o->setAutoArchiveTime(0);
    // An archive time of 0 turns the archive folder off, and any later time such as 3 turns it on
    // again; no call sets that option directly.
    EXPECT_FALSE(o->getShowArchiveFolder());
    o->setAutoArchiveTime(3);
    EXPECT_TRUE(o->getShowArchiveFolder());
    o->setPanes(false, true, false);
    EXPECT_FALSE(o->getShowPhoneList());
    EXPECT_EQ(o->getLanguage(), "default");

    IFaxOptionConfig::CFaxSendOptionData send;
    o->getSendOptionData(send);
    send.maxTries = 9;
    send.sender = "Me";
    send.sendTime = 12345;
    o->setSendOptionData(send);
    IFaxOptionConfig::CFaxSendOptionData back;
    o->getSendOptionData(back);
    EXPECT_EQ(back.maxTries, 9);
    EXPECT_EQ(back.sender, "Me");
    // The send time is not kept with the options: 12345 comes back as 0, while the other two
    // fields return as set.
    EXPECT_EQ(back.sendTime, 0);

    FaxSettingsHelper::clearFactory();
    // Fractions are written with six decimals, unlike the plain "5" in a new file; the reader
    // takes a short form such as 2.5 as well.
    EXPECT_EQ(x("string(/xmlRoot/option/AutoCheckTime)"), "2.500000");
    EXPECT_EQ(x("string(/xmlRoot/option/ShowPhoneList)"), "1");
    EXPECT_EQ(x("string(/xmlRoot/option/MaxTries)"), "9");
    EXPECT_EQ(x("string(/xmlRoot/option/Name)"), "Me");
}

// Follows the same scheme as account passwords: readable through the getter, scrambled in the
// file.
TEST_F(FactoryTest, SetupAdministratorPasswordIsKeptScrambled) {
    IFaxOptionConfig* o = open()->getOptionConfig();
    EXPECT_EQ(o->getSetupAdmin(), "admin");
    EXPECT_EQ(o->getSetupAdminPassword(), "");  // no built-in password
    o->setSetupAdmin("root");
    o->setSetupAdminPassword("Fact<ry&pw");
    EXPECT_EQ(o->getSetupAdminPassword(), "Fact<ry&pw");
    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(readFile(file).find("Fact"), std::string::npos);
    EXPECT_EQ(x("string(/xmlRoot/option/SetupAdmin)"), "root");
    // Three characters for each of the ten in the password.
    EXPECT_EQ(x("string-length(/xmlRoot/option/SetupAdminPassword)"), "30");

    o = open()->getOptionConfig();
    EXPECT_EQ(o->getSetupAdminPassword(), "Fact<ry&pw");
    o->setSetupAdminPassword("");
    FaxSettingsHelper::clearFactory();
    // An empty password stays an empty element, so "none set" can be told from a scrambled one in
    // the file.
    EXPECT_EQ(x("string(/xmlRoot/option/SetupAdminPassword)"), "");
}

TEST_F(FactoryTest, AutorunEntryForAnExistingProgramOnly) {
    IFaxOptionConfig* o = open()->getOptionConfig();
    // The blank and the dollar sign are there to test the quoting of the command in the autostart
    // entry.
    const fs::path program = dir / "fax desk$";
    o->setAutoRun(program.string(), true);
    // Asking for an entry for a program that does not exist leaves autorun off.
    EXPECT_FALSE(o->isAutoRun());
    writeFile(program, "#!/bin/sh\n");
    o->setAutoRun(program.string(), true);
    ASSERT_TRUE(o->isAutoRun());
    const std::string entry = readFile(CFaxAutoRun::entryPath());
    // In a quoted command the dollar sign needs a backslash, and a backslash in a desktop entry is
    // itself doubled, so the file holds two of them before the dollar; the literal here shows
    // four.
    EXPECT_NE(entry.find("Exec=\"" + (dir / "fax desk\\\\$").string() + "\" \"/MINI\""),
              std::string::npos)
        << entry;
    o->setAutoRun(program.string(), false);
    EXPECT_FALSE(o->isAutoRun());
}

// The factory's start on an install root of the test's own, whose machine hive lives inside it
// as on an installed system.
class InstallRootTest : public FactoryTest {
protected:
    // The base class comes first because the root lies in its folder. The hive path is built from
    // the root, so the registry is made after it, and it takes the place of the one the base class
    // had set up.
    void SetUp() override {
        FactoryTest::SetUp();
        root = dir / "install";
        fs::create_directories(root);
        fax::platform::setInstallRootOverride(root.string());
        CFaxAppUtilsTestAccess::forget();
        machine = fax::platform::makeFileRegistry((dir / "hkcu.xml").string(), hive().string());
        fax::platform::setRegistry(machine.get());
    }
    // The factory ends while its registry and root still stand. The registry is unset before the
    // machine member is destroyed, so no pointer to it stays behind, and the root gets its
    // permissions back because a test may leave it read-only.
    void TearDown() override {
        FaxSettingsHelper::clearFactory();
        fax::platform::setRegistry(nullptr);
        fs::permissions(root, fs::perms::owner_all);
        fax::platform::setInstallRootOverride("");
        CFaxAppUtilsTestAccess::forget();
        FactoryTest::TearDown();
    }

    fs::path hive() const { return root / "etc" / "registry.xml"; }
    // Empty when the value does not exist, which a test uses to show that nothing was written.
    std::optional<std::string> machineValue(const char* name) {
        return machine->getString(fax::platform::RegRoot::LocalMachine,
                                  "SOFTWARE\\AFPL Ghostscript\\8.53", name);
    }
    // Ends with a slash, as the expected values are built by appending to it: the library list is
    // this folder, then its "fonts" and its "Resource", separated by semicolons.
    std::string gs() const { return (root / "bin" / "gs").string() + "/"; }

    fs::path root;
    std::unique_ptr<fax::platform::Registry> machine;
};

TEST_F(InstallRootTest, MachineValuesAreWrittenOnlyWhenTheyDiffer) {
    ASSERT_NE(open(), nullptr);
    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(machineValue("GS_DLL"), gs() + "gsdll32.dll");
    EXPECT_EQ(machineValue("GS_LIB"), gs() + ";" + gs() + "fonts;" + gs() + "Resource");
    EXPECT_TRUE(fs::is_directory(root / "bin" / "lang"));

    // A second start finds everything in place: the hive is not replaced.
    struct stat before {};
    ASSERT_EQ(::stat(hive().c_str(), &before), 0);
    ASSERT_NE(open(), nullptr);
    // Cleared before the file is looked at, so a write at the end of the factory would be caught
    // as well as one at its start.
    FaxSettingsHelper::clearFactory();
    struct stat after {};
    ASSERT_EQ(::stat(hive().c_str(), &after), 0);
    // The inode shows that the hive was not replaced, the times down to the nanosecond that it was
    // not rewritten in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // A value that differs is written again.
    machine->setString(fax::platform::RegRoot::LocalMachine, "SOFTWARE\\AFPL Ghostscript\\8.53",
                       "GS_LIB", "elsewhere");
    ASSERT_NE(open(), nullptr);
    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(machineValue("GS_LIB"), gs() + ";" + gs() + "fonts;" + gs() + "Resource");
}

// The same option object answers first no, then yes, so the folder is looked at on each call and
// the result is not kept from the start.
TEST_F(InstallRootTest, TftpServerIsPresentByItsProgramInBin) {
    IFaxOptionConfig* o = open()->getOptionConfig();
    writeFile(root / "bin" / "FaxXferd.exe", "");  // no such program here
    EXPECT_FALSE(o->isXferdPresent());
    writeFile(root / "bin" / "FaxXferd", "");
    EXPECT_TRUE(o->isXferdPresent());
}

// A read-only install root is normal for an ordinary user, so the factory has to start anyway and
// must not repeat the complaint at each start.
TEST_F(InstallRootTest, UnwritableRootIsReportedOnceAndStartGoesOn) {
    const std::string said = "the install root " + root.string() + "/ is not writable";
    // Reading and entering stay allowed; only creating something below the root has to fail.
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
    {
        FilePermissionsApply permissions;
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "first start" : "second start");
            // Emptied for each start, so that the second one cannot pass or fail on the message of
            // the first.
            FaxErrorHelper::setException(0, "", "");
            ::testing::internal::CaptureStderr();
            IConfigFactory* factory = open();
            const std::string err = ::testing::internal::GetCapturedStderr();
            ASSERT_NE(factory, nullptr);
            EXPECT_NE(factory->getOptionConfig(), nullptr);
            // Comparing with first covers both rounds: the message has to be there at the first
            // start and has to be absent at the second, on stderr and in the last error alike.
            EXPECT_EQ(err.find(said) != std::string::npos, first) << err;
            const std::string last = FaxErrorHelper::getErrorMessage();
            EXPECT_EQ(last.find(said) != std::string::npos, first) << last;
            if (first) {
                // The one message also names what could not be done, here the registry value and
                // the language folder.
                EXPECT_NE(last.find("GS_DLL"), std::string::npos) << last;
                EXPECT_NE(last.find((root / "bin" / "lang").string()), std::string::npos) << last;
            }
            FaxSettingsHelper::clearFactory();
        }
    }
    EXPECT_FALSE(machineValue("GS_DLL"));

    // Writable again: the values are written, and a later failure is news again.
    fs::permissions(root, fs::perms::owner_all);
    ASSERT_NE(open(), nullptr);
    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(machineValue("GS_DLL"), gs() + "gsdll32.dll");
    // Removes the folders the successful start has made. Without this there would be nothing left
    // to create, and so no failure to report.
    fs::remove_all(root / "bin");
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
    // Lasts to the end of the test; TearDown then opens the root again.
    FilePermissionsApply permissions;
    ::testing::internal::CaptureStderr();
    ASSERT_NE(open(), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(said), std::string::npos) << err;
}

TEST_F(FactoryTest, OcrDictionariesTravelThroughExportAndImport) {
    // Export and import work on the person directory's configuration.
    IConfigFactory* factory = FaxSettingsHelper::getConfigFactory(&shell, "", "");
    // The data directory already ends with a slash, here and wherever a dictionary path is
    // compared.
    const std::string ocrDir = CFaxAppUtils::getLocalDataDir() + "ocr/";
    fs::create_directories(ocrDir);
    writeFile(ocrDir + "d1.dic", "dictionary");
    writeFile(ocrDir + "d1.tif", "image");
    // Added only so that the export has an account it could leak; the check on the exported file
    // shows that the connect section stays out.
    auto data = account("alice", "secret-pw", true);
    factory->getConnectConfigs()->add(&data);
    IFaxOCRDictConfig::CONFIG_DATA dict;
    dict.name = "Invoices";
    dict.dictPath = ocrDir + "d1.dic";
    dict.sourcePath = ocrDir + "d1.tif";
    dict.rect = "1,2,30,40";
    dict.underline = 1;
    factory->addOCRDict(dict);

    const fs::path out = freshDir("ocr-export");
    ASSERT_TRUE(factory->exportOCRDicts(out.string()));
    EXPECT_EQ(readFile(out / "ocr" / "d1.dic"), "dictionary");
    EXPECT_EQ(xpath(out / "exportdict.xml", "string(/xmlRoot/OCR/dict/config0/dictName)"),
              "Invoices");
    EXPECT_EQ(xpath(out / "exportdict.xml", "count(/xmlRoot/connect)"), "0");

    // Another installation: its own dictionary list and folder.
    factory->clearOCRDicts();
    // Clearing the list forgets the entries but leaves their files, unlike deleteOCRDict at the
    // end, which removes both.
    EXPECT_TRUE(fs::exists(ocrDir + "d1.dic"));
    // The import then has to create the folder again and can take the files only from the export.
    fs::remove_all(ocrDir);
    ASSERT_TRUE(factory->importOCRDicts(out.string()));
    std::vector<IFaxOCRDictConfig*> dicts;
    factory->getOCRDicts(dicts);
    ASSERT_EQ(dicts.size(), 1u);
    EXPECT_EQ(dicts[0]->getDictPath(), ocrDir + "d1.dic");
    EXPECT_TRUE(dicts[0]->getUnderline());
    RECT rect;
    dicts[0]->getRect(&rect);
    // The text lists left, top, right and bottom, so "1,2,30,40" gives 30 on the right.
    EXPECT_EQ(rect.right, 30);
    EXPECT_EQ(readFile(ocrDir + "d1.tif"), "image");

    EXPECT_TRUE(factory->deleteOCRDict(dicts[0]));
    EXPECT_FALSE(fs::exists(ocrDir + "d1.dic"));
    EXPECT_FALSE(fs::exists(ocrDir + "d1.tif"));
    // A folder without an export gives false instead of an empty import.
    EXPECT_FALSE(factory->importOCRDicts((dir / "nothing-here").string()));
}

// Only the last part of a stored path counts, after a slash or a backslash: "C:\old\ocr\a.dic"
// becomes "a.dic" and "../../evil" becomes "evil". For "x/.." that part is "..", which is no file
// name, so the entry is dropped and two of three remain.
TEST_F(FactoryTest, ImportedDictionaryNamesStayInsideTheOcrFolder) {
    IConfigFactory* factory = FaxSettingsHelper::getConfigFactory(&shell, "", "");
    factory->clearOCRDicts();
    const fs::path in = freshDir("ocr-import");
    writeFile(in / "exportdict.xml",
              "<xmlRoot><OCR><dict><count>3</count>"
              "<config0><dictName>a</dictName><dictPath>C:\\old\\ocr\\a.dic</dictPath>"
              "<dictRect>1,2,3</dictRect></config0>"
              "<config1><dictName>up</dictName><dictPath>../../evil</dictPath></config1>"
              "<config2><dictName>dots</dictName><dictPath>x/..</dictPath></config2>"
              "</dict></OCR></xmlRoot>");
    // Succeeds although one entry is dropped and none of the dictionary files exist in the import
    // folder.
    ASSERT_TRUE(factory->importOCRDicts(in.string()));
    std::vector<IFaxOCRDictConfig*> dicts;
    factory->getOCRDicts(dicts);
    const std::string ocrDir = CFaxAppUtils::getLocalDataDir() + "ocr/";
    ASSERT_EQ(dicts.size(), 2u);
    EXPECT_EQ(dicts[0]->getDictPath(), ocrDir + "a.dic");
    EXPECT_EQ(dicts[1]->getDictPath(), ocrDir + "evil");
    // Filled with other numbers first, to show that the zero is written by getRect and not left
    // over.
    RECT rect{5, 6, 7, 8};
    dicts[0]->getRect(&rect);
    EXPECT_EQ(rect.left, 0);  // a short rectangle imports as zeros
    // This test works on the person directory's configuration, not on its fresh folder, so the
    // list is emptied at the end as it was at the start.
    factory->clearOCRDicts();
}

TEST_F(FactoryTest, DictionaryRectangle) {
    IConfigFactory* factory = open();
    IFaxOCRDictConfig::CONFIG_DATA dict;
    dict.rect = "1,2,3";
    factory->addOCRDict(dict);
    std::vector<IFaxOCRDictConfig*> dicts;
    factory->getOCRDicts(dicts);
    ASSERT_EQ(dicts.size(), 1u);
    RECT rect{9, 9, 9, 9};
    dicts[0]->getRect(&rect);
    // A rectangle with three numbers that was added directly leaves the caller's values alone, in
    // contrast to an imported one, which is turned into zeros.
    EXPECT_EQ(rect.left, 9);
    const RECT set{1, 2, 30, 40};
    dicts[0]->setRect(&set);
    EXPECT_EQ(factory->getOCRDicts(dicts), true);
    dicts[0]->getRect(&rect);
    EXPECT_EQ(rect.bottom, 40);
    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(x("string(/xmlRoot/OCR/dict/config0/dictRect)"), "1,2,30,40");
}

// A user's first start: an installation whose old data directory the test fills, and a
// documents folder of its own for the new data and person directories.
class MigrationTest : public ::testing::Test {
protected:
    // Does not build on FactoryTest, because that creates the person directory and an existing one
    // stops the migration. The directories are asked for only after the root and the documents
    // folder have been redirected.
    void SetUp() override {
        FaxSettingsHelper::clearFactory();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Tests with parameters have a slash in their name, which would otherwise become a folder
        // level.
        std::replace(name.begin(), name.end(), '/', '-');
        base = freshDir("migration-" + name);
        registry = std::make_unique<PrivateRegistry>(base);
        fax::platform::setInstallRootOverride((base / "inst").string());
        const char* docs = std::getenv("XDG_DOCUMENTS_DIR");
        oldDocs = docs ? docs : "";
        ::setenv("XDG_DOCUMENTS_DIR", (base / "docs").c_str(), 1);
        CFaxAppUtilsTestAccess::forget();
        oldData = base / "inst" / "data";
        dataDir = CFaxAppUtils::getLocalDataDir();
        personDir = dataDir / "Person";
        // Stops a test whose person directory would not be the expected one, before a factory is
        // opened on it.
        ASSERT_EQ(CFaxAppUtils::getLocalPersonDir(""), personDir.string() + "/");
    }
    // Clearing can save, so it comes first, while the redirected root and documents folder are
    // still in force.
    void TearDown() override {
        FaxSettingsHelper::clearFactory();
        fax::platform::setInstallRootOverride("");
        ::setenv("XDG_DOCUMENTS_DIR", oldDocs.c_str(), 1);
        CFaxAppUtilsTestAccess::forget();
    }

    // An empty directory means the person directory, which is where the migration takes place.
    IConfigFactory* open(const std::string& directory = "") {
        return FaxSettingsHelper::getConfigFactory(&shell, directory, "");
    }

    // A configuration with one account and one storage file of an earlier installation.
    static std::string config(const std::string& login) {
        return "<xmlRoot><connect><count>1</count><config0><Hostname>fax.example</Hostname>"
               "<Login>" +
               login +
               "</Login></config0></connect><storage><count>1</count><config0>"
               "<path>C:\\old\\Personal.fsd</path><caption>Mine</caption></config0></storage>"
               "</xmlRoot>";
    }

    // "localUser.xml" listing one user (or none for an empty name) with that folder.
    static std::string localUsers(const std::string& user, const fs::path& folder) {
        if (user.empty())
            return "<xmlRoot><LocalUsers><count>0</count></LocalUsers></xmlRoot>";
        return "<xmlRoot><LocalUsers><count>1</count><config0><username>" + user +
               "</username><userfolder>" + folder.string() +
               "</userfolder></config0></LocalUsers></xmlRoot>";
    }

    // Empty when there is no account at all, so a test can compare one text for both outcomes.
    static std::string login(IConfigFactory* factory) {
        IFaxConnectConfig* account = factory->getConnectConfigs()->item(0);
        return account ? account->getLogin() : std::string();
    }

    FakeShell shell;
    fs::path base, oldData, dataDir, personDir;
    std::string oldDocs;
    std::unique_ptr<PrivateRegistry> registry;
};

struct OldFolderCase {
    const char* name;
    const char* listed;  // the user of "localUser.xml" ("<me>": the running user; "": none)
    const char* from;    // folder below the test directory that must be migrated
    const char* decoy;   // an old folder that must not be
};

// Lets the test framework show the name of a case in its messages instead of the bytes of the
// structure.
void PrintTo(const OldFolderCase& c, std::ostream* out) {
    *out << c.name;
}

class OldFolderTest : public MigrationTest, public ::testing::WithParamInterface<OldFolderCase> {};

// Each case lays out a right folder and a decoy with different logins, so the login that is loaded
// tells which one was chosen. A listed user's folder wins over "Person"; if somebody else is
// listed, "Person1" is taken and not the shared folder; with nobody listed, "Person" comes before
// "Person0".
TEST_P(OldFolderTest, FirstStartTakesTheOldFolderTheLocalUsersName) {
    const OldFolderCase& c = GetParam();
    const std::string me = fax::platform::userName();
    // The name of the running user is known only at run time, so the table holds a placeholder for
    // it.
    const std::string user = std::string(c.listed) == "<me>" ? me : c.listed;
    writeFile(oldData / "localUser.xml", localUsers(user, base / "users/me"));
    writeFile(base / c.from / CConfigFactory::kDefaultFileName, config("migrated"));
    writeFile(base / c.from / "Stamp/text/s1.txt", "stamp");
    writeFile(base / c.decoy / CConfigFactory::kDefaultFileName, config("decoy"));

    IConfigFactory* factory = open();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(login(factory), "migrated");
    EXPECT_EQ(readFile(personDir / "Stamp/text/s1.txt"), "stamp");
    // The old folder also lands in the data directory as it was.
    EXPECT_TRUE(fs::exists(dataDir / fs::path(c.from).filename() / "Stamp/text/s1.txt"));
    EXPECT_GE(shell.waitsBegun(), 1);
    // The wait display is begun at least once during the copying and has to be closed again by the
    // time the factory is returned.
    EXPECT_EQ(shell.waitsOpen(), 0);
    ASSERT_EQ(factory->getVaultConfigs()->count(), 1);
    // The old path is "C:\old\Personal.fsd"; only the file name is kept and put below the new
    // person directory, first in memory and then in the saved file.
    const std::string store = (personDir / "Personal.fsd").string();
    EXPECT_EQ(factory->getVaultConfigs()->item(0)->getPath(), store);
    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(xpath(personDir / CConfigFactory::kDefaultFileName,
                    "string(/xmlRoot/storage/config0/path)"),
              store);
}

INSTANTIATE_TEST_SUITE_P(
    Migration, OldFolderTest,
    ::testing::ValuesIn(std::vector<OldFolderCase>{
        {"ListedUserFolder", "<me>", "users/me", "inst/data/Person"},
        {"OtherUserListed", "someone-else", "inst/data/Person1", "inst/data/Person"},
        {"SharedPersonFolder", "", "inst/data/Person", "inst/data/Person0"},
        {"NumberedPersonFolder", "", "inst/data/Person0", "users/me"},
    }),
    [](const ::testing::TestParamInfo<OldFolderCase>& info) { return info.param.name; });

// Offers sources that would be taken at a first start. The existing directory alone, though empty,
// has to be enough to leave them untouched, without even a wait display.
TEST_F(MigrationTest, ExistingPersonDirectoryGetsNoMigration) {
    fs::create_directories(personDir);
    writeFile(oldData / "localUser.xml", localUsers(fax::platform::userName(), base / "users/me"));
    writeFile(base / "users/me" / CConfigFactory::kDefaultFileName, config("migrated"));
    writeFile(oldData / "Person" / CConfigFactory::kDefaultFileName, config("migrated"));

    IConfigFactory* factory = open();
    EXPECT_EQ(factory->getConnectConfigs()->count(), 0);
    EXPECT_EQ(shell.waitsBegun(), 0);
    EXPECT_FALSE(fs::exists(dataDir / "me"));
}

// Stamps are handled apart from the rest: they are copied even though the person directory exists.
// Once it has a stamp folder, later additions to the old one are not merged in.
TEST_F(MigrationTest, StampFolderIsCopiedUntilThePersonDirectoryHasOne) {
    fs::create_directories(personDir);
    writeFile(oldData / "Person/Stamp/text/a.txt", "a");
    open();
    // Ends the first start; without it the second open() would return the same factory and look at
    // no folder.
    FaxSettingsHelper::clearFactory();
    EXPECT_EQ(readFile(personDir / "Stamp/text/a.txt"), "a");

    writeFile(oldData / "Person/Stamp/text/b.txt", "b");
    open();
    EXPECT_FALSE(fs::exists(personDir / "Stamp/text/b.txt"));
}

TEST_F(MigrationTest, LegacyFileMovesToTheConfigurationAndGoesOnlyThen) {
    fs::create_directories(personDir);
    // The old file is looked for in the person directory even when the configuration itself is
    // opened in another folder, as each row does.
    const fs::path legacy = personDir / CConfigFactory::kLegacyFileName;
    struct Row {
        const char* name;
        const char* current;  // login of an existing configuration file, or none
        bool movable;
        const char* loaded;
    };
    const Row rows[] = {
        {"OnlyLegacy", nullptr, true, "legacy"},
        {"BothFiles", "current", true, "current"},
        {"TargetNotWritable", nullptr, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path target = base / row.name;
        const fs::path configFile = target / CConfigFactory::kDefaultFileName;
        // Written anew for each row, since the row before may have removed it.
        writeFile(legacy, config("legacy"));
        if (row.current)
            writeFile(configFile, config(row.current));
        fs::create_directories(target);
        // Optional, because only the row with the read-only folder needs the guard; it is reset
        // before the folder is opened again.
        std::optional<FilePermissionsApply> permissions;
        if (!row.movable) {
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_exec);
            permissions.emplace();
        }
        IConfigFactory* factory = open(target.string());
        EXPECT_EQ(login(factory), row.loaded);
        FaxSettingsHelper::clearFactory();
        permissions.reset();
        fs::permissions(target, fs::perms::owner_all);

        if (row.movable) {
            // When both files exist the current one wins, and the old one is removed all the same.
            EXPECT_FALSE(fs::exists(legacy));
            EXPECT_EQ(xpath(configFile, "string(/xmlRoot/connect/config0/Login)"), row.loaded);
        } else {
            // The move failed, so the old file is the only copy of the settings and has to stay
            // unchanged for a later start.
            EXPECT_EQ(readFile(legacy), config("legacy"));
            EXPECT_FALSE(fs::exists(configFile));
        }
    }
}

}  // namespace
