/*
 * Speaks a line-based control protocol over loopback TCP: command lines go out, three-digit
 * replies come in, and file data travels over separate passive connections. Received bytes gather
 * in pending_, from which readLine cuts lines and readReply builds replies, so bytes that arrive
 * early wait for the next call. A transfer opens its data connection first, then sends the
 * command, moves the data, closes the data descriptor and reads the closing reply. A server's
 * greeting has to be taken with readReply before the first command, or replies are matched to the
 * wrong commands.
 */
#include "tests/peers/rawcontrolclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

namespace faxtest {
namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// A hang-up or socket error also makes poll return 1, so true means that the next call on fd has
// something to report, not that it will succeed. A wait broken by a signal starts again with the
// full time-out.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

// "ddd" at the start: the code, else 0.
int leadingCode(const std::string& line) {
    if (line.size() < 3)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i])))
            return 0;
    return std::stoi(line.substr(0, 3));
}

}  // namespace

int connectLoopback(uint16_t port, int timeoutMs) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr = loopback(port);
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // A non-blocking connect usually reports EINPROGRESS. The socket turns writable when the
    // attempt ends either way, so SO_ERROR has to be asked whether it worked. After a time-out r
    // is still -1.
    if (r != 0 && errno == EINPROGRESS && waitFor(fd, POLLOUT, timeoutMs)) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        r = err == 0 ? 0 : -1;
    }
    if (r != 0) {
        ::close(fd);
        return -1;
    }
    // Blocking again, because writeAll takes EAGAIN for a failure.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool readUntilClosed(int fd, std::string* out, int timeoutMs) {
    char buf[16384];
    for (;;) {
        // The time-out covers one wait, not the whole transfer: a peer that keeps sending may take
        // longer in total. On false, *out keeps what had arrived.
        if (!waitFor(fd, POLLIN, timeoutMs))
            return false;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out->append(buf, static_cast<size_t>(n));
    }
}

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process.
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

uint16_t findFreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    // Port 0 lets the kernel choose; getsockname then tells which port it took. A result of 0
    // means failure.
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

RawControlClient::~RawControlClient() {
    close();
}

bool RawControlClient::connect(uint16_t port) {
    close();
    fd_ = connectLoopback(port, timeoutMs_);
    return fd_ >= 0;
}

void RawControlClient::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

bool RawControlClient::sendLine(const std::string& line) {
    return fd_ >= 0 && writeAll(fd_, line + "\r\n");
}

// An unfinished line stays in pending_ after a time-out, and a later call completes it. Lines may
// end in CR LF or LF alone.
bool RawControlClient::readLine(std::string* line) {
    for (;;) {
        size_t lf = pending_.find('\n');
        if (lf != std::string::npos) {
            *line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
            return true;
        }
        if (fd_ < 0 || !waitFor(fd_, POLLIN, timeoutMs_))
            return false;
        char buf[4096];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        pending_.append(buf, static_cast<size_t>(n));
    }
}

RawReply RawControlClient::readReply() {
    RawReply reply;
    std::string line;
    int multiCode = 0;
    // For "211-Features", " UTF8", "211 End" the first line sets multiCode to 211, the second has
    // no code and is only recorded, and the third ends the reply with text "End".
    while (readLine(&line)) {
        reply.lines.push_back(line);
        int code = leadingCode(line);
        if (multiCode == 0 && code != 0 && line.size() > 3 && line[3] == '-') {
            multiCode = code;
            continue;
        }
        if (code != 0 && (multiCode == 0 || code == multiCode) &&
            (line.size() == 3 || line[3] == ' ')) {
            reply.code = code;
            reply.text = line.size() > 4 ? line.substr(4) : std::string();
            return reply;
        }
    }
    return reply;
}

RawReply RawControlClient::command(const std::string& line) {
    if (!sendLine(line))
        return {};
    return readReply();
}

int RawControlClient::openPassive(RawReply* pasvReply) {
    RawReply reply = command("PASV");
    if (pasvReply)
        *pasvReply = reply;
    int n[6];
    size_t open = reply.text.find('(');
    if (reply.code != 227 || open == std::string::npos ||
        std::sscanf(reply.text.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3],
                    &n[4], &n[5]) != 6)
        return -1;
    // The last two numbers are the port's high and low byte: 195,80 gives 195 * 256 + 80 = 50000.
    return connectLoopback(static_cast<uint16_t>(n[4] * 256 + n[5]), timeoutMs_);
}

bool RawControlClient::receiveData(const std::string& command, std::string* data, RawReply* closing,
                                   RawReply* opening) {
    int dataFd = openPassive();
    if (dataFd < 0)
        return false;
    RawReply first = this->command(command);
    if (opening)
        *opening = first;
    bool ok = first.code >= 100 && first.code < 200 && readUntilClosed(dataFd, data, timeoutMs_);
    ::close(dataFd);
    if (!ok)
        return false;
    RawReply last = readReply();
    if (closing)
        *closing = last;
    return last.code == 226;
}

bool RawControlClient::sendData(const std::string& command, const std::string& data,
                                RawReply* opening, RawReply* closing) {
    int dataFd = openPassive();
    if (dataFd < 0)
        return false;
    RawReply first = this->command(command);
    if (opening)
        *opening = first;
    // Closing the data descriptor tells the server that the upload is complete, so it must come
    // before the wait for the closing reply.
    bool ok = first.code >= 100 && first.code < 200 && writeAll(dataFd, data);
    ::close(dataFd);
    if (!ok)
        return false;
    RawReply last = readReply();
    if (closing)
        *closing = last;
    return last.code == 226;
}

}  // namespace faxtest
