// The client's start-up as a user sees it: from starting the program to its main window being
// mapped on the display, side by side with Qt 6 Linguist (Debian's linguist-qt6) mapping its
// own main window on the same virtual display (goal: at most 1.3 times as long). Both are whole
// processes, run in pairs, the first side alternating; the ratio is the median of the pairs'
// ratios. Two lines: first starts, each with a fresh profile (the client makes its store and
// settings), and later starts, which find the profile an earlier start made. The client is given
// one account on its command line, as a set-up client has one (without any, a start opens the
// account wizard before the main window); the account's appliance port on loopback refuses
// connections. The windows mapped before each main window are counted too.
//   FaxStartBench [pairs]   (starts its own Xvfb; needs xvfb and linguist-qt6)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/processrun.h"

extern char** environ;

namespace {

using fax::bench::median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoal = 1.3;
constexpr const char* kLinguist = "/usr/lib/qt6/bin/linguist";

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            int stdoutFd = -1) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devNull, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd >= 0 ? stdoutFd : devNull, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devNull, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(devNull);
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A virtual display of its own; its number is read from the server once it listens.
struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                     "1280x1024x24", "-nolisten", "tcp"},
                    {"PATH=/usr/bin:/bin"});
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char number[16] = {};
        if (poll(&p, 1, 20000) > 0 && read(fds[0], number, sizeof number - 1) > 0)
            name = ":" + std::to_string(std::atoi(number));
        close(fds[0]);
    }
    ~VirtualDisplay() { stop(pid); }
};

struct Side {
    const char* label;
    std::vector<std::string> args;
};

struct Start {
    double ms = -1;     // below 0: no main window within the time allowed
    int before = 0;     // windows of the process mapped before its main window
    std::string names;  // their titles
};

long cardinal(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        value = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return value;
}

// Starts the side and times it until a normal window of its own is mapped: with a fresh profile,
// or with the one kept in keptHome by an earlier start (made there when empty).
Start startOnce(Display* display, const std::string& displayName, const Side& side,
                fs::path* keptHome = nullptr) {
    Start result;
    fs::path home;
    if (keptHome && !keptHome->empty()) {
        home = *keptHome;
    } else {
        char tmpl[] = "/tmp/faxstartbench-XXXXXX";
        if (!mkdtemp(tmpl))
            return result;
        home = tmpl;
        if (keptHome)
            *keptHome = home;
    }
    fs::create_directories(home / ".config");
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const std::vector<std::string> env = {"DISPLAY=" + displayName,
                                          "HOME=" + home.string(),
                                          "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                          "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                          "XDG_DOCUMENTS_DIR=" + (home / "Documents").string(),
                                          "PATH=/usr/bin:/bin",
                                          "LANG=C.UTF-8",
                                          "QT_QPA_PLATFORM=xcb"};
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom normal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    XSync(display, True);  // events of earlier runs are dropped
    const auto start = Clock::now();
    const pid_t pid = spawn(side.args, env);
    const auto deadline = start + std::chrono::seconds(60);
    while (pid > 0 && Clock::now() < deadline) {
        if (!XPending(display)) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify)
            continue;
        const Window window = event.xmap.window;
        if (cardinal(display, window, pidAtom) != pid)
            continue;
        const long type = cardinal(display, window, typeAtom);
        if (type == static_cast<long>(normal) || type == -1) {
            result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        ++result.before;
        // Its title, else its kind.
        std::string name;
        char* title = nullptr;
        if (XFetchName(display, window, &title) && title) {
            name = title;
            XFree(title);
        }
        if (name.empty() && type != -1) {
            char* kind = XGetAtomName(display, static_cast<Atom>(type));
            name = kind ? kind : "";
            if (kind)
                XFree(kind);
        }
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes))
            name +=
                " " + std::to_string(attributes.width) + "x" + std::to_string(attributes.height);
        result.names += (result.names.empty() ? "" : ", ") + name;
    }
    stop(pid);
    if (!keptHome) {
        std::error_code error;
        fs::remove_all(home, error);
    }
    return result;
}

// Pairs of starts, the first side alternating; prints the line of figures.
bool measure(Display* display, const std::string& displayName, const Side& ours, const Side& peer,
             int pairs, fs::path* oursHome, fs::path* peerHome, const char* kind) {
    if (oursHome) {  // the kept profiles are made by a start of their own
        startOnce(display, displayName, ours, oursHome);
        startOnce(display, displayName, peer, peerHome);
    }
    std::vector<double> oursMs, peerMs, ratios;
    int oursBefore = 0, peerBefore = 0;
    std::string oursNames;
    for (int i = 0; i < pairs; ++i) {
        Start o, p;
        if (i % 2) {
            p = startOnce(display, displayName, peer, peerHome);
            o = startOnce(display, displayName, ours, oursHome);
        } else {
            o = startOnce(display, displayName, ours, oursHome);
            p = startOnce(display, displayName, peer, peerHome);
        }
        if (o.ms < 0 || p.ms < 0) {
            std::fprintf(stderr, "FaxStartBench: %s mapped no main window\n",
                         o.ms < 0 ? ours.label : peer.label);
            return false;
        }
        oursMs.push_back(o.ms);
        peerMs.push_back(p.ms);
        ratios.push_back(o.ms / p.ms);
        if (o.before > oursBefore)
            oursNames = o.names;
        oursBefore = std::max(oursBefore, o.before);
        peerBefore = std::max(peerBefore, p.before);
    }
    std::printf(
        "FaxStartBench, %s: main window mapped after %.0f ms against linguist-qt6's %.0f ms, "
        "ratio %.2f (median of %zu pairs), goal at most %.1f; windows mapped before the "
        "main window: FaxDesk %d%s%s%s, linguist-qt6 %d\n",
        kind, median(oursMs), median(peerMs), median(ratios), ratios.size(), kGoal, oursBefore,
        oursBefore ? " (" : "", oursNames.c_str(), oursBefore ? ")" : "", peerBefore);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const fs::path client = fs::canonical("/proc/self/exe").parent_path() / "FaxDesk";
    if (!fs::exists(client) || !fs::exists(kLinguist) || !fs::exists("/usr/bin/Xvfb")) {
        std::printf("FaxStartBench: needs FaxDesk beside it, %s and Xvfb\n", kLinguist);
        return 0;
    }
    VirtualDisplay xvfb;
    Display* display = xvfb.name.empty() ? nullptr : XOpenDisplay(xvfb.name.c_str());
    if (!display) {
        std::fprintf(stderr, "FaxStartBench: the virtual display did not start\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // A loopback port bound and not listening: the account's appliance refuses at once.
    const int closedPort = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (closedPort < 0 || bind(closedPort, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(closedPort, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "FaxStartBench: no loopback port for the account\n");
        return 1;
    }
    const std::string account = "-username=bench;password=bench;host=127.0.0.1;port=" +
                                std::to_string(ntohs(address.sin_port));
    const Side ours{"FaxDesk", {client.string(), account}};
    const Side peer{"linguist-qt6", {kLinguist}};
    // One start of each first: the files they read come from the page cache for both.
    startOnce(display, xvfb.name, ours);
    startOnce(display, xvfb.name, peer);
    // A user's first start makes the profile; every later one finds it.
    fs::path oursHome, peerHome;
    const bool measured = measure(display, xvfb.name, ours, peer, pairs, nullptr, nullptr,
                                  "first start, fresh profiles") &&
                          measure(display, xvfb.name, ours, peer, pairs, &oursHome, &peerHome,
                                  "later start, profiles kept");
    XCloseDisplay(display);
    close(closedPort);
    std::error_code error;
    for (const fs::path& home : {oursHome, peerHome})
        if (!home.empty())
            fs::remove_all(home, error);
    return measured ? 0 : 1;
}
