#pragma once
// FaxXferd's TFTP server: one socket for requests, one thread and socket for each transfer.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "tftpacl.h"
#include "xferd/servedroot.h"

namespace xferd {

// What the server applies of "tftpserver.ini".
struct ServerSettings {
    std::string root;
    bool subdirs = true;
    int listenPort = fax::tftp::kDefaultPort;
    int downloadMode = 0;  // 0 all, 1 confirm each, 2 none
    int uploadMode = 0;    // 0 all, 1 ask when the file exists, 2 confirm each, 3 none
    acl_rules_t rules;
    int retryTimeout = 10;     // seconds before a packet is sent again
    int transferTimeout = 30;  // seconds without an answer before a transfer is given up
    int blockSize = 40960;     // the largest block size a client may ask for
    std::string logFile;       // empty: no log

    // Reads the file; an empty root is "tftp/" beside the file.
    static ServerSettings read(const std::string& iniPath);
};

// The action that applies to a request: the first rule on the operation whose address matches
// the source under its mask, or else the general mode. Values as acl_rule::target.
int decideTarget(const ServerSettings& settings, int op, std::uint32_t source);

class Server {
public:
    explicit Server(ServerSettings settings);
    ~Server();

    // Binds the request socket to `address` (network byte order) and the listen port. False
    // with `why` on failure.
    bool bind(std::uint32_t address, std::string& why);
    // The port bound (for a listen port of 0).
    int port() const;
    // Serves until stop(); waits, bounded, for running transfers to end.
    void run();
    // Any thread, and from a signal handler.
    void stop() { m_stop.store(true); }

    void log(const std::string& line);

private:
    void handleRequest(const std::string& bytes, const sockaddr_in& from);
    void download(int sock, const Packet& request, const sockaddr_in& peer);
    void upload(int sock, const Packet& request, const sockaddr_in& peer);

    ServerSettings m_settings;
    std::unique_ptr<ServedRoot> m_root;
    int m_sock = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_running{0};
    std::mutex m_logLock;
    int m_logFd = -1;
};

}  // namespace xferd
