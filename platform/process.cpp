/*
 * Starts other programs with posix_spawnp and collects how they ended. startProcess prepares
 * arguments, redirections and environment, then goes one of three ways: it hands the caller a
 * pipe, leaves the pid to a detached thread, or reads the output and waits under one time limit.
 * waitFor does the waiting for both startProcess and waitProcess, and passes a program that
 * outlives the limit to the same kind of detached thread. sendMail builds on startProcess and
 * turns its result into a yes or no.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

extern char** environ;

namespace fax::platform {
namespace {

// The thread blocks in waitpid so that the ended program does not stay a zombie. Its status is
// thrown away: nobody can ask for this pid's exit code afterwards.
void reapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A program ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Reads until end of file, or until the time limit passes (-1: none).
void readAll(int fd, std::string& out, int timeoutMs) {
    out.clear();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    char buf[4096];
    for (;;) {
        int waitMs = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The cast rounds down, so less than a millisecond left counts as none. Checking
            // before each poll also stops the reading of a program that writes without a pause.
            if (left.count() <= 0)
                return;
            waitMs = static_cast<int>(left.count());
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        // A hang-up wakes poll too, and read then returns 0. That end of file comes only when
        // every copy of the write end is closed, also those the program passed on to its own
        // children.
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        out.append(buf, static_cast<size_t>(n));
    }
}

// Waits for the program until the deadline (timeoutMs -1: no limit).
SpawnResult waitFor(pid_t pid, int timeoutMs, std::chrono::steady_clock::time_point deadline,
                    SpawnResult result) {
    int status = 0;
    if (timeoutMs < 0) {
        pid_t r;
        while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (r == pid) {
            result.exited = true;
            result.exitCode = exitCodeOf(status);
        }
        return result;
    }
    // A pidfd turns readable when the program ends: wait on it with the time limit.
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd >= 0) {
        for (;;) {
            // Asked before the clock is looked at, so a program that ended while its output was
            // being read counts as exited even when the deadline has passed.
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                close(pidFd);
                result.exited = true;
                result.exitCode = exitCodeOf(status);
                return result;
            }
            // The pid is no child that can be waited for: the result keeps both exited and
            // timedOut false.
            if (r < 0 && errno != EINTR) {
                close(pidFd);
                return result;
            }
            // Rounded up: with 0.4 ms left poll waits 1 ms, where rounding down would end the wait
            // early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{pidFd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT32_MAX))) < 0 &&
                errno != EINTR)
                break;
        }
        close(pidFd);
        result.timedOut = true;
        reapInBackground(pid);
        return result;
    }
    // Kernels without pidfds: poll with a short, growing interval.
    auto interval = std::chrono::milliseconds(1);
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result.exited = true;
            result.exitCode = exitCodeOf(status);
            return result;
        }
        if (r < 0 && errno != EINTR)
            return result;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        // The sleeps last 1, 2, 4, 8, 16, 32 and then 50 ms each, cut to the time left so that
        // none runs past the deadline.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(interval, deadline - now));
        interval = std::min(interval * 2, std::chrono::milliseconds(50));
    }
    result.timedOut = true;
    reapInBackground(pid);
    return result;
}

}  // namespace

SpawnResult startProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
    SpawnResult result;
    if (argv.empty() || argv[0].empty()) {
        result.error = "no program given";
        return result;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const bool stream = !options.wait && options.outputFd;
    const bool capture = (options.wait && options.output) || stream;
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (capture) {
        // Close-on-exec keeps both ends out of programs started meanwhile by other threads; a
        // stray write end there would hold back the end of file that readAll waits for.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
            result.error = std::strerror(errno);
            return result;
        }
    }
    if (options.nullStreams)
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            if (fd != STDOUT_FILENO || !capture)
                posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                 fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    // File actions run in the order they were added: the pipe has to be on stdout before the
    // close-from action below closes its original descriptor.
    if (capture)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (options.closeOtherFds)
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (options.newSession)
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<std::string> envCopy;
    std::vector<char*> env;
    // The pointers in env lead into envCopy, which must not change after this loop. An empty list
    // gives the program an empty environment, not this process's.
    if (options.environment) {
        envCopy = *options.environment;
        for (std::string& entry : envCopy)
            env.push_back(entry.data());
        env.push_back(nullptr);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(),
                                options.environment ? env.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // Our own write end has to go before reading starts, or the pipe would never reach its end of
    // file.
    if (capture)
        close(pipeFds[1]);
    if (rc != 0) {
        if (capture)
            close(pipeFds[0]);
        result.error = std::strerror(rc);
        return result;
    }
    result.started = true;
    result.pid = pid;
    if (stream) {
        *options.outputFd = pipeFds[0];
        return result;
    }
    if (!options.wait) {
        reapInBackground(pid);
        return result;
    }
    // One limit covers reading the output and waiting for the end.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::max(options.timeoutMs, 0));
    // The output is read before the wait because a pipe holds only so much: a program that filled
    // it would block and never end. With a limit of 1000 ms, a program that closes its output
    // after 700 ms has 300 ms left to end in waitFor.
    if (capture) {
        readAll(pipeFds[0], *options.output, options.timeoutMs);
        close(pipeFds[0]);
    }

    return waitFor(pid, options.timeoutMs, deadline, result);
}

SpawnResult waitProcess(pid_t pid, int timeoutMs) {
    SpawnResult result;
    // waitFor adds only exited, exitCode and timedOut to the result it is given, so the other
    // fields are set first.
    result.started = true;
    result.pid = pid;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    result = waitFor(pid, timeoutMs, deadline, result);
    if (result.timedOut)
        kill(pid, SIGKILL);
    return result;
}

bool sendMail(const std::vector<std::string>& attachments, bool* noMailProgram) {
    std::vector<std::string> argv{"xdg-email"};
    for (const auto& path : attachments) {
        argv.emplace_back("--attach");
        argv.push_back(path);
    }
    // Some mail programs keep xdg-email waiting until they close: still running after the
    // limit means the message was handed over.
    const SpawnResult r = startProcess(argv, {.wait = true, .timeoutMs = 30000});
    const bool sent = (r.exited && r.exitCode == 0) || r.timedOut;
    // Status 4 sets the flag, status 2 leaves it false, and so does a message that counts as sent.
    if (noMailProgram)
        *noMailProgram =
            !sent && (!r.started || (r.exited && (r.exitCode == 3 || r.exitCode == 4)));
    return sent;
}

}  // namespace fax::platform
