#include "print/driver/vekprintersys.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/printpipe/printpipe.h"
#include "print/driver/vekjob.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

class DriverCallbacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(fax::platform::userRuntimeDir()) / "driver";
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { ::unsetenv("windir"); }

    fs::path dir;
};

// Another job's file, and a link planted under the next name, are never opened or replaced:
// the job takes the first name that is free.
TEST_F(DriverCallbacksTest, SpoolNameTakenIsNeverOverwritten) {
    const std::string time = "20261217101500";
    fax::test::writeFile(dir / ("FAX" + time + "_5.spl"), "job five");
    fax::test::writeFile(dir / "target", "not to be touched");
    fs::create_symlink(dir / "target", dir / ("FAX" + time + "_6.spl"));
    std::string path;
    const int fd = vek::MakeFaxSpoolName(dir, time, 5, path);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(path, (dir / ("FAX" + time + "_7.spl")).string());
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::close(fd);
    EXPECT_EQ(fax::test::readFile(dir / ("FAX" + time + "_5.spl")), "job five");
    EXPECT_EQ(fax::test::readFile(dir / "target"), "not to be touched");

    // A folder that cannot be written fails; it is not retried under other names for ever.
    EXPECT_LT(vek::MakeFaxSpoolName((dir / "missing").string(), time, 0, path), 0);
}

TEST_F(DriverCallbacksTest, InstallRootFromThePathFile) {
    struct Row {
        const char* name;
        const char* content;  // nullptr: no file
        std::string root;
    } rows[] = {
        {"root_with_slash", "/opt/faxdesk/", "/opt/faxdesk/"},
        {"slash_added", "/opt/faxdesk", "/opt/faxdesk/"},
        {"lines_joined", "/opt/fax\r\ndesk/\n", "/opt/faxdesk/"},
        {"empty_file", "", ""},
        {"no_file", nullptr, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = dir / "faxDesk";
        fs::remove(file);
        if (row.content)
            fax::test::writeFile(file, row.content);
        EXPECT_EQ(vek::ReadInstallRoot(file), row.root);
    }
}

// The end of a job: its document lands in a new spool file of the user's folder and the
// notifier of the install root gets "-S", the printer and that file.
TEST_F(DriverCallbacksTest, EndDocHandsTheJobToTheNotifier) {
    const fs::path root = dir / "root";
    fs::create_directories(root / "bin");
    const fs::path record = dir / "record";
    fax::test::writeFile(root / "bin/FaxJobNotify",
                         "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + record.string() + ".tmp\nmv " +
                             record.string() + ".tmp " + record.string() + "\n");
    fs::permissions(root / "bin/FaxJobNotify", fs::perms(0755));
    fax::test::writeFile(dir / "faxDesk", root.string() + "/");
    ::setenv("windir", dir.c_str(), 1);

    const int job = ::memfd_create("job", 0);
    ASSERT_EQ(::write(job, "%PDF-1.4 job", 12), 12);
    ::lseek(job, 0, SEEK_SET);
    const char* printer = "Orvex Printer 200";  // blanks reach the notifier whole
    VEK_PRINTER_JOB handle{printer, job};
    EXPECT_EQ(StartDocEntry(nullptr, 42), 0);
    EXPECT_EQ(StartPageEntry(), 0);
    EXPECT_EQ(ImageProcessing(nullptr, 10, 2160, 1, 1728), 0);
    EXPECT_EQ(EndPageEntry(), 0u);
    EXPECT_EQ(EndDocEntry(&handle), 0);
    EXPECT_TRUE(vek::LastJobHandedOver());
    ::close(job);
    EXPECT_EQ(EndDocEntry(nullptr), 0);
    EXPECT_FALSE(vek::LastJobHandedOver());

    for (int i = 0; i < 500 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string args = fax::test::readFile(record);
    const std::string runtime = fax::platform::userRuntimeDir();
    ASSERT_EQ(args.rfind("-S\n" + std::string(printer) + "\n" + runtime + "/FAX", 0), 0u) << args;
    const std::string spool = args.substr(args.rfind('\n', args.size() - 2) + 1,
                                          args.size() - args.rfind('\n', args.size() - 2) - 2);
    EXPECT_EQ(spool.substr(spool.size() - 4), ".spl");
    EXPECT_EQ(fax::test::readFile(spool), "%PDF-1.4 job");
    fs::remove(spool);

    // Without the path file the job is still kept in a spool file, and nothing is started.
    fs::remove(dir / "faxDesk");
    fs::remove(record);
    const int second = ::memfd_create("job", 0);
    ASSERT_EQ(::write(second, "second", 6), 6);
    ::lseek(second, 0, SEEK_SET);
    VEK_PRINTER_JOB kept{printer, second};
    const auto before = std::distance(fs::directory_iterator(runtime), {});
    EXPECT_EQ(EndDocEntry(&kept), 0);
    EXPECT_FALSE(vek::LastJobHandedOver());
    ::close(second);
    EXPECT_EQ(std::distance(fs::directory_iterator(runtime), {}), before + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(record));
}

// An exception while the job is handed over is reported on the backend's error line, with its
// text, and the job counts as not handed over.
TEST_F(DriverCallbacksTest, EndDocReportsAnExceptionAsNotHandedOver) {
    vek::SetJobNotifierStarter(
        [](const std::string&, const std::string&, const vek::UserSession&) -> bool {
            throw std::runtime_error("boom");
        });
    const int job = ::memfd_create("job", 0);
    ASSERT_EQ(::write(job, "%PDF-1.4 job", 12), 12);
    ::lseek(job, 0, SEEK_SET);
    VEK_PRINTER_JOB handle{"Orvex Printer 200", job};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(EndDocEntry(&handle), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    vek::SetJobNotifierStarter(nullptr);
    ::close(job);
    EXPECT_NE(said.find("ERROR: the job was not handed over: boom\n"), std::string::npos) << said;
    EXPECT_FALSE(vek::LastJobHandedOver());
    for (const auto& entry : fs::directory_iterator(fax::platform::userRuntimeDir()))
        if (entry.path().extension() == ".spl" &&
            fax::test::readFile(entry.path()) == "%PDF-1.4 job")
            fs::remove(entry.path());
}

}  // namespace
