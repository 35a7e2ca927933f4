#pragma once
// Runs one job of the backup, upgrade and test wizard on a server node and words its outcome:
// the local files go to the "backup" folder of the person directory, the result text is the
// outcome string followed by the lines of the log the appliance wrote, or by the last error.
// UI thread: the job returns when it has ended, the libraries' waits keep the windows going.

#include <ctime>
#include <string>

#include "ifaxhost.h"

class IFaxFolder;

namespace faxmaint {

// head, then "\r\n" and each non-empty line of the log file; a log that cannot be opened adds
// nothing.
std::string textWithLog(const std::string& head, const std::string& logPath);

// The "backup" folder under the person directory, made when missing (with a trailing "/").
// Empty, with the reason in the last error, when it cannot be made.
std::string backupFolder(const std::string& personDir);

struct JobOutcome {
    bool ran = false;  // the mode has a job
    bool succeeded = false;
    std::string text;
};

class CMaintenanceRun {
public:
    // The server node is borrowed.
    CMaintenanceRun(IFaxFolder* server, std::string personDir);

    // The text shown while the mode's job runs; empty for a mode without a job.
    static std::string waitingText(int mode);
    // Runs the mode's job. job is the wizard's upgrade record: its package path for a package
    // upgrade, its voice files for a voice upgrade (the package path is emptied); its log path
    // is set here. now names the backup archive.
    JobOutcome run(int mode, IFaxHost::UPGRADE_PARAM& job, std::time_t now);

private:
    JobOutcome test(const std::string& folder);
    JobOutcome backup(int kind, const std::string& folder, std::time_t now);
    JobOutcome upgrade(int mode, IFaxHost::UPGRADE_PARAM& job, const std::string& folder);

    IFaxFolder* m_server;
    std::string m_personDir;
};

}  // namespace faxmaint
