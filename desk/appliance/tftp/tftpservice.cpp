/*
 * Installs, starts, stops and queries the TFTP server for the current user in one of two ways. One
 * class starts the program itself and keeps a record file and a pid file in the state folder; the
 * other passes each request to the user's systemd manager through systemctl. makeTftpService()
 * picks between them by looking for a running manager. A failed action leaves its reason as the
 * last error through failWith() and returns false, and both ways build their service file from
 * tftpUnitText().
 */
#include "desk/appliance/tftp/tftpservice.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/runtimedir.h"
#include "platform/safefile.h"
#include "tftpacl.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kStopWait = 5s;
// A program that has not ended this long after its start has bound its port.
constexpr auto kStartCheck = 1s;

void failWith(const std::string& message, const std::string& detail = std::string()) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, message, detail);
}

// A file that cannot be opened gives an empty string, which the callers take as no pid or no
// process. Reading to the end of the stream also suits /proc files, which report a size of 0.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

template <class Condition>
bool waitFor(Condition&& condition, std::chrono::milliseconds within) {
    // The steady clock keeps the limit right when the system time is changed. The condition is
    // tested before the limit, so it gets one last try after the final sleep.
    const auto end = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool programPresent(const std::string& program) {
    return ::access(program.c_str(), X_OK) == 0;
}

// The supervisor: the service exists while its record file does; it runs while the pid file
// names a live FaxXferd started with this settings file.
class CSupervisedTftpService : public ITftpService {
public:
    explicit CSupervisedTftpService(TftpServicePaths paths) : m_paths(std::move(paths)) {}

    // The program is checked first, so a record file left behind by a removed program still gives
    // Unavailable.
    TftpServiceState query() override {
        if (!programPresent(m_paths.program))
            return TftpServiceState::Unavailable;
        std::error_code ec;
        if (!fs::exists(recordPath(), ec))
            return TftpServiceState::NotInstalled;
        return runningPid() > 0 ? TftpServiceState::Running : TftpServiceState::Stopped;
    }

    bool install() override {
        if (!programPresent(m_paths.program)) {
            failWith("The TFTP server program is missing", m_paths.program);
            return false;
        }
        std::error_code ec;
        fs::create_directories(m_paths.stateDir, ec);
        // Only the existence of this record is tested later; its text is not read back by this
        // class.
        const auto saved = fax::platform::saveFile(recordPath(), tftpUnitText(m_paths));
        if (!saved) {
            failWith(saved.message(recordPath()));
            return false;
        }
        return true;
    }

    bool uninstall() override {
        // The server must be down before the record goes, or query() would report NotInstalled
        // while it still runs. If it will not stop, the record stays and uninstall can be tried
        // again.
        if (runningPid() > 0 && !stop())
            return false;
        std::error_code ec;
        // Removing a file that is not there sets no error, so a second uninstall succeeds too.
        fs::remove(recordPath(), ec);
        if (ec) {
            failWith(ec.message(), recordPath());
            return false;
        }
        return true;
    }

    bool start() override {
        if (query() == TftpServiceState::NotInstalled) {
            failWith("The TFTP service is not installed");
            return false;
        }
        // Starting a running server is a success and launches no second process.
        if (runningPid() > 0)
            return true;
        fax::platform::SpawnOptions options;
        // The server has to go on running by itself, so it is given its own session and none of
        // this program's streams or descriptors.
        options.newSession = true;
        options.nullStreams = true;
        options.closeOtherFds = true;
        const fax::platform::SpawnResult run =
            fax::platform::startProcess({m_paths.program, m_paths.settings}, options);
        if (!run.started) {
            failWith("The TFTP server could not be started: " + run.error, m_paths.program);
            return false;
        }
        // The result is looked at only after the start check, so a server that ended at once is
        // reported as that and not as a file error.
        const auto saved = fax::platform::saveFile(pidPath(), std::to_string(run.pid) + "\n");
        // A program that ends at once could not read its settings or bind its port.
        if (waitFor([&] { return !alive(run.pid); }, kStartCheck)) {
            // The wait was met, so the process is gone and its pid file must go too. A good start
            // instead uses up the whole second.
            std::error_code ec;
            fs::remove(pidPath(), ec);
            failWith("The TFTP server ended at once (is its port in use? see its log file)",
                     m_paths.settings);
            return false;
        }
        // Without a pid file runningPid() could not find this server again, so it is not left
        // running.
        if (!saved) {
            ::kill(run.pid, SIGTERM);
            failWith(saved.message(pidPath()));
            return false;
        }
        return true;
    }

    bool stop() override {
        // Taken once, so the signal and the wait concern the same process. With none running,
        // stop() just clears a stale pid file and succeeds.
        const pid_t pid = runningPid();
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            // On a time-out the pid file stays, so the server still counts as running and can be
            // stopped again.
            if (!waitFor([&] { return !alive(pid); }, kStopWait)) {
                failWith("The TFTP server did not stop in time");
                return false;
            }
        }
        std::error_code ec;
        fs::remove(pidPath(), ec);
        return true;
    }

private:
    std::string recordPath() const { return m_paths.stateDir + kTftpServiceName + ".service"; }
    std::string pidPath() const { return m_paths.stateDir + kTftpServiceName + ".pid"; }

    // Alive and not a zombie waiting to be reaped.
    static bool alive(pid_t pid) {
        // Signal 0 only tests for the process. Any error but ESRCH, such as EPERM, means that it
        // exists.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return false;
        const std::string stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
        // The state letter follows the name in brackets, and the name may hold brackets itself,
        // hence the last one. In "412 (a) b) Z 1" the last ')' is after b, and two places on
        // stands Z, so the process counts as ended.
        const auto close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' &&
               stat[close + 2] != 'X';
    }

    // The pid of the pid file when that process is our program with our settings: a pid that
    // has been given to another program since is not ours to stop.
    pid_t runningPid() const {
        // A missing or empty file reads as 0 and a line "412" as 412.
        const pid_t pid = static_cast<pid_t>(std::atol(readWhole(pidPath()).c_str()));
        if (pid <= 0 || !alive(pid))
            return -1;
        const std::string cmdline = readWhole("/proc/" + std::to_string(pid) + "/cmdline");
        // The kernel ends each argument with a null byte. start() passes exactly these two
        // strings, so the match must be exact; the same program with another settings file is not
        // ours.
        const std::string expected = m_paths.program + '\0' + m_paths.settings + '\0';
        return cmdline == expected ? pid : -1;
    }

    TftpServicePaths m_paths;
};

// systemctl --user with the arguments; its output in `out`.
bool systemctl(const std::vector<std::string>& args, std::string* out = nullptr) {
    // args must not be empty, as its first word goes into the error text.
    std::vector<std::string> argv = {"systemctl", "--user"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    fax::platform::SpawnOptions options;
    options.wait = true;
    options.timeoutMs = 15000;
    options.output = &output;
    const fax::platform::SpawnResult run = fax::platform::startProcess(argv, options);
    // Handed over before the exit check, so the caller gets the output of a failed run too.
    if (out)
        *out = output;
    if (!run.exited || run.exitCode != 0) {
        failWith("systemctl --user " + args.front() + " failed", output);
        return false;
    }
    return true;
}

class CSystemdTftpService : public ITftpService {
public:
    explicit CSystemdTftpService(TftpServicePaths paths) : m_paths(std::move(paths)) {}

    TftpServiceState query() override {
        if (!programPresent(m_paths.program))
            return TftpServiceState::Unavailable;
        std::string out;
        if (!systemctl({"show", "-p", "LoadState,ActiveState", unit()}, &out))
            return TftpServiceState::Unavailable;
        // systemctl show succeeds for an unknown unit as well, so this must be tested before the
        // active state, which would make it look Stopped.
        if (out.find("LoadState=not-found") != std::string::npos)
            return TftpServiceState::NotInstalled;
        // The text with its "ActiveState=" prefix matches neither "ActiveState=inactive" nor
        // "ActiveState=activating". A failed unit matches none of the tests and ends as Stopped.
        if (out.find("ActiveState=active") != std::string::npos ||
            out.find("ActiveState=reloading") != std::string::npos)
            return TftpServiceState::Running;
        if (out.find("ActiveState=activating") != std::string::npos)
            return TftpServiceState::Starting;
        if (out.find("ActiveState=deactivating") != std::string::npos)
            return TftpServiceState::Stopping;
        return TftpServiceState::Stopped;
    }

    bool install() override {
        std::error_code ec;
        fs::create_directories(unitDir(), ec);
        const std::string path = unitDir() + unit();
        const auto saved = fax::platform::saveFile(path, tftpUnitText(m_paths),
                                                   fax::platform::SaveMode{0644, true});
        if (!saved) {
            failWith(saved.message(path));
            return false;
        }
        // The manager must reread its unit files before it can enable the new one. Enabling does
        // not start the server now.
        return systemctl({"daemon-reload"}) && systemctl({"enable", unit()});
    }

    bool uninstall() override {
        // Stops and disables the unit while its file is still there; the reload at the end makes
        // the manager forget it.
        if (!systemctl({"disable", "--now", unit()}))
            return false;
        std::error_code ec;
        fs::remove(unitDir() + unit(), ec);
        return systemctl({"daemon-reload"});
    }

    bool start() override { return systemctl({"start", unit()}); }
    // systemctl stop returns once the unit has stopped (or systemd has killed it).
    bool stop() override { return systemctl({"stop", unit()}); }

private:
    static std::string unit() { return std::string(kTftpServiceName) + ".service"; }
    static std::string unitDir() {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME is ignored, as if unset. With "/cfg" the folder is
        // "/cfg/systemd/user/".
        const std::string base =
            config && *config == '/' ? std::string(config) : fax::platform::homeDir() + "/.config";
        return base + "/systemd/user/";
    }

    TftpServicePaths m_paths;
};

// A word of ExecStart: quoted, with what systemd would expand escaped.
std::string unitWord(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Quote and backslash get a backslash, percent and dollar are doubled: /a b/5%$x becomes
        // "/a b/5%%$$x", which systemd reads back as the original path.
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// The settings path is the one CTFTPServerSettings uses by default, so the server reads what
// save() wrote. The state files go into the same folder.
TftpServicePaths defaultTftpServicePaths() {
    const std::string data = CFaxAppUtils::getLocalDataDir();
    return {CFaxAppUtils::getLocalBinDir() + "FaxXferd", data + fax::tftp::kSettingsFileName, data};
}

std::string tftpUnitText(const TftpServicePaths& paths) {
    return std::string("[Unit]\nDescription=") + kTftpServiceDisplayName +
           "\n\n[Service]\nExecStart=" + unitWord(paths.program) + " " + unitWord(paths.settings) +
           "\n\n[Install]\nWantedBy=default.target\n";
}

std::unique_ptr<ITftpService> makeSupervisedTftpService(const TftpServicePaths& paths) {
    return std::make_unique<CSupervisedTftpService>(paths);
}

std::unique_ptr<ITftpService> makeSystemdTftpService(const TftpServicePaths& paths) {
    return std::make_unique<CSystemdTftpService>(paths);
}

std::unique_ptr<ITftpService> makeTftpService(const TftpServicePaths& paths) {
    // The user's systemd manager listens in the session's runtime folder.
    const fax::platform::RuntimePlaces places = fax::platform::runtimePlaces();
    // An empty folder name is skipped, as it would turn the test into one for "/systemd/private"
    // at the root.
    for (const std::string& dir : {places.session, places.system}) {
        std::error_code ec;
        if (!dir.empty() && fs::exists(dir + "/systemd/private", ec))
            return makeSystemdTftpService(paths);
    }
    return makeSupervisedTftpService(paths);
}
