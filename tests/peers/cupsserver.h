// A real print server for tests: cupsd with a private configuration, spool and socket under
// /tmp, reached by libcups and the CUPS tools through CUPS_SERVER. Queues print to /dev/null.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/peers/peerprocess.h"

namespace faxtest {

class CupsServer {
public:
    // Empty when this machine can run cupsd, otherwise the reason it cannot.
    static std::string unavailableReason();

    CupsServer() = default;
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Before start: an environment variable for the programs of every job (filters, backends).
    void setJobEnv(const std::string& name, const std::string& value) { jobEnv_[name] = value; }

    // Starts cupsd and points CUPS_SERVER of this process (and the programs it starts) at it.
    // False with the reason in *error.
    bool start(std::string* error);
    void stop();
    // Stops cupsd alone: the configuration, spool, CUPS_SERVER and the socket's path stay, so
    // the same server can run again, by resume() or by the command of daemonCommand().
    void pause();
    bool resume(std::string* error);
    std::vector<std::string> daemonCommand() const;

    // Adds a raw queue whose default options are `options` (as "lpadmin -o NAME-default=V").
    bool addQueue(const std::string& name, const std::map<std::string, std::string>& options,
                  std::string* error);
    // After start: the backend "capture" (a queue's device URI "capture:/..."), which keeps each
    // job as `folder`/`fileName`, fileName a shell word ("$PRINTER-$1.pdf": queue and job id).
    // The folder is made, writable by every user. False with the reason in *error.
    bool addCaptureBackend(const std::filesystem::path& folder, const std::string& fileName,
                           std::string* error);

    const std::filesystem::path& socketPath() const { return socket_; }
    // CUPS's program folder of this server (filters, backends): a private one, linking this
    // machine's programs, so a test may add a backend to its backend/ folder. Valid after start.
    std::filesystem::path serverBin() const { return dir_ / "serverbin"; }
    // The server's log folder, and its configuration file.
    std::filesystem::path logDir() const { return dir_ / "log"; }
    std::filesystem::path configFile() const { return dir_ / "root/cupsd.conf"; }

private:
    std::filesystem::path dir_;
    std::filesystem::path socket_;
    std::string savedServer_;
    bool hadServer_ = false;
    std::map<std::string, std::string> jobEnv_;
    PeerProcess cupsd_;
};

}  // namespace faxtest
