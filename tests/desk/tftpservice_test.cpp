// The TFTP service on its supervisor: the states the settings sheet shows, with the real program.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/faxerrorhelper.h"
#include "desk/appliance/tftp/tftpservice.h"
#include "platform/process.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// Whether the log comes to hold `text` within ten seconds.
bool logShows(const fs::path& log, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fax::test::readFile(log).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Whether the process has ended: gone, or a zombie nobody has reaped yet (the server runs in a
// session of its own, and who reaps it is up to the system).
bool ended(pid_t pid) {
    if (::kill(pid, 0) != 0)
        return true;
    const std::string stat = fax::test::readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return true;  // gone since
    return stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

class TftpSupervisor : public ::testing::Test {
protected:
    void SetUp() override {
        paths.program = FAX_XFERD_PROGRAM;
        paths.settings = (dir / "tftpserver.ini").string();
        paths.stateDir = dir.path().string() + "/";
        fs::create_directories(dir / "tftp");
        writeSettings("0");
    }
    void TearDown() override {
        if (service && service->query() == TftpServiceState::Running) {
            EXPECT_TRUE(service->stop());
        }
    }
    void writeSettings(const std::string& port) {
        fax::test::writeFile(paths.settings, "[TFTPSettings]\nListenPort=" + port +
                                                 "\n[General]\nLogFile=\"" +
                                                 (dir / "log").string() + "\"\n");
    }
    pid_t pidOfFile() const {
        return static_cast<pid_t>(std::stol(fax::test::readFile(dir / "Fax_Xferd.pid")));
    }

    fax::test::TestDirectory dir;
    TftpServicePaths paths;
    std::unique_ptr<ITftpService> service;
};

TEST_F(TftpSupervisor, InstallStartStopUninstall) {
    service = makeSupervisedTftpService(paths);
    EXPECT_EQ(service->query(), TftpServiceState::NotInstalled);
    EXPECT_FALSE(service->start());  // nothing to start yet
    ASSERT_TRUE(service->install());
    EXPECT_EQ(service->query(), TftpServiceState::Stopped);
    ASSERT_TRUE(service->start()) << FaxErrorHelper::getErrorMessage();
    EXPECT_EQ(service->query(), TftpServiceState::Running);
    const pid_t pid = pidOfFile();
    EXPECT_TRUE(logShows(dir / "log", "serving on port"));
    EXPECT_TRUE(service->start());  // already running: the same process
    EXPECT_EQ(pidOfFile(), pid);

    ASSERT_TRUE(service->stop());
    EXPECT_EQ(service->query(), TftpServiceState::Stopped);
    EXPECT_TRUE(ended(pid));
    EXPECT_TRUE(logShows(dir / "log", "stopped"));

    ASSERT_TRUE(service->start());
    ASSERT_TRUE(service->uninstall());  // stops it first
    EXPECT_EQ(service->query(), TftpServiceState::NotInstalled);
    EXPECT_FALSE(fs::exists(dir / "Fax_Xferd.pid"));
}

TEST_F(TftpSupervisor, AForeignPidIsNeitherRunningNorStopped) {
    service = makeSupervisedTftpService(paths);
    ASSERT_TRUE(service->install());
    // The pid file names a process that is not the server (its pid was given again).
    fax::platform::SpawnOptions options;
    options.nullStreams = true;
    const pid_t other = fax::platform::startProcess({"sleep", "30"}, options).pid;
    ASSERT_GT(other, 0);
    fax::test::writeFile(dir / "Fax_Xferd.pid", std::to_string(other) + "\n");
    EXPECT_EQ(service->query(), TftpServiceState::Stopped);
    EXPECT_TRUE(service->stop());
    EXPECT_EQ(::kill(other, 0), 0);
    ::kill(other, SIGTERM);
}

TEST_F(TftpSupervisor, FailedStartIsReported) {
    // Another socket holds the port.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t size = sizeof local;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&local), &size);
    writeSettings(std::to_string(ntohs(local.sin_port)));
    service = makeSupervisedTftpService(paths);
    ASSERT_TRUE(service->install());
    FaxErrorHelper::setException(0, "", "");
    EXPECT_FALSE(service->start());
    EXPECT_NE(FaxErrorHelper::getErrNum(), 0);
    EXPECT_EQ(service->query(), TftpServiceState::Stopped);
    ::close(holder);

    // Without the program nothing can be managed.
    paths.program = (dir / "missing").string();
    EXPECT_EQ(makeSupervisedTftpService(paths)->query(), TftpServiceState::Unavailable);
}

TEST(TftpUnit, RunsTheProgramWithItsSettingsFile) {
    const std::string text =
        tftpUnitText({"/opt/fax desk/bin/FaxXferd", "/home/a/100% \"data\"/tftpserver.ini", ""});
    EXPECT_NE(text.find("Description=Fax Xferd service\n"), std::string::npos);
    // systemd would expand "%" and "$", and split at blanks outside quotes.
    EXPECT_NE(text.find("ExecStart=\"/opt/fax desk/bin/FaxXferd\" "
                        "\"/home/a/100%% \\\"data\\\"/tftpserver.ini\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("WantedBy=default.target"), std::string::npos);
}

}  // namespace
