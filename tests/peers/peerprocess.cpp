#include "tests/peers/peerprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace faxtest {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void sleepMs(long ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Closes every descriptor from 3 up except those in keep (sorted). Async-signal-safe.
void closeAllBut(int* keep, int count) {
    unsigned next = 3;
    for (int i = 0; i < count; ++i) {
        if (keep[i] < 3)
            continue;
        if (static_cast<unsigned>(keep[i]) > next)
            close_range(next, keep[i] - 1, 0);
        next = static_cast<unsigned>(keep[i]) + 1;
    }
    close_range(next, ~0U, 0);
}

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

ssize_t readFull(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Reaps every exited child except the peer, which is left unreaped so that its process group
// id stays reserved. True when the peer has exited.
bool reapOrPeerExited(pid_t peer) {
    for (;;) {
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return true;
        if (info.si_pid == 0)
            return false;
        if (info.si_pid == peer)
            return true;
        waitpid(info.si_pid, nullptr, 0);
    }
}

// The watchdog: starts the peer in a new process group, then waits for the test to close the
// control pipe (or to die) or for the peer to exit, and ends the whole group. Runs between
// fork and _exit of a possibly multi-threaded parent, so it uses async-signal-safe calls only.
[[noreturn]] void runWatchdog(char* const* argv, int controlFd, int infoFd, int logFd, int nullFd) {
    for (int sig : kStopSignals)
        signal(sig, SIG_IGN);
    // Processes that the peer leaves behind come to the watchdog, which reaps them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int keep[] = {controlFd, infoFd, logFd, nullFd};
    std::sort(std::begin(keep), std::end(keep));
    closeAllBut(keep, 4);

    pid_t peer = fork();
    if (peer == 0) {
        setpgid(0, 0);
        for (int sig : kStopSignals)
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        close(controlFd);
        dup2(nullFd, 0);
        dup2(logFd, 1);
        dup2(logFd, 2);
        execv(argv[0], argv);
        int err = errno;
        writeAll(infoFd, &err, sizeof err);
        _exit(127);
    }
    if (peer < 0) {
        pid_t failed = -errno;
        writeAll(infoFd, &failed, sizeof failed);
        _exit(1);
    }
    setpgid(peer, peer);
    writeAll(infoFd, &peer, sizeof peer);
    close(infoFd);
    close(logFd);
    close(nullFd);

    for (;;) {
        pollfd p{controlFd, POLLIN, 0};
        int ready = poll(&p, 1, 100);
        if (reapOrPeerExited(peer))
            break;
        if (ready > 0)
            break;  // any byte or end of file: stop
    }
    kill(-peer, SIGTERM);
    for (int i = 0; i < 150 && !reapOrPeerExited(peer); ++i)
        sleepMs(20);
    sleepMs(50);  // lets the group's other members act on SIGTERM too
    kill(-peer, SIGKILL);
    // Reap the peer and everything it left, for at most two seconds.
    for (int i = 0; i < 100; ++i) {
        pid_t r = waitpid(-1, nullptr, WNOHANG);
        if (r < 0 && errno == ECHILD)
            break;
        if (r <= 0)
            sleepMs(20);
    }
    _exit(0);
}

}  // namespace

PeerProcess::~PeerProcess() {
    stop();
}

bool PeerProcess::start(const std::vector<std::string>& argv, const std::filesystem::path& logPath,
                        std::string* error) {
    stop();
    auto fail = [&](const std::string& what, int err) {
        if (error)
            *error = what + ": " + std::strerror(err);
        return false;
    };
    if (argv.empty())
        return fail("no program given", EINVAL);
    if (access(argv[0].c_str(), X_OK) != 0)
        return fail(argv[0] + " cannot run", errno);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0)
        return fail("cannot open " + logPath.string(), errno);
    int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int control[2];
    int info[2];
    if (nullFd < 0 || pipe2(control, O_CLOEXEC) != 0) {
        int err = errno;
        close(logFd);
        if (nullFd >= 0)
            close(nullFd);
        return fail("cannot make pipes", err);
    }
    if (pipe2(info, O_CLOEXEC) != 0) {
        int err = errno;
        for (int fd : {logFd, nullFd, control[0], control[1]})
            close(fd);
        return fail("cannot make pipes", err);
    }

    pid_t watchdog = fork();
    if (watchdog == 0)
        runWatchdog(args.data(), control[0], info[1], logFd, nullFd);
    int forkErr = errno;
    for (int fd : {logFd, nullFd, control[0], info[1]})
        close(fd);
    if (watchdog < 0) {
        close(control[1]);
        close(info[0]);
        return fail("fork failed", forkErr);
    }
    watchdog_ = watchdog;
    controlFd_ = control[1];

    pid_t peer = -1;
    ssize_t got = readFull(info[0], &peer, sizeof peer);
    int execErr = 0;
    ssize_t gotErr = got == sizeof peer ? readFull(info[0], &execErr, sizeof execErr) : 0;
    close(info[0]);
    if (got != sizeof peer || peer <= 0) {
        stop();
        return fail("cannot start " + argv[0], peer < 0 ? -peer : EIO);
    }
    pid_ = peer;
    if (gotErr == sizeof execErr) {
        stop();
        return fail("cannot execute " + argv[0], execErr);
    }
    return true;
}

void PeerProcess::stop() {
    if (controlFd_ >= 0) {
        close(controlFd_);
        controlFd_ = -1;
    }
    if (watchdog_ > 0) {
        int status = 0;
        while (waitpid(watchdog_, &status, 0) < 0 && errno == EINTR) {
        }
        watchdog_ = -1;
    }
    pid_ = -1;
}

bool PeerProcess::running() {
    if (watchdog_ <= 0)
        return false;
    int status = 0;
    pid_t r = waitpid(watchdog_, &status, WNOHANG);
    if (r == 0)
        return true;
    watchdog_ = -1;
    if (controlFd_ >= 0) {
        close(controlFd_);
        controlFd_ = -1;
    }
    return false;
}

}  // namespace faxtest
