/*
 * Carries a print job from an open descriptor to a program in the user's desktop session.
 * EndDocEntry looks for that session, copies the document into a newly created spool file and
 * starts the notifier with the file's path; the other callbacks keep counters and write debug
 * lines. The state lies in plain globals without a lock, so the calls of two jobs must not
 * overlap. Success shows in LastJobHandedOver(), to be asked after EndDocEntry, and not in a
 * return value.
 */
#include "print/driver/vekprintersys.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/printpipe/printpipe.h"
#include "platform/process.h"
#include "print/driver/vekjob.h"

namespace {

// One set for the whole library, as the driver expects.
int g_firstCall = 1;
int g_jobId = 0;
// Both sums cover one page: StartPageEntry clears them and ImageProcessing adds each band.
int g_scanLineSum = 0;
int g_pixelByteSum = 0;
// Path of the spool file last tried. MakeFaxSpoolName fills it on failure too, so the error
// messages can name it.
std::string g_destination;
bool g_handedOver = false;

void trace(const char* text) {
    std::fprintf(stderr, "DEBUG: %s", text);
}

// The session variables taken from a process of the user that has a display.
constexpr const char* kSessionVars[] = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
                                        "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE"};

std::vector<std::string> readEnviron(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> vars;
    // The kernel ends each NAME=value entry with a NUL byte, so that is the separator. A file that
    // cannot be opened gives an empty list, which the caller takes as a process without a display.
    for (std::string entry; std::getline(in, entry, '\0');)
        vars.push_back(entry);
    return vars;
}

bool hasPrefix(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

fax::platform::SpawnResult spawn(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, bool ownSession, bool wait) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    fax::platform::SpawnOptions options;
    options.wait = wait;
    // Only the address is handed over: the caller's vector must live until startProcess returns.
    options.environment = &env;
    options.newSession = ownSession;
    // The standard streams go to /dev/null and every other descriptor is closed: CUPS's
    // back-channel and side-channel are not close-on-exec and must not reach the user's programs.
    options.nullStreams = true;
    options.closeOtherFds = true;
    return fax::platform::startProcess(argv, options);
}

std::string localTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Fourteen digits and the terminator fit easily.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

}  // namespace

namespace vek {

bool LastJobHandedOver() {
    return g_handedOver;
}

std::string spoolFolder() {
    return fax::platform::userRuntimeDir();
}

int MakeFaxSpoolName(const std::string& folder, const std::string& timeText, int firstNumber,
                     std::string& path) {
    // With firstNumber 7 and the files _7 and _8 present, the result is _9. Only EEXIST moves on
    // to the next number; another error, such as a missing folder, would be the same for each name
    // and is returned at once.
    for (int n = firstNumber; n < firstNumber + 100000; ++n) {
        path = folder + "/FAX" + timeText + "_" + std::to_string(n) + ".spl";
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool MoveJobSpoolFile(int dataFd, int spoolFd) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(dataFd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than asked, so the rest is offered again from where it
        // stopped. A result of 0 counts as failure below, or the loop could spin forever.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(spoolFd, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
    }
    // Some write errors surface only when the data is flushed, so the copy counts as done after
    // fsync succeeds.
    return ::fsync(spoolFd) == 0;
}

std::string windowsDir() {
    const char* dir = std::getenv("windir");
    return dir && *dir ? dir : "/etc";
}

std::string ReadInstallRoot(const std::string& pathFile) {
    std::ifstream in(pathFile);
    if (!in)
        return {};
    std::string root;
    // Lines are joined with nothing between them: "/opt/" and "fax" give "/opt/fax/". An empty
    // file gives an empty root, which StartJobNotifier treats like a missing one.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        root += line;
    }
    if (!root.empty() && root.back() != '/')
        root += '/';
    return root;
}

// Builds a small environment from the password entry and then walks /proc for the first process of
// this uid with a display. When none is found the basic variables are still filled in, which is
// enough for StartProcessHidden.
UserSession findUserSession() {
    UserSession session;
    const uid_t uid = ::getuid();
    if (const passwd* pw = ::getpwuid(uid)) {
        session.env.push_back(std::string("HOME=") + pw->pw_dir);
        session.env.push_back(std::string("USER=") + pw->pw_name);
        session.env.push_back(std::string("LOGNAME=") + pw->pw_name);
    }
    session.env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    for (const char* name : {"CUPS_SERVER", "windir"})
        if (const char* value = std::getenv(name))
            session.env.push_back(std::string(name) + "=" + value);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat st {};
        // A process may end between the listing and this call; it is passed over like one of
        // another user.
        if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != uid)
            continue;
        const std::vector<std::string> vars = readEnviron(entry.path() / "environ");
        const bool display = std::any_of(vars.begin(), vars.end(), [](const std::string& v) {
            return hasPrefix(v, "DISPLAY=") || hasPrefix(v, "WAYLAND_DISPLAY=");
        });
        if (!display)
            continue;
        for (const std::string& v : vars) {
            // 16 is the length of "XDG_RUNTIME_DIR=". The value is kept apart from env because
            // EndDocEntry appends the folder it finally chose; adding it here too would give the
            // notifier two entries.
            if (hasPrefix(v, "XDG_RUNTIME_DIR="))
                session.runtimeDir = v.substr(16);
            else
                for (const char* name : kSessionVars)
                    if (hasPrefix(v, std::string(name) + "="))
                        session.env.push_back(v);
        }
        session.found = true;
        // Stops at one process, so the display, its authority file and the bus address belong
        // together.
        break;
    }
    return session;
}

bool StartProcessInUserSession(const std::string& program, const std::vector<std::string>& args,
                               const UserSession& session) {
    if (!session.found)
        return false;
    const bool started = spawn(program, args, session.env, true, false).started;
    trace(started ? "CreateProcessAsUser ok!\n" : "CreateProcessAsUser false!\n");
    return started;
}

bool StartProcessHidden(const std::string& program, const std::vector<std::string>& args,
                        const UserSession& session) {
    // Reports that the program started, not how it ended: its exit code is not passed on.
    return spawn(program, args, session.env, false, true).started;
}

namespace {
JobNotifierStarter g_notifierStarter = nullptr;
}  // namespace

void SetJobNotifierStarter(JobNotifierStarter starter) {
    g_notifierStarter = starter;
}

bool StartJobNotifier(const std::string& spoolPath, const std::string& printer,
                      const UserSession& session) {
    const std::string root = ReadInstallRoot(windowsDir() + "/faxDesk");
    if (root.empty())
        return false;
    const std::string program = root + "bin/FaxJobNotify";
    const std::vector<std::string> args = {"-S", printer, spoolPath};
    // The second attempt covers both a session that was not found and a failed start in it. It
    // waits for the program, so EndDocEntry does not return until the notifier has ended.
    return StartProcessInUserSession(program, args, session) ||
           StartProcessHidden(program, args, session);
}

}  // namespace vek

extern "C" {

uint16_t StartDocEntry(const uint16_t*, int jobId) {
    g_jobId = jobId;
    if (g_firstCall) {
        trace("StartDocEntry\n");
        g_firstCall = 0;
    }
    return 0;
}

uint16_t StartPageEntry(void) {
    trace("StartPageEntry\n");
    g_scanLineSum = 0;
    g_pixelByteSum = 0;
    return 0;
}

uint16_t ImageProcessing(const void*, unsigned scanLines, unsigned pixelBytes,
                         unsigned bitsPerPixel, unsigned imageWidth) {
    g_scanLineSum += static_cast<int>(scanLines);
    g_pixelByteSum += static_cast<int>(pixelBytes);
    // Bytes of one row, padded to whole 32-bit units: 1730 pixels at 1 bit give (1730 + 31) / 32 =
    // 55 units, thus 220 bytes. The value is for the debug line alone.
    const unsigned widthBytes = ((imageWidth * bitsPerPixel + 31) / 32) * 4;
    std::fprintf(stderr,
                 "DEBUG: g_biHeight:%d g_biSizeImage: %d  nScanLines:%u dwPixelsSize:%u\t\t"
                 "nImageWidth %u  WidthBytes %u biBitCount %u\n",
                 g_scanLineSum, g_pixelByteSum, scanLines, pixelBytes, imageWidth, widthBytes,
                 bitsPerPixel);
    return 0;
}

uint32_t EndPageEntry(void) {
    return 0;
}

uint16_t EndDocEntry(void* printer) {
    // Cleared before anything can fail, so an early return or an exception does not leave the
    // previous job's success standing.
    g_handedOver = false;
    try {
        const auto* job = static_cast<const VEK_PRINTER_JOB*>(printer);
        if (!job || job->dataFd < 0)
            return 0;
        const std::string name = job->printerName ? job->printerName : "";
        // The spool folder is the runtime folder the user's client listens in: the one this
        // process was given, else the desktop session's.
        vek::UserSession session = vek::findUserSession();
        // Must come before spoolFolder(), so that the lookup of the runtime folder sees the
        // session's value. A variable the process already has is left alone.
        if (!std::getenv("XDG_RUNTIME_DIR") && !session.runtimeDir.empty())
            ::setenv("XDG_RUNTIME_DIR", session.runtimeDir.c_str(), 1);
        // Without either, the folder lies in the user's home, not in the one the spooler gave.
        if (const passwd* pw = ::getpwuid(::getuid()))
            ::setenv("HOME", pw->pw_dir, 1);
        const std::string folder = vek::spoolFolder();
        if (folder.empty()) {
            std::fprintf(stderr, "ERROR: the job user has no spool folder\n");
            return 0;
        }
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        // The random start, 0 to 39, merely spreads the names; it is the exclusive create that
        // keeps two jobs apart.
        const int fd =
            vek::MakeFaxSpoolName(folder, localTimeText(), std::rand() % 40, g_destination);
        if (fd < 0) {
            std::fprintf(stderr, "ERROR: %s: %s\n", g_destination.c_str(), std::strerror(errno));
            return 0;
        }
        const bool copied = vek::MoveJobSpoolFile(job->dataFd, fd);
        ::close(fd);
        // A partial file is removed and the notifier is not started, so it does not get half a
        // document.
        if (!copied) {
            ::unlink(g_destination.c_str());
            std::fprintf(stderr, "ERROR: the job could not be written to %s\n",
                         g_destination.c_str());
            return 0;
        }
        // The notifier is given the same runtime folder the spool file was written to, whichever
        // way it was found.
        session.env.push_back("XDG_RUNTIME_DIR=" + folder);
        const vek::JobNotifierStarter start =
            vek::g_notifierStarter ? vek::g_notifierStarter : vek::StartJobNotifier;
        if (!start(g_destination, name, session))
            std::fprintf(stderr, "ERROR: no job notifier started for %s\n", g_destination.c_str());
        else
            g_handedOver = true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: the job was not handed over: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "ERROR: the job was not handed over\n");
    }
    return 0;
}

}  // extern "C"
