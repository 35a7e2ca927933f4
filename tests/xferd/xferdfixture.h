#pragma once
// FaxXferd for tests: the real program on a loopback port the system picks, serving a folder of
// the test's own, and a small client that speaks raw TFTP packets to it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process.h"
#include "tests/support/testfiles.h"
#include "xferd/tftppacket.h"

namespace xferdtest {

namespace fs = std::filesystem;

// Waits for a condition, checking every 20 ms; false when it does not hold within the time.
template <class Condition>
bool waitUntil(Condition&& condition, std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// One running FaxXferd. `settings` is the text of its settings file, which the fixture
// completes with "ListenPort=0", the root "<dir>/root" and the log file "<dir>/xferd.log"
// unless the text gives them.
class XferdProcess {
public:
    XferdProcess(const fs::path& dir, const std::string& settings) : m_dir(dir) {
        fs::create_directories(dir / "root");
        std::string text = settings;
        if (text.find("[TFTPSettings]") == std::string::npos)
            text += "\n[TFTPSettings]\n";
        std::string extra;
        if (text.find("ListenPort=") == std::string::npos)
            extra += "ListenPort=0\n";
        if (text.find("TFTPRoot=") == std::string::npos)
            extra += "TFTPRoot=" + (dir / "root").string() + "\n";
        text.insert(text.find("[TFTPSettings]") + 15, extra);
        if (text.find("LogFile=") == std::string::npos)
            text += "\n[General]\nLogFile=\"" + logPath().string() + "\"\n";
        fax::test::writeFile(dir / "tftpserver.ini", text);
        std::error_code ec;
        fs::remove(logPath(), ec);
        fax::platform::SpawnOptions options;
        options.nullStreams = true;
        m_pid =
            fax::platform::startProcess(
                {FAX_XFERD_PROGRAM, "-a", "127.0.0.1", (dir / "tftpserver.ini").string()}, options)
                .pid;
        waitUntil([&] { return (m_port = portFromLog()) > 0; }, std::chrono::seconds(10));
    }
    ~XferdProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            fax::platform::waitProcess(m_pid, 10000);
        }
    }

    pid_t pid() const { return m_pid; }
    int port() const { return m_port; }
    fs::path root() const { return m_dir / "root"; }
    fs::path logPath() const { return m_dir / "xferd.log"; }
    std::string log() const { return fax::test::readFile(logPath()); }
    // Waits for the log to hold `text`.
    bool logShows(const std::string& text) const {
        return waitUntil([&] { return log().find(text) != std::string::npos; },
                         std::chrono::seconds(15));
    }

private:
    int portFromLog() const {
        const std::string text = log();
        const auto at = text.find("serving on port ");
        return at == std::string::npos ? 0 : std::stoi(text.substr(at + 16));
    }

    fs::path m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

// Raw TFTP over loopback: requests go to the server's port, later packets to the port its
// first answer came from.
class TftpProbe {
public:
    explicit TftpProbe(int serverPort) : m_serverPort(serverPort) {
        m_sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_sock, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    ~TftpProbe() { ::close(m_sock); }
    TftpProbe(const TftpProbe&) = delete;
    TftpProbe& operator=(const TftpProbe&) = delete;

    void request(const std::string& packet) { sendTo(packet, m_serverPort); }
    void send(const std::string& packet) { sendTo(packet, m_transferPort); }

    // The next packet within the time; false when none came or it does not parse. The raw
    // bytes stay in `raw` for checks of a packet's size.
    bool receive(xferd::Packet& packet, int timeoutMs = 5000) {
        pollfd p{m_sock, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1)
            return false;
        raw.resize(65536);
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = ::recvfrom(m_sock, raw.data(), raw.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0)
            return false;
        raw.resize(static_cast<std::size_t>(n));
        m_transferPort = ntohs(from.sin_port);
        std::string why;
        return xferd::parsePacket(raw, packet, why);
    }

    std::string raw;

private:
    void sendTo(const std::string& packet, int port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::sendto(m_sock, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }

    int m_sock = -1;
    int m_serverPort = 0;
    int m_transferPort = 0;
};

}  // namespace xferdtest
