// A plain control-connection client for tests that check a peer without the server link:
// commands out, three-digit replies in (multi-line replies gathered), passive data transfers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace faxtest {

struct RawReply {
    int code = 0;                    // 0 when no complete reply arrived (time-out, closed, error)
    std::string text;                // the last line after its code and separator
    std::vector<std::string> lines;  // every line of the reply, without the line end
};

class RawControlClient {
public:
    RawControlClient() = default;
    ~RawControlClient();
    RawControlClient(const RawControlClient&) = delete;
    RawControlClient& operator=(const RawControlClient&) = delete;

    // Connects to 127.0.0.1:port; the greeting is not read.
    bool connect(uint16_t port);
    void close();
    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Time-out for every read and connect from now on (default 5000 ms).
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

    bool sendLine(const std::string& line);  // appends CR LF
    RawReply readReply();
    RawReply command(const std::string& line);

    // PASV, then a connection to 127.0.0.1 at the reply's port. The descriptor, or -1.
    int openPassive(RawReply* pasvReply = nullptr);

    // A download or listing: PASV, command expecting 1xx, all data, the closing reply.
    bool receiveData(const std::string& command, std::string* data, RawReply* closing = nullptr,
                     RawReply* opening = nullptr);
    // An upload (STOR, STOT): PASV, command expecting 1xx, data sent, closed, the closing reply.
    bool sendData(const std::string& command, const std::string& data, RawReply* opening = nullptr,
                  RawReply* closing = nullptr);

private:
    bool readLine(std::string* line);

    int fd_ = -1;
    int timeoutMs_ = 5000;
    std::string pending_;
};

// Connects to 127.0.0.1:port within timeoutMs; the descriptor or -1.
int connectLoopback(uint16_t port, int timeoutMs);
// Reads until the peer closes the connection; false on error or time-out.
bool readUntilClosed(int fd, std::string* out, int timeoutMs);
// Writes everything; false on error.
bool writeAll(int fd, const std::string& data);
// A loopback port that was free a moment ago.
uint16_t findFreePort();

}  // namespace faxtest
