/*
 * Starts a program with its standard output on a pipe, reads that to the end, then reaps the child
 * for its exit status and peak memory. The time runs from just before the spawn until the child is
 * reaped.
 */
#include "bench/processrun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

extern char** environ;

namespace fax::bench {

ProcessRun runProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      bool keepOutput) {
    ProcessRun run;
    if (args.empty())
        return run;
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy dup2 makes on standard output
    // stays open.
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                                env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the read loop would never see end of file.
    close(out[1]);
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        run.lines += static_cast<std::size_t>(std::count(buffer, buffer + n, '\n'));
        if (keepOutput)
            run.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    // After a failed spawn there is no child to wait for; seconds then stays -1.
    if (rc != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    return run;
}

}  // namespace fax::bench
