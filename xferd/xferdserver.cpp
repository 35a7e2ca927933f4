/*
 * Answers TFTP requests over UDP, one detached thread and one socket for each transfer. bind must
 * succeed before run, which receives requests on the listening socket and passes them to
 * handleRequest; that starts download or upload on a new port. Both are built on exchange, which
 * sends a packet and repeats it until the expected answer comes. Threads share the settings and
 * the served folder, which they only read, the log behind its lock, the stop flag and the count of
 * running transfers. run waits a limited time for that count to reach zero before it returns.
 */
#include "xferd/xferdserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/profileini.h"

namespace xferd {

namespace {

using Clock = std::chrono::steady_clock;

// Each transfer holds a thread and a socket, so requests beyond this number are answered with
// "Server busy".
constexpr int kMaxTransfers = 64;
constexpr unsigned long kMaxBlockSize = 65464;  // RFC 2348
constexpr int kPollSliceMs = 200;               // how often a waiting transfer looks at stop()
constexpr std::size_t kWholeValue = 4096;

std::string peerText(const sockaddr_in& peer) {
    return fax::tftp::dottedAddress(peer.sin_addr.s_addr) + ":" +
           std::to_string(ntohs(peer.sin_port));
}

// The name comes from the network. Replacing control characters keeps a line break in it from
// forging a log line, and the cut at 200 bytes keeps lines short. Bytes from 0x80 up stay, so
// UTF-8 names remain readable.
std::string clip(const std::string& text) {
    std::string out = text.substr(0, 200);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

// The socket must be connected, as no address is given. A datagram goes out whole or not at all,
// so any other count is a failure; an ICMP error left from an earlier packet can show up here too.
bool sendAll(int sock, const std::string& packet) {
    return ::send(sock, packet.data(), packet.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(packet.size());
}

// Local text to netascii: LF becomes CR LF, CR becomes CR NUL.
void toNetascii(std::string_view in, std::string& out) {
    // The output is appended to and can be up to twice as long as the input: "a\n" becomes three
    // bytes. The explicit length of 2 keeps the zero, at which a plain literal would end.
    for (const char c : in) {
        if (c == '\n')
            out += "\r\n";
        else if (c == '\r')
            out += std::string_view("\r\0", 2);
        else
            out += c;
    }
}

// Netascii to local text, a CR at the end of one block carried to the next.
class NetasciiDecoder {
public:
    // A CR is held back until the next byte tells what it means: CR LF gives LF, CR NUL gives CR,
    // and CR before anything else is kept along with that byte. After CR CR the first is written
    // and the second is held in turn, so one decoder must see all blocks of a file in order.
    void decode(std::string_view in, std::string& out) {
        for (const char c : in) {
            if (m_pendingCr) {
                m_pendingCr = false;
                if (c == '\n') {
                    out += '\n';
                    continue;
                }
                out += '\r';
                if (c == '\0')
                    continue;
            }
            if (c == '\r')
                m_pendingCr = true;
            else
                out += c;
        }
    }
    // Called once after the last block; a CR that ends the file would otherwise be lost.
    void finish(std::string& out) {
        if (m_pendingCr)
            out += '\r';
        m_pendingCr = false;
    }

private:
    bool m_pendingCr = false;
};

bool writeAll(int fd, std::string_view data) {
    // write may take only part of the data, so the rest is tried again. Empty data succeeds
    // without a call.
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A result of zero counts as failure, since trying again might never end.
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The options a request asked for that the server takes, and their values.
struct Negotiated {
    // The block size that holds when the client asks for none.
    std::size_t blockSize = 512;
    int retrySeconds = 10;
    std::vector<std::pair<std::string, std::string>> acknowledged;
};

Negotiated negotiate(const ServerSettings& settings, const Packet& request, bool download,
                     long long fileSize) {
    Negotiated result;
    // The configured value is brought into 1 to 255, the range a client may ask for. Zero would
    // make exchange send without pause.
    result.retrySeconds = std::clamp(settings.retryTimeout, 1, 255);
    const unsigned long cap = static_cast<unsigned long>(
        std::clamp(settings.blockSize, 8, static_cast<int>(kMaxBlockSize)));
    // An option that is unknown or out of range is left out of the answer, which tells the client
    // that it was not taken; the transfer goes on without it. If nothing is acknowledged, the
    // callers send no OACK at all.
    for (const auto& [name, value] : request.options) {
        unsigned long number = 0;
        if (name == "blksize" && parseOptionNumber(value, 8, kMaxBlockSize, number)) {
            // The server may lower the size but not raise it: a request for 1428 with a configured
            // 1024 is answered with 1024, a request for 512 with 512.
            result.blockSize = std::min(number, cap);
            result.acknowledged.emplace_back(name, std::to_string(result.blockSize));
        } else if (name == "timeout" && parseOptionNumber(value, 1, 255, number)) {
            result.retrySeconds = static_cast<int>(number);
            // The timeout goes back exactly as the client wrote it, since RFC 2349 lets the server
            // accept the value but not change it.
            result.acknowledged.emplace_back(name, value);
        } else if (name == "tsize" && parseOptionNumber(value, 0, 0xffffffffffUL, number)) {
            // A download's size is known only for octet transfers.
            if (!download)
                result.acknowledged.emplace_back(name, value);
            else if (request.mode == "octet")
                result.acknowledged.emplace_back(name, std::to_string(fileSize));
        }
    }
    return result;
}

// Waits for the next datagram from the peer. 1 with it, 0 at the retry time, -1 when the
// server stops or the socket fails.
int receive(int sock, std::atomic<bool>& stop, Clock::time_point until, std::string& bytes) {
    // Larger than any UDP payload over IPv4, so no datagram is cut short. The string has the
    // datagram's length only when the result is 1.
    bytes.resize(65536);
    while (!stop.load()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return 0;
        pollfd p{sock, POLLIN, 0};
        // Waiting in slices of at most 200 ms lets a stop be noticed long before a retry time of
        // many seconds has passed.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kPollSliceMs)));
        if (ready < 0 && errno != EINTR)
            return -1;
        // An interrupted poll and an empty slice both go back to check the stop flag and the
        // deadline.
        if (ready <= 0)
            continue;
        const ssize_t n = ::recv(sock, bytes.data(), bytes.size(), 0);
        if (n < 0) {
            // An ICMP error from the peer's port: it has gone.
            if (errno == ECONNREFUSED)
                return -1;
            continue;
        }
        bytes.resize(static_cast<std::size_t>(n));
        return 1;
    }
    return -1;
}

// Sends `packet` and waits for an answer the caller accepts, sending again at each retry time
// and giving up after the transfer time-out. 1 accepted, 0 given up, -1 ended (error, stop).
template <class Accept>
int exchange(int sock, std::atomic<bool>& stop, const std::string& packet, int retrySeconds,
             int transferSeconds, Accept&& accept) {
    // This deadline is set once and does not move with resends or unexpected packets, so a silent
    // or babbling peer cannot hold the transfer. It covers one packet, not the whole file.
    const auto giveUp = Clock::now() + std::chrono::seconds(std::max(transferSeconds, 1));
    if (!sendAll(sock, packet))
        return -1;
    auto resend = Clock::now() + std::chrono::seconds(retrySeconds);
    std::string bytes;
    while (true) {
        // With a retry time of 10 seconds and a time-out of 25, an unanswered packet goes out at
        // about 0, 10 and 20 seconds, and the wait ends at 25.
        const int got = receive(sock, stop, std::min(resend, giveUp), bytes);
        if (got < 0)
            return -1;
        if (got == 0) {
            if (Clock::now() >= giveUp)
                return 0;
            if (!sendAll(sock, packet))
                return -1;
            resend = Clock::now() + std::chrono::seconds(retrySeconds);
            continue;
        }
        Packet answer;
        std::string why;
        // A malformed packet is dropped without an answer, and the wait goes on to the same retry
        // time.
        if (!parsePacket(bytes, answer, why))
            continue;
        if (answer.opcode == ERROR)
            return -1;
        // 0 means "not the one, keep waiting". A repeated or late packet therefore triggers no
        // resend; answering each duplicate would double every later packet of the transfer.
        const int verdict = accept(answer);
        if (verdict != 0)
            return verdict;
    }
}

}  // namespace

ServerSettings ServerSettings::read(const std::string& iniPath) {
    const CProfileIniReader ini(iniPath);
    ServerSettings s;
    s.root = ini.readString("TFTPSettings", "TFTPRoot", "", kWholeValue);
    // Without a configured root, the folder lies beside the settings file: "/srv/fax/x.ini" gives
    // "/srv/fax/" plus the default name. A settings path without a slash makes it relative to the
    // working directory.
    if (s.root.empty()) {
        const auto slash = iniPath.rfind('/');
        s.root = (slash == std::string::npos ? std::string() : iniPath.substr(0, slash + 1)) +
                 fax::tftp::kDefaultRootName + "/";
    }
    s.subdirs = ini.readInt("TFTPSettings", "Subdirs", 1) != 0;
    s.listenPort = ini.readInt("TFTPSettings", "ListenPort", s.listenPort);
    s.downloadMode = ini.readInt("TFTPSettings", "RRQMode", s.downloadMode);
    s.uploadMode = ini.readInt("TFTPSettings", "WRQMode", s.uploadMode);
    s.retryTimeout = ini.readInt("TFTPSettings", "RetryTimeout", s.retryTimeout);
    s.transferTimeout = ini.readInt("TFTPSettings", "TFTPTimeout", s.transferTimeout);
    s.blockSize = ini.readInt("TFTPSettings", "TFTPBlockSize", s.blockSize);
    s.logFile = ini.readString("General", "LogFile", "", kWholeValue);
    s.rules = fax::tftp::readAclRules(ini);
    return s;
}

int decideTarget(const ServerSettings& settings, int op, std::uint32_t source) {
    // The first rule that matches decides and later ones are not looked at, so their order
    // matters. A rule with target -1 hands the decision back to the general mode, as does having
    // no match.
    const int general = op == acl_rule::OpDownload ? settings.downloadMode : settings.uploadMode;
    for (int i = 0; i < settings.rules.count(); ++i)
        if (settings.rules[i].matches(op, source))
            return settings.rules[i].target == -1 ? general : settings.rules[i].target;
    return general;
}

// A folder that cannot be opened is not reported here but by bind. A log file that cannot be
// opened does not stop the server; log then does nothing.
Server::Server(ServerSettings settings) : m_settings(std::move(settings)) {
    m_root = std::make_unique<ServedRoot>(m_settings.root, m_settings.subdirs);
    if (!m_settings.logFile.empty())
        m_logFd = ::open(m_settings.logFile.c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
}

Server::~Server() {
    if (m_sock >= 0)
        ::close(m_sock);
    if (m_logFd >= 0)
        ::close(m_logFd);
}

bool Server::bind(std::uint32_t address, std::string& why) {
    if (!m_root->valid()) {
        why = "cannot open the served folder " + m_settings.root + ": " + std::strerror(errno);
        return false;
    }
    // Checked before the cast to 16 bits below, which would turn 65605 into port 69. Port 0 is
    // allowed and lets the system choose one.
    if (m_settings.listenPort < 0 || m_settings.listenPort > 65535) {
        why = "listen port out of range: " + std::to_string(m_settings.listenPort);
        return false;
    }
    m_sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(static_cast<std::uint16_t>(m_settings.listenPort));
    if (m_sock < 0 || ::bind(m_sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        why = "cannot listen on port " + std::to_string(m_settings.listenPort) + ": " +
              std::strerror(errno);
        return false;
    }
    return true;
}

// Asks the socket rather than the settings, so it gives the real port when 0 was configured, and
// -1 when there is no bound socket to ask.
int Server::port() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (m_sock < 0 || ::getsockname(m_sock, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return -1;
    return ntohs(local.sin_port);
}

void Server::log(const std::string& line) {
    if (m_logFd < 0)
        return;
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    // localtime_r fills a local structure, whereas localtime would share one between the transfer
    // threads.
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    // Transfers log from their own threads; the lock keeps a line whole even when writeAll needs
    // several writes.
    const std::lock_guard lock(m_logLock);
    if (!writeAll(m_logFd, stamp + line + "\n"))
        return;  // a full disk does not stop the transfers
}

void Server::run() {
    std::string bytes;
    // The flag is read at least every 200 ms while no requests come in. Afterwards up to 100 waits
    // of 50 ms, about 5 seconds, give the detached threads time to end, as they still use this
    // object.
    while (!m_stop.load()) {
        pollfd p{m_sock, POLLIN, 0};
        if (::poll(&p, 1, kPollSliceMs) <= 0)
            continue;
        bytes.resize(65536);
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = ::recvfrom(m_sock, bytes.data(), bytes.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &size);
        // A sender with port 0 cannot be answered, so its packet is dropped.
        if (n < 0 || size != sizeof from || from.sin_port == 0)
            continue;
        bytes.resize(static_cast<std::size_t>(n));
        handleRequest(bytes, from);
    }
    // Transfers look at the stop flag between their waits.
    for (int i = 0; i < 100 && m_running.load() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void Server::handleRequest(const std::string& bytes, const sockaddr_in& from) {
    Packet request;
    std::string why;
    // Sends from the listening socket, because these refusals come before the transfer has a
    // socket of its own.
    const auto refuse = [&](std::uint16_t code, const std::string& message) {
        const std::string packet = makeError(code, message);
        ::sendto(m_sock, packet.data(), packet.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&from), sizeof from);
    };
    if (!parsePacket(bytes, request, why)) {
        log(peerText(from) + " malformed request: " + why);
        refuse(ErrIllegal, why);
        return;
    }
    if (request.opcode != RRQ && request.opcode != WRQ)
        return;  // a stray packet of a transfer that has ended
    if (request.mode == "mail") {
        refuse(ErrIllegal, "Mail mode is not served");
        return;
    }
    // Only the thread in run raises the count and transfers only lower it, so it cannot grow
    // between this check and the increment below.
    if (m_running.load() >= kMaxTransfers) {
        log(peerText(from) + " refused: too many transfers");
        refuse(ErrNotDefined, "Server busy");
        return;
    }
    // Each transfer answers from a port of its own (RFC 1350's transfer identifier).
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The new socket takes over the listener's local address, so that answers leave from the
    // address the server was bound to. Port 0 then has the system pick a free port.
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(m_sock, reinterpret_cast<sockaddr*>(&local), &size);
    local.sin_port = 0;
    // Connecting makes the kernel drop datagrams from other addresses and ports, so the transfer
    // code need not compare senders. It also brings ICMP errors back as ECONNREFUSED.
    if (sock < 0 || ::bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(sock, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
        if (sock >= 0)
            ::close(sock);
        refuse(ErrNotDefined, "Server busy");
        return;
    }
    // Raised before the thread starts, so that run cannot see zero while a transfer is about to
    // begin.
    ++m_running;
    // The thread outlives this call, so it owns its copies of the request and the address, and it
    // closes the socket. Moving the request is fine because a read or write request leaves the
    // data view empty.
    std::thread([this, sock, request = std::move(request), from] {
        if (request.opcode == RRQ)
            download(sock, request, from);
        else
            upload(sock, request, from);
        ::close(sock);
        // Comes last, since run may return and the server may be destroyed once the count is zero.
        --m_running;
    }).detach();
}

void Server::download(int sock, const Packet& request, const sockaddr_in& peer) {
    const std::string who = peerText(peer) + " RRQ " + clip(request.name) + ": ";
    const auto refuse = [&](std::uint16_t code, const std::string& message) {
        log(who + "refused: " + message);
        sendAll(sock, makeError(code, message));
    };
    // The access decision comes before the file is touched, so a refused client does not learn
    // whether the name exists. Of the targets only 0 lets a download through.
    const int target = decideTarget(m_settings, acl_rule::OpDownload, peer.sin_addr.s_addr);
    if (target == 1)
        return refuse(ErrAccess, "Downloads need a confirmation this server cannot ask for");
    if (target != 0)
        return refuse(ErrAccess, "Downloads are not allowed");
    Refusal why;
    const int fd = m_root->openForReading(request.name, why);
    if (fd < 0)
        return refuse(why.code, why.message);
    struct stat st {};
    ::fstat(fd, &st);
    const Negotiated options = negotiate(m_settings, request, true, st.st_size);
    const bool netascii = request.mode == "netascii";
    std::atomic<bool>& stop = m_stop;
    int outcome = 1;
    // The client confirms the options with an ACK of block 0. Without options outcome stays 1, and
    // the first data block is itself the answer to the request.
    if (!options.acknowledged.empty())
        outcome = exchange(sock, stop, makeOack(options.acknowledged), options.retrySeconds,
                           m_settings.transferTimeout,
                           [](const Packet& p) { return p.opcode == ACK && p.block == 0 ? 1 : 0; });
    // pending holds bytes ready for the wire, after conversion. Netascii can turn one read into
    // more than a block, and what is left over waits here for the next one.
    std::string pending, raw(std::max<std::size_t>(options.blockSize, 8192), '\0');
    bool atEnd = false, readFailed = false, last = false;
    std::uint16_t block = 0;
    unsigned long long sent = 0;
    while (outcome == 1 && !last) {
        // Reading goes on until a full block is there or the file ends. A short block would tell
        // the client that the file is complete.
        while (!atEnd && pending.size() < options.blockSize) {
            const ssize_t n = ::read(fd, raw.data(), raw.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                readFailed = true;
            if (n <= 0) {
                atEnd = true;
                break;
            }
            if (netascii)
                toNetascii(std::string_view(raw.data(), static_cast<std::size_t>(n)), pending);
            else
                pending.append(raw.data(), static_cast<std::size_t>(n));
        }
        // Leaves before a block is built; sending what is there could look like a proper end of
        // the file. The client gets an error packet instead.
        if (readFailed)
            break;
        const std::size_t take = std::min(pending.size(), options.blockSize);
        // Only a block shorter than the agreed size ends the transfer. 1024 bytes in blocks of 512
        // go out as two full blocks and an empty third.
        last = take < options.blockSize;
        // The number wraps from 65535 to 0, which 512-byte blocks reach after 33553920 bytes.
        // Larger files arrive only if the client wraps in the same way.
        ++block;
        const std::string packet = makeData(block, std::string_view(pending).substr(0, take));
        pending.erase(0, take);
        // Counts bytes on the wire, so netascii can exceed the file's size. The block is counted
        // before its ACK, so the total logged after a time-out includes one that was not
        // confirmed.
        sent += take;
        outcome = exchange(
            sock, stop, packet, options.retrySeconds, m_settings.transferTimeout,
            [block](const Packet& p) { return p.opcode == ACK && p.block == block ? 1 : 0; });
    }
    ::close(fd);
    if (readFailed)
        return refuse(ErrNotDefined, "Read error");
    if (outcome == 1)
        log(who + "sent " + std::to_string(sent) + " bytes");
    else
        log(who + (outcome == 0 ? "timed out" : "ended by the client") + " after " +
            std::to_string(sent) + " bytes");
}

void Server::upload(int sock, const Packet& request, const sockaddr_in& peer) {
    const std::string who = peerText(peer) + " WRQ " + clip(request.name) + ": ";
    const auto refuse = [&](std::uint16_t code, const std::string& message) {
        log(who + "refused: " + message);
        sendAll(sock, makeError(code, message));
    };
    const int target = decideTarget(m_settings, acl_rule::OpUpload, peer.sin_addr.s_addr);
    // Target 1 accepts new names only: an existing one is refused here, anything else passes both
    // checks below and is stored as with target 0.
    if (target == 1 && m_root->exists(request.name))
        return refuse(ErrExists, "The file exists; replacing it needs a confirmation");
    if (target == 2)
        return refuse(ErrAccess, "Uploads need a confirmation this server cannot ask for");
    if (target != 0 && target != 1)
        return refuse(ErrAccess, "Uploads are not allowed");
    Upload file;
    Refusal why;
    // From here on every return before commit removes the temporary file through the destructor of
    // `file`.
    if (!m_root->startUpload(request.name, file, why))
        return refuse(why.code, why.message);
    const Negotiated options = negotiate(m_settings, request, false, 0);
    NetasciiDecoder decoder;
    const bool netascii = request.mode == "netascii";
    // packet is always the answer to what came last. Each round sends it and waits for the next
    // block, so this first one both accepts the request and asks for block 1.
    std::string packet = options.acknowledged.empty() ? makeAck(0) : makeOack(options.acknowledged);
    std::uint16_t expected = 1;
    unsigned long long received = 0;
    bool last = false, writeFailed = false;
    int outcome = 1;
    while (outcome == 1 && !last && !writeFailed) {
        outcome = exchange(sock, m_stop, packet, options.retrySeconds, m_settings.transferTimeout,
                           [&](const Packet& p) {
                               // A repeat of the previous block means that the client missed the
                               // ACK. It is passed over here, and the ACK goes out again at the
                               // retry time.
                               if (p.opcode != DATA || p.block != expected)
                                   return 0;
                               if (p.data.size() > options.blockSize)
                                   return -1;
                               // Judged by the size on the wire. A full netascii block of 512
                               // bytes may decode to fewer and is still not the last.
                               last = p.data.size() < options.blockSize;
                               std::string decoded;
                               std::string_view data = p.data;
                               if (netascii) {
                                   decoder.decode(p.data, decoded);
                                   if (last)
                                       decoder.finish(decoded);
                                   data = decoded;
                               }
                               // The block is written before its ACK is built, so a block that
                               // could not be stored is never acknowledged.
                               writeFailed = !writeAll(file.fd(), data);
                               received += p.data.size();
                               return 1;
                           });
        if (outcome == 1 && !writeFailed) {
            // For the last block the ACK is only prepared here: the loop ends, and it is sent
            // after commit. expected wraps from 65535 to 0 as in a download.
            packet = makeAck(expected);
            ++expected;
        }
    }
    // commit runs only when every block was received and written. A failure on either path reaches
    // the client as an error in place of the last ACK, so it does not take the file for stored.
    if (writeFailed || (outcome == 1 && !file.commit())) {
        // Taken at once, because logging and sending can overwrite errno.
        const int err = errno;
        return refuse(err == ENOSPC || err == EDQUOT ? ErrDiskFull : ErrNotDefined,
                      std::string("Cannot store the file: ") + std::strerror(err));
    }
    if (outcome != 1) {
        log(who + (outcome == 0 ? "timed out" : "ended by the client") + " after " +
            std::to_string(received) + " bytes; nothing stored");
        return;
    }
    // The last acknowledgement goes after the file is in place; a client that missed it sends
    // its last block again for a while.
    sendAll(sock, packet);
    log(who + "received " + std::to_string(received) + " bytes");
    // expected has already moved on. The cast covers the wrap: if it is 0, the last block was
    // 65535.
    const std::uint16_t lastBlock = static_cast<std::uint16_t>(expected - 1);
    // The end is fixed, so repeated blocks do not prolong the wait. Until then the thread still
    // counts as a running transfer.
    const auto dallyEnd = Clock::now() + std::chrono::seconds(1);
    std::string bytes;
    while (receive(sock, m_stop, dallyEnd, bytes) == 1) {
        Packet again;
        std::string why;
        // Only a repeat of the last block is answered; any other packet is ignored, and nothing
        // more is written to the file.
        if (parsePacket(bytes, again, why) && again.opcode == DATA && again.block == lastBlock)
            sendAll(sock, packet);
    }
}

}  // namespace xferd
