/*
 * Sets up and removes the fax printers according to the command line that InitInstance reads.
 * RunInstall goes from the backend program to the server policy and queues, then to the desktop
 * entry, the data folder and the recorded install root. The order counts: a queue refers to both
 * the backend and the policy. Most steps report trouble on stderr and let the rest go on, so
 * m_printersReady carries the printers' result to the exit code. As root, the data folder is made
 * in a forked child that takes on the user's identity, while the parent stays root for the
 * remaining steps.
 */
#include "print/firstrun/faxfirstrunapp.h"

#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "faxsettingshelper.h"
#include "platform/commandswitches.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kInstallKey = "Software\\Ternwick\\FaxDesk";
// Serves as the backend's file name and as the scheme of the queues' device URIs. CUPS finds the
// backend by that scheme, so the two must stay equal.
constexpr const char* kBackend = "faxdesk";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
// A resource path on the print server, fetched and stored over HTTP, not a local file name.
constexpr const char* kCupsConf = "/admin/conf/cupsd.conf";
// Must match the first line of kPolicy exactly: withoutCupsPolicy finds an installed block by it,
// and a mismatch would add one more block with each install.
constexpr const char* kPolicyBegin = "<Policy faxdesk>";
// How long a print server that reloads its configuration is waited for.
constexpr auto kReloadWait = std::chrono::seconds(30);

// The fax queues' policy. A job is created only for a user who proved the name the job carries:
// over the local socket the server checks the peer's credentials, so local printing asks for no
// password, while a job in another user's name is refused. The rest is the default policy.
constexpr const char* kPolicy = R"(<Policy faxdesk>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    AuthType Basic
    Require valid-user
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job CUPS-Get-Document>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Pause-Printer Resume-Printer Enable-Printer Disable-Printer Pause-Printer-After-Current-Job Hold-New-Jobs Release-Held-New-Jobs Deactivate-Printer Activate-Printer Restart-Printer Shutdown-Printer Startup-Printer Promote-Job Schedule-Job-After Cancel-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Cancel-Job CUPS-Authenticate-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
)";

// An empty folder becomes "/".
std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return value && *value ? std::string(value) : fallback;
}

// A desktop-entry argument in double quotes.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // These four characters keep a special meaning inside double quotes, so each gets a
        // backslash: a$b becomes "a\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Copies the folder `from` into `to`, replacing files that exist; a missing source is skipped.
void copyFolder(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec))
        return;
    fs::create_directories(to, ec);
    // Errors are told on stderr but not returned, so a caller goes on after an incomplete copy.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec)
        std::fprintf(stderr, "%s: %s\n", to.c_str(), ec.message().c_str());
}

// The user who ran the installer through sudo or pkexec; null for root or nobody known.
const passwd* invokingUser() {
    const passwd* user = nullptr;
    // SUDO_USER comes first: when it is set, PKEXEC_UID is not consulted, even if the name is
    // unknown.
    if (const char* name = std::getenv("SUDO_USER"); name && *name)
        user = ::getpwnam(name);
    else if (const char* uid = std::getenv("PKEXEC_UID"); uid && *uid)
        user = ::getpwuid(static_cast<uid_t>(fax::text::toInt(uid)));
    return user && user->pw_uid != 0 ? user : nullptr;
}

// A connection of its own to the print server (CUPS_SERVER or the local socket): the process's
// default one would stay open, and be shared with children that run as other users.
struct CupsConnection {
    // Connects as the object is made, waiting at most 30000 ms; on failure http is null, which the
    // user of the object has to test.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    CupsConnection() = default;
    // Copying is forbidden because two objects would close the same connection.
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;
    ~CupsConnection() {
        if (http)
            httpClose(http);
    }
};

// The print server's configuration file, read and written through its administration
// interface. False with the reason on stderr.
bool getCupsConf(http_t* http, std::string& text) {
    // mkstemp writes the final name into this array, so it has to be a writable copy and not a
    // string literal.
    char name[] = "/tmp/faxfirstrun-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return false;
    const http_status_t status = cupsGetFd(http, kCupsConf, fd);
    ::close(fd);
    if (status == HTTP_STATUS_OK) {
        std::ifstream in(name, std::ios::binary);
        // The caller's text is replaced only after a successful download; on failure it stays as
        // it was.
        text.assign(std::istreambuf_iterator<char>(in), {});
    } else {
        std::fprintf(stderr, "the print server's configuration cannot be read: %s\n",
                     cupsLastErrorString());
    }
    ::unlink(name);
    return status == HTTP_STATUS_OK;
}

bool putCupsConf(http_t* http, const std::string& text) {
    char name[] = "/tmp/faxfirstrun-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return false;
    // A short write counts as failure: the upload is then skipped, so a truncated configuration
    // does not reach the server.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::lseek(fd, 0, SEEK_SET);
    const http_status_t status = written ? cupsPutFd(http, kCupsConf, fd) : HTTP_STATUS_ERROR;
    ::close(fd);
    ::unlink(name);
    // The server may answer an upload with either code, Created or OK.
    if (status != HTTP_STATUS_CREATED && status != HTTP_STATUS_OK) {
        std::fprintf(stderr, "the print server's configuration cannot be written: %s\n",
                     cupsLastErrorString());
        return false;
    }
    return true;
}

}  // namespace

std::string CFaxFirstRunApp::cupsPolicy() {
    return kPolicy;
}

// Cuts out each block that starts with kPolicyBegin, so several copies left in the file all go.
// Text before and after stays: "A", the block and "B" on lines of their own become "A" and "B".
// The search ends because each pass erases the marker it found.
std::string CFaxFirstRunApp::withoutCupsPolicy(const std::string& conf) {
    std::string text = conf;
    for (std::size_t begin; (begin = text.find(kPolicyBegin)) != std::string::npos;) {
        std::size_t end = text.find("</Policy>", begin);
        // 9 is the length of "</Policy>". A block without its closing line is removed up to the
        // end of the text.
        end = end == std::string::npos ? text.size() : end + 9;
        if (end < text.size() && text[end] == '\n')
            ++end;
        text.erase(begin, end - begin);
    }
    return text;
}

// The old block is removed before the current one is appended, so a repeated install leaves one
// block, at the end. If it was there already and unchanged, the result equals the input.
std::string CFaxFirstRunApp::withCupsPolicy(const std::string& conf) {
    std::string text = withoutCupsPolicy(conf);
    // Without this newline the policy's first line would be glued to an unfinished last line of
    // the file.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return text + kPolicy;
}

bool CFaxFirstRunApp::changeCupsPolicy(bool add) {
    const CupsConnection server;
    if (!server.http) {
        std::fprintf(stderr, "the print server cannot be reached: %s\n", cupsLastErrorString());
        return false;
    }
    std::string conf;
    if (!getCupsConf(server.http, conf))
        return false;
    const std::string changed = add ? withCupsPolicy(conf) : withoutCupsPolicy(conf);
    // An unchanged configuration is not uploaded, which spares the server a needless restart.
    return changed == conf || putCupsConf(server.http, changed);
}

// Returns the process's exit code. A bare call installs. Otherwise -S is handled first and -R then
// decides what follows: "installafter" and "uninstall" keep the install from running, while
// another or no -R value lets it run when the mode is not empty.
int CFaxFirstRunApp::InitInstance(int argc, const char* const* argv) {
    CCommandSwitches switches;
    if (switches.parse(argc, argv) == 0)
        return RunInstall() && m_printersReady ? 0 : 1;
    // The fallback "2" is neither 0 nor 1, so RegisterShellVerb changes nothing, yet the mode is
    // not empty and the install below still runs.
    const std::string mode = switches.valueOrDefault("-S", 0, "2");
    if (!mode.empty())
        RegisterShellVerb(fax::text::toInt(mode), switches.valueOrDefault("-S", 1, ""));
    std::string r = switches.valueOrDefault("-R", 0, "");
    // Goes through unsigned char because std::tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(r.begin(), r.end(), r.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (r == "installafter")
        SetShortcutRunAs(switches.valueOrDefault("-R", 1, ""),
                         switches.valueOrDefault("-R", 2, ""));
    else if (r == "uninstall")
        return RunUninstall() ? 0 : 1;
    else if (!mode.empty())
        return RunInstall() && m_printersReady ? 0 : 1;
    return 0;
}

std::string CFaxFirstRunApp::GetProgramFolder() {
    const std::string program = fax::platform::programPath();
    return program.empty() ? std::string() : withSlash(fs::path(program).parent_path().string());
}

std::string CFaxFirstRunApp::GetInstallRoot() {
    return fax::platform::installRoot();
}

std::string CFaxFirstRunApp::windowsDir() {
    return envOr("windir", "/etc");
}

std::string CFaxFirstRunApp::systemDir() {
    // The fallback is a path fixed at build time; the variable "sysdir" redirects the backend's
    // folder for both install and uninstall.
    return envOr("sysdir", FAX_CUPS_SERVERBIN);
}

std::string CFaxFirstRunApp::desktopEntryPath() {
    std::string dirs = envOr("XDG_DATA_DIRS", "/usr/local/share");
    // Only the first folder of the list is used: "/a:/b" gives "/a". Without a colon, find returns
    // npos and the whole text is kept.
    dirs = dirs.substr(0, dirs.find(':'));
    return withSlash(dirs) + "applications/faxdesk-send.desktop";
}

// Splits the resource text at "|" and drops empty parts, so "A||B" gives A and B. The order
// matters: InstallPrinters treats the second name as the printer whose jobs are taken.
std::vector<std::string> CFaxFirstRunApp::printerNames() {
    std::vector<std::string> names;
    std::stringstream list(fax::platform::loadString(fax::strid::FAX_PRINTER_NAMES));
    for (std::string name; std::getline(list, name, '|');)
        if (!name.empty())
            names.push_back(name);
    return names;
}

// Looks the extension up in the system's type table, with or without its leading dot and
// regardless of case. The result is empty when the extension is empty, the table cannot be read or
// no line lists it; RegisterShellVerb then does nothing.
std::string CFaxFirstRunApp::mimeTypeOf(const std::string& extension) {
    std::string ext = extension;
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    if (ext.empty())
        return {};
    std::ifstream types("/etc/mime.types");
    for (std::string line; std::getline(types, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string type, word;
        // The first word of a line is the type and the others are its extensions: for "text/plain
        // asc txt", both "asc" and "txt" give "text/plain". The first line that matches wins.
        words >> type;
        while (words >> word)
            if (fax::text::equalsNoCase(word, ext))
                return type;
    }
    return {};
}

bool CFaxFirstRunApp::GrantUsersFullControl(const std::string&) {
    return true;
}

int CFaxFirstRunApp::SetShortcutRunAs(const std::string&, const std::string&) {
    return -1;
}

bool CFaxFirstRunApp::WriteTextToFile(const std::string& path, const std::string& text) {
    const auto saved = fax::platform::saveFile(path, text, {0644, true});
    if (!saved)
        std::fprintf(stderr, "%s\n", saved.message(path).c_str());
    return static_cast<bool>(saved);
}

// Records the root twice: in the path file, from which the print driver learns where the notifier
// lies, and in the machine registry.
void CFaxFirstRunApp::WriteInstallRoot(const std::string& valueName,
                                       const std::string& installRoot) {
    // A failed write is told on stderr; the registry below still gets the root.
    static_cast<void>(WriteTextToFile(windowsDir() + "/faxDesk", installRoot));
    // An empty root is stored in the registry as one space, while the path file gets it unchanged.
    if (!fax::platform::registry().setString(fax::platform::RegRoot::LocalMachine, kInstallKey,
                                             valueName, installRoot.empty() ? " " : installRoot))
        std::fprintf(stderr, "the machine registry cannot be written\n");
}

void CFaxFirstRunApp::CopyStampFiles(const std::string& dataFolder) {
    const fs::path stamps = fs::path(dataFolder) / "data/Person/Stamp";
    std::error_code ec;
    fs::create_directories(stamps, ec);
    // Unlike the data files that SetUpDataFolder copies from the program's folder, the stamp texts
    // come from the install root.
    copyFolder(fs::path(GetInstallRoot()) / "data/Person/Stamp/text", stamps / "text");
}

// Runs lpadmin and waits up to 60000 ms. A run that was cut short or ended with a code other than
// 0 is a failure; quiet suppresses the message for callers that try again.
bool CFaxFirstRunApp::runLpadmin(const std::vector<std::string>& args, bool quiet) {
    std::vector<std::string> argv = {kLpadmin};
    argv.insert(argv.end(), args.begin(), args.end());
    fax::platform::SpawnOptions wait;
    wait.wait = true;
    wait.timeoutMs = 60000;
    const auto run = fax::platform::startProcess(argv, wait);
    if (!run.exited || run.exitCode != 0) {
        if (!quiet)
            std::fprintf(stderr, "lpadmin %s failed\n", args.empty() ? "" : args[0].c_str());
        return false;
    }
    return true;
}

// The policy goes in first because each queue names it in printer-op-policy. One printer that
// cannot be added does not stop the others, but makes the result false.
bool CFaxFirstRunApp::InstallPrinters() {
    const std::string root = GetInstallRoot();
    if (!changeCupsPolicy(true)) {
        std::fprintf(stderr,
                     "the fax printers are not installed: the print server cannot be "
                     "reached or changed (is CUPS running?)\n");
        return false;
    }
    bool ready = true;
    // The client takes the jobs of the second printer; the backend cancels those of the first
    // (the fax engine's) at once, naming the second.
    const std::vector<std::string> names = printerNames();
    // With fewer than two names this stays empty, no FaxPrinter option is set and the backend
    // turns no queue's jobs away on that ground.
    const std::string takenBy = names.size() > 1 ? names[1] : std::string();
    for (const std::string& name : names) {
        std::vector<std::string> args = {"-p",
                                         name,
                                         "-E",
                                         "-v",
                                         std::string(kBackend) + ":/" + name,
                                         "-P",
                                         root + "share/faxdesk/faxdesk.ppd",
                                         "-o",
                                         "printer-is-shared=false",
                                         "-o",
                                         "printer-op-policy=faxdesk",
                                         "-o",
                                         "Application-default=" + root + "bin/FaxDesk"};
        // CUPS passes a queue's "FaxPrinter-default" to the backend as the job option
        // "FaxPrinter", where it is compared with the queue's own name.
        if (!takenBy.empty())
            args.insert(args.end(), {"-o", "FaxPrinter-default=" + takenBy});
        // The server reloads its configuration after the policy changed: it is waited for.
        const auto until = std::chrono::steady_clock::now() + kReloadWait;
        bool added = false;
        // At least one attempt is made, then one every 250 ms or so until the time is up. The
        // limit is counted anew for each printer, and an attempt begun just before it may still
        // run for lpadmin's own time limit.
        while (!(added = runLpadmin(args, true)) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (!added)
            std::fprintf(stderr, "the fax printer %s could not be added (lpadmin -p failed)\n",
                         name.c_str());
        ready = ready && added;
    }
    return ready;
}

// Reads back the types the entry lists now, so that rewriting it does not lose them. A missing
// entry gives an empty list.
std::vector<std::string> CFaxFirstRunApp::desktopEntryMimeTypes() {
    std::ifstream entry(desktopEntryPath());
    std::vector<std::string> types;
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("MimeType=", 0) != 0)
            continue;
        // 9 is the length of "MimeType="; empty parts, such as one between two semicolons, are
        // dropped.
        std::stringstream list(line.substr(9));
        for (std::string type; std::getline(list, type, ';');)
            if (!type.empty())
                types.push_back(type);
    }
    return types;
}

// Writes the whole entry anew: of the old file only what the caller passes in mimeTypes survives.
bool CFaxFirstRunApp::writeDesktopEntry(const std::vector<std::string>& mimeTypes) {
    const std::string path = desktopEntryPath();
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    // The desktop replaces %f with the path of the chosen file. It stays outside the quotes, where
    // field codes are expanded.
    std::string text =
        "[Desktop Entry]\nType=Application\nName=FaxDesk\nIcon=document-send\n"
        "Exec=" +
        quoted(GetInstallRoot() + "bin/FaxDesk") + " -A %f -M 1\nMimeType=";
    for (const std::string& type : mimeTypes)
        text += type + ";";
    text += "\nNoDisplay=true\n";
    return WriteTextToFile(path, text);
}

// Mode 1 adds the extension's type to the desktop entry and mode 0 takes it out; another mode or
// an unknown extension leaves the file untouched.
void CFaxFirstRunApp::RegisterShellVerb(int mode, const std::string& extension) {
    const std::string type = mimeTypeOf(extension);
    if (type.empty() || (mode != 0 && mode != 1))
        return;
    std::vector<std::string> types = desktopEntryMimeTypes();
    // Removed in both modes, so adding a type twice still lists it once, at the end.
    types.erase(std::remove(types.begin(), types.end(), type), types.end());
    if (mode == 1)
        types.push_back(type);
    // A failed write is told on stderr and leaves the entry as it was.
    static_cast<void>(writeDesktopEntry(types));
}

// Returns true even when a step failed, so callers look at m_printersReady as well. Run again, it
// renews what is there.
bool CFaxFirstRunApp::RunInstall() {
    GrantUsersFullControl(windowsDir() + "/temp/");
    const std::string root = GetInstallRoot();

    // The backend runs as root (owner only), to hand each job over as its user.
    const std::string backendDir = systemDir() + "/backend";
    const std::string backend = backendDir + "/" + kBackend;
    std::error_code ec;
    fs::create_directories(backendDir, ec);
    if (auto copied = fax::platform::saveCopy(root + "lib/cups/backend/" + kBackend, backend))
        ::chmod(backend.c_str(), 0700);
    else
        std::fprintf(stderr, "%s\n", copied.message(backend).c_str());

    // The backend has to be in place by now, since the queues added here point to it.
    m_printersReady = InstallPrinters();

    // The machine values and install root folders the client expects, made here as root: an
    // ordinary user's start cannot write them.
    if (const std::string failed = FaxSettingsHelper::prepareInstallRoot(); !failed.empty())
        std::fprintf(stderr, "the install root is not prepared: %s\n", failed.c_str());

    // The desktop entry keeps the document types added to it before. A failed write is told on
    // stderr; the printers work without the entry.
    static_cast<void>(writeDesktopEntry(desktopEntryMimeTypes()));

    // The data folder belongs to a user: as root it is made for the user who called sudo or
    // pkexec, with that user's rights; else it is left to that user.
    if (::geteuid() != 0) {
        SetUpDataFolder(fax::platform::documentsDir());
    } else if (const passwd* user = invokingUser()) {
        // Copies the fields, but the strings stay in the storage of the getpw functions: no other
        // lookup may come between here and their use in SetUpUserData.
        const passwd copy = *user;
        SetUpUserData(copy);
    } else {
        std::fprintf(stderr, "no data folder made: run as a user, or with sudo from that user\n");
    }

    WriteInstallRoot("PATH", root);
    return true;
}

// Makes the "FaxDesk" folder under the documents folder and fills it with the delivered data. It
// works with the rights of the calling process, hence the detour through SetUpUserData when root
// installs.
bool CFaxFirstRunApp::SetUpDataFolder(const std::string& documents) {
    if (documents.empty())
        return false;
    std::error_code ec;
    const fs::path data = fs::path(documents) / "FaxDesk";
    fs::create_directories(data, ec);
    if (ec)
        return false;
    // An existing client configuration survives the copy.
    const fs::path config = data / "data/Person/fax.xml";
    const fs::path backup = data / "data/Person/fax.xml.bak";
    // The copy below replaces existing files, so the user's fax.xml is saved as fax.xml.bak first
    // and written back afterwards. The backup is not deleted.
    const bool hadConfig = fs::exists(config, ec);
    if (hadConfig) {
        // Without its backup the configuration is not copied over.
        if (const auto saved = fax::platform::saveCopy(config.string(), backup.string()); !saved) {
            std::fprintf(stderr, "%s\n", saved.message(backup.string()).c_str());
            return false;
        }
    }
    copyFolder(fs::path(GetProgramFolder()) / "data", data / "data");
    // If this fails, the delivered configuration may be in place; the message tells the user where
    // the old one lies.
    if (hadConfig) {
        if (const auto restored = fax::platform::saveCopy(backup.string(), config.string());
            !restored) {
            std::fprintf(stderr, "%s; the configuration is kept in %s\n",
                         restored.message(config.string()).c_str(), backup.c_str());
            return false;
        }
    }
    CopyStampFiles(data.string());
    return true;
}

// Runs SetUpDataFolder as the given user. Giving up root cannot be undone, so it happens in a
// child process; the parent still needs root to record the install root. Root itself and a home
// that is not an absolute path are refused.
bool CFaxFirstRunApp::SetUpUserData(const passwd& user) {
    if (user.pw_uid == 0 || !user.pw_dir || user.pw_dir[0] != '/')
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Groups come first and the uid last, because after setuid the process may no longer
        // change its groups. The closing setuid(0) has to fail: if root can be regained, the child
        // ends without touching a file.
        if (::initgroups(user.pw_name, user.pw_gid) != 0 || ::setgid(user.pw_gid) != 0 ||
            ::setuid(user.pw_uid) != 0 || ::setuid(0) == 0)
            ::_exit(2);
        // The user's folders come from their own home, not from root's environment.
        ::setenv("HOME", user.pw_dir, 1);
        // Values inherited from the installer's environment would otherwise point the lookup at
        // another user's folders.
        for (const char* name : {"XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME"})
            ::unsetenv(name);
        ::_exit(SetUpDataFolder(fax::platform::documentsDir()) ? 0 : 1);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then taken up again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // True only for a normal end with code 0; the child gives 2 when it could not change user and
    // 1 when the folder could not be made.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Removes the queues before the policy they name. The result covers these two steps only; the
// backend and the desktop entry are deleted without a report, and data folders, path file and
// registry value stay.
bool CFaxFirstRunApp::RunUninstall() {
    bool removed = true;
    for (const std::string& name : printerNames())
        removed = runLpadmin({"-x", name}) && removed;
    removed = changeCupsPolicy(false) && removed;
    std::error_code ec;
    fs::remove(systemDir() + "/backend/" + kBackend, ec);
    fs::remove(desktopEntryPath(), ec);
    return removed;
}
