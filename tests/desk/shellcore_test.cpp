// What the client shell decides without a window: command lines, the status kinds, the message
// box countdown, the UI call gate, menu data, command routing and the library wrappers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <QString>

#include "common/faxerrorhelper.h"
#include "desk/app/accountarg.h"
#include "desk/app/forwardedcommands.h"
#include "desk/app/instancedir.h"
#include "desk/frame/autofolder.h"
#include "desk/frame/sendhandover.h"
#include "desk/frame/shellframe.h"
#include "desk/frame/statustext.h"
#include "desk/framework/cmdtarget.h"
#include "desk/framework/countdown.h"
#include "desk/framework/menudata.h"
#include "desk/framework/shelldialogs.h"
#include "desk/framework/uicallgate.h"
#include "desk/libraries/faxfactories.h"
#include "framework.h"
#include "host/link/lockwait.h"
#include "ifaxfolder.h"
#include "ifaxshell.h"
#include "platform/commandswitches.h"
#include "platform/resourcechain.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/support/testfiles.h"

namespace {

using ::testing::ElementsAre;

// ---- command-line switches

struct SwitchCase {
    const char* name;
    std::vector<const char*> args;  // after the program
    // Counts different switches, not occurrences: "-A one -A two" gives 1.
    int found;
    // A count of -1 means the switch was not given, while 0 means it was given without a value.
    std::vector<std::pair<const char*, int>> counts;  // switch, valueCount
    std::vector<std::pair<const char*, std::vector<const char*>>> values;
};

// Switch names are stored in upper case, so "-a" is found as "-A" and a query for "-a" gives -1;
// values keep their case. A lone minus and a minus before a digit count as values, which lets
// negative numbers be passed.
const SwitchCase kSwitchCases[] = {
    {"NoSwitches", {"x", "y"}, 0, {{"-A", -1}}, {}},
    {"ArgumentsFollowTheirSwitch",
     {"x", "-a", "1", "2", "-b"},
     2,
     {{"-A", 2}, {"-B", 0}, {"-a", -1}},
     {{"-A", {"1", "2"}}}},
    {"RepeatedSwitchCollects",
     {"-A", "one", "-A", "two"},
     1,
     {{"-A", 2}},
     {{"-A", {"one", "two"}}}},
    {"MinusAndNegativeNumbersAreArguments",
     {"-s", "-", "-5"},
     1,
     {{"-S", 2}},
     {{"-S", {"-", "-5"}}}},
    {"ArgumentCaseIsKept", {"-m", "Yes"}, 1, {{"-M", 1}}, {{"-M", {"Yes"}}}},
};

class Switches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switches, ParseAsTheClientReadsThem) {
    const SwitchCase& c = GetParam();
    // The program name has to come first because parse() takes a whole argument vector as main()
    // receives it.
    std::vector<const char*> argv{"FaxDesk"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CCommandSwitches switches;
    EXPECT_EQ(switches.parse(static_cast<int>(argv.size()), argv.data()), c.found);
    for (auto [name, count] : c.counts)
        EXPECT_EQ(switches.valueCount(name), count) << name;
    for (const auto& [name, values] : c.values)
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(switches.valueAt(name, static_cast<int>(i)), values[i]) << name << i;
    // No case gives "-B" a value, so index 0 falls back to the default. A negative index falls
    // back too, even where "-A" has values. valueAt() has no fallback and throws for a switch that
    // was not given.
    EXPECT_EQ(switches.valueOrDefault("-B", 0, "default"), "default");
    EXPECT_EQ(switches.valueOrDefault("-A", -1, "default"), "default");
    EXPECT_THROW(switches.valueAt("-Z", 0), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(CommandSwitches, Switches, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the account form

struct AccountCase {
    const char* name;
    // Null asks the test to build a line with an overlong user name, which depends on
    // kMaxAccountField and so cannot stand in the table as text.
    const char* line;
    bool found;
    CommandLineAccount account;
};

// An empty part and a form without its port part end differently: with "host=;port=1" the account
// is found with what was read so far, while a line that stops after "host=h" is refused. Blanks
// may stand inside a password, but a blank after the port's digits ends the port, so "port=12 -S
// f" gives "12".
const AccountCase kAccountCases[] = {
    {"FullForm",
     "-username=alice;password=s3cret;host=fax.example;port=4559",
     true,
     {"alice", "s3cret", "fax.example", "4559"}},
    {"EmptyPassword",
     "-M 1 -username=alice;password=;host=10.0.0.2;port=4559 -A x",
     true,
     {"alice", "", "10.0.0.2", "4559"}},
    {"PortEndsAtBlank",
     "-username=bob;password=p w;host=h;port=12 -S f",
     true,
     {"bob", "p w", "h", "12"}},
    {"NoPort", "-username=alice;password=pw;host=h", false, {}},
    // Read like a scanf format: the reading stops at the first part that does not match and
    // the fields after it stay empty, but the account is still there.
    {"NoUserStopsAtOnce", "-username=;password=pw;host=h;port=1", true, {}},
    {"NoHostKeepsUserAndPassword",
     "-username=u;password=pw;host=;port=1",
     true,
     {"u", "pw", "", ""}},
    {"NoEqualsAfterTheSwitch", "-username u;password=pw;host=h;port=1", true, {}},
    {"PortAfterBlanks",
     "-username=u;password=pw;host=h;port=  7 -A f",
     true,
     {"u", "pw", "h", "7"}},
    {"FormLaterInTheLine",
     "-A a.tif -username=u;password=;host=h;port=4559",
     true,
     {"u", "", "h", "4559"}},
    {"FieldTooLong", nullptr, false, {}},
};

class AccountForm : public ::testing::TestWithParam<AccountCase> {};

TEST_P(AccountForm, IsReadOrRefused) {
    const AccountCase& c = GetParam();
    // One character more than kMaxAccountField is the shortest user name that must be refused, so
    // this checks the limit itself.
    const std::string line = c.line ? c.line
                                    : "-username=" + std::string(kMaxAccountField + 1, 'u') +
                                          ";password=pw;host=h;port=1";
    const auto account = parseCommandLineAccount(line);
    // This must stop the test on a mismatch, as the lines below read the account's fields.
    ASSERT_EQ(account.has_value(), c.found);
    if (!account)
        return;
    EXPECT_EQ(account->user, c.account.user);
    EXPECT_EQ(account->password, c.account.password);
    EXPECT_EQ(account->host, c.account.host);
    EXPECT_EQ(account->port, c.account.port);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, AccountForm, ::testing::ValuesIn(kAccountCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AccountForm, OnlyThePasswordLeavesTheVisibleArguments) {
    struct Row {
        const char* name;
        std::vector<std::string> args;  // after the program
        std::vector<std::string> scrubbed;
    };
    // parseCommandLineAccount() refuses a form with this user name, yet its password must still be
    // cleared: scrubbing must not depend on the form being accepted.
    const std::string longUser(kMaxAccountField + 1, 'u');
    // The text "password=" counts only inside the form that begins with "-username=", so file
    // names holding the same text before or after it stay whole. When a blank in the password has
    // split the form over two arguments, both lose their share: "cret;host=h;port=1" becomes
    // ";host=h;port=1".
    const Row rows[] = {
        {"OneArgument",
         {"-username=alice;password=s3cret;host=h;port=1", "-A"},
         {"-username=alice;password=;host=h;port=1", "-A"}},
        {"FileWithPasswordInItsName",
         {"-A", "/home/a/password=q3.pdf", "-username=a;password=s3cret;host=h;port=1"},
         {"-A", "/home/a/password=q3.pdf", "-username=a;password=;host=h;port=1"}},
        {"FileBeforeTheForm",
         {"-S", "x;password=y.tif", "-username=a;password=s3cret;host=h;port=1"},
         {"-S", "x;password=y.tif", "-username=a;password=;host=h;port=1"}},
        {"PasswordWithABlankAcrossTwoArguments",
         {"-username=a;password=s3", "cret;host=h;port=1"},
         {"-username=a;password=", ";host=h;port=1"}},
        {"EmptyPassword",
         {"-username=a;password=;host=h;port=1", "-A", "password=1"},
         {"-username=a;password=;host=h;port=1", "-A", "password=1"}},
        {"FormReadOnlyInPart",
         {"-username=;password=s3cret;host=h;port=1"},
         {"-username=;password=;host=h;port=1"}},
        {"FieldTooLong",
         {"-username=" + longUser + ";password=s3cret;host=h;port=1"},
         {"-username=" + longUser + ";password=;host=h;port=1"}},
        {"NoForm", {"-A", "password=1.pdf"}, {"-A", "password=1.pdf"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The strings serve as the writable argument area. They must all be in place before their
        // addresses are taken, since a growing vector would move them and leave the pointers in
        // argv dangling.
        std::vector<std::string> storage{"FaxDesk"};
        storage.insert(storage.end(), row.args.begin(), row.args.end());
        std::vector<char*> argv;
        for (std::string& a : storage)
            argv.push_back(a.data());
        scrubCommandLinePasswords(static_cast<int>(argv.size()), argv.data());
        for (std::size_t i = 0; i < row.scrubbed.size(); ++i) {
            // This comparison ends at the first zero byte, so it sees the shortened argument. The
            // searches below run over the string's unchanged size and so also reach the bytes
            // behind that zero. The index is one higher because the program name stands at 0.
            EXPECT_STREQ(argv[i + 1], row.scrubbed[i].c_str()) << "argument " << i + 1;
            // The freed tail is cleared too: nothing of the secret stays in the argument area.
            EXPECT_EQ(storage[i + 1].find("s3"), std::string::npos);
            EXPECT_EQ(storage[i + 1].find("cret"), std::string::npos);
        }
    }
}

// ---- the auto-send folder

TEST(AutoFolder, ReportsEachAddedFileOnceWhenComplete) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::current_path() / "autosend";
    fs::create_directories(folder / "sub");
    fax::test::writeFile(folder / "old.tif", "1");
    CAutoFolderFiles files;
    // What the folder holds up to the first scan after reset() is the starting stock and is not
    // reported. old.tif belongs to it and appears later only under its new name.
    files.reset(folder.string());
    files.scan();
    EXPECT_THAT(files.takeSettled(), ::testing::IsEmpty());  // present at the start

    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> added;  // names
    };
    // The steps share one folder and one CAutoFolderFiles, so each builds on those before it:
    // b.pdf must have been reported and then removed before its return can count as new. Changing
    // the order changes the expected lists.
    const Step steps[] = {
        {"TwoNewFiles",
         [&] {
             // b.pdf is written before a.tif but expected after it, so the reported order does not
             // follow the order of writing.
             fax::test::writeFile(folder / "b.pdf", "b");
             fax::test::writeFile(folder / "a.tif", "a");
         },
         {"a.tif", "b.pdf"}},
        {"NothingChanged", [] {}, {}},
        {"WrittenAgain", [&] { fax::test::writeFile(folder / "a.tif", "aa"); }, {}},
        {"Removed", [&] { fs::remove(folder / "b.pdf"); }, {}},
        {"BackAfterRemoval", [&] { fax::test::writeFile(folder / "b.pdf", "b"); }, {"b.pdf"}},
        {"InASubfolderOrAFolder",
         [&] {
             fax::test::writeFile(folder / "sub" / "c.tif", "c");
             fs::create_directories(folder / "d");
         },
         {}},
        {"RenamedIn", [&] { fs::rename(folder / "old.tif", folder / "new.tif"); }, {"new.tif"}},
        {"AddedAndGoneAgain",
         [&] {
             fax::test::writeFile(folder / "tmp.tif", "t");
             // This scan makes the file known before it vanishes. It must then be neither reported
             // nor left waiting, which the checks after the step confirm.
             files.scan();
             fs::remove(folder / "tmp.tif");
         },
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // A new file needs two looks: scan() notes it and takeSettled() looks again, handing it
        // out if nothing changed in between. Files written completely before the scan therefore
        // come out in the same step.
        files.scan();
        std::vector<std::string> expected;
        for (const std::string& name : step.added)
            expected.push_back((folder / name).string());
        EXPECT_EQ(files.takeSettled(), expected);
        EXPECT_FALSE(files.hasWaiting());
    }
    // A file still being written waits until it stays the same from one look to the next.
    std::ofstream writing(folder / "big.tif", std::ios::binary);
    // Without the flush the text could stay in the stream's buffer and the file would look empty.
    // The scan sees 6 bytes and the following look 12, so the file is held back; the look after
    // that finds it unchanged and hands it out.
    writing << "part 1" << std::flush;
    files.scan();
    writing << "part 2" << std::flush;
    EXPECT_THAT(files.takeSettled(), ::testing::IsEmpty());
    EXPECT_TRUE(files.hasWaiting());
    writing.close();
    EXPECT_EQ(files.takeSettled(), std::vector<std::string>{(folder / "big.tif").string()});
    // A folder that is not there has no files.
    files.reset((folder / "none").string());
    files.scan();
    EXPECT_THAT(files.takeSettled(), ::testing::IsEmpty());
}

TEST(AutoFolder, FileMovesIntoTheSpoolDirectory) {
    namespace fs = std::filesystem;
    const fs::path base = fs::current_path() / "spoolmove";
    fax::test::writeFile(base / "in" / "job.tif", "new");
    // A file of the same name already lies in the spool directory; the moved one takes its place,
    // as the text "new" read back shows.
    fax::test::writeFile(base / "spool" / "job.tif", "older");
    const std::string moved =
        moveToSpoolDir((base / "in" / "job.tif").string(), (base / "spool").string());
    EXPECT_EQ(moved, (base / "spool" / "job.tif").string());
    EXPECT_EQ(fax::test::readFile(moved), "new");
    EXPECT_FALSE(fs::exists(base / "in" / "job.tif"));
    // The spool directory is made when missing; a source that is gone leaves nothing behind.
    fax::test::writeFile(base / "in" / "x.pdf", "x");
    EXPECT_EQ(fax::test::readFile(
                  moveToSpoolDir((base / "in" / "x.pdf").string(), (base / "new").string())),
              "x");
    // The returned text is not compared, as what matters is that no file exists under it: a
    // missing source must not leave an empty file that could pass for a job.
    const std::string none =
        moveToSpoolDir((base / "in" / "gone.tif").string(), (base / "new").string());
    EXPECT_FALSE(fs::exists(none));
}

// What a send record hands to the send sheet: a converted document is moved into the spool
// folder and is the frame's; a first file directly in the spool folder is the frame's page file;
// any other file is someone else's and stays where it is, untouched.
TEST(SendSheetHandOver, OnlyFilesInTheSpoolFolderAreTheFramesPages) {
    namespace fs = std::filesystem;
    const fs::path base = fs::current_path() / "handover";
    const std::string spool = (base / "spool").string() + "/";
    fax::test::writeFile(base / "spool" / "FAX1.oif", "II*spooled");
    fax::test::writeFile(base / "out" / "letter.tif", "II*letter");
    // This folder's name begins with the spool folder's name, so comparing the paths as plain text
    // would wrongly count its file as spooled.
    fax::test::writeFile(base / "spool-old" / "FAX2.oif", "II*beside");
    fax::test::writeFile(base / "spool" / "sub" / "FAX3.oif", "II*below");
    const std::string spooled = (base / "spool" / "FAX1.oif").string();
    const std::string letter = (base / "out" / "letter.tif").string();
    const std::string beside = (base / "spool-old" / "FAX2.oif").string();
    const std::string below = (base / "spool" / "sub" / "FAX3.oif").string();
    // The path names the same file with an extra dot component. It is recognised as lying in the
    // spool folder but handed back as written, not in a shortened form.
    const std::string dotted = (base / "spool" / "." / "FAX1.oif").string();
    struct Row {
        const char* name;
        std::string first;
        std::string spoolDir;
        // The first member is the page file that belongs to the frame, the second a file that
        // belongs to someone else. For a single first file at most one of them is filled.
        SendSheetFiles expected;
    };
    const Row rows[] = {
        {"Spooled", spooled, spool, {spooled, {}}},
        {"SpoolWithoutSlash", spooled, (base / "spool").string(), {spooled, {}}},
        {"SpoolWrittenWithDot", dotted, spool, {dotted, {}}},
        {"SomeoneElses", letter, spool, {{}, letter}},
        {"BesideTheSpoolWithItsNameAsPrefix", beside, spool, {{}, beside}},
        {"InAFolderBelowTheSpool", below, spool, {{}, below}},
        {"NoSpoolFolder", spooled, "", {{}, spooled}},
        {"NoFile", "", spool, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The empty first argument means that there is no converted document, so the place of the
        // first file alone decides.
        EXPECT_EQ(sendSheetFiles("", row.first, row.spoolDir), row.expected);
    }
    // No file is moved or removed by the decision.
    for (const std::string& file : {spooled, letter, beside, below})
        EXPECT_TRUE(fs::exists(file)) << file;

    // A converted document goes into the spool folder as NAME.oif and is the frame's, whatever
    // the first file.
    fax::test::writeFile(base / "conv" / "doc.tif", "II*document");
    // The converted document wins over the first file: letter is passed as well but appears in
    // neither member of the result.
    const SendSheetFiles document =
        sendSheetFiles((base / "conv" / "doc.tif").string(), letter, spool);
    EXPECT_EQ(document, (SendSheetFiles{spool + "doc.oif", {}}));
    EXPECT_EQ(fax::test::readFile(spool + "doc.oif"), "II*document");
    EXPECT_FALSE(fs::exists(base / "conv" / "doc.tif"));
    // One that cannot be moved (a folder holds its name in the spool folder) stays where it is
    // and is still the page file, never a spool name that holds no page.
    fs::create_directories(base / "spool" / "held.oif");
    // The folder held.oif occupies the target name, so the move fails. The result then names the
    // file's old place, and its content must still be there to be read.
    fax::test::writeFile(base / "conv" / "held.tif", "II*held");
    EXPECT_EQ(sendSheetFiles((base / "conv" / "held.tif").string(), "", spool),
              (SendSheetFiles{(base / "conv" / "held.tif").string(), {}}));
    EXPECT_EQ(fax::test::readFile(base / "conv" / "held.tif"), "II*held");
}

// ---- messages of the main frame

TEST(FrameMessages, RunTheirHandlerByTheirNumber) {
    // Stands in for the main frame and writes each call down as text, so that a row can compare
    // handler and arguments in one string. openSendSheet() writes nothing, as no row's message
    // leads to it.
    struct Frame final : IShellFrame {
        virtual ~Frame() = default;
        std::vector<std::string> calls;
        void showNotification(int kind, const std::string& text) override {
            calls.push_back("notify " + std::to_string(kind) + " " + text);
        }
        int updateViewsForEvent(int code, IFaxFolder* folder) override {
            calls.push_back("views " + std::to_string(code) + (folder ? " folder" : ""));
            return 1;
        }
        int openSendSheet(IFaxShell*, IFaxFile*, void*, IFaxFolder**) override { return 0; }
        void onSendSheetDone() override { calls.push_back("sheet done"); }
    };
    // The pointer is only tested against null and never followed, so any non-null value will do.
    auto* folder = reinterpret_cast<IFaxFolder*>(0x10);
    struct Row {
        const char* name;
        FrameMessage message;
        int result;
        const char* call;  // null: none
    };
    // The two numbers of a message serve different handlers: 0x8010 passes the first one as the
    // view event, 0x8011 the second one as the kind of notification. The 1 in the first row comes
    // from updateViewsForEvent(), so a handler's result is passed on, while -1 reports a number
    // without a handler.
    const Row rows[] = {
        {"UpdateViews", {0x8010, 5, 0, folder, {}}, 1, "views 5 folder"},
        {"StatusText", {0x8011, 0, 6, nullptr, "连接"}, 0, "notify 6 连接"},
        {"SendSheetDone", {0x482, 0, 0, nullptr, {}}, 0, "sheet done"},
        {"Unknown", {0x8012, 1, 1, folder, "x"}, -1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Frame frame;
        EXPECT_EQ(handleFrameMessage(frame, row.message), row.result);
        EXPECT_EQ(frame.calls,
                  row.call ? std::vector<std::string>{row.call} : std::vector<std::string>{});
    }
}

// ---- the directory of the single-instance socket

TEST(InstanceDirectory, OnlyADirectoryOfThisUserAloneIsUsed) {
    namespace fs = std::filesystem;
    const fs::path base = fs::current_path() / "instancedir";
    const fs::path runtime = base / "runtime";
    fs::create_directories(runtime);
    // The mode is set explicitly because the one given by create_directories() depends on the
    // process's umask.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const std::string own = fax::platform::kRuntimeInHome;
    // Only the home's folder: no session's, no system's, no temporary one.
    auto inHome = [](const fs::path& home) {
        // The empty members switch off the other places, so that a row cannot succeed through a
        // directory of the machine the test runs on.
        return fax::platform::RuntimePlaces{"", "", home.string(), ""};
    };
    struct Row {
        const char* name;
        std::function<void(const fs::path& dir)> prepare;  // dir: the private directory
        bool usable;
    };
    // The rows open to others call chmod() after mkdir(), because the umask takes bits away from
    // the mode given to mkdir(). With a umask of 077 the directory would otherwise come out
    // private and the row would test nothing.
    const Row rows[] = {
        {"Missing: made private", [](const fs::path&) {}, true},
        {"OwnAndPrivate", [](const fs::path& d) { ::mkdir(d.c_str(), 0700); }, true},
        {"OpenToGroup",
         [](const fs::path& d) {
             ::mkdir(d.c_str(), 0750);
             ::chmod(d.c_str(), 0750);
         },
         false},
        {"OpenToAll",
         [](const fs::path& d) {
             ::mkdir(d.c_str(), 0777);
             ::chmod(d.c_str(), 01777);
         },
         false},
        {"AFile", [](const fs::path& d) { fax::test::writeFile(d, "x"); }, false},
        {"ALinkToAPrivateDirectory",
         [](const fs::path& d) {
             // The link's target is itself a private directory of this user, so the row is refused
             // for being a link and for no other reason.
             fs::create_directories(d.string() + ".real");
             ::chmod((d.string() + ".real").c_str(), 0700);
             fs::create_directory_symlink(d.string() + ".real", d);
         },
         false},
        {"OwnedByAnother",
         [](const fs::path& d) {
             ::mkdir(d.c_str(), 0700);
             // Only root can give a directory away. For other users the directory stays their own,
             // and the row then expects it to be usable.
             if (::getuid() == 0 && ::chown(d.c_str(), 65534, 65534) != 0)
                 ADD_FAILURE() << "chown";
         },
         ::getuid() != 0},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets a home of its own, numbered from 1. The first must remain a usable one,
        // because the session checks further down fall back to the directory made in home "1".
        const fs::path temp = base / std::to_string(++n);
        const fs::path dir = temp / own;
        // Only the parent is made here; whether the private directory itself exists is left to the
        // row, so that the first one can check that it gets created.
        fs::create_directories(dir.parent_path());
        row.prepare(dir);
        const InstanceDirectory found = findInstanceDirectory(inHome(temp));
        if (row.usable) {
            EXPECT_EQ(found.path, dir.string());
            EXPECT_TRUE(found.error.empty());
            struct stat st {};
            // lstat() does not follow links, so a link to a directory could not pass the directory
            // check below.
            ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        } else {
            EXPECT_TRUE(found.path.empty());
            // A refusal must name the directory concerned and leave the same text in
            // FaxErrorHelper, where callers can also fetch it.
            EXPECT_THAT(found.error, ::testing::HasSubstr(dir.string()));
            EXPECT_EQ(FaxErrorHelper::getErrorMessage(), found.error);
        }
    }
    // The session's runtime directory is used as it is when it is this user's alone; an unset or
    // missing one, one open to others or another user's is passed over for the home's.
    auto withSession = [&](const fs::path& session) {
        fax::platform::RuntimePlaces places = inHome(base / "1");
        places.session = session.string();
        return findInstanceDirectory(places).path;
    };
    const std::string home = (base / "1" / own).string();
    EXPECT_EQ(withSession(runtime), runtime.string());
    EXPECT_EQ(withSession(""), home);
    EXPECT_EQ(withSession(base / "none"), home);
    const fs::path open = base / "openruntime";
    fs::create_directories(open);
    // With mode 0777 the session's directory exists but is open to others, so the home's directory
    // is used without an error.
    fs::permissions(open, fs::perms::all, fs::perm_options::replace);
    EXPECT_EQ(withSession(open), home);
    // Handing a directory to another user needs root, so this check is left out for everybody
    // else.
    if (::getuid() == 0) {
        const fs::path others = base / "othersruntime";
        fs::create_directories(others);
        fs::permissions(others, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
        EXPECT_EQ(withSession(others), home);
    }
}

// ---- status kinds of progress texts

TEST(ProgressText, AlertMarkerMakesABalloon) {
    // One complete marker anywhere makes the text a balloon, and every marker is cut out:
    // "(alert)a(alert)b" shows as "ab". The broken "(aler)t" is ordinary text and stays as it is.
    struct Row {
        const char* text;
        int kind;
        const char* shown;
    } rows[] = {
        {"正在接收", IFaxShell::STATUS_BAR, "正在接收"},
        {"新传真(alert)已到", IFaxShell::STATUS_BAR_BALLOON, "新传真已到"},
        {"(alert)a(alert)b", IFaxShell::STATUS_BAR_BALLOON, "ab"},
        {"(aler)t", IFaxShell::STATUS_BAR, "(aler)t"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const PostedStatusText posted = progressStatusText(row.text);
        EXPECT_EQ(posted.kind, row.kind);
        EXPECT_EQ(posted.text, row.shown);
    }
}

// ---- the message box countdown

// Ticks until the countdown presses a button; the captions seen after each tick.
std::vector<std::string> runCountdown(CMessageBoxCountdown& countdown, int& pressed) {
    std::vector<std::string> captions;
    // The condition both ticks and stores the button, so a tick that presses one adds no caption.
    // The limit of 100 ends the loop if a countdown never presses; pressed is then 0 and the
    // caller's check fails.
    for (int i = 0; i < 100 && !(pressed = countdown.tick()); ++i)
        captions.push_back(countdown.caption("OrvexDesk"));
    return captions;
}

TEST(Countdown, CountsTheLastTenSecondsInTheCaption) {
    // An unloaded caption text would make the comparisons below fail for a reason that has nothing
    // to do with counting, so this is checked first.
    ASSERT_FALSE(fax::platform::loadString(fax::strid::COUNTDOWN_CAPTION).empty());
    CMessageBoxCountdown countdown;
    // Twelve seconds give eleven ticks with 11 down to 1 seconds left, and the twelfth presses the
    // button. Hence eleven captions, the first still plain because the countdown shows from 10
    // seconds on.
    countdown.setAutoClose(12, IDCANCEL, true, false);
    int pressed = 0;
    const auto captions = runCountdown(countdown, pressed);
    EXPECT_EQ(pressed, IDCANCEL);
    ASSERT_EQ(captions.size(), 11u);
    EXPECT_EQ(captions[0], "OrvexDesk");  // 11 left
    EXPECT_EQ(captions[1], "OrvexDesk(10秒后关闭窗口)");
    EXPECT_EQ(captions.back(), "OrvexDesk(1秒后关闭窗口)");
    EXPECT_FALSE(countdown.isRunning());
    // A finished countdown stays silent: another tick returns 0 and does not press the button a
    // second time.
    EXPECT_EQ(countdown.tick(), 0);
}

TEST(Countdown, EdgeSeconds) {
    CMessageBoxCountdown off;
    // Zero seconds means that the box does not close by itself, not that it closes at once.
    off.setAutoClose(0, IDCANCEL, true, false);
    EXPECT_FALSE(off.isRunning());
    EXPECT_EQ(off.tick(), 0);
    EXPECT_EQ(off.caption("OrvexDesk"), "OrvexDesk");

    CMessageBoxCountdown one;
    one.setAutoClose(1, IDNO, true, false);
    EXPECT_EQ(one.tick(), IDNO);  // at the end of the first second, no countdown shown

    CMessageBoxCountdown yesNo;
    // Five seconds already lie within the last ten, so the very first tick shows the countdown,
    // with 4 left.
    yesNo.setAutoClose(5, IDNO, true, false);
    EXPECT_EQ(yesNo.tick(), 0);
    EXPECT_EQ(yesNo.caption("OrvexDesk"), "OrvexDesk(4秒后关闭窗口)");
}

TEST(Countdown, InputRestartsOnlyWhenAsked) {
    CMessageBoxCountdown fixed;
    // The last argument decides whether input restarts the time, and userInput() tells whether it
    // did. After one tick of three seconds, 2 are left: they stay 2 here and go back to 3 for the
    // other box.
    fixed.setAutoClose(3, IDCANCEL, true, false);
    fixed.tick();
    EXPECT_FALSE(fixed.userInput());
    EXPECT_EQ(fixed.secondsLeft(), 2);

    CMessageBoxCountdown restarting;
    restarting.setAutoClose(3, IDCANCEL, true, true);
    restarting.tick();
    EXPECT_TRUE(restarting.userInput());
    EXPECT_EQ(restarting.secondsLeft(), 3);
}

TEST(Countdown, DefaultIconFollowsTheButtons) {
    struct Row {
        unsigned style, shown;
    } rows[] = {
        {MB_OK, MB_OK | MB_ICONWARNING},
        {MB_YESNO, MB_YESNO | MB_ICONWARNING},  // the exclamation, not the question mark
        {MB_YESNOCANCEL, MB_YESNOCANCEL | MB_ICONWARNING},
        {0x2 /* abort, retry, ignore */, 0x2},
        {0x5 /* retry, cancel */, 0x5},
        {MB_OK | MB_ICONERROR, MB_OK | MB_ICONERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        EXPECT_EQ(CMessageBoxCountdown::withDefaultIcon(row.style), row.shown);
    }
}

// ---- the UI call gate, with a thread standing in for the UI thread

class FakeUiThread {
public:
    FakeUiThread() : m_thread([this] { run(); }) {}
    ~FakeUiThread() {
        // An empty function is the sign for run() to return. It joins the end of the queue, so
        // calls posted earlier still run first. The queue must not be held at this point, or
        // join() would wait without end.
        post({});
        m_thread.join();
    }
    void post(std::function<void()> fn) {
        std::lock_guard g(m_lock);
        m_queue.push_back(std::move(fn));
        m_ready.notify_all();
    }
    // Serves as the gate's question whether the caller is already on the UI thread.
    bool onThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    std::size_t queued() {
        // The function being run has already left the queue, so the number covers just those still
        // waiting. The view update test counts on this.
        std::lock_guard g(m_lock);
        return m_queue.size();
    }
    void hold(bool on) {
        // Holding keeps the next function from being taken; one that already runs goes on to its
        // end.
        std::lock_guard g(m_lock);
        m_held = on;
        m_ready.notify_all();
    }
    // Runs fn on this thread and waits for it.
    void runHere(std::function<void()> fn) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        post([&] {
            fn();
            // Notifying under the lock is needed because m, cv and done live on the waiting
            // caller's stack. The caller cannot leave its wait and destroy them before this
            // function has let go of the lock.
            std::lock_guard g(m);
            done = true;
            cv.notify_all();
        });
        // Calling this from the UI thread itself would block for good, since that thread would be
        // waiting for a function only it can run.
        std::unique_lock g(m);
        cv.wait(g, [&] { return done; });
    }

private:
    void run() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock g(m_lock);
                m_ready.wait(g, [&] { return !m_queue.empty() && !m_held; });
                // The function is taken out under the lock but run after the lock is released, so
                // that it can call post() itself.
                fn = std::move(m_queue.front());
                m_queue.pop_front();
            }
            if (!fn)
                return;
            fn();
        }
    }
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_queue;
    bool m_held = false;
    // Declared last because the thread starts during construction and uses the lock, the condition
    // and the queue at once; they must exist by then.
    std::thread m_thread;
};

TEST(UiCallGate, WorkerCallsRunOnTheUiThread) {
    FakeUiThread ui;
    // The gate knows the UI thread through two functions only: one tells whether the caller is on
    // it, the other hands it a function to run.
    CUiCallGate gate([&] { return ui.onThread(); }, [&](std::function<void()> fn) { ui.post(fn); });
    std::atomic<bool> ranOnUi{false};
    // The call blocks until the function has run over there and returns its 7. The -1 is the
    // fallback for a closed gate, so getting it here would mean that the function was not run.
    const int result = gate.call<int>(
        [&] {
            ranOnUi = ui.onThread();
            return 7;
        },
        -1);
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(ranOnUi);
    // From the UI thread itself the call runs at once, also while the queue is held.
    ui.hold(false);
    int inline_ = 0;
    ui.runHere([&] { inline_ = gate.call<int>([] { return 3; }, -1); });
    EXPECT_EQ(inline_, 3);
    ui.runHere([&] { gate.close(); });
}

TEST(UiCallGate, CloseReleasesAWaitingWorker) {
    FakeUiThread ui;
    ui.hold(true);  // the UI thread is busy (say, clearing the libraries)
    // Tells the test that the worker's call has reached the queue, so that close() meets a waiting
    // worker and not one that has yet to ask. A promise can be set once, so the gate must also
    // hand nothing further to the UI thread after closing, or set_value() would throw.
    std::promise<void> posted;
    CUiCallGate gate([&] { return ui.onThread(); },
                     [&](std::function<void()> fn) {
                         ui.post(fn);
                         posted.set_value();
                     });
    std::atomic<int> result{0};
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        result = gate.call<int>(
            [&] {
                ran = true;
                return 1;
            },
            IDCANCEL);
    });
    // Closing must free the worker although the UI thread never runs its call.
    posted.get_future().wait();
    gate.close();
    worker.join();
    EXPECT_EQ(result, IDCANCEL);
    ui.hold(false);
    // The empty function works as a barrier: the queue runs in order, so once it is done, whatever
    // was queued before it has had its turn.
    ui.runHere([] {});
    EXPECT_FALSE(ran);  // the queued call was dropped, not run late
    std::atomic<bool> late{false};
    gate.post([&] { late = true; });
    ui.runHere([] {});
    EXPECT_FALSE(late);
    // A closed gate does not wait at all but returns the fallback at once, here 9 in place of 1.
    EXPECT_EQ(gate.call<int>([] { return 1; }, 9), 9);
}

TEST(UiCallGate, QueuedCallsRunAfterTheCallerAlsoOnTheUiThread) {
    FakeUiThread ui;
    CUiCallGate gate([&] { return ui.onThread(); }, [&](std::function<void()> fn) { ui.post(fn); });
    std::vector<std::string> order;
    ui.runHere([&] {
        // On the UI thread post() runs its function on the spot, while queue() leaves it for a
        // later turn. So "posted" comes before "caller done" although it was handed over after
        // "queued".
        gate.queue([&] { order.push_back("queued"); });
        gate.post([&] { order.push_back("posted"); });
        order.push_back("caller done");
    });
    ui.runHere([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "caller done", "queued"}));
    ui.runHere([&] { gate.close(); });
    bool late = false;
    gate.queue([&] { late = true; });
    ui.runHere([] {});
    EXPECT_FALSE(late);
}

// A worker holds a connection's lock and asks the UI thread something while the UI thread takes
// that lock. The UI thread answers the worker while it waits; when the answer itself needs the
// lock, it works in the waiting worker's stead.
class GateLockWait : public ::testing::TestWithParam<bool> {
protected:
    GateLockWait()
        : gate([this] { return ui.onThread(); },
               [this](std::function<void()> fn) { ui.post(fn); }) {
        // The hook is global and points into this fixture. It lets a UI thread that waits for a
        // CServerMutex answer waiting workers through drainWaiting(), without which both sides
        // would wait for each other.
        fax::host::LockWaitHook hook;
        hook.owner = this;
        hook.onUiThread = [this] { return ui.onThread(); };
        hook.runWaitingCalls = [this] { gate.drainWaiting(); };
        hook.runsCallOf = &CUiCallGate::runsCallOf;
        fax::host::setLockWaitHook(std::move(hook));
    }
    // The hook goes in the destructor's body, before the members its functions use are destroyed.
    // The owner given here is the one set in the constructor.
    ~GateLockWait() override { fax::host::clearLockWaitHook(this); }

    // Runs fn on the UI thread; false when it did not end within the bound (the gate is then
    // closed, so that the worker gets its fallback and everything ends).
    bool runOnUiWithin(std::function<void()> fn) {
        // The promise is shared because the caller may return as soon as it is set, while the UI
        // thread is still inside set_value().
        auto done = std::make_shared<std::promise<void>>();
        auto ended = done->get_future();
        ui.post([fn, done] {
            fn();
            done->set_value();
        });
        if (ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return true;
        // Closing gives the waiting worker its fallback, the worker then releases its lock, and
        // the UI thread can take it and finish. The wait below therefore ends, and the hang is
        // reported as a failure and does not block the whole run.
        gate.close();
        ended.wait();
        return false;
    }

    static bool waitUntil(const std::function<bool()>& done) {
        // Looks up to 1000 times at 10 ms apart, so it gives up after about ten seconds. The last
        // check decides the result.
        for (int i = 0; i < 1000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }

    // The gate's functions use ui, so ui is declared first and, members being destroyed in reverse
    // order, goes after the gate.
    FakeUiThread ui;
    CUiCallGate gate;
    fax::host::CServerMutex connectionLock;
};

TEST_P(GateLockWait, TheUiThreadTakesTheLockOnceTheWorkerIsAnswered) {
    const bool answerTakesLock = GetParam();
    std::promise<void> holding;
    std::atomic<bool> answeredOnUi{false};
    std::atomic<int> answer{0};
    std::thread worker([&] {
        std::lock_guard hold(connectionLock);
        // Fire-and-forget calls before the question keep their place in front of it.
        gate.post([&] { answer = 1; });
        // Reported only once the lock is held, so that the UI thread is certain to find it taken.
        holding.set_value();
        answer = gate.call<int>(
            [&] {
                answeredOnUi = ui.onThread();
                if (answerTakesLock) {
                    // The worker still owns the lock while it waits for this very answer. Taking
                    // it here works only because the UI thread counts as acting for that worker.
                    std::lock_guard again(connectionLock);
                    return answer + 10;
                }
                return answer + 1;
            },
            -1);
    });
    std::vector<std::string> order;
    // The UI thread is busy when the question comes, then takes the lock.
    const bool ended = runOnUiWithin([&] {
        holding.get_future().wait();
        // Queued before the lock is asked for, yet it must not run during the wait, when the
        // worker's calls do. The expected order with "locked" first proves that.
        gate.queue([&] { order.push_back("UI's own"); });
        std::lock_guard hold(connectionLock);
        order.push_back("locked");
    });
    worker.join();
    EXPECT_TRUE(ended) << "the UI thread waited for the lock while the worker waited for it";
    EXPECT_EQ(answer, answerTakesLock ? 11 : 2);
    EXPECT_TRUE(answeredOnUi);
    // What the UI thread queued for itself runs after its own work, not inside the lock wait.
    ui.runHere([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"locked", "UI's own"}));
    ui.runHere([&] { gate.close(); });
}

// The answer to one worker needs a lock a second worker holds while it asks the UI thread in
// turn: the nested wait answers the second worker, and every call runs once.
TEST_F(GateLockWait, ANestedWaitAnswersAnotherWorker) {
    fax::host::CServerMutex otherLock;
    // The four promises force the order: each worker first holds its own lock, the UI thread then
    // goes to wait for connectionLock, the first worker asks, and the second asks only while that
    // question is being answered. Without them the workers might finish one after the other and no
    // nested wait would arise.
    std::promise<void> secondHolding, firstHolding, uiWaiting, firstAsked;
    std::atomic<int> firstRuns{0}, secondRuns{0};
    std::atomic<int> firstAnswer{0}, secondAnswer{0};
    std::thread second([&] {
        std::lock_guard hold(otherLock);
        secondHolding.set_value();
        // Asks only once the first worker's question is being answered.
        firstAsked.get_future().wait();
        // Returning the raised counter makes a repeated run visible: a second one would give 2.
        secondAnswer = gate.call<int>([&] { return ++secondRuns; }, -1);
    });
    secondHolding.get_future().wait();
    std::thread first([&] {
        std::lock_guard hold(connectionLock);
        firstHolding.set_value();
        uiWaiting.get_future().wait();
        firstAnswer = gate.call<int>(
            [&] {
                ++firstRuns;
                firstAsked.set_value();
                // The second worker holds this lock and is about to ask the UI thread, so this
                // wait, inside the outer one, has to answer it before the lock comes free.
                std::lock_guard other(otherLock);
                return 1;
            },
            -1);
    });
    firstHolding.get_future().wait();
    const bool ended = runOnUiWithin([&] {
        uiWaiting.set_value();
        std::lock_guard hold(connectionLock);
    });
    first.join();
    second.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(firstAnswer, 1);
    EXPECT_EQ(secondAnswer, 1);
    ui.runHere([] {});  // the drain calls posted meanwhile find nothing left
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 1);
    ui.runHere([&] { gate.close(); });
}

// While the UI thread waits for a lock, a worker's view update (made with callOutsideWaits())
// stays queued, also through the loop of a question answered meanwhile: it would pull the
// records from under the waiting UI code. It runs on the UI thread's next turn.
TEST_F(GateLockWait, AViewUpdateWaitsUntilTheUiThreadHasTheLock) {
    std::vector<std::string> order;  // UI thread only
    std::atomic<int> updated{0}, answered{0};
    std::promise<void> holding;
    // Shared with the posted function for the same reason as in runOnUiWithin(): the test may go
    // on while set_value() is still returning.
    auto uiDone = std::make_shared<std::promise<void>>();
    // The UI thread is busy until the question and the update are both queued behind its work.
    ui.hold(true);
    // Posted before the workers start, so it is first in the queue. The question then makes the
    // count 2 and the view update makes it 3, which is what the two waits below look for.
    ui.post([&, uiDone] {
        std::lock_guard hold(connectionLock);
        order.push_back("locked");
        uiDone->set_value();
    });
    std::thread holder([&] {
        std::lock_guard hold(connectionLock);
        holding.set_value();
        answered = gate.call<int>(
            [&] {
                // A dialog's loop runs the gate's posted turns: the update is not one of them.
                gate.drain();
                order.push_back("question answered");
                return 1;
            },
            -1);
    });
    holding.get_future().wait();
    ASSERT_TRUE(waitUntil([&] { return ui.queued() == 2; }));
    std::thread viewer([&] {
        // callOutsideWaits() returns its result like call(), but its function is passed over by
        // drainWaiting() during a lock wait and by drain() inside an answer given there.
        updated = gate.callOutsideWaits<int>(
            [&] {
                order.push_back("view updated");
                return 1;
            },
            -1);
    });
    ASSERT_TRUE(waitUntil([&] { return ui.queued() == 3; }));
    // The UI thread starts now with all three functions queued. It runs into the held lock,
    // answers the question while waiting, gets the lock, and reaches the update on a later turn.
    ui.hold(false);
    const bool ended =
        uiDone->get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!ended)
        gate.close();
    holder.join();
    viewer.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(updated, 1);
    ui.runHere([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"question answered", "locked", "view updated"}));
    ui.runHere([&] { gate.close(); });
}

// The values reach the TEST_P test alone, which runs once for each. The TEST_F tests share the
// fixture but have no parameter, so neither they nor the fixture's constructor may call
// GetParam().
INSTANTIATE_TEST_SUITE_P(Answer, GateLockWait, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "TakingTheLockToo" : "WithoutTheLock";
                         });

// ---- menus and toolbars

TEST(MenuData, ShippedMenusAndToolbarsRead) {
    std::string error;
    for (unsigned id : {fax::menuid::MAIN_FRAME, fax::menuid::SEND_RECEIVE,
                        fax::menuid::ADDRESS_BOOK, fax::menuid::PAGE_FRAME}) {
        std::vector<MenuEntry> menu;
        EXPECT_TRUE(parseMenu(fax::platform::loadResource("MENU", id), menu, error))
            << id << ": " << error;
        EXPECT_FALSE(menu.empty()) << id;
    }
    for (unsigned id :
         {fax::toolbarid::STANDARD, fax::toolbarid::FAX_TOOL, fax::toolbarid::USER_ADMIN,
          fax::toolbarid::PAGE_FILE, fax::toolbarid::PAGE_VIEW, fax::toolbarid::PAGE_TOOL,
          fax::toolbarid::PAGE_STAMPS, fax::toolbarid::PAGE_FAX}) {
        std::vector<ToolbarEntry> bar;
        EXPECT_TRUE(parseToolbar(fax::platform::loadResource("TOOLBAR", id), bar, error))
            << id << ": " << error;
        for (const ToolbarEntry& e : bar) {
            // A split button opens a menu of its own, so the id it names must lead to a MENU
            // resource that exists; parsing the toolbar does not show that.
            if (e.kind == ToolbarEntry::SPLIT) {
                EXPECT_FALSE(fax::platform::loadResource("MENU", e.menuId).empty()) << e.menuId;
            }
        }
    }
}

TEST(MenuData, NestingFollowsTheIndent) {
    std::vector<MenuEntry> menu;
    std::string error;
    ASSERT_TRUE(
        parseMenu("# comment\nPOPUP \"文件(&F)\"\n  POPUP \"新建\"\n    ITEM 32824 "
                  "\"新建传真\\tCtrl+N\"\n  SEPARATOR\n  ITEM 57665 \"say \\\"bye\\\"\"\n"
                  "ITEM 32976 \"[LOGO]\"\n",
                  menu, error))
        << error;
    // Two spaces of indent make one level. The comment line gives no entry, the two lines without
    // indent give the top entries, and the popup's three children are a popup, a separator and an
    // item. The escapes in the quoted text are resolved: \t becomes a tab and \" a plain quote.
    ASSERT_EQ(menu.size(), 2u);
    ASSERT_EQ(menu[0].children.size(), 3u);
    EXPECT_EQ(menu[0].children[0].children[0],
              (MenuEntry{MenuEntry::ITEM, fax::cmdid::NEW_FAX, "新建传真\tCtrl+N", {}}));
    EXPECT_EQ(menu[0].children[1].kind, MenuEntry::SEPARATOR);
    EXPECT_EQ(menu[0].children[2].text, "say \"bye\"");
    EXPECT_EQ(menu[1].id, fax::cmdid::LOGO);
}

TEST(MenuData, BrokenLinesAreRefusedWithTheirNumber) {
    struct Row {
        const char* data;
        const char* error;
    } rows[] = {
        {"ITEM 1 \"a\"\n    ITEM 2 \"b\"\n", "line 2"},  // indented below no popup
        {"ITEM x \"a\"\n", "line 1"},
        {"ITEM 1 \"unclosed\n", "line 1"},
        {"POPUP\n", "line 1"},
        {"MENUITEM 1 \"a\"\n", "line 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.data);
        // The list starts with one entry so that the size check after the failure can tell an
        // untouched list from one that was emptied or partly filled.
        std::vector<MenuEntry> menu{MenuEntry{}};
        std::string error;
        EXPECT_FALSE(parseMenu(row.data, menu, error));
        // Only the beginning with the line number is fixed; the wording behind it may change
        // freely.
        EXPECT_TRUE(error.starts_with(row.error)) << error;
        EXPECT_EQ(menu.size(), 1u);  // untouched
    }
    std::vector<ToolbarEntry> bar;
    std::string error;
    // A SPLIT line needs a menu id besides the command id and the text.
    EXPECT_FALSE(parseToolbar("SPLIT 2111 \"x\"\n", bar, error));  // no menu id
}

// ---- command routing

class Target : public CCmdTarget {
public:
    using CCmdTarget::onCommand;
    using CCmdTarget::onCommandRange;
    using CCmdTarget::onUpdate;
    // Filled by the handlers the test registers, so it shows which target got a command and with
    // which id.
    std::vector<unsigned> ran;
};

TEST(CommandRouting, FirstTargetThatHandlesWins) {
    Target view, document, frame, app;
    // Both document and frame handle 100. The document stands earlier in the route, so it takes
    // the command and the frame's handler must not run.
    document.onCommand(100, [&] { document.ran.push_back(100); });
    frame.onCommand(100, [&] { frame.ran.push_back(100); });
    frame.onCommandRange(200, 207, [&](unsigned id) { frame.ran.push_back(id); });
    app.onCommand(300, [&] { app.ran.push_back(300); });
    // An update handler without a command handler: it is enough to leave 400 enabled and to set
    // its check mark.
    view.onUpdate(400, [](CCmdUI& ui) { ui.SetCheck(1); });

    // The null pointer means that the command is to be run; a CCmdUI in its place asks for the
    // state of the menu entry.
    for (unsigned id : {100u, 203u, 300u})
        EXPECT_TRUE(CCmdTarget::RouteCmdMsg({&view, &document, &frame, &app}, id, nullptr));
    EXPECT_EQ(document.ran, std::vector<unsigned>{100});
    EXPECT_EQ(frame.ran, std::vector<unsigned>{203});
    EXPECT_EQ(app.ran, std::vector<unsigned>{300});

    struct Row {
        unsigned id;
        bool enabled, checked;
    } rows[] = {{100, true, false},
                {207, true, false},
                {208, false, false},
                {400, true, true},
                {999, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        CCmdUI ui(row.id);
        CCmdTarget::RouteCmdMsg({&view, &document, &frame, &app}, row.id, &ui);
        EXPECT_EQ(ui.m_enabled, row.enabled);
        EXPECT_EQ(ui.m_checked, row.checked);
    }
}

// ---- what a second instance forwards

TEST(ForwardedCommands, RelativePathsBecomeAbsoluteAndSurviveTheLine) {
    const char* argv[] = {"FaxDesk", "-m", "1", "-a", "dir with space/页.pdf", "-S", "/abs/p.tif"};
    // The last argument is the directory relative paths are completed with. The path given with
    // "-a" gets it in front, while "/abs/p.tif" is already absolute and stays.
    const ForwardedCommands commands = forwardedCommands(7, argv, "/home/li");
    EXPECT_TRUE(commands.hide);
    EXPECT_EQ(commands.attach, "/home/li/dir with space/页.pdf");
    EXPECT_EQ(commands.printed, "/abs/p.tif");

    const auto lines = forwardedLines(commands);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "ACTIVATE");
    EXPECT_EQ(lines.back(), "END");
    ForwardedLine attach, printed;
    ASSERT_TRUE(readForwardedLine(lines[2], attach));
    EXPECT_EQ(attach.selector, 0);
    EXPECT_EQ(attach.path, "/home/li/dir with space/页.pdf");
    ASSERT_TRUE(readForwardedLine(lines[3], printed));
    EXPECT_EQ(printed.selector, 1);
    ForwardedLine bad;
    // Selector 2 belongs to neither kind of path, and "%4" is an escape that breaks off after one
    // digit; both lines are refused rather than read in part.
    EXPECT_FALSE(readForwardedLine("COPYDATA 2 x", bad));
    EXPECT_FALSE(readForwardedLine("COPYDATA 0 %4", bad));

    // The switch alone does not hide the window: its value must be different from 0.
    const char* plain[] = {"FaxDesk", "-M", "0"};
    EXPECT_FALSE(forwardedCommands(3, plain, "/").hide);
}

// ---- library wrappers

class MockFolder : public IFaxFolder {
public:
    // The override marks make the compiler refuse a signature that differs from the interface, so
    // a change in IFaxFolder cannot leave a mock method that no longer replaces anything.
    MOCK_METHOD(unsigned, getAction, (), (override));
    MOCK_METHOD(std::string, getCaption, (), (override));
    MOCK_METHOD(IFaxFolder*, getChild, (unsigned), (override));
    MOCK_METHOD(int, getChildCount, (), (override));
    MOCK_METHOD(int, getFileCount, (), (override));
    MOCK_METHOD(std::string, getFullPath, (), (override));
    MOCK_METHOD(IFaxFolder*, getParent, (), (override));
    MOCK_METHOD(std::string, getPath, (), (override));
    MOCK_METHOD(ENUM_STATE, getState, (), (override));
    MOCK_METHOD(ENUM_TYPE, getType, (), (override));
    MOCK_METHOD(int, getUnreadCount, (), (override));
    MOCK_METHOD(int, handleFolder, (unsigned, int, const std::string&, void*), (override));
    // The two overloads differ in the leading list of names, so a test that expects one of them
    // has to spell out its arguments.
    MOCK_METHOD(int, handleFiles,
                (std::vector<std::string>, std::vector<IFaxFile*>*, unsigned, int,
                 const std::string&, void*),
                (override));
    MOCK_METHOD(int, handleFiles,
                (std::vector<IFaxFile*>*, unsigned, int, const std::string&, void*), (override));
    MOCK_METHOD(int, isCatgory, (ENUM_CATGORY), (override));
};

TEST(LibraryWrappers, PassTheActionCodesThrough) {
    using ::testing::_;
    using ::testing::Return;
    MockFolder folder;
    // Each row pairs a wrapper with the action code, sub code and text it must pass to
    // handleFolder(). Compacting and importing share action 256 and differ in the sub codes 0 and
    // 2, so the action alone does not identify an operation.
    struct Row {
        const char* name;
        std::function<int()> call;
        unsigned action;
        int sub;
        std::string text;
    } rows[] = {
        {"remove from the list", [&] { return DeleteFolder(&folder, 0); }, 2, -1, ""},
        {"delete for good", [&] { return DeleteFolder(&folder, 1); }, 4, -1, ""},
        {"compact", [&] { return CompactDataFile(&folder); }, 256, 0, ""},
        {"import", [&] { return ImportFaxData(&folder, "/x.fsd"); }, 256, 2, "/x.fsd"},
        {"rename", [&] { return RenameFolder(&folder, "新"); }, 64, -1, "新"},
        {"move down", [&] { return MoveFolderDown(&folder); }, 32, 1, ""},
        {"refresh server", [&] { return ConnectServer(&folder, 6); }, 512, 6, ""},
        {"modify user", [&] { return ModifyServerUser(&folder, nullptr); }, 0x4000, 2, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The expectation has to be set before the wrapper runs. The last argument, the data
        // pointer, is left open. Clearing the mock after each row keeps one row's expectation from
        // being met by the next.
        EXPECT_CALL(folder, handleFolder(row.action, row.sub, row.text, _)).WillOnce(Return(1));
        EXPECT_EQ(row.call(), 1);
        ::testing::Mock::VerifyAndClearExpectations(&folder);
    }
}

TEST(LibraryWrappers, FailedCreateGivesNoFolder) {
    using ::testing::_;
    MockFolder parent, made;
    // A library that fills the result and then fails must not hand out that pointer.
    EXPECT_CALL(parent, handleFolder(1u, -1, "新文件夹", _))
        .WillOnce([&](unsigned, int, const std::string&, void* data) {
            *static_cast<IFaxFolder**>(data) = &made;
            // Returning 0 after filling in the pointer is the failure; the second answer differs
            // only in its 1. So it is the return value, not a filled pointer, that decides what
            // CreateFolder() gives back.
            return 0;
        })
        .WillOnce([&](unsigned, int, const std::string&, void* data) {
            *static_cast<IFaxFolder**>(data) = &made;
            return 1;
        });
    EXPECT_EQ(CreateFolder(&parent, "新文件夹"), nullptr);
    EXPECT_EQ(CreateFolder(&parent, "新文件夹"), &made);
}

TEST(LibraryWrappers, ReportAndRefuseWithoutTouchingTheLibraries) {
    std::string path = "unchanged";
    // With no folder the call fails and leaves the output text as it was, so a caller must look at
    // the result before using the path.
    EXPECT_FALSE(GetLocalFaxFile(nullptr, path));
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(CreateFolder(nullptr, "x"), nullptr);
    EXPECT_EQ(FindFileConnectConfig(nullptr), nullptr);
    // The text set here must come back through GetLastFaxErrorText(), which shows that the wrapper
    // reads the shared last error.
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, std::string("无法连接"), "");
    std::string text;
    GetLastFaxErrorText(text);
    EXPECT_EQ(text, "无法连接");
}

}  // namespace

TEST(FileFilters, BecomeQtsFiltersWithBlankSeparatedPatterns) {
    // The input holds pairs of label and pattern separated by bars. The patterns move into the
    // brackets with blanks in place of semicolons, replacing a list the label already had, and
    // pairs are joined by ";;". A label without a pattern yields nothing.
    const struct {
        const char* filter;
        const char* qt;
    } cases[] = {
        {"Voice File (*.wav)|*.wav|", "Voice File (*.wav)"},
        {"系统备份文件 (*.zip;*.cyt) |*.zip;*.cyt||", "系统备份文件 (*.zip *.cyt)"},
        {"Text|*.txt|All|*.*||", "Text (*.txt);;All (*.*)"},
        {"Broken||", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qtFileFilter(c.filter).toStdString(), c.qt) << c.filter;
}
