// The fax printers in a real cupsd: installed by the first-run installer, printed to with lp and
// the fax printer object's batch printing, removed again.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

#include "platform/paths.h"
#include "platform/printpipe/printpipe.h"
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
    CFaxFirstRunApp app;
    const char* install[] = {"FaxFirstRun"};
    app.InitInstance(1, install);

    const std::string root = FAX_BUILD_ROOT;
    const std::string queues = lpstat("-v");
    EXPECT_NE(queues.find("OrvexPrinter100: faxdesk:/OrvexPrinter100"), std::string::npos)
        << queues;
    EXPECT_NE(queues.find("OrvexPrinter200: faxdesk:/OrvexPrinter200"), std::string::npos);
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

    const char* uninstall[] = {"FaxFirstRun", "-R", "UNINSTALL"};
    app.InitInstance(3, uninstall);
    EXPECT_EQ(lpstat("-v"), queuesBefore);
    EXPECT_EQ(backendFiles(), backendsBefore);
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
                             "\ncp \"$3\" $d/job\n{ id -un; printf '%s\\n' \"$@\"; } > $d/args.tmp"
                             "\nmv $d/args.tmp $d/args\n");
    fs::permissions(root / "bin/FaxJobNotify", fs::perms(0755));
    fax::test::writeFile(top / "windir/faxDesk", root.string() + "/");

    const fs::path pdf = top / "letter.pdf";
    pagetools::makePdf(pdf, 2);
    fs::permissions(pdf, fs::perms(0644));
    ASSERT_EQ(pagetools::run({"lp", "-U", "nobody", "-d", kPrinter, pdf.string()}), 0);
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

// Two attachments printed to the fax printer come back through CUPS, the backend, the notifier
// and the print socket, and become one fax TIFF with every page.
TEST_F(FaxPrinterRoadTest, AttachmentsBecomeOneMergedFaxTiff) {
    CFaxFirstRunApp().RunInstall();
    Listener listener;
    ASSERT_NE(FaxRenderHelper::GetFaxPress("", kPrinter, &listener, 193), nullptr);
    const fs::path letter = top / "letter.pdf";
    const fs::path note = top / "note.txt";
    pagetools::makePdf(letter, 2);
    fax::test::writeFile(note, "A note for the fax.\n");
    for (const fs::path& f : {letter, note})
        fs::permissions(f, fs::perms(0644));

    std::string output;
    unsigned pages = 99;
    EXPECT_EQ(FaxRenderHelper::PrintAttach({letter.string(), note.string()}, kPrinter, output, 1, 0,
                                           pages),
              1);
    FaxRenderHelper::ClearPrinter();
    EXPECT_EQ(pages, 3u) << fax::test::readFile(cups.logDir() / "error_log");
    EXPECT_EQ(listener.files, 2);
    EXPECT_TRUE(std::regex_match(fs::path(output).filename().string(),
                                 std::regex("FAX[0-9]{14}_[0-9]+\\.tif")))
        << output;
    const auto merged = pagetools::tiffdump(output);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].width, 1728);
    EXPECT_NEAR(merged[0].yres, 196, 1);
    EXPECT_FALSE(fs::exists(fs::path(fax::platform::userRuntimeDir()) / "att.re"));
    EXPECT_EQ(fax::test::readFile(fs::path(fax::platform::userRuntimeDir()) / "prt.user"),
              fax::platform::userName());
}

}  // namespace
