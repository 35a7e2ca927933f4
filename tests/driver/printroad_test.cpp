// The fax printers in a real cupsd: installed by the first-run installer, printed to with lp and
// the fax printer object's batch printing, removed again.
#include <cups/cups.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/paths.h"
#include "platform/printpipe/printpipe.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "print/firstrun/faxfirstrunapp.h"
#include "print/render/faxrenderhelper.h"
#include "tests/common/pagetools.h"
#include "tests/peers/cupsserver.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::platform::RegRoot;

namespace {

const std::string kPrinter = "OrvexPrinter200";

std::string needsRoot() {
    if (std::string why = faxtest::CupsServer::unavailableReason(); !why.empty())
        return why;
    return ::geteuid() == 0 ? "" : "the fax backend runs as root under a root cupsd";
}

std::string lpstat(const std::string& option) {
    std::string out;
    pagetools::run({"lpstat", option}, &out);
    return out;
}

// Everything left to read from `fd`, which is closed then.
std::string readToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return text;
}

// Runs lp as `user` (root: as this process), in a session without a terminal, so nothing can
// ask for a password; its exit code, with what it printed in *out.
int lpAs(const std::string& user, const std::vector<std::string>& args,
         std::string* out = nullptr) {
    int output[2];
    if (::pipe(output) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        ::close(output[0]);
        ::close(output[1]);
        if (user != "root") {
            const passwd* pw = ::getpwnam(user.c_str());
            if (!pw || ::initgroups(pw->pw_name, pw->pw_gid) != 0 || ::setgid(pw->pw_gid) != 0 ||
                ::setuid(pw->pw_uid) != 0)
                ::_exit(126);
        }
        std::vector<std::string> argv = {"lp"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execvp("lp", raw.data());
        ::_exit(127);
    }
    ::close(output[1]);
    const std::string text = readToEnd(output[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    if (out)
        *out = text;
    return WEXITSTATUS(status);
}

// The job id lp printed ("request id is PRINTER-ID"); 0 when there is none.
int jobIdOf(const std::string& lpOutput, const std::string& printer) {
    const std::size_t dash = lpOutput.find(printer + "-");
    return dash == std::string::npos ? 0 : std::atoi(lpOutput.c_str() + dash + printer.size() + 1);
}

// Waits up to a minute for a file.
bool waitFor(const fs::path& file) {
    for (int i = 0; i < 600 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(file);
}

class FaxPrinterRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PEER(needsRoot());
        // Open to the job's user, unlike the test's own folders.
        char folder[] = "/tmp/faxroad-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        top = folder;
        for (const char* sub : {"windir", "share", "registry"})
            fs::create_directories(top / sub);
        fs::permissions(top, fs::perms(0755));
        ::setenv("windir", (top / "windir").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (top / "share").c_str(), 1);
        cups.setJobEnv("windir", (top / "windir").string());
        cups.setJobEnv("XDG_RUNTIME_DIR", fax::platform::userRuntimeDir());
        std::string error;
        ASSERT_TRUE(cups.start(&error)) << error;
        ::setenv("sysdir", cups.serverBin().c_str(), 1);
        registry = fax::platform::makeFileRegistry((top / "registry/user.xml").string(),
                                                   (top / "registry/machine.xml").string());
        fax::platform::setRegistry(registry.get());
        fax::platform::setInstallRootOverride(FAX_BUILD_ROOT);
    }

    void TearDown() override {
        cups.stop();
        if (!top.empty())
            fs::remove_all(top);
        fax::platform::setInstallRootOverride("");
        fax::platform::setRegistry(nullptr);
        for (const char* name : {"windir", "sysdir", "XDG_DATA_DIRS"})
            ::unsetenv(name);
    }

    std::string backendFiles() {
        std::string names;
        for (const auto& e : fs::directory_iterator(cups.serverBin() / "backend"))
            names += e.path().filename().string() + " ";
        return names;
    }

    fs::path top;
    faxtest::CupsServer cups;
    std::unique_ptr<fax::platform::Registry> registry;
};

TEST_F(FaxPrinterRoadTest, InstallThenUninstallLeavesTheSystemAsItWas) {
    const std::string queuesBefore = lpstat("-v");
    const std::string backendsBefore = backendFiles();
    const std::string configBefore = fax::test::readFile(cups.configFile());
    CFaxFirstRunApp app;
    const char* install[] = {"FaxFirstRun"};
    app.InitInstance(1, install);

    const std::string root = FAX_BUILD_ROOT;
    const std::string queues = lpstat("-v");
    EXPECT_NE(queues.find("OrvexPrinter100: faxdesk:/OrvexPrinter100"), std::string::npos)
        << queues;
    EXPECT_NE(queues.find("OrvexPrinter200: faxdesk:/OrvexPrinter200"), std::string::npos);
    for (const char* name : {"OrvexPrinter100", "OrvexPrinter200"}) {
        std::string options;
        pagetools::run({"lpoptions", "-p", name}, &options);
        EXPECT_NE(options.find("printer-is-shared=false"), std::string::npos) << options;
    }
    struct stat st {};
    ASSERT_EQ(::stat((cups.serverBin() / "backend/faxdesk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);  // root only: CUPS runs it as root
    EXPECT_EQ(fax::test::readFile(top / "windir/faxDesk"), root);
    EXPECT_EQ(registry->getString(RegRoot::LocalMachine, "Software\\Ternwick\\FaxDesk", "PATH"),
              root);
    const fs::path entry = top / "share/applications/faxdesk-send.desktop";
    EXPECT_NE(fax::test::readFile(entry).find("Exec=\"" + root + "bin/FaxDesk\" -A %f -M 1"),
              std::string::npos);

    // The verb on a document type: added, kept by a second installation, removed; an unknown
    // type changes nothing.
    struct Row {
        const char* name;
        std::vector<const char*> args;
        std::string mimeTypes;
    } rows[] = {
        {"add_pdf", {"-S", "1", ".pdf"}, "MimeType=application/pdf;\n"},
        {"unknown_type", {"-S", "1", ".nosuchtype"}, "MimeType=application/pdf;\n"},
        {"add_upper_case_tiff", {"-S", "1", ".TIFF"}, "MimeType=application/pdf;image/tiff;\n"},
        {"install_again", {}, "MimeType=application/pdf;image/tiff;\n"},
        {"remove_pdf", {"-S", "0", ".pdf"}, "MimeType=image/tiff;\n"},
        {"mode_2_changes_nothing", {"-S", "2", ".tif"}, "MimeType=image/tiff;\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<const char*> argv = {"FaxFirstRun"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        app.InitInstance(static_cast<int>(argv.size()), argv.data());
        EXPECT_NE(fax::test::readFile(entry).find(row.mimeTypes), std::string::npos)
            << fax::test::readFile(entry);
    }

    // The queues' policy is in the server's configuration once, also after a second install.
    EXPECT_EQ(fax::test::readFile(cups.configFile()), configBefore + CFaxFirstRunApp::cupsPolicy());

    const char* uninstall[] = {"FaxFirstRun", "-R", "UNINSTALL"};
    EXPECT_EQ(app.InitInstance(3, uninstall), 0);
    EXPECT_EQ(lpstat("-v"), queuesBefore);
    EXPECT_EQ(backendFiles(), backendsBefore);
    EXPECT_EQ(fax::test::readFile(cups.configFile()), configBefore);
    EXPECT_FALSE(fs::exists(entry));
    // What the client reads stays, as with every removal.
    EXPECT_EQ(fax::test::readFile(top / "windir/faxDesk"), root);
}

// A document printed with lp reaches the notifier as the job's user, with the printer and a
// spool file holding the job.
TEST_F(FaxPrinterRoadTest, PrintedJobReachesTheNotifierAsTheJobUser) {
    CFaxFirstRunApp().RunInstall();
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // An install root whose notifier writes down who ran it, with what, and keeps the job.
    const fs::path root = top / "root";
    const fs::path record = top / "record";
    fs::create_directories(root / "bin");
    fs::create_directories(record);
    fs::permissions(record, fs::perms(0777));
    fax::test::writeFile(root / "bin/FaxJobNotify",
                         "#!/bin/sh\nd=" + record.string() +
                             "\nls -l /proc/$$/fd > $d/fds\nid -G > $d/groups"
                             "\ncp \"$3\" $d/job\n{ id -un; printf '%s\\n' \"$@\"; } > $d/args.tmp"
                             "\nmv $d/args.tmp $d/args\n");
    fs::permissions(root / "bin/FaxJobNotify", fs::perms(0755));
    fax::test::writeFile(top / "windir/faxDesk", root.string() + "/");

    const fs::path pdf = top / "letter.pdf";
    pagetools::makePdf(pdf, 2);
    fs::permissions(pdf, fs::perms(0644));
    ASSERT_EQ(lpAs("nobody", {"-d", kPrinter, pdf.string()}), 0);
    ASSERT_TRUE(waitFor(record / "args")) << fax::test::readFile(cups.logDir() / "error_log");

    const std::string args = fax::test::readFile(record / "args");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        args, m, std::regex("nobody\n-S\n" + kPrinter + "\n(/[^\n]*/FAX[0-9]{14}_[0-9]+\\.spl)\n")))
        << args;
    const std::string spool = m[1];
    EXPECT_EQ(fax::test::readFile(record / "job"), fax::test::readFile(pdf));
    struct stat st {};
    ASSERT_EQ(::stat(spool.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    fs::remove(spool);

    // Only the job user's own groups: none of root's stays after the drop.
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    ASSERT_GE(::getgrouplist("nobody", nobody->pw_gid, groups.data(), &count), 0);
    std::set<std::string> expected, seen;
    for (int i = 0; i < count; ++i)
        expected.insert(std::to_string(groups[i]));
    std::istringstream ids(fax::test::readFile(record / "groups"));
    for (std::string id; ids >> id;)
        seen.insert(id);
    EXPECT_EQ(seen, expected);

    // Nothing of the print service's descriptors reaches the notifier: above 2 the shell holds
    // only its own script open.
    std::istringstream fds(fax::test::readFile(record / "fds"));
    for (std::string line; std::getline(fds, line);) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        const std::size_t start = line.rfind(' ', arrow - 1) + 1;
        const int fd = std::stoi(line.substr(start, arrow - start));
        const std::string target = line.substr(arrow + 4);
        // The shell's own: its script and copies of its standard streams.
        EXPECT_TRUE(fd <= 2 || target == (root / "bin/FaxJobNotify").string() ||
                    target == "/dev/null")
            << line;
    }
}

// The state CUPS gives the job `id` once it is done with it; 0 while it is not. Asked from a
// child process: libcups keeps its server and connection for the process's life, and this
// process's clients must reach the next test's server.
int finalJobState(int id) {
    const pid_t child = ::fork();
    if (child == 0) {
        for (int i = 0; i < 600; ++i) {
            cups_job_t* jobs = nullptr;
            const int count =
                cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
            int state = 0;
            for (int j = 0; j < count; ++j)
                if (jobs[j].id == id && jobs[j].state >= IPP_JSTATE_STOPPED &&
                    jobs[j].state != IPP_JSTATE_HELD)
                    state = jobs[j].state;
            cupsFreeJobs(count, jobs);
            if (state)
                ::_exit(state);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 0;
    return WEXITSTATUS(status);
}

std::set<fs::path> spoolFiles(const fs::path& folder) {
    std::error_code ec;
    std::set<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".spl")
            files.insert(e.path());
    return files;
}

// A job that cannot be handed to its user is cancelled, not shown as printed and not retried;
// jobs of root or of an unknown user start nothing and write no spool file.
TEST_F(FaxPrinterRoadTest, JobsThatCannotBeHandedOverAreCancelled) {
    CFaxFirstRunApp().RunInstall();
    // The backend's own refusals: the queue's policy, which lets nobody create a job in another
    // user's name, is put out of the way.
    ASSERT_EQ(pagetools::run({"lpadmin", "-p", kPrinter, "-o", "printer-op-policy=default"}), 0);
    const fs::path root = top / "root";
    const fs::path started = top / "started";
    fs::create_directories(root / "bin");
    fs::permissions(top, fs::perms(0777));
    fax::test::writeFile(root / "bin/FaxJobNotify", "#!/bin/sh\ntouch " + started.string() + "\n");
    fs::permissions(root / "bin/FaxJobNotify", fs::perms(0755));
    const fs::path pdf = top / "letter.pdf";
    pagetools::makePdf(pdf, 1);
    fs::permissions(pdf, fs::perms(0644));
    const fs::path nobodyRuntime =
        fs::exists("/run/user/65534") ? "/run/user/65534" : "/tmp/faxdesk-65534";

    struct Row {
        const char* name;
        const char* user;
        bool pathFile;
        int spoolFilesAdded;
    } rows[] = {
        {"root", "root", true, 0},
        {"unknown_user", "no-such-fax-user", true, 0},
        {"no_install_root_for_the_notifier", "nobody", false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(top / "windir/faxDesk");
        if (row.pathFile)
            fax::test::writeFile(top / "windir/faxDesk", root.string() + "/");
        const auto rootSpool = spoolFiles(fax::platform::userRuntimeDir());
        const auto nobodySpool = spoolFiles(nobodyRuntime);
        std::string out;
        ASSERT_EQ(pagetools::run({"lp", "-U", row.user, "-d", kPrinter, pdf.string()}, &out), 0);
        const std::size_t dash = out.find(kPrinter + "-");
        ASSERT_NE(dash, std::string::npos) << out;
        const int id = std::atoi(out.c_str() + dash + kPrinter.size() + 1);
        EXPECT_EQ(finalJobState(id), IPP_JSTATE_CANCELED)
            << fax::test::readFile(cups.logDir() / "error_log");
        EXPECT_FALSE(fs::exists(started));
        EXPECT_EQ(spoolFiles(fax::platform::userRuntimeDir()), rootSpool);
        const auto after = spoolFiles(nobodyRuntime);
        EXPECT_EQ(after.size(), nobodySpool.size() + row.spoolFilesAdded);
        for (const fs::path& file : after)
            if (!nobodySpool.count(file))
                fs::remove(file);
    }
}

// An install root whose notifier adds the name of the user it runs as to `log`, and the path
// file that points to it.
void installRecordingNotifier(const fs::path& top, const fs::path& log) {
    const fs::path root = top / "root";
    fs::create_directories(root / "bin");
    fs::create_directories(log.parent_path());
    fs::permissions(log.parent_path(), fs::perms(0777));
    fax::test::writeFile(root / "bin/FaxJobNotify", "#!/bin/sh\nid -un >> " + log.string() + "\n");
    fs::permissions(root / "bin/FaxJobNotify", fs::perms(0755));
    fax::test::writeFile(top / "windir/faxDesk", root.string() + "/");
}

// The queues' policy: a local user prints under their own name without being asked for a
// password, a job in another user's name is refused, and a raw job is cancelled before it
// reaches the notifier.
TEST_F(FaxPrinterRoadTest, JobsInAnotherUsersNameOrSentRawAreRefused) {
    CFaxFirstRunApp().RunInstall();
    for (const char* user : {"nobody", "daemon"})
        ASSERT_NE(::getpwnam(user), nullptr) << user;
    const fs::path log = top / "record/users";
    installRecordingNotifier(top, log);
    const fs::path pdf = top / "letter.pdf";
    pagetools::makePdf(pdf, 1);
    fs::permissions(pdf, fs::perms(0644));

    struct Row {
        const char* name;
        std::vector<std::string> args;
        int state;  // 0: refused when printed
    } rows[] = {
        {"another_users_name", {"-U", "daemon", "-d", kPrinter, pdf.string()}, 0},
        {"raw", {"-o", "raw", "-d", kPrinter, pdf.string()}, IPP_JSTATE_CANCELED},
        {"own_name", {"-d", kPrinter, pdf.string()}, IPP_JSTATE_COMPLETED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string out;
        const int rc = lpAs("nobody", row.args, &out);
        EXPECT_EQ(rc == 0, row.state != 0) << out;
        if (rc == 0) {
            EXPECT_EQ(finalJobState(jobIdOf(out, kPrinter)), row.state)
                << fax::test::readFile(cups.logDir() / "error_log");
        }
    }
    // Only the job in the user's own name reached a notifier, as that user.
    ASSERT_TRUE(waitFor(log));
    EXPECT_EQ(fax::test::readFile(log), "nobody\n");
}

// The fax engine's printer takes no print jobs: its job is cancelled at once, without starting
// the notifier, and the printer's job list says where to print instead.
TEST_F(FaxPrinterRoadTest, EnginePrinterJobsAreCancelledSayingWhy) {
    CFaxFirstRunApp().RunInstall();
    const fs::path log = top / "record/users";
    installRecordingNotifier(top, log);
    const fs::path pdf = top / "letter.pdf";
    pagetools::makePdf(pdf, 1);
    fs::permissions(pdf, fs::perms(0644));
    const std::string engine = "OrvexPrinter100";
    std::string out;
    ASSERT_EQ(lpAs("nobody", {"-d", engine, pdf.string()}, &out), 0) << out;
    EXPECT_EQ(finalJobState(jobIdOf(out, engine)), IPP_JSTATE_CANCELED);
    std::string list;
    pagetools::run({"lpstat", "-W", "completed", "-l", "-o", engine}, &list);
    EXPECT_NE(list.find(engine + " takes no print jobs: print to " + kPrinter), std::string::npos)
        << list;
    EXPECT_FALSE(fs::exists(log));
}

// Without a running print server the installer fails and says so. The install script starts a
// stopped server it can start, saying so, and stops with an error when it cannot.
TEST_F(FaxPrinterRoadTest, InstallationNeedsARunningPrintServer) {
    cups.pause();
    CFaxFirstRunApp app;
    const char* install[] = {"FaxFirstRun"};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(app.InitInstance(1, install), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the fax printers are not installed"), std::string::npos) << said;
    const char* uninstall[] = {"FaxFirstRun", "-R", "uninstall"};
    EXPECT_EQ(app.InitInstance(3, uninstall), 1);

    // The script, with stand-ins for the service manager and for the installer.
    const fs::path stubs = top / "stubs";
    const fs::path root = top / "installed";
    const fs::path ran = top / "firstrun-ran";
    const fs::path pidFile = top / "cupsd.pid";
    fs::create_directories(stubs);
    fs::create_directories(root / "bin");
    fax::test::writeFile(root / "bin/FaxFirstRun",
                         "#!/bin/sh\necho \"$@\" >> " + ran.string() + "\n");
    std::string cupsd;
    for (const std::string& word : cups.daemonCommand())
        cupsd += "'" + word + "' ";
    const std::string canStart = "#!/bin/sh\n[ \"$1 $2\" = \"start cups\" ] || exit 1\n" + cupsd +
                                 ">/dev/null 2>&1 </dev/null &\necho $! > " + pidFile.string() +
                                 "\n";
    struct Row {
        const char* name;
        std::string systemctl;
        int exitCode;
        const char* said;
        bool installerRan;
    } rows[] = {
        {"stopped_and_cannot_start", "#!/bin/sh\nexit 1\n", 1, "CUPS could not be started", false},
        {"stopped_and_started", canStart, 0, "CUPS is not running: starting it", true},
        {"running", "#!/bin/sh\nexit 1\n", 0, "The fax printers are removed", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(ran);
        fax::test::writeFile(stubs / "systemctl", row.systemctl);
        fax::test::writeFile(stubs / "service", "#!/bin/sh\nexit 1\n");
        for (const char* program : {"systemctl", "service"})
            fs::permissions(stubs / program, fs::perms(0755));
        fs::permissions(root / "bin/FaxFirstRun", fs::perms(0755));
        const std::vector<std::string> env = {"PATH=" + stubs.string() + ":/usr/bin:/bin",
                                              "CUPS_SERVER=" + cups.socketPath().string()};
        std::string output;
        fax::platform::SpawnOptions options;
        options.wait = true;
        options.timeoutMs = 60000;
        options.output = &output;
        options.environment = &env;
        const auto run = fax::platform::startProcess(
            {"/bin/bash", "-c", "exec /bin/bash \"$0\" --uninstall \"$1\" 2>&1",
             std::string(FAX_SOURCE_ROOT) + "scripts/install.sh", root.string()},
            options);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, row.exitCode) << output;
        EXPECT_NE(output.find(row.said), std::string::npos) << output;
        EXPECT_EQ(fs::exists(ran), row.installerRan) << output;
    }
    // The server the stand-in started.
    const int pid = std::atoi(fax::test::readFile(pidFile).c_str());
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100 && fs::exists(cups.socketPath()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

class Listener final : public IFaxPress::IPrinterListener {
public:
    virtual ~Listener() = default;
    int onPrinterEvent(int kind, const std::string& text) override {
        if (kind == 0)
            ++files;
        (void)text;
        return 0;
    }
    std::atomic<int> files{0};
};

// Two attachments printed to the fax printer by a user come back through CUPS, the backend, the
// notifier and the print socket, and become one fax TIFF with every page in the order printed.
TEST_F(FaxPrinterRoadTest, AttachmentsBecomeOneMergedFaxTiff) {
    CFaxFirstRunApp().RunInstall();
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    fs::permissions(top / "registry", fs::perms(0777));
    // The letter's pages are crossed by a thick line through their middle; the note's page has
    // a line of text at its top only.
    const fs::path letter = top / "letter.pdf";
    const fs::path note = top / "note.txt";
    pagetools::makePdf(letter, 2);
    fax::test::writeFile(note, "A note for the fax.\n");
    for (const fs::path& f : {letter, note})
        fs::permissions(f, fs::perms(0644));

    // The client's side runs as the user: jobs of root are refused by the backend.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        if (::initgroups(nobody->pw_name, nobody->pw_gid) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0)
            ::_exit(2);
        ::setenv("HOME", "/", 1);
        ::setenv("USER", nobody->pw_name, 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        // libcups keeps the user it took in this process before the fork: the jobs are the
        // user's, proven by the socket's peer.
        cupsSetUser(nullptr);
        Listener listener;
        std::string output;
        unsigned pages = 99;
        int result = -1;
        if (FaxRenderHelper::GetFaxPress("", kPrinter, &listener, 193))
            result = FaxRenderHelper::PrintAttach({letter.string(), note.string()}, kPrinter,
                                                  output, 1, 0, pages);
        FaxRenderHelper::ClearPrinter();
        const std::string runtime = fax::platform::userRuntimeDir();
        const std::string text = std::to_string(result) + "\n" + std::to_string(pages) + "\n" +
                                 std::to_string(listener.files) + "\n" + output + "\n" + runtime +
                                 "\n" + fax::platform::userName() + "\n";
        const bool sent =
            ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(report[1]);
    const std::string text = readToEnd(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::istringstream lines(text);
    std::string result, pages, files, output, runtime, user;
    for (std::string* field : {&result, &pages, &files, &output, &runtime, &user})
        std::getline(lines, *field);

    EXPECT_EQ(result, "1");
    EXPECT_EQ(pages, "3") << fax::test::readFile(cups.logDir() / "error_log");
    EXPECT_EQ(files, "2");
    EXPECT_TRUE(std::regex_match(fs::path(output).filename().string(),
                                 std::regex("FAX[0-9]{14}_[0-9]+\\.tif")))
        << output;
    const auto merged = pagetools::tiffdump(output);
    ASSERT_EQ(merged.size(), 3u);
    for (const auto& page : merged) {
        EXPECT_EQ(page.width, 1728);
        EXPECT_NEAR(page.yres, 196, 1);
    }
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const long middle = pagetools::countInk(output, page, 600, 1000, 1000, 1400);
        if (page < 2)
            EXPECT_GT(middle, 1000);
        else
            EXPECT_EQ(middle, 0);
    }
    EXPECT_FALSE(fs::exists(fs::path(runtime) / "att.re"));
    EXPECT_EQ(fax::test::readFile(fs::path(runtime) / "prt.user"), user);
    EXPECT_EQ(user, "nobody");
    fs::remove(output);
}

}  // namespace
