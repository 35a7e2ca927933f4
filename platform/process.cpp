#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace fax::platform {
namespace {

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
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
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

    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        result.error = std::strerror(rc);
        return result;
    }
    result.started = true;
    result.pid = pid;
    if (!options.wait) {
        reapInBackground(pid);
        return result;
    }

    int status = 0;
    if (options.timeoutMs < 0) {
        pid_t r;
        while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (r == pid) {
            result.exited = true;
            result.exitCode = exitCodeOf(status);
        }
        return result;
    }
    // No portable way to wait with a limit on a child: poll with a short, growing interval.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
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
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(interval, deadline - now));
        interval = std::min(interval * 2, std::chrono::milliseconds(50));
    }
    result.timedOut = true;
    reapInBackground(pid);
    return result;
}

bool sendMail(const std::vector<std::string>& attachments) {
    std::vector<std::string> argv{"xdg-email"};
    for (const auto& path : attachments) {
        argv.emplace_back("--attach");
        argv.push_back(path);
    }
    const SpawnResult r = startProcess(argv, {.wait = true});
    return r.exited && r.exitCode == 0;
}

}  // namespace fax::platform
