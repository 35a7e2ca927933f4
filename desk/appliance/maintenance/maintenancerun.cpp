/*
 * Runs one test, backup or upgrade job on a server and turns its result into a JobOutcome with the
 * text to show. run picks the job from the mode, clears the last error and prepares the backup
 * folder under the person's directory, then hands over to test, backup or upgrade. Each of these
 * passes a log path to its server call and on success appends that log to the message. On failure
 * the text comes from the shared last error, so the order of clearing, calling and reading it
 * matters.
 */
#include "desk/appliance/maintenance/maintenancerun.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "common/faxerrorhelper.h"
#include "common/stringsfile.h"
#include "desk/appliance/maintenance/maintenancerules.h"
#include "desk/libraries/faxfactories.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace fs = std::filesystem;

namespace faxmaint {

namespace {

constexpr int kLogLineBuffer = 2048;
constexpr char kBackupFolder[] = "backup";
constexpr char kTestLog[] = "test.log";
constexpr char kBackupLog[] = "backup.log";
constexpr char kUpgradeLog[] = "upgrade.log";

// The failure string followed at once by the last error's text.
JobOutcome failed(unsigned id) {
    // Reads the shared last error, so call this straight after the failing step, before anything
    // else can replace it.
    std::string error;
    GetLastFaxErrorText(error);
    return {true, false, fax::platform::loadString(id) + error};
}

}  // namespace

// A log that cannot be opened is no failure: the head is returned alone. Otherwise each log line
// follows on a new line of its own.
std::string textWithLog(const std::string& head, const std::string& logPath) {
    std::string text = head;
    CStringsFile log(kLogLineBuffer);
    if (!log.Open(logPath))
        return text;
    for (std::string line; log.GetNextLine(line) != 0;)
        text += "\r\n" + line;
    return text;
}

std::string backupFolder(const std::string& personDir) {
    const fs::path folder = fs::path(personDir) / kBackupFolder;
    std::error_code ec;
    // create_directories also returns false when the folder already exists, so only a path that is
    // still no directory counts as a failure.
    if (!fs::create_directories(folder, ec) && !fs::is_directory(folder)) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED_SYSTEM,
            fax::platform::formatString(fax::strid::CANNOT_WRITE_FILE, {folder.string()}),
            ec.message());
        return {};
    }
    // Callers append file names directly, so the closing slash is part of the result; an empty
    // string is the failure signal.
    return folder.string() + "/";
}

CMaintenanceRun::CMaintenanceRun(IFaxFolder* server, std::string personDir)
    : m_server(server), m_personDir(std::move(personDir)) {}

std::string CMaintenanceRun::waitingText(int mode) {
    if (mode == TEST)
        return fax::platform::loadString(fax::strid::SERVER_TEST_WAITING);
    if (backupKind(mode) >= 0)
        return fax::platform::loadString(fax::strid::BACKUP_PROCESSING);
    if (mode == UPGRADE_PACKAGE || mode == UPGRADE_VOICE)
        return fax::platform::loadString(fax::strid::PLEASE_WAIT);
    return {};
}

JobOutcome CMaintenanceRun::run(int mode, IFaxHost::UPGRADE_PARAM& job, std::time_t now) {
    const int kind = backupKind(mode);
    const bool upgrading = mode == UPGRADE_PACKAGE || mode == UPGRADE_VOICE;
    // BACKUP and UPGRADE only open the wizard and name no job: they leave here with a default
    // outcome, before the last error or the disk is touched.
    if (mode != TEST && kind < 0 && !upgrading)
        return {};
    const unsigned failure = mode == TEST ? fax::strid::SERVER_TEST_FAILED
                             : upgrading  ? fax::strid::UPGRADE_FAILED
                                          : fax::strid::BACKUP_FAILED;
    // A job that fails without a reason shows none, not an older one.
    FaxErrorHelper::setException(FaxErrorHelper::FAX_OK, "", "");
    // Must come after the reset above, because backupFolder records its own error, which failed
    // then reads.
    const std::string folder = backupFolder(m_personDir);
    if (folder.empty())
        return failed(failure);
    if (mode == TEST)
        return test(folder);
    if (kind >= 0)
        return backup(kind, folder, now);
    return upgrade(mode, job, folder);
}

JobOutcome CMaintenanceRun::test(const std::string& folder) {
    // The call gets the string's address, and the log is read afterwards from whatever path the
    // string then holds.
    std::string log = folder + kTestLog;
    if (!RunServerTest(m_server, &log))
        return failed(fax::strid::SERVER_TEST_FAILED);
    return {true, true, textWithLog(fax::platform::loadString(fax::strid::SERVER_TEST_DONE), log)};
}

JobOutcome CMaintenanceRun::backup(int kind, const std::string& folder, std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    IFaxHost::BACKUP_PARAM job;
    job.kind = kind;
    // The archive name carries the time to the second, while the log name is the same for every
    // backup.
    job.archivePath = folder + backupArchiveName(kind, local);
    job.logPath = folder + kBackupLog;
    if (!RunServerBackup(m_server, &job))
        return failed(fax::strid::BACKUP_FAILED);
    const std::string head = fax::platform::loadString(fax::strid::BACKUP_SUCCEEDED) +
                             fax::platform::loadString(fax::strid::BACKUP_STORED_IN) +
                             job.archivePath;
    return {true, true, textWithLog(head, job.logPath)};
}

// Changes the caller's job: the log path is set, and for a voice upgrade the package path is
// emptied, so a package chosen earlier does not go along with the voice files.
JobOutcome CMaintenanceRun::upgrade(int mode, IFaxHost::UPGRADE_PARAM& job,
                                    const std::string& folder) {
    job.logPath = folder + kUpgradeLog;
    if (mode == UPGRADE_VOICE)
        job.packagePath.clear();
    if (!RunServerUpgrade(m_server, &job))
        return failed(fax::strid::UPGRADE_FAILED);
    return {true, true,
            textWithLog(fax::platform::loadString(fax::strid::UPGRADE_SUCCEEDED), job.logPath)};
}

}  // namespace faxmaint
