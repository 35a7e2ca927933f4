/*
 * Runs the appliance's long jobs by sending one command and then polling its "/tmp/" folder until
 * a result file appears. A backup brings back an archive and its log; an upgrade first stores a
 * package there, building it from voice files when the job names none, and brings back only a log.
 * Both end in fetchLog, which judges success by the log's last line. The client update goes the
 * other way: an installer is downloaded by a child process, its signature is checked, and only
 * then is it started. Waits go through m_wait, and a false answer from it ends the job.
 */
#include "host/config/maintenancejobs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "framework.h"
#include "ifaxconnectconfig.h"
#include "ifaxshell.h"
#include "platform/process.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "platform/ziplibrary.h"
#include "resources/stringids.h"

namespace {

namespace fs = std::filesystem;
using fax::platform::zipLibrary;

constexpr int kFirstWaitSeconds = 1;
// With the limit below, a job polls at most 59 times, which is 295 seconds of waiting besides the
// time the exchanges take.
constexpr int kPollSeconds = 5;
constexpr int kPollLimit = 60;  // polls counted from 1 while below this
constexpr char kServerTmp[] = "/tmp/";
constexpr char kBackupArchive[] = "backup.zip";
constexpr char kServerBackupArchive[] = "/tmp/backup.zip";
constexpr char kServerBackupLog[] = "/tmp/backup.log";
constexpr char kUpgradeLog[] = "upgrade.log";
constexpr char kServerUpgradeLog[] = "/tmp/upgrade.log";
// A fax-data archive may be far larger than an ordinary download.
constexpr std::uint64_t kArchiveBytes = 64ull << 30;

// Indexed by the job's kind, 0 to 3, so the order of the entries is part of the interface.
constexpr const char* kBackupCommands[] = {"site backup config", "site backup user",
                                           "site backup data", "site backup LOG"};
// Indexed by a voice file's prompt, 0 to 3; the same stem names the wave that is sent and the
// converted file on the appliance.
constexpr const char* kPromptStems[] = {"fax_zh", "dial_zh", "record_zh", "pass_zh"};

constexpr char kPackageName[] = "waveupgrade.zip";
constexpr char kWorkFolder[] = "upgrade";
constexpr char kMessagesEntry[] = "upgrade/voice/messages/";
// Relative to the TO_DIR of the "files" text: "/var/spool" and this path together are the folder
// the install script changes into. The three must stay in step, or the script would not find the
// waves.
constexpr char kVolumeFiles[] = "voice/messages/";
constexpr char kNewConverter[] =
    " | /usr/local/bin/pvfspeed -s 8000 | /usr/local/bin/pvftormd Rockwell 8 > ";
constexpr char kOldConverter[] =
    " | /usr/local/bin/pvfspeed -s 7200 | /usr/local/bin/pvftormd Rockwell 4 > ";
// Appliances from 010212 on take 8000 samples per second at 8 bits.
constexpr unsigned kFunctionFineVoice = 11;

constexpr char kInstaller[] = "setup.exe";
constexpr char kSignedInstaller[] = "setup.exe.gpg";
constexpr char kKeyringName[] = "update-keyring.gpg";

std::string text(unsigned id) {
    return fax::platform::loadString(id);
}

// Returns false like the other fail helpers, so that a caller can set the error and leave in one
// statement.
bool failBackup(unsigned detail) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_UPGRADE,
                                 text(fax::strid::BACKUP_FAILED), text(detail));
    return false;
}

bool failUpgrade() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_UPGRADE, fax::strid::UPGRADE_FAILED,
                                 "");
    return false;
}

bool failOldFiles() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::CANNOT_DELETE_OLD_FILE,
                                 "");
    return false;
}

// Names that go into the appliance's install script: letters, digits, "_", "-" and "." only,
// so that no name can change what the script does.
bool isPlainName(const std::string& name) {
    if (name.empty() || name.front() == '-' || name.front() == '.')
        return false;
    // The loop variable is unsigned because isalnum is undefined for negative values, which a
    // plain char may hold for bytes above 127.
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

// Errors are dropped, so a file that is not there is no failure.
void removeFile(const fs::path& file) {
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                    ec);
    fs::remove(file, ec);
}

bool writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushed before the test: an error on buffered bytes would otherwise show up only in the
    // destructor, where nobody sees it.
    out.flush();
    if (!out) {
        FaxErrorHelper::setSystemException();
        return false;
    }
    return true;
}

// Gives up an archive without writing it, which is what every early return of the package build
// needs.
struct ZipCloser {
    void operator()(zip_t* archive) const { zipLibrary()->discard(archive); }
};

bool failZip(zip_t* archive, const std::string& what) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, zipLibrary()->strerror(archive), what);
    return false;
}

// The source covers the whole file (start 0, length -1), but libzip reads it only when the archive
// is closed. The file must therefore stay on disk, unchanged, until then.
bool addToZip(zip_t* archive, const fs::path& file, const std::string& entry) {
    const auto* api = zipLibrary();
    zip_source_t* source = api->sourceFile(archive, file.c_str(), 0, -1);
    if (source == nullptr)
        return failZip(archive, file.string());
    if (api->fileAdd(archive, entry.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // A successful fileAdd takes over the source; after a failed one it still belongs to this
        // function and has to be freed here.
        api->sourceFree(source);
        return failZip(archive, entry);
    }
    return true;
}

void reportProgress(IFaxShell* shell, int current, const std::string& caption,
                    const std::string& message, int keepShown) {
    if (shell != nullptr)
        shell->onProgress(current, 0, caption, message, keepShown);
}

// Empty when the program's own place is unknown: every download is then refused.
std::string defaultKeyring() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !program.is_absolute())
        return {};
    return (program.parent_path() / kKeyringName).string();
}

// Reads what the program wrote so far, so that it never blocks on a full pipe.
void drain(int fd) {
    // Needs a non-blocking descriptor: read then returns -1 once the pipe is empty and the loop
    // ends. On a blocking one it would hang until the program writes more or exits.
    char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

// The wait is kept as a reference, so the owner's function object must outlive this one; a
// temporary passed here would dangle.
CMaintenanceJobs::CMaintenanceJobs(CServerConnection* connection, const Wait& wait)
    : CServerAccess(connection),
      m_wait(wait),
      m_tftp("tftp"),
      m_keyring(defaultKeyring()),
      m_launch([](const std::string& installer) {
          return fax::platform::startProcess({installer}).started;
      }) {}

bool CMaintenanceJobs::lastLogLine(const std::string& path, std::string& line) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        FaxErrorHelper::setSystemException();
        return false;
    }
    line.clear();
    // Each line with content replaces the one before: "started", "failed " and a blank line give
    // "failed".
    for (std::string read; std::getline(in, read);) {
        std::string trimmed = fax::text::trim(read);
        if (!trimmed.empty())
            line = std::move(trimmed);
    }
    return true;
}

// The log is deleted on the appliance because upgrade takes its mere presence as the end of the
// job; one left behind would end the next upgrade at its first poll. The local copy stays for the
// user even when the job failed.
bool CMaintenanceJobs::fetchLog(const std::string& serverPath, const std::string& localPath) {
    if (!retrieveFile(serverPath, localPath, false, CServerConnection::TEXT_DOWNLOAD_BYTES) ||
        !deleteFile(serverPath))
        return false;
    std::string last;
    if (!lastLogLine(localPath, last))
        return false;
    // The word is matched in lower case anywhere in the last line. A log with no content has an
    // empty last line and counts as success.
    return last.find("failed") == std::string::npos;
}

bool CMaintenanceJobs::backup(const IFaxHost::BACKUP_PARAM& job) {
    // The kind indexes the command table below, so anything outside 0 to 3 has to stop here.
    if (job.kind < 0 || job.kind > 3)
        return false;
    IFaxConnectConfig* account = getConnectConfig();
    // A full disk is shown by the account itself.
    if (job.kind == 2 &&
        (account == nullptr || !account->supportsFunction(IFaxConnectConfig::FUNCTION_DISK_SPACE)))
        return false;
    if (!m_wait(kFirstWaitSeconds))
        return failBackup(fax::strid::TIMED_PROCESSING_FAILED);
    if (!execute(kBackupCommands[job.kind], 200))
        return false;
    for (int poll = 1; poll < kPollLimit; ++poll) {
        if (!m_wait(kPollSeconds))
            return failBackup(fax::strid::TIMED_PROCESSING_FAILED);
        if (!findFile(kServerTmp, kBackupArchive))
            continue;
        // The archive's presence is the sign that the backup is done, so it is deleted after the
        // fetch; otherwise the next backup would pick up this one's archive. The log is fetched
        // last, and its verdict is the result of the job.
        if (!retrieveFile(kServerBackupArchive, job.archivePath, false, kArchiveBytes) ||
            !deleteFile(kServerBackupArchive))
            return false;
        return fetchLog(kServerBackupLog, job.logPath);
    }
    return failBackup(fax::strid::BACKUP_TIMED_OUT);
}

bool CMaintenanceJobs::upgrade(IFaxHost::UPGRADE_PARAM& job) {
    // A path given in the job wins over its voice files. The build writes the new path into the
    // job, so the test that follows catches only a job with neither path nor voice files.
    if (job.packagePath.empty() && !job.voiceFiles.empty() && !buildVoicePackage(job))
        return false;
    if (job.packagePath.empty()) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FOLDER_ARGUMENT,
                                     "");
        return false;
    }
    const std::string& package = job.packagePath;
    // The length test keeps size() - 3 from wrapping around, which would make compare throw. The
    // ending is matched in lower case only and selects both the name on the appliance and the
    // command, which must agree.
    const bool encrypted =
        package.size() >= 3 && package.compare(package.size() - 3, 3, "cyt") == 0;
    std::string serverPath = encrypted ? "/tmp/upgrade.zip.cyt" : "/tmp/upgrade.zip";
    const std::string command =
        encrypted ? "site upgrade upgrade.zip.cyt" : "site upgrade upgrade.zip";
    if (!m_wait(kFirstWaitSeconds))
        return failUpgrade();
    // The package goes first, since the command names the file that was just stored.
    if (!storeFile(package, serverPath, true, nullptr) || !execute(command, 200))
        return false;
    for (int poll = 1; poll < kPollLimit; ++poll) {
        if (!m_wait(kPollSeconds))
            return failUpgrade();
        // The appliance may be restarting: a scope that does not open waits for the next poll.
        auto scope = logon(0);
        // The scope stays open until the end of this pass, so the log is also fetched and deleted
        // under it.
        if (!scope->isOpen() || !findFile(kServerTmp, kUpgradeLog))
            continue;
        return fetchLog(kServerUpgradeLog, job.logPath);
    }
    return failUpgrade();
}

bool CMaintenanceJobs::buildVoicePackage(IFaxHost::UPGRADE_PARAM& job) {
    const fs::path temp = CFaxAppUtils::getLocalTempDir();
    const fs::path package = temp / kPackageName;
    const fs::path work = temp / kWorkFolder;
    const fs::path messages = work / "voice" / "messages";
    job.packagePath = package.string();

    std::error_code ec;
    fs::create_directories(temp, ec);
    fs::remove(package, ec);
    // Removing a package that does not exist sets no error, so only a failed removal or a file
    // that is still there ends the build.
    if (ec || fs::exists(package, ec))
        return failOldFiles();
    // What an earlier build left behind goes first.
    if (fs::exists(work, ec) && !CFaxAppUtils::RecursiveDeleteDir(work.string()))
        return failOldFiles();
    // create_directories also returns false when the folder already exists, hence the second test.
    if (!fs::create_directories(messages, ec) && !fs::is_directory(messages, ec))
        return failOldFiles();

    const auto* zip = zipLibrary();
    if (!zip) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::platform::zipLibraryFailure(),
                                     package.string());
        return false;
    }
    int zipError = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip->open(package.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError));
    if (!archive) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, zip->errorText(zipError),
                                     package.string());
        return false;
    }

    // Two texts grow side by side in the loop: the list of files to unpack below TO_DIR, and the
    // script that converts or removes prompts once they are there.
    std::string files = "#! /bin/sh\n#\nTO_DIR=/var/spool\nTO_FILES=\"";
    std::string script = "#! /bin/sh\n\ncd /var/spool/voice/messages\n";
    const std::string version = "fromver=*\ntover=*\n";
    IFaxConnectConfig* account = getConnectConfig();
    // Without an account the older converter is used.
    const bool fine = account != nullptr && account->supportsFunction(kFunctionFineVoice);

    for (const IFaxHost::VOICE_FILE_DATA& voice : job.voiceFiles) {
        if (voice.prompt < 0 || voice.prompt > 3 ||
            (voice.port != "any" && !isPlainName(voice.port))) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         fax::strid::BAD_FOLDER_ARGUMENT, voice.port);
            return false;
        }
        // Prompt 1 for port "ttyS0" gives "dial_zh.wav.ttyS0" and "dial_zh.rmd.ttyS0"; port "any"
        // gives the plain "dial_zh.wav" and "dial_zh.rmd".
        const std::string suffix = voice.port == "any" ? "" : "." + voice.port;
        const std::string stem = kPromptStems[voice.prompt];
        const std::string serverFile = stem + ".rmd" + suffix;
        const std::string wave = stem + ".wav" + suffix;
        // No source means that the prompt is to be removed: the script deletes it on the appliance
        // and nothing is packed.
        if (voice.source.empty()) {
            script += "rm -f " + serverFile + "\n";
            continue;
        }
        const fs::path copy = messages / wave;
        if (!fs::copy_file(voice.source, copy, fs::copy_options::overwrite_existing, ec)) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         text(fax::strid::CANNOT_COPY_FILE) + voice.source, "");
            return false;
        }
        files += kVolumeFiles + wave + " ";
        // For "fax_zh.wav" the script pipes the wave through the speed and format converters into
        // "fax_zh.rmd" and then deletes the wave, which is needed only for the conversion.
        script += "/usr/local/bin/wavtopvf " + wave + (fine ? kNewConverter : kOldConverter) +
                  serverFile + "\nrm -f " + wave + "\n";
        if (!addToZip(archive.get(), copy, kMessagesEntry + wave))
            return false;
    }
    // Takes off the blank after the last name. Without any wave the text ends in the opening
    // quote, so nothing is cut and the list becomes TO_FILES="".
    if (!files.empty() && files.back() == ' ')
        files.pop_back();
    files += "\"\n";

    const std::pair<const char*, const std::string*> texts[] = {
        {"files", &files}, {"upgrade", &script}, {"version", &version}};
    for (const auto& [name, bytes] : texts) {
        if (!writeBytes(work / name, *bytes) ||
            !addToZip(archive.get(), work / name, std::string(kWorkFolder) + "/" + name))
            return false;
    }
    // Closing is what writes the package. When it fails the archive stays open, so its error text
    // can still be read and the unique_ptr discards it afterwards.
    if (zip->close(archive.get()) != 0)
        return failZip(archive.get(), package.string());
    // zip_close freed the archive: nothing is left to discard.
    static_cast<void>(archive.release());
    // Only now may the work folder go, since closing the archive read the files in it. Leftovers
    // are no failure: the next build clears them first.
    CFaxAppUtils::RecursiveDeleteDir(work.string());
    fs::remove(work, ec);
    return true;
}

// The result tells only whether the wait ran through; a client that could not be started gives
// true with started false, so the caller has to test both.
bool CMaintenanceJobs::download(const std::string& server, const std::string& file,
                                const std::string& downloadPath, bool& started) {
    // "host" or "host:port".
    std::vector<std::string> argv = {m_tftp, "-m", "binary"};
    const std::size_t colon = server.rfind(':');
    // "updates:1069" becomes the two arguments "updates" and "1069". With nothing or anything but
    // digits after the last colon, the text is passed on whole as the host.
    if (colon != std::string::npos && colon + 1 < server.size() &&
        server.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        argv.push_back(server.substr(0, colon));
        argv.push_back(server.substr(colon + 1));
    } else {
        argv.push_back(server);
    }
    // "-c" comes after host and port because the client takes all that follows it as the command
    // to run.
    for (const char* word : {"-c", "get"})
        argv.push_back(word);
    argv.push_back(file);
    argv.push_back(downloadPath);

    int output = -1;
    fax::platform::SpawnOptions options;
    options.outputFd = &output;
    const fax::platform::SpawnResult run = fax::platform::startProcess(argv, options);
    started = run.started;
    if (!run.started) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, run.error, m_tftp);
        return true;
    }
    // Adds the flag to those already set; drain relies on it.
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
    bool waited = true;
    for (;;) {
        if (!m_wait(1)) {
            // The client is told to stop and is waited for, so that no child process is left
            // behind.
            kill(run.pid, SIGTERM);
            fax::platform::waitProcess(run.pid, -1);
            waited = false;
            break;
        }
        drain(output);
        int status = 0;
        // Zero means that the client is still running. The exit status is not used, since the
        // caller judges the download by its signature.
        if (waitpid(run.pid, &status, WNOHANG) != 0)
            break;
    }
    close(output);
    return waited;
}

bool CMaintenanceJobs::verify(const std::string& downloadPath, const std::string& target) {
    std::error_code ec;
    if (m_keyring.empty() || !fs::is_regular_file(downloadPath, ec))
        return false;
    fax::platform::SpawnOptions options;
    options.wait = true;
    std::string output;
    options.output = &output;
    const fax::platform::SpawnResult check = fax::platform::startProcess(
        {"gpgv", "--quiet", "--keyring", m_keyring, "--output", target, downloadPath}, options);
    // All three are needed: gpgv ended by itself, accepted the signature, and left the signed
    // content at target.
    return check.exited && check.exitCode == 0 && fs::is_regular_file(target, ec);
}

bool CMaintenanceJobs::clientUpdate(
    IFaxShell* shell, const std::function<std::optional<std::string>()>& serverOffer) {
    const std::string own = CFaxAppUtils::GetCurrentFileVersion();
    IFaxConnectConfig* account = getConnectConfig();
    if (account == nullptr)
        return false;
    // The offer has to reach the account before getClientUpgrade is asked, as that answer decides
    // whether there is anything to offer.
    if (account->hasFeature(IFaxConnectConfig::FEATURE_UPDATE_OFFER_ON_SERVER)) {
        if (const std::optional<std::string> offer = serverOffer())
            account->onServerReply(IFaxConnectConfig::REPLY_CLIENT_UPDATE, *offer);
    }
    std::string version;
    std::string server;
    std::string file;
    if (!account->getClientUpgrade(own, version, server, file))
        return false;
    if (shell == nullptr)
        return false;
    const std::string question =
        fax::text::formatText(text(fax::strid::CLIENT_UPDATE_QUESTION), {version});
    if (shell->showMessage(question.c_str(), 0, MB_YESNO, -1) != IDYES)
        return true;
    reportProgress(shell, -1, text(fax::strid::DOWNLOADING_UPDATE), "", 0);

    const fs::path temp = CFaxAppUtils::getLocalTempDir();
    std::error_code ec;
    fs::create_directories(temp, ec);
    const fs::path target = temp / kInstaller;
    const fs::path signedFile = temp / kSignedInstaller;
    // Both files go before the download. If the transfer then brought nothing, a signed file from
    // an earlier run would otherwise pass the check as the new one.
    removeFile(target);
    removeFile(signedFile);

    bool started = false;
    if (!download(server, file, signedFile.string(), started) || !started) {
        removeFile(signedFile);
        return false;
    }
    // Only a download signed with a key the client ships is ever run.
    if (!verify(signedFile.string(), target.string())) {
        removeFile(signedFile);
        removeFile(target);
        reportProgress(shell, 0, "", text(fax::strid::UPDATE_DOWNLOAD_FAILED), 1);
        return false;
    }
    removeFile(signedFile);
    reportProgress(shell, 0, "", text(fax::strid::UPDATE_DOWNLOADED), 0);
    // The file was written by gpgv as plain data, so it needs the execute right before it can be
    // started.
    fs::permissions(target, fs::perms::owner_exec, fs::perm_options::add, ec);
    if (!m_launch(target.string())) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::UPDATE_DOWNLOAD_FAILED,
                                     target.string());
        return false;
    }
    // Reached only when the installer runs; a failed start leaves the client open.
    if (m_quit)
        m_quit();
    return true;
}

bool CMaintenanceJobs::abort(const std::string& what) {
    return execute("ABOR " + what, 200);
}
