// A peer program started for a test: it runs in its own process group under a small watchdog
// process that ends the whole group when the test stops it or when the test process dies.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace faxtest {

class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts argv (argv[0] an absolute path) with standard output and error appended to logPath
    // and standard input from /dev/null. False with the reason in *error when it cannot run.
    bool start(const std::vector<std::string>& argv, const std::filesystem::path& logPath,
               std::string* error);

    // Ends the peer's process group (SIGTERM, then SIGKILL after a grace period) and waits for
    // the watchdog. Safe to call more than once.
    void stop();

    // False once the peer has exited (or was never started).
    bool running();

    // Process id of the peer (also its process group id); -1 when not started.
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    pid_t watchdog_ = -1;
    int controlFd_ = -1;  // write end held by this process; its closing tells the watchdog to act
};

}  // namespace faxtest
