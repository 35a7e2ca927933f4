/*
 * Talks to appliances in plain-text UDP datagrams through a non-blocking socket. A setup runs in a
 * fixed order: requestSetup stores the request id, readGrant takes the token answered for that id,
 * sendSettings puts the token in front of the values, and readResult checks the outcome against
 * the same id. The read methods share readMessage, which takes one waiting datagram per call and
 * drops it when its keyword is not the one asked for.
 */
#include "host/link/serverfinder.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/faxerrorhelper.h"
#include "host/link/hosttext.h"
#include "platform/text.h"

namespace {

// Longest word the receiving side accepts, by field.
constexpr std::size_t kMaxKeyword = 9;
constexpr std::size_t kMaxAnnouncedWord = 9;
constexpr std::size_t kMaxIdOrToken = 19;
// Longest line the sending side sends.
constexpr std::size_t kMaxRequestLine = 39;
constexpr std::size_t kMaxSettingsLine = 199;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The next blank-separated word from `pos`; pos moves past it.
std::string nextWord(const std::string& text, std::size_t& pos) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    const std::size_t begin = pos;
    while (pos < text.size() && !isBlank(text[pos]))
        ++pos;
    // Empty when only blanks were left; pos then stands at the end, so further calls give empty
    // words too. For "17 abc" the calls give "17", "abc" and then "".
    return text.substr(begin, pos - begin);
}

// Leaves the last error behind, as requestSetup and sendSettings return nothing themselves; the
// line is then not sent at all.
void lineTooLong(const char* what) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, std::string(what) + " line too long",
                                 "");
}

}  // namespace

CFinderSocket::CFinderSocket(const std::string& localAddress, std::uint16_t localPort,
                             std::uint32_t destination, std::uint16_t destinationPort)
    : m_destination(destination), m_destinationPort(destinationPort) {
    // Non-blocking, so a read with nothing waiting returns at once instead of holding up the
    // caller.
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_socket < 0) {
        FaxErrorHelper::setSystemException();
        return;
    }
    int on = 1;
    // Without this option the system refuses to send to a broadcast address, which is the finder's
    // default destination. The socket is therefore given up when it cannot be set.
    if (::setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        FaxErrorHelper::setSystemException();
        ::close(m_socket);
        m_socket = -1;
        return;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPort);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // inet_pton answers 1 only for a dotted IPv4 address; with anything else the socket listens on
    // all local addresses.
    if (!localAddress.empty() && ::inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr) != 1)
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    // A failed bind is not reported: sending still works from an ephemeral port.
    (void)::bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local);
}

CFinderSocket::~CFinderSocket() {
    if (m_socket >= 0)
        ::close(m_socket);
}

void CFinderSocket::send(const std::string& text) {
    if (m_socket < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_destinationPort);
    // Back to network order, the reverse of the ntohl in setDestination.
    to.sin_addr.s_addr = htonl(m_destination);
    (void)::sendto(m_socket, text.data(), text.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool CFinderSocket::receive(std::string& text, std::string& sender) {
    if (m_socket < 0)
        return false;
    char buffer[MAX_DATAGRAM];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC reports the datagram's whole length, so a longer one is seen and dropped.
    const ssize_t got = ::recvfrom(m_socket, buffer, sizeof buffer, MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    // A negative count also covers "nothing waiting". The longest datagram accepted has 4095
    // bytes, as one of exactly 4096 is dropped too; an empty one succeeds with empty text.
    if (got < 0 || static_cast<std::size_t>(got) >= sizeof buffer)
        return false;
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    sender = address;
    text.assign(buffer, static_cast<std::size_t>(got));
    return true;
}

CServerFinder::~CServerFinder() {
    closeSocket();
}

// Unwatches while the descriptor is still open: once closed, its number can be given to another
// file. Does no harm without a socket, so start and the destructor call it unconditionally.
void CServerFinder::closeSocket() {
    if (m_socket && m_watcher && m_socket->isOpen())
        m_watcher->unwatchSocket(m_socket->descriptor());
    m_socket.reset();
    m_watcher = nullptr;
}

bool CServerFinder::setDestination(const std::string& address, std::uint16_t port) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return false;
    // Reached only for a valid address, so a refused one leaves the earlier destination and port
    // in force.
    m_destination = ntohl(parsed.s_addr);
    m_destinationPort = port;
    return true;
}

void CServerFinder::start(IFaxHost::ISocketWatch* watcher, const std::string& localAddress) {
    // The old socket goes first because it may hold the local port the new one binds to. If
    // opening then fails, the finder stays closed.
    closeSocket();
    auto socket = std::make_unique<CFinderSocket>(localAddress, m_localPort, m_destination,
                                                  m_destinationPort);
    if (!socket->isOpen())
        return;  // no usable socket: sends do nothing and reads answer FALSE
    m_socket = std::move(socket);
    m_watcher = watcher;
    // The watcher is optional and borrowed; it must outlive the socket, because closeSocket calls
    // it again.
    if (m_watcher)
        m_watcher->watchSocket(m_socket->descriptor(), IFaxHost::MSG_FINDER_READY);
}

void CServerFinder::ping() {
    if (m_socket)
        m_socket->send("PING  ");
}

// Splits at the first space: "ACKSR 17 abc" gives the keyword "ACKSR" and the text "17 abc". The
// sender is filled in even when the keyword does not match, so it counts only when the result is
// true.
bool CServerFinder::readMessage(const char* keyword, std::string& sender, std::string& text) {
    std::string datagram;
    if (!m_socket || !m_socket->receive(datagram, sender))
        return false;
    std::size_t pos = 0;
    while (pos < datagram.size() && datagram[pos] != ' ')
        ++pos;
    const std::string word = datagram.substr(0, pos);
    if (word.size() > kMaxKeyword || word != keyword)
        return false;
    // Everything after the keyword and the one character that follows it.
    text = pos + 1 < datagram.size() ? datagram.substr(pos + 1) : std::string();
    return true;
}

bool CServerFinder::readAnnouncement(std::string& sender, std::string& word) {
    std::string from;
    std::string text;
    // Read into locals, so the caller's strings change only on success. A bare "MSG" counts as an
    // announcement with an empty word.
    if (!readMessage("MSG", from, text))
        return false;
    std::size_t pos = 0;
    const std::string first = nextWord(text, pos);
    if (first.size() > kMaxAnnouncedWord)
        return false;
    sender = from;
    word = first;
    return true;
}

// The id is compared with the one in the answers, so it has to be a single word of at most 19
// characters to be matched.
void CServerFinder::requestSetup(const std::string& requestId) {
    m_requestId = requestId;
    const std::string line = "SETSR " + requestId;
    if (line.size() > kMaxRequestLine) {
        lineTooLong("SETSR");
        return;
    }
    if (m_socket)
        m_socket->send(line);
}

bool CServerFinder::readGrant(std::string& text) {
    std::string sender;
    std::string rest;
    if (!readMessage("ACKSR", sender, rest))
        return false;
    const std::string trimmed = fax::text::trim(rest);
    std::size_t pos = 0;
    const std::string id = nextWord(trimmed, pos);
    const std::string token = nextWord(trimmed, pos);
    if (id.size() > kMaxIdOrToken || token.size() > kMaxIdOrToken)
        return false;
    // An answer to another request is passed over, and a token from an earlier grant then stays as
    // it was.
    if (id != m_requestId || token.empty())
        return false;
    m_grantToken = token;
    text = trimmed;
    return true;
}

bool CServerFinder::readResult(int& code) {
    // Stays -1 until a number has been read. A nonzero code is handed out together with false, so
    // the caller can still look at it.
    code = -1;
    std::string sender;
    std::string rest;
    if (!readMessage("ACKSP", sender, rest))
        return false;
    std::size_t pos = 0;
    const std::string id = nextWord(rest, pos);
    const std::string number = nextWord(rest, pos);
    if (id.size() > kMaxIdOrToken || number.empty())
        return false;
    std::size_t used = 0;
    const bool negative = number[0] == '-';
    long value = 0;
    for (used = negative ? 1 : 0; used < number.size(); ++used) {
        if (number[used] < '0' || number[used] > '9' || value > 1000000000L)
            return false;
        value = value * 10 + (number[used] - '0');
    }
    // A lone "-" passes the loop without a digit and must not count as 0; "-5" gives -5.
    if (negative && number.size() == 1)
        return false;
    code = static_cast<int>(negative ? -value : value);
    return id == m_requestId && code == 0;
}

void CServerFinder::sendSettings(const std::string& v1, const std::string& v2,
                                 const std::string& v3, const std::string& v4,
                                 const std::string& v5, const std::string& v6) {
    std::string line = "SETSP " + m_grantToken;
    for (const std::string* value : {&v1, &v2, &v3, &v4, &v5, &v6})
        line += " " + *value;
    // With a token of 19 characters, the keyword and its blank (6), the token and the six
    // separating blanks take 31 of the 199 characters, leaving 168 for the values.
    if (line.size() > kMaxSettingsLine) {
        lineTooLong("SETSP");
        return;
    }
    if (m_socket)
        m_socket->send(line);
}
