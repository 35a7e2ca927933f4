#pragma once
// The service that runs FaxXferd as the desktop user: a systemd user unit where the user's
// systemd runs, else a small supervisor of our own (a pid file, SIGTERM). Never root.
//
// Calls block for at most a few seconds (a stop waits, bounded, for the program to end): call
// them beside the UI thread. Failures return false with the last error (FaxErrorHelper) set.

#include <memory>
#include <string>

enum class TftpServiceState {
    Unavailable,   // no service can be managed (the program is missing, systemctl fails)
    NotInstalled,  // the service does not exist
    Stopped,
    Starting,
    Running,
    Stopping,
};

class ITftpService {
public:
    virtual ~ITftpService() = default;

    virtual TftpServiceState query() = 0;
    // Creates the service; not started now. The systemd unit starts with the user's session from
    // then on; the supervisor starts it only when asked.
    virtual bool install() = 0;
    // Stops the service when it runs, then deletes it.
    virtual bool uninstall() = 0;
    virtual bool start() = 0;
    // Asks the program to end and waits, bounded, until it has.
    virtual bool stop() = 0;
};

// Where the service's parts are.
struct TftpServicePaths {
    std::string program;   // FaxXferd
    std::string settings;  // tftpserver.ini
    std::string stateDir;  // the supervisor's files (ends in "/")
};

// The installed program, the user's settings file, the data folder.
TftpServicePaths defaultTftpServicePaths();

// The systemd user unit's name and its description.
inline constexpr const char* kTftpServiceName = "Fax_Xferd";
inline constexpr const char* kTftpServiceDisplayName = "Fax Xferd service";

std::unique_ptr<ITftpService> makeSupervisedTftpService(const TftpServicePaths& paths);
std::unique_ptr<ITftpService> makeSystemdTftpService(const TftpServicePaths& paths);
// The systemd unit when the user's systemd manager runs, else the supervisor.
std::unique_ptr<ITftpService> makeTftpService(const TftpServicePaths& paths);

// The unit file's text: the program run with the settings file, started with the session.
std::string tftpUnitText(const TftpServicePaths& paths);
