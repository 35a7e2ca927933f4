/*
 * Runs a private cupsd in a temporary folder and points this process at it through CUPS_SERVER.
 * start() writes the configuration, links the machine's CUPS programs into a folder of its own,
 * launches the daemon through resume() and only then switches the environment. Queues and the
 * capture backend are added after that, since lpadmin finds the server by the inherited variable
 * and the backend goes into the private folder. stop() undoes all this, with a non-empty dir_ as
 * the sign that there is something to undo.
 */
#include "tests/peers/cupsserver.h"

#include <cups/cups.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace faxtest {
namespace {

const char* const kCupsd = "/usr/sbin/cupsd";
const char* const kLpadmin = "/usr/sbin/lpadmin";
const char* const kServerBin = "/usr/lib/cups";

// A private program folder: links to this machine's programs, a backend/ folder of its own.
void linkServerBin(const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(to / "backend", ec);
    for (const auto& entry : fs::directory_iterator(kServerBin, ec)) {
        // The backend folder is a real one with a link for each program, so that addCaptureBackend
        // can add a file without touching the machine's folder. Other entries are linked whole.
        if (entry.path().filename() != "backend") {
            fs::create_directory_symlink(entry.path(), to / entry.path().filename(), ec);
            continue;
        }
        for (const auto& backend : fs::directory_iterator(entry.path(), ec))
            fs::create_symlink(backend.path(), to / "backend" / backend.path().filename(), ec);
    }
}

int run(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execv needs a null pointer at the end of the list, and takes args[0] as a path without
        // searching PATH. If it fails, _exit ends the child without running the exit handlers
        // inherited from the test.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and counts as -1, so callers need only compare
    // with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string CupsServer::unavailableReason() {
    if (::access(kCupsd, X_OK) != 0 || ::access(kLpadmin, X_OK) != 0)
        return "cupsd and lpadmin are not installed (cups-daemon, cups-client)";
    return {};
}

CupsServer::~CupsServer() {
    stop();
}

bool CupsServer::start(std::string* error) {
    if (std::string why = unavailableReason(); !why.empty()) {
        *error = why;
        return false;
    }
    char tmpl[] = "/tmp/faxcups-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        *error = "no temporary folder";
        return false;
    }
    // Set before the later steps, so that stop() removes the folder even when one of them fails.
    dir_ = tmpl;
    // Filters run as CUPS's own user and read the spooled documents below.
    std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    socket_ = dir_ / "cups.sock";
    for (const char* sub : {"root", "state", "cache", "spool", "log"})
        std::filesystem::create_directories(dir_ / sub);
    const std::string d = dir_.string();
    // The socket is the only Listen line, so no network port is opened. "Order deny,allow" without
    // further rules allows every operation, and no login is asked for.
    std::ofstream(dir_ / "root/cupsd.conf")
        << "Listen " << socket_.string() << "\nLogLevel warn\nDefaultAuthType None\n"
        << "WebInterface No\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    linkServerBin(serverBin());
    // FileDevice lets addQueue use a file: device. The temporary stream closes at the end of the
    // statement, so the text is on disk before the loop below opens the file again to append.
    std::ofstream(dir_ / "root/cups-files.conf")
        << "ServerRoot " << d << "/root\nStateDir " << d << "/state\nCacheDir " << d
        << "/cache\nRequestRoot " << d << "/spool\nTempDir " << d << "/spool\nErrorLog " << d
        << "/log/error_log\nAccessLog " << d << "/log/access_log\nPageLog " << d
        << "/log/page_log\nFileDevice Yes\nPrintcap " << d << "/printcap\nServerBin " << d
        << "/serverbin\n";
    // cupsd reads these lines when it starts, so a variable set later does not reach the jobs of
    // the running daemon.
    for (const auto& [name, value] : jobEnv_)
        std::ofstream(dir_ / "root/cups-files.conf", std::ios::app)
            << "SetEnv " << name << " " << value << "\n";
    if (!resume(error))
        return false;
    if (const char* old = std::getenv("CUPS_SERVER")) {
        hadServer_ = true;
        // Copied, because the setenv below may invalidate the pointer that getenv returned.
        savedServer_ = old;
    }
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    // libcups keeps the server it last used for this thread: an earlier test's is gone.
    cupsSetServer(nullptr);
    return true;
}

std::vector<std::string> CupsServer::daemonCommand() const {
    const std::string d = dir_.string();
    // -f keeps cupsd in the foreground, so the process started is the daemon itself and can be
    // stopped directly.
    return {kCupsd, "-f", "-c", d + "/root/cupsd.conf", "-s", d + "/root/cups-files.conf"};
}

void CupsServer::pause() {
    cupsd_.stop();
}

bool CupsServer::resume(std::string* error) {
    std::error_code ec;
    std::filesystem::remove(socket_, ec);  // a stale one would look like a server up
    if (!cupsd_.start(daemonCommand(), dir_ / "log/cupsd.out", error))
        return false;
    // Waits up to 200 times 25 ms, about 5 seconds, for the socket file to appear.
    for (int i = 0; i < 200 && !std::filesystem::exists(socket_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!std::filesystem::exists(socket_)) {
        *error = "cupsd did not open its socket (see " + dir_.string() + "/log)";
        return false;
    }
    return true;
}

void CupsServer::stop() {
    if (dir_.empty())
        return;
    cupsd_.stop();
    if (hadServer_)
        ::setenv("CUPS_SERVER", savedServer_.c_str(), 1);
    else
        ::unsetenv("CUPS_SERVER");
    // Makes libcups forget the private socket for this thread, so its next use looks up the server
    // anew.
    cupsSetServer(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
}

bool CupsServer::addQueue(const std::string& name,
                          const std::map<std::string, std::string>& options, std::string* error) {
    // -E after -p enables the queue and lets it accept jobs; before -p it would ask for encryption
    // instead.
    std::vector<std::string> argv = {kLpadmin, "-p", name, "-E", "-v", "file:///dev/null"};
    for (const auto& [option, value] : options) {
        argv.push_back("-o");
        // The option media with value A4 becomes "-o media-default=A4".
        argv.push_back(option + "-default=" + value);
    }
    if (run(argv) != 0) {
        *error = "lpadmin could not add " + name;
        return false;
    }
    return true;
}

bool CupsServer::addCaptureBackend(const std::filesystem::path& folder, const std::string& fileName,
                                   std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Jobs may run as another user, who must be able to write here. A missing folder makes this
    // call fail too, so the check below catches it.
    fs::permissions(folder, fs::perms::all, ec);
    if (ec) {
        *error = "no job folder " + folder.string() + ": " + ec.message();
        return false;
    }
    const fs::path backend = serverBin() / "backend/capture";
    std::ofstream out(backend, std::ios::binary | std::ios::trunc);
    // Called without arguments, a backend must list its devices. For a job, the sixth argument
    // names the document, or else it comes on standard input. The shell expands fileName in the
    // assignment: "$PRINTER-$1.pdf" for job 12 of queue office gives office-12.pdf. Writing to a
    // .part file and renaming it keeps a waiting test from seeing half a document.
    out << "#!/bin/sh\n"
           "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
           "out="
        << folder.string() << "/" << fileName
        << "\n"
           "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out.part\" && mv "
           "\"$out.part\" \"$out\"\n";
    // Closing first flushes the script, so a failed write shows in the test of out below. chmod is
    // needed because a new stream file is not executable.
    out.close();
    if (!out || ::chmod(backend.c_str(), 0700) != 0) {
        *error = "could not write the backend " + backend.string();
        return false;
    }
    return true;
}

}  // namespace faxtest
