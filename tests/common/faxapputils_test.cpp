/*
 * Exercises CFaxAppUtils: directory paths, the copy of an older data folder, list and address
 * conversions, code pages, the sliced sleep, mail, directory trees, and version and time texts.
 * The path tests share AppDirs, which points the program path, the documents folder and the
 * registry into a folder named after the running test. The utilities keep some directories once
 * computed, so a changed input shows there only after CFaxAppUtilsTestAccess::forget().
 * Environment variables, the registry pointer and the sleep hooks belong to the whole process, so
 * these tests cannot run side by side in one process.
 */
#include "common/faxapputils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/faxerrorhelper.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/support/apputilsaccess.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::platform::RegRoot;

namespace {

// The tests store the installer's PATH value under this key. GetPathFormRegKey reads the same
// place when it is given empty names.
constexpr const char* kInstallKey = "Software\\Ternwick\\FaxDesk";

using fax::test::readFile;
using fax::test::writeFile;

// An installation at <tmp>/inst with the program in bin/, a documents folder of its own and a
// registry whose hives live in the test's folder. The cached directories are forgotten before
// and after each test.
class AppDirs : public ::testing::Test {
protected:
    void SetUp() override {
        base_ =
            fs::current_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(base_);
        // The slash at the end is part of the value, as in the paths the getters return, so
        // expected paths are formed by plain concatenation. The folder itself is not created here.
        root_ = (base_ / "inst").string() + "/";
        docs_ = (base_ / "docs").string();
        fs::create_directories(docs_);
        oldDocs_ = std::getenv("XDG_DOCUMENTS_DIR");
        setenv("XDG_DOCUMENTS_DIR", docs_.c_str(), 1);
        setProgram(root_ + "bin/FaxDesk");
        registry_ = fax::platform::makeFileRegistry((base_ / "user.xml").string(),
                                                    (base_ / "machine.xml").string());
        fax::platform::setRegistry(registry_.get());
        CFaxAppUtilsTestAccess::forget();
    }
    void TearDown() override {
        CFaxAppUtilsTestAccess::forget();
        // registry_ owns the object and the platform was given a raw pointer, so the pointer is
        // withdrawn here, before the fixture's members are destroyed.
        fax::platform::setRegistry(nullptr);
        fax::platform::setProgramPathOverride("");
        setenv("XDG_DOCUMENTS_DIR", oldDocs_.c_str(), 1);
    }
    // A new program path has no effect on a root that was already computed, so the override and
    // the forgetting belong together. A test that wants to see the kept value must set the
    // override directly.
    static void setProgram(const std::string& path) {
        fax::platform::setProgramPathOverride(path);
        CFaxAppUtilsTestAccess::forget();
    }

    fs::path base_;
    // Ends with a slash, while docs_ does not; expected paths under docs_ therefore add their own.
    std::string root_;
    std::string docs_;
    std::string oldDocs_;
    std::unique_ptr<fax::platform::Registry> registry_;
};

TEST_F(AppDirs, EveryPathKind) {
    // The folder is called Person whatever the user's name is; the call with "anyone" after the
    // loop gives the same path.
    const std::string person = docs_ + "/FaxDesk/data/Person/";
    struct Row {
        const char* name;
        // Holds only getters without parameters, which is why getLocalPersonDir is checked
        // separately.
        std::string (*getter)();
        std::string expected;
    };
    const Row rows[] = {
        {"root", &CFaxAppUtils::getLocalRootDir, root_},
        {"shortRoot", &CFaxAppUtils::getLocalRootShortDir, root_},
        {"bin", &CFaxAppUtils::getLocalBinDir, root_ + "bin/"},
        {"lang", &CFaxAppUtils::getLocalLangDir, root_ + "bin/lang/"},
        {"ghostscript", &CFaxAppUtils::getLocalGSDir, root_ + "bin/gs/"},
        {"dataBefore151", &CFaxAppUtils::getLocalDataDirBefore151, root_ + "data/"},
        {"data", &CFaxAppUtils::getLocalDataDir, docs_ + "/FaxDesk/data/"},
        {"spool", &CFaxAppUtils::getLocalSpoolDir, person + "spooldir/"},
        {"log", &CFaxAppUtils::getLocalLogDir, person + "log/"},
        {"backup", &CFaxAppUtils::getLocalBackupDir, person + "backup/"},
        {"temp", &CFaxAppUtils::getLocalTempDir, person + "Tmp/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.getter(), row.expected);
    }
    EXPECT_EQ(CFaxAppUtils::getLocalPersonDir("anyone"), person);
    // The getters only compute paths.
    EXPECT_FALSE(fs::exists(docs_ + "/FaxDesk"));
    // The fixture never made the installation folder, so a getter that created its directory would
    // be noticed here.
    EXPECT_FALSE(fs::exists(root_));
}

TEST_F(AppDirs, RootAndPersonDirAreKeptForTheProcess) {
    // These two calls fill the cache. Everything changed afterwards must leave the root and the
    // person directory alone, even the different user name passed below.
    const std::string person = CFaxAppUtils::getLocalPersonDir("alice");
    const std::string root = CFaxAppUtils::getLocalRootDir();
    // Set directly and not through setProgram, which would forget the kept root and leave nothing
    // to test.
    fax::platform::setProgramPathOverride("/elsewhere/bin/FaxDesk");
    setenv("XDG_DOCUMENTS_DIR", (base_ / "other").c_str(), 1);
    EXPECT_EQ(CFaxAppUtils::getLocalRootDir(), root);
    EXPECT_EQ(CFaxAppUtils::getLocalPersonDir("bob"), person);
    EXPECT_EQ(CFaxAppUtils::getLocalSpoolDir(), person + "spooldir/");
    // The data directory itself is computed anew.
    EXPECT_EQ(CFaxAppUtils::getLocalDataDir(), (base_ / "other").string() + "/FaxDesk/data/");
}

// Inside a browser host the program's folder says nothing; the installer's value is used.
TEST_F(AppDirs, BrowserHostsTakeTheRootFromTheRegistry) {
    // Stored without a final slash; the getter adds it, as the expected "/opt/faxdesk/" shows.
    ASSERT_TRUE(registry_->setString(RegRoot::LocalMachine, kInstallKey, "PATH", "/opt/faxdesk"));
    struct Row {
        const char* program;
        std::string root;
    };
    // The whole file name without its extension is compared, in any letter case: "IExplore.EXE"
    // and "TTraveler.bin" match, "myiexplore" and "iexplore2.exe" do not. For those two the root
    // is the parent of the program's folder, so "/usr/lib/browser/" gives "/usr/lib/".
    const Row rows[] = {
        {"/usr/lib/browser/IExplore.EXE", "/opt/faxdesk/"},
        {"/usr/lib/browser/maxthon", "/opt/faxdesk/"},
        {"/usr/lib/browser/TTraveler.bin", "/opt/faxdesk/"},
        {"/usr/lib/browser/myiexplore", "/usr/lib/"},
        {"/usr/lib/browser/iexplore2.exe", "/usr/lib/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        setProgram(row.program);
        EXPECT_EQ(CFaxAppUtils::getLocalRootDir(), row.root);
    }
    // A missing or empty value falls back to the program's folder.
    for (const char* value : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        // A null entry stands for a value that is deleted, as opposed to one that is present but
        // empty.
        if (value)
            registry_->setString(RegRoot::LocalMachine, kInstallKey, "PATH", value);
        else
            registry_->deleteValue(RegRoot::LocalMachine, kInstallKey, "PATH");
        setProgram("/usr/lib/browser/iexplore");
        EXPECT_EQ(CFaxAppUtils::getLocalRootDir(), "/usr/lib/");
    }
}

TEST_F(AppDirs, PathFromRegistryFitsOrIsLeftAlone) {
    char out[255];
    // The marker shows whether the call wrote to the buffer. No PATH value is stored yet, so it
    // has to survive.
    strcpy(out, "untouched");
    CFaxAppUtils::GetPathFormRegKey(nullptr, nullptr, out);
    EXPECT_STREQ(out, "untouched");

    registry_->setString(RegRoot::LocalMachine, kInstallKey, "PATH", "/opt/faxdesk/");
    CFaxAppUtils::GetPathFormRegKey("", "", out);
    EXPECT_STREQ(out, "/opt/faxdesk/");

    // 254 characters and the terminator fill the buffer; one more does not fit.
    registry_->setString(RegRoot::LocalMachine, kInstallKey, "PATH", std::string(254, 'x'));
    CFaxAppUtils::GetPathFormRegKey("", "", out);
    EXPECT_EQ(std::string(out), std::string(254, 'x'));
    strcpy(out, "untouched");
    registry_->setString(RegRoot::LocalMachine, kInstallKey, "PATH", std::string(255, 'y'));
    CFaxAppUtils::GetPathFormRegKey("", "", out);
    EXPECT_STREQ(out, "untouched");
}

TEST_F(AppDirs, WriteKeyRegisterStoresEmptyTextAsBlank) {
    CFaxAppUtils::WriteKeyRegister(RegRoot::LocalMachine, "SOFTWARE\\AFPL Ghostscript\\8.53",
                                   "GS_LIB", "/opt/gs/;/opt/gs/fonts");
    CFaxAppUtils::WriteKeyRegister(RegRoot::CurrentUser, "Software\\Ternwick", "Empty", "");
    EXPECT_EQ(
        registry_->getString(RegRoot::LocalMachine, "SOFTWARE\\AFPL Ghostscript\\8.53", "GS_LIB"),
        "/opt/gs/;/opt/gs/fonts");
    // An empty text reads back as one blank, so code that looks for "no text" in such a value has
    // to expect the blank.
    EXPECT_EQ(registry_->getString(RegRoot::CurrentUser, "Software\\Ternwick", "Empty"), " ");
}

// Adds the two data folders to the AppDirs setting: the old one lies under the application title,
// the new one under FaxDesk, both inside the documents folder. The tests fill the old folder and
// let getLocalDataDir do the copying.
class DataMigration : public AppDirs {
protected:
    void SetUp() override {
        // Must come first, because docs_ gets its value there.
        AppDirs::SetUp();
        // The title is a resource text, so the old folder's name depends on the library that is
        // loaded. With an empty title the path would lose that component, so the test is skipped
        // before the paths are formed.
        title_ = fax::platform::loadString(fax::strid::APP_TITLE);
        if (title_.empty())
            GTEST_SKIP() << "the resource library has no application title";
        oldData_ = fs::path(docs_) / title_ / "data";
        newData_ = fs::path(docs_) / "FaxDesk" / "data";
    }
    std::string title_;
    fs::path oldData_;
    fs::path newData_;
};

TEST_F(DataMigration, OldDataDirectoryIsCopiedOnce) {
    const std::string oldPrefix = docs_ + "/" + title_ + "/data";
    // The old configuration is called orvex.xml and arrives as fax.xml with its paths rewritten.
    // The second path only starts with the same characters as the old folder, yet it changes too:
    // the replacement works on text, not on path components. The mixed line ends and the
    // unfinished last line check that each line of the result ends with a single line feed.
    writeFile(oldData_ / "Person" / "orvex.xml", "<config>\r\n<store>" + oldPrefix +
                                                     "/Person/personal.fsd</store>\r\n"
                                                     "<other>" +
                                                     oldPrefix + "X/keep</other>\n</config>");
    writeFile(oldData_ / "Person" / "personal.fsd", "store");
    writeFile(oldData_ / "Person" / "spooldir" / "a.oif", "page");

    // This call does the copying; it is not a plain path computation while an old folder exists
    // and the new one does not.
    EXPECT_EQ(CFaxAppUtils::getLocalDataDir(), newData_.string() + "/");
    EXPECT_EQ(readFile(newData_ / "Person" / "personal.fsd"), "store");
    EXPECT_EQ(readFile(newData_ / "Person" / "spooldir" / "a.oif"), "page");
    // Paths into the old folder now name the new one; the lines end with a line feed.
    EXPECT_EQ(readFile(newData_ / "Person" / "fax.xml"),
              "<config>\n<store>" + docs_ +
                  "/FaxDesk/data/Person/personal.fsd</store>\n"
                  "<other>" +
                  docs_ + "/FaxDesk/dataX/keep</other>\n</config>\n");
    EXPECT_TRUE(fs::exists(oldData_ / "Person" / "orvex.xml"));  // the old folder stays

    // Once the new directory exists nothing is copied again.
    writeFile(oldData_ / "Person" / "later.fsd", "late");
    // With fax.xml gone but its directory still there, the next call must not bring the file back:
    // the directory's existence decides, not its contents.
    fs::remove(newData_ / "Person" / "fax.xml");
    EXPECT_EQ(CFaxAppUtils::getLocalDataDir(), newData_.string() + "/");
    EXPECT_FALSE(fs::exists(newData_ / "Person" / "later.fsd"));
    EXPECT_FALSE(fs::exists(newData_ / "Person" / "fax.xml"));
}

TEST_F(DataMigration, WithoutOldConfigurationNoEmptyOneIsWritten) {
    // The old folder already has a fax.xml and no orvex.xml. The copied file must keep its content
    // and not be replaced by the result of converting a configuration that does not exist.
    writeFile(oldData_ / "Person" / "fax.xml", "<config/>");
    CFaxAppUtils::getLocalDataDir();
    EXPECT_EQ(readFile(newData_ / "Person" / "fax.xml"), "<config/>");
}

TEST_F(DataMigration, NothingToMigrate) {
    EXPECT_EQ(CFaxAppUtils::getLocalDataDir(), newData_.string() + "/");
    // Without an old folder the call returns the path and creates nothing.
    EXPECT_FALSE(fs::exists(newData_));
}

TEST_F(AppDirs, PersonDirOfOlderVersions) {
    const std::string oldData = root_ + "data/";
    // There is no localUser.xml yet, and then the plain Person folder is the answer. The three
    // fallbacks differ: no list gives "Person", a list of two without a match gives "Person2", and
    // a damaged list gives "Person0".
    EXPECT_EQ(CFaxAppUtils::getLocalPersonDirBefore151("alice"), oldData + "Person/");

    // Listed without a final slash and not created by the test; the lookup has to add the slash
    // and make the directory.
    const std::string aliceDir = (base_ / "people" / "alice").string();
    writeFile(oldData + "localUser.xml",
              "<root><LocalUsers><count>2</count>"
              "<config0><username>bob</username><userfolder>/nowhere/bob/</userfolder></config0>"
              "<config1><username>alice</username><userfolder>" +
                  aliceDir +
                  "</userfolder></config1>"
                  "</LocalUsers></root>");
    // User names compare exactly; without a match the next free person folder is named.
    EXPECT_EQ(CFaxAppUtils::getLocalPersonDirBefore151("Alice"), oldData + "Person2/");
    // A lookup that found no user leaves the person directory at its default in the documents
    // folder.
    EXPECT_EQ(CFaxAppUtils::getLocalPersonDir("x"), docs_ + "/FaxDesk/data/Person/");

    // The call above has just cached the default person directory; it is dropped so that the
    // matching lookup starts afresh.
    CFaxAppUtilsTestAccess::forget();
    EXPECT_EQ(CFaxAppUtils::getLocalPersonDirBefore151("alice"), aliceDir + "/");
    EXPECT_TRUE(fs::is_directory(aliceDir));
    // The match becomes the person directory.
    EXPECT_EQ(CFaxAppUtils::getLocalPersonDir("x"), aliceDir + "/");
    EXPECT_EQ(CFaxAppUtils::getLocalTempDir(), aliceDir + "/Tmp/");
}

TEST_F(AppDirs, PersonDirOfOlderVersionsWithDamagedList) {
    const std::string oldData = root_ + "data/";
    // The elements are never closed, so the count of 3 is not taken over and the numbering starts
    // at 0.
    writeFile(oldData + "localUser.xml", "<root><LocalUsers><count>3</count>");
    EXPECT_EQ(CFaxAppUtils::getLocalPersonDirBefore151("alice"), oldData + "Person0/");
}

TEST(FaxAppUtilsLists, SplitTrimsAndKeepsEmptyPieces) {
    struct Row {
        const char* name;
        std::string text;
        char separator;
        std::vector<std::string> items;
    };
    const Row rows[] = {
        {"four pieces", "a,, b ,c", ',', {"a", "", "b", "c"}},
        {"empty text", "", '|', {""}},
        {"trailing separator", "x|y|", '|', {"x", "y", ""}},
        {"only blanks", " \t ", ',', {""}},
        {"resource list", "传真|短信|流程", '|', {"传真", "短信", "流程"}},
        {"other separator kept", "1-2,3", ',', {"1-2", "3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The entry put in beforehand shows that the pieces are appended and the list is not
        // cleared first.
        std::vector<std::string> list{"before"};
        EXPECT_TRUE(CFaxAppUtils::convertStringToList(row.text, row.separator, &list));
        std::vector<std::string> expected{"before"};
        expected.insert(expected.end(), row.items.begin(), row.items.end());
        EXPECT_EQ(list, expected);

        // The buffer form writes into the text it is given, so it gets a copy of its own, with the
        // terminator that a vector of characters lacks.
        std::vector<char> buffer(row.text.begin(), row.text.end());
        buffer.push_back('\0');
        std::vector<std::string> fromBuffer;
        EXPECT_TRUE(CFaxAppUtils::convertStringToList(buffer.data(), row.separator, &fromBuffer));
        EXPECT_EQ(fromBuffer, row.items);
        // The buffer form cuts the caller's buffer at the separators.
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), row.separator), 0);
    }
    EXPECT_FALSE(CFaxAppUtils::convertStringToList("a", ',', nullptr));
}

TEST(FaxAppUtilsLists, JoinStopsAtTheMaximum) {
    // The comma inside "c,d" comes out as a blank; otherwise the joined text would split into four
    // items instead of three.
    const std::vector<std::string> items{"ab", "c,d", "efg"};
    struct Row {
        int max;
        std::string expected;
    };
    // An item is added only whole, and only if the text so far, the item and one more character
    // fit the maximum. That makes 0+2+1 = 3 for "ab", 2+3+1 = 6 for "c,d" and 6+3+1 = 10 for
    // "efg", so 2 gives nothing and 9 still ends after the second item.
    for (const Row& row : {Row{0, ""}, Row{2, ""}, Row{3, "ab"}, Row{6, "ab,c d"}, Row{9, "ab,c d"},
                           Row{10, "ab,c d,efg"}, Row{1000, "ab,c d,efg"}}) {
        SCOPED_TRACE(row.max);
        EXPECT_EQ(CFaxAppUtils::convertListToStr(&items, ',', row.max), row.expected);
    }
    EXPECT_EQ(CFaxAppUtils::convertListToStr(nullptr, ',', 100), "");
}

TEST(FaxAppUtilsAddresses, TextAndNumber) {
    struct Row {
        std::uint32_t value;
        const char* text;
    };
    // The first part of the address is the highest byte: 0xC0A80001 is C0, A8, 00, 01, or
    // 192.168.0.1.
    for (const Row& row : {Row{0xC0A80001u, "192.168.0.1"}, Row{0, "0.0.0.0"},
                           Row{0x7F000001u, "127.0.0.1"}, Row{0xFFFFFFFEu, "255.255.255.254"}}) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CFaxAppUtils::GetIPString(row.value), row.text);
        EXPECT_EQ(CFaxAppUtils::GetIPValue(row.text), row.value);
    }
    for (const char* bad : {"", "host.example", "1.2.3.256", "1.2.3.4.5"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(CFaxAppUtils::GetIPValue(bad), 0xFFFFFFFFu);
    }
}

TEST(FaxAppUtilsText, CodePageFollowsTheLocale) {
    const std::string saved = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    // The same two characters have different bytes in the simplified and the traditional Chinese
    // code page. Both halves run in one process, so the locale must be looked up again after
    // LC_ALL changes.
    EXPECT_EQ(CFaxAppUtils::UTF8ToString("中文"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(CFaxAppUtils::StringToUTF8("\xD6\xD0\xCE\xC4"), "中文");
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    EXPECT_EQ(CFaxAppUtils::UTF8ToString("中文"), "\xA4\xA4\xA4\xE5");
    EXPECT_EQ(CFaxAppUtils::StringToUTF8("\xA4\xA4\xA4\xE5"), "中文");
    setenv("LC_ALL", saved.c_str(), 1);
}

class Sleep : public ::testing::Test {
protected:
    void TearDown() override {
        CFaxAppUtils::setSleepPump(nullptr);
        // The scale is the number of milliseconds that one second of sleep lasts, so 1000 is real
        // time.
        CFaxAppUtils::setSleepScale(1000);
    }
    // Static because the static pump has no fixture object to reach. The values outlive a test, so
    // a test using the pump sets them first.
    static inline int calls = 0;
    static inline int quitAt = 0;
    static bool pump(int waitMs) {
        EXPECT_GT(waitMs, 0);
        EXPECT_LE(waitMs, 1000);
        // Returning false asks sleep to give up. With quitAt at 3 the answers are true, true,
        // false.
        return ++calls < quitAt;
    }
};

TEST_F(Sleep, QuittingEndsTheWait) {
    calls = 0;
    quitAt = 3;
    CFaxAppUtils::setSleepPump(&Sleep::pump);
    // The pump returns without waiting, so the sixty seconds end at its third call and not by the
    // clock.
    EXPECT_FALSE(CFaxAppUtils::sleep(60));
    EXPECT_EQ(calls, 3);

    calls = 0;
    // With nothing to wait for, sleep reports success and does not call the pump, although it is
    // still installed.
    for (int seconds : {0, -5}) {
        EXPECT_TRUE(CFaxAppUtils::sleep(seconds));
        EXPECT_EQ(calls, 0);
    }
}

// Tests shorten the waits of the libraries: ten seconds that last 20 ms hand the pump no slice
// longer than what is left of them.
TEST_F(Sleep, ScaleShortensEachSecond) {
    // Static so that the lambda can use it without a capture; cleared because it would keep its
    // slices if the test were repeated in the same process.
    static std::vector<int> slices;
    slices.clear();
    CFaxAppUtils::setSleepScale(2);
    CFaxAppUtils::setSleepPump([](int waitMs) {
        slices.push_back(waitMs);
        // Unlike Sleep::pump this one lets the time pass, so the wait can run out by itself and
        // sleep returns true.
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        return true;
    });
    EXPECT_TRUE(CFaxAppUtils::sleep(10));
    ASSERT_FALSE(slices.empty());
    // Ten seconds at 2 ms each are 20 ms; the limit leaves one more for rounding. Unscaled, a
    // slice could be as long as 1000 ms.
    EXPECT_LE(slices.front(), 21);
}

// A stand-in xdg-email first in PATH records its arguments.
TEST(FaxAppUtilsMail, FilesGoToTheMailProgram) {
    const fs::path bin = fs::current_path() / "mailbin";
    const fs::path log = bin / "log";
    // Each argument goes on a line of its own, so the log shows where one ends: "/tmp/fax 1.tif"
    // must arrive as a single argument despite its blank.
    writeFile(bin / "xdg-email", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log.string() + "'\n");
    fs::permissions(bin / "xdg-email", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    EXPECT_FALSE(CFaxAppUtils::sendMailTo("", {}));
    EXPECT_FALSE(fs::exists(log));  // nothing was started
    EXPECT_TRUE(CFaxAppUtils::sendMailTo("ignored", {"/tmp/fax 1.tif", "/tmp/fax2.pdf"}));
    // Every file has its own --attach, in the order given, and the first parameter of sendMailTo
    // does not appear.
    EXPECT_EQ(readFile(log), "--attach\n/tmp/fax 1.tif\n--attach\n/tmp/fax2.pdf\n");

    // Without a mail program (no xdg-email, or one that finds nothing to open the message
    // with) the error says so; a refused request says that the command failed.
    const fs::path empty = fs::current_path() / "nomail";
    fs::create_directories(empty);
    struct {
        const char* script;  // null: no xdg-email in PATH
        unsigned error;
    } const cases[] = {{nullptr, fax::strid::NO_MAIL_PROGRAM},
                       {"#!/bin/sh\nexit 3\n", fax::strid::NO_MAIL_PROGRAM},
                       {"#!/bin/sh\nexit 4\n", fax::strid::NO_MAIL_PROGRAM},
                       {"#!/bin/sh\nexit 2\n", fax::strid::COMMAND_FAILED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script ? c.script : "none");
        fs::remove(empty / "xdg-email");
        if (c.script) {
            writeFile(empty / "xdg-email", c.script);
            fs::permissions(empty / "xdg-email", fs::perms::owner_all);
        }
        // PATH holds this folder alone, so an xdg-email installed on the machine cannot be found.
        // The scripts still start, since they name their shell by its full path.
        setenv("PATH", empty.c_str(), 1);
        // A known message is put in first, so that one left by the previous case cannot pass for
        // this one's.
        FaxErrorHelper::setException(0, "before", "");
        EXPECT_FALSE(CFaxAppUtils::sendMailTo("", {"/tmp/fax.tif"}));
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), fax::platform::loadString(c.error));
    }
    setenv("PATH", oldPath.c_str(), 1);
}

TEST(FaxAppUtilsTrees, DeleteEmptiesButKeepsTheDirectory) {
    const fs::path dir = fs::current_path() / "tree";
    const fs::path outside = fs::current_path() / "outside";
    writeFile(dir / "a.txt", "a");
    writeFile(dir / "sub" / "deeper" / "b.txt", "b");
    fs::create_directories(dir / "emptysub");
    writeFile(outside / "keep.txt", "k");
    // The link leads out of the tree to a folder with a file in it, which would be lost if the
    // deletion went through the link.
    fs::create_directory_symlink(outside, dir / "link");

    EXPECT_TRUE(CFaxAppUtils::RecursiveDeleteDir(dir.string()));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
    // A link is removed, never followed.
    EXPECT_EQ(readFile(outside / "keep.txt"), "k");

    // The directory is empty by now and named with a slash at the end; both are accepted. Only a
    // missing directory gives false.
    EXPECT_TRUE(CFaxAppUtils::RecursiveDeleteDir(dir.string() + "/"));
    EXPECT_FALSE(CFaxAppUtils::RecursiveDeleteDir((fs::current_path() / "missing").string()));
}

TEST(FaxAppUtilsTrees, CopyIntoExistingOrAsNew) {
    const fs::path src = fs::current_path() / "src" / "data";
    writeFile(src / "x.txt", "x");
    writeFile(src / "sub" / "y.txt", "y");

    const fs::path into = fs::current_path() / "into";
    fs::create_directories(into);
    writeFile(into / "data" / "x.txt", "old");
    // The target exists, so the source's own folder name is added below it and the files land in
    // into/data.
    CFaxAppUtils::CopyDirectory(src.string(), into.string());
    EXPECT_EQ(readFile(into / "data" / "x.txt"), "x");  // overwritten without asking
    EXPECT_EQ(readFile(into / "data" / "sub" / "y.txt"), "y");

    const fs::path as = fs::current_path() / "fresh" / "copy";
    // The target does not exist, so it becomes the copy itself, without a "data" level; its
    // missing parent is created too. The slash after the source makes no difference.
    CFaxAppUtils::CopyDirectory(src.string() + "/", as.string());
    EXPECT_EQ(readFile(as / "sub" / "y.txt"), "y");
}

TEST(FaxAppUtilsMisc, VersionTimeAndOs) {
    const std::string version = CFaxAppUtils::GetCurrentFileVersion();
    EXPECT_TRUE(::testing::internal::RE::FullMatch(
        version, ::testing::internal::RE("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\t\\(release "
                                         "date:[0-9]+\\.[0-9]+\\.[0-9]+\\)")))
        << version;
    // The release date is a day of the calendar, not the version again.
    int year = 0, month = 0, day = 0;
    // Reads the three numbers after "date:", apart from the four of the version, so that their
    // ranges can be checked.
    ASSERT_EQ(
        std::sscanf(version.c_str() + version.find("date:"), "date:%d.%d.%d", &year, &month, &day),
        3);
    EXPECT_GE(year, 2024) << version;
    EXPECT_TRUE(month >= 1 && month <= 12) << version;
    EXPECT_TRUE(day >= 1 && day <= 31) << version;
    EXPECT_EQ(CFaxAppUtils::GetOSVersion(), 2);

    const std::string savedTz = std::getenv("TZ") ? std::getenv("TZ") : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ; the expected hour holds for UTC only.
    tzset();
    CFaxAppUtils utils;
    const std::int64_t t = 1709622540;  // 2024-03-05 07:09 UTC
    EXPECT_EQ(utils.getTime(t, "%d-%02d-%02d %02d:%02d"), "2024-03-05 07:09");
    // The format is given year, month, day, hour and minute in that order, and a shorter one uses
    // the first of them.
    EXPECT_EQ(utils.getTime(t, "%d%%"), "2024%");
    // Only %d, with an optional width, and %% are accepted, and no more than the five numbers
    // there are. A text, a write through %n, another integer size, a width taken from the
    // arguments, a sixth number or a lone percent sign gives an empty result.
    for (const char* unsafe : {"%s", "%d %n", "%ld", "%*d", "%d%d%d%d%d%d", "%"}) {
        SCOPED_TRACE(unsafe);
        EXPECT_EQ(utils.getTime(t, unsafe), "");
    }
    EXPECT_EQ(utils.getTime(0, "%d").size(), 4u);  // now
    setenv("TZ", savedTz.c_str(), 1);
    tzset();
}

}  // namespace
