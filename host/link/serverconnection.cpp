/*
 * Runs the text control connection to one server, where replies are matched to commands only by
 * their order. A command goes through writeCommand, and its answer comes back through readReply or
 * readReplyRest, both built on readReplyBy and readLine, which takes lines from a receive buffer
 * that lasts between calls. Whatever leaves that order in doubt, such as a time-out or a partly
 * sent command, closes the socket, and a new connect is then needed. Many methods lock again while
 * their caller holds the lock, so the mutex must stay re-entrant. One spare data socket is kept
 * beside the control socket and closed with it.
 */
#include "host/link/serverconnection.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

#include "common/faxerrorhelper.h"
#include "common/faxiphelp.h"
#include "host/link/socketio.h"
#include "ifaxconnectconfig.h"
#include "ifaxshell.h"
#include "platform/resourcechain.h"
#include "platform/textcodec.h"
#include "resources/stringids.h"

namespace {

constexpr int kLingerSeconds = 10;
constexpr int kWsaNotConnected = 10057;
constexpr int kWsaConnReset = 10054;
constexpr int kWsaTimedOut = 10060;

std::atomic<int> g_socketUsers{0};

}  // namespace

// The guard starts without ownership and adopts the mutex only after lockUnlessStopped has taken
// it. When that call gives up, nothing is owned, nothing is unlocked at destruction, and held()
// returns false, so callers must test held() before they rely on the lock.
CServerLock::CServerLock(CServerConnection& connection)
    : m_hold(connection.m_lock, std::defer_lock) {
    if (connection.m_lock.lockUnlessStopped())
        m_hold = std::unique_lock(connection.m_lock, std::adopt_lock);
}

CServerLock::~CServerLock() = default;

CServerConnection::CServerConnection(IFaxShell* shell, IFaxConnectConfig* config)
    : m_config(config), m_shell(shell) {
    if (!startSockets() && m_shell) {
        const std::string text = fax::platform::loadString(fax::strid::NO_NETWORK_LIBRARY) + "\n" +
                                 FaxErrorHelper::getErrorMessage();
        m_shell->showMessage(text.c_str(), 0, 0, -1);
    }
}

CServerConnection::~CServerConnection() {
    // The sockets are closed before this object gives up its place in the count of socket users.
    disconnect();
    stopSockets();
}

bool CServerConnection::startSockets() {
    std::lock_guard hold(m_lock);
    m_socket = -1;
    m_connected = false;
    // POSIX sockets need no start-up; the count only mirrors the users of the socket layer.
    ++g_socketUsers;
    return true;
}

void CServerConnection::stopSockets() {
    std::lock_guard hold(m_lock);
    --g_socketUsers;
}

void CServerConnection::setTimeouts(int connectMs, int replyMs) {
    m_connectTimeoutMs = connectMs;
    m_replyTimeoutMs = replyMs;
}

bool CServerConnection::resolveHost(const std::string& host, std::uint32_t& address) {
    std::lock_guard hold(m_lock);
    // The address is looked up again when the host changed or no address is known. Setting it to 0
    // before the lookup means that a failed attempt is not cached: the next call for the same host
    // tries again.
    if (m_cachedHost.empty() || m_cachedHost != host || m_address == 0) {
        m_cachedHost = host;
        m_address = 0;
        std::uint32_t found = 0;
        if (!fax::host::resolveIPv4(host, found))
            return false;
        m_address = found;
    }
    address = m_address;
    return true;
}

bool CServerConnection::probeHost(const std::string& host, int port) {
    std::uint32_t address = 0;
    if (!resolveHost(host, address))
        return false;
    if (address == 0 || address == 0xffffffffu) {
        FaxErrorHelper::setSocketException(11001);
        return false;
    }
    const int fd = fax::host::connectStream(address, port, m_connectTimeoutMs);
    if (fd < 0)
        return false;
    // The probe's connection is closed at once and not reused; connect opens its own socket
    // afterwards.
    fax::host::closeStream(fd);
    return true;
}

// On success the caller owns the descriptor and must close it or hand it on. A socket whose
// options could not be set is closed here, so -1 never leaves one open.
int CServerConnection::openDataSocket(const std::string& host, int port) {
    std::uint32_t address = 0;
    if (!resolveHost(host, address))
        return -1;
    const int fd = fax::host::connectStream(address, port, m_connectTimeoutMs);
    if (fd < 0)
        return -1;
    if (!fax::host::setStreamOptions(fd, kLingerSeconds, m_replyTimeoutMs)) {
        fax::host::closeStream(fd);
        return -1;
    }
    return fd;
}

void CServerConnection::keepDataSocket(int fd, int port) {
    std::lock_guard hold(m_lock);
    // There is room for one kept socket, so the earlier one is closed before its descriptor is
    // overwritten; otherwise it would leak.
    fax::host::closeStream(m_keptData);
    m_keptData = fd;
    m_keptDataPort = port;
}

int CServerConnection::takeDataSocket(int port) {
    std::lock_guard hold(m_lock);
    int fd = m_keptData;
    // The slot is emptied before the checks, so the descriptor has one owner from here on: the
    // caller when it is returned, or this method, which closes it. With a socket kept for port
    // 5001, a request for port 5002 closes it and returns -1.
    m_keptData = -1;
    // A listener the server closed meanwhile reset the connection; a new one may reuse the port.
    if (fd >= 0 && (port != m_keptDataPort || !fax::host::streamIsQuiet(fd))) {
        fax::host::closeStream(fd);
        fd = -1;
    }
    return fd;
}

bool CServerConnection::connect(const std::string& host, int port) {
    // The probe runs before the current connection is touched, so a host that does not answer
    // leaves an existing session open.
    if (!probeHost(host, port))
        return false;
    std::lock_guard hold(m_lock);
    if (m_connected)
        disconnect();
    // The control socket is opened by the same helper as data sockets and so gets the same linger
    // and time-out options.
    const int fd = openDataSocket(host, port);
    if (fd < 0)
        return false;
    m_socket = fd;
    m_connected = true;
    // Reading starts with an empty buffer, so no bytes from an earlier connection can pass for a
    // reply on this one.
    m_readStart = m_readEnd = 0;
    return true;
}

// Calling this again is harmless to the state, since both descriptors are set to -1 after closing.
// Buffered reply bytes are discarded as well, because they belong to the closed session.
void CServerConnection::disconnect() {
    std::lock_guard hold(m_lock);
    if (m_socket >= 0)
        fax::host::closeStream(m_socket);
    m_socket = -1;
    fax::host::closeStream(m_keptData);
    m_keptData = -1;
    m_connected = false;
    m_readStart = m_readEnd = 0;
}

// Without a configuration the answer is false, so text is then converted to and from GBK.
bool CServerConnection::usesUtf8() const {
    return m_config && m_config->hasFeature(IFaxConnectConfig::FEATURE_UTF8);
}

std::string CServerConnection::toWire(const std::string& text) const {
    if (usesUtf8())
        return text;
    return fax::platform::utf8ToCodePage(text, fax::platform::CodePage::Gbk);
}

std::string CServerConnection::fromWire(const std::string& bytes) const {
    if (usesUtf8())
        return bytes;
    return fax::platform::codePageToUtf8(bytes, fax::platform::CodePage::Gbk);
}

void CServerConnection::dropConnection(const std::string& detail) {
    // The error is set after disconnecting, so that it is the last one recorded.
    disconnect();
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_REPLYERROR, fax::strid::SERVER_ERROR,
                                 detail);
}

// Returns one line with its line feed included. Bytes after the line feed stay in the buffer for
// the next call, so one receive can serve several lines. The line feed counts towards the bound:
// 1023 characters and a line feed fit in 1024 bytes, while 1024 bytes without one drop the
// connection.
bool CServerConnection::readLine(std::string& line, Deadline deadline, bool started) {
    line.clear();
    if (m_socket < 0) {
        FaxErrorHelper::setSocketException(kWsaNotConnected);
        return false;
    }
    // Past the deadline a reply that has begun went past its budget; one that never began is a
    // server that did not answer.
    auto timedOut = [&] {
        if (started || !line.empty())
            dropConnection("the reply did not end in time");
        else {
            disconnect();
            FaxErrorHelper::setSocketException(kWsaTimedOut);
        }
        return false;
    };
    while (line.size() < REPLY_LINE_BYTES) {
        if (m_readStart == m_readEnd) {
            // Rounding up keeps a remainder below one millisecond from becoming 0: with 0.4 ms
            // left the wait is 1 ms, and only a deadline really reached counts as timed out.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return timedOut();
            const long n = fax::host::receiveSome(m_socket, m_readBuffer.data(),
                                                  m_readBuffer.size(), static_cast<int>(left));
            if (n < 0) {
                // A receive error at or after the deadline is reported as a time-out, so the
                // caller gets the same error whichever check notices it first.
                if (std::chrono::steady_clock::now() >= deadline)
                    return timedOut();
                // A late reply must never answer the next command.
                disconnect();
                return false;
            }
            if (n == 0) {
                // When the server closes after sending part of a line, that part is returned as
                // the last line; the end of the connection is reported by the next read.
                if (!line.empty())
                    return true;
                disconnect();
                FaxErrorHelper::setSocketException(kWsaConnReset);
                return false;
            }
            m_readStart = 0;
            m_readEnd = static_cast<std::size_t>(n);
        }
        // Take what is buffered up to the line's end, within the line's bound.
        const char* from = m_readBuffer.data() + m_readStart;
        // Room is above 0 here because the loop condition holds, and the buffer is not empty, so
        // each pass takes at least one byte and the loop moves on.
        const std::size_t room = REPLY_LINE_BYTES - line.size();
        const std::size_t span = std::min(m_readEnd - m_readStart, room);
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', span));
        const std::size_t take = newline ? static_cast<std::size_t>(newline - from) + 1 : span;
        if (std::memchr(from, '\0', take)) {
            // The rest of the line would answer the next command.
            dropConnection("a reply line holding a zero byte");
            return false;
        }
        line.append(from, take);
        m_readStart += take;
        if (newline)
            return true;
    }
    dropConnection("a reply line longer than " + std::to_string(REPLY_LINE_BYTES) + " bytes");
    return false;
}

bool CServerConnection::readReply(int& code, std::string& text, bool multiLine,
                                  bool opensTransfer) {
    std::lock_guard hold(m_lock);
    if (!readReplyBy(code, text, multiLine,
                     std::chrono::steady_clock::now() + std::chrono::milliseconds(m_replyTimeoutMs),
                     false, opensTransfer))
        return false;
    // Code 0 is an error only for a first line. readReplyRest calls readReplyBy directly because
    // continuation lines may lack a code.
    if (code == 0) {
        // Whatever the line was, the reply to it may still follow and answer the next command.
        dropConnection("a reply line without a code");
        return false;
    }
    return true;
}

bool CServerConnection::readReplyBy(int& code, std::string& text, bool multiLine, Deadline deadline,
                                    bool started, bool opensTransfer) {
    std::lock_guard hold(m_lock);
    code = 0;
    m_replyFinal = false;
    std::string line;
    // Preliminary lines share the reply's time: endless ones end in a time-out.
    deadline = std::min(
        deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(m_replyTimeoutMs));
    do {
        if (!readLine(line, deadline, started))
            return false;
        started = true;
        const auto* bytes = reinterpret_cast<const unsigned char*>(line.c_str());
        if (bytes[0] >= '0' && bytes[0] <= '9') {
            std::size_t i = 1;
            while (bytes[i] != 0 && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] >= 0x80)) {
                ++i;
            }
            const long value = std::strtol(line.c_str(), nullptr, 10);
            // A code needs a value from 100 to 999 followed by a space, or by a hyphen when
            // multiLine is set. "213-List" gives 213 with more lines to come, "213 End" gives 213
            // as the final line, and "2130 x" gives no code. Without multiLine, "213-List" has no
            // code either.
            if ((bytes[i] == ' ' || (multiLine && bytes[i] == '-')) && value >= 100 &&
                value <= 999) {
                code = static_cast<int>(value);
                m_replyFinal = bytes[i] == ' ';
            }
        }
        // Only a command that opens a transfer waits for 150; to any other it is preliminary and
        // the final reply follows.
    } while (code >= 100 && code <= 199 && !(opensTransfer && code == 150));
    // The first four characters, the code and its separator, are cut off, and so is everything
    // from the carriage return on: "213 End\r\n" becomes "End". Lines without a code lose four
    // characters too.
    text = line.size() > 4 ? line.substr(4) : std::string();
    if (auto cr = text.find('\r'); cr != std::string::npos)
        text.erase(cr);
    text = fromWire(text);
    return true;
}

bool CServerConnection::writeCommand(const std::string& command, bool utf8) {
    std::lock_guard hold(m_lock);
    // A line break would end the command early and make the server read the rest as a second
    // command. This is checked before anything is sent, so the connection stays usable after the
    // refusal.
    if (command.find_first_of("\r\n") != std::string::npos) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SENDCMD,
                                     fax::strid::LINE_BREAK_IN_COMMAND, "");
        return false;
    }
    if (m_socket < 0) {
        FaxErrorHelper::setSocketException(kWsaNotConnected);
        return false;
    }
    std::string wire =
        utf8 ? command : fax::platform::utf8ToCodePage(command, fax::platform::CodePage::Gbk);
    wire += "\r\n";
    const long sent = fax::host::sendOnce(m_socket, wire.data(), wire.size());
    // The length compared is that of the converted text with its line ending, since GBK and UTF-8
    // forms can differ in size. A short send counts as a failure and is not continued.
    if (sent != static_cast<long>(wire.size())) {
        // A part of a command left on the wire would spoil the next one.
        if (sent >= 0)
            FaxErrorHelper::setSocketException(kWsaConnReset);
        disconnect();
        return false;
    }
    return true;
}

void CServerConnection::failCommand(const std::string& text) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::SERVER_ERROR, text);
}

bool CServerConnection::sendCommand(const std::string& command, int expected, std::string* text,
                                    int* code) {
    std::lock_guard hold(m_lock);
    try {
        if (!writeCommand(command, usesUtf8()))
            return false;
        int got = 0;
        std::string reply;
        // Expecting 150 marks the command as one that opens a transfer. For any other expected
        // code, ANY_CODE included, a 150 is skipped and the wait goes on for the final reply.
        if (!readReply(got, reply, false, expected == 150))
            return false;
        // Text and code are handed out before the comparison, so a caller can inspect the server's
        // answer even when the result is false. The connection stays open after an unexpected
        // code.
        if (text)
            *text = reply;
        if (code)
            *code = got;
        if (got == expected || expected == ANY_CODE)
            return true;
        failCommand(reply);
        return false;
    } catch (const std::exception& error) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SENDCMD, error);
        return false;
    }
}

bool CServerConnection::sendCommandLines(const std::string& command, int expectedFirst,
                                         int expectedLast, std::string& text, bool keepFirstLine,
                                         int* code) {
    std::lock_guard hold(m_lock);
    try {
        if (!writeCommand(command, usesUtf8()))
            return false;
        int got = 0;
        std::string reply;
        if (!readReply(got, reply, true))
            return false;
        if (got != expectedFirst) {
            if (code)
                *code = got;
            // The rest of the reply must not answer the next command.
            std::string rest;
            // An unexpected first line may itself open a multi-line reply, so the lines up to the
            // one closing with the same code are read and discarded. The error then carries the
            // text of the first line.
            if (!m_replyFinal && !readReplyRest(got, rest))
                return false;
            failCommand(reply);
            return false;
        }
        if (code)
            *code = got;
        // Without keepFirstLine, text is not cleared: the following lines are appended to what the
        // caller passed in.
        if (keepFirstLine)
            text = reply;
        // A one-line reply ("213 End of documents.") already closes the exchange: waiting
        // for more would stall until the time-out and drop the connection.
        if (m_replyFinal && got == expectedLast)
            return true;
        return readReplyRest(expectedLast, text);
    } catch (const std::exception& error) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::SERVER_ERROR,
                                     std::string(error.what()).substr(0, 255));
        return false;
    }
}

bool CServerConnection::readReplyRest(int last, std::string& text) {
    // The deadline is fixed once for all remaining lines. With the default time-out of 15000 ms
    // and a factor of 4, they must arrive within 60 seconds.
    const Deadline deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(m_replyTimeoutMs) * REPLY_LINES_TIMEOUTS;
    for (;;) {
        // Continuation lines carry no code of their own here.
        int got = 0;
        std::string reply;
        if (!readReplyBy(got, reply, false, deadline, true, false))
            return false;
        // Only a line with the closing code and a space ends the loop, and its own text is left
        // out. Starting from "A", a line with text "B" and then the closing line give "A\nB".
        if (got == last)
            return true;
        // The extra 1 allows for the line feed between lines. The test comes before the append, so
        // text never grows past the bound here.
        if (text.size() + reply.size() + 1 > REPLY_TEXT_BYTES) {
            dropConnection("a reply longer than " + std::to_string(REPLY_TEXT_BYTES) + " bytes");
            return false;
        }
        if (!text.empty())
            text += '\n';
        text += reply;
    }
}

bool CServerConnection::lookupServerMac(std::string& mac) {
    std::lock_guard hold(m_lock);
    // The lookup uses the address last stored by resolveHost, so a host must have been resolved
    // before.
    return CFaxIPHelp::lookupMac(m_address, mac) != 0;
}

bool CServerConnection::quoteArgument(const std::string& text, std::string& quoted) {
    if (text.find_first_of("\r\n") != std::string::npos) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::LINE_BREAK_IN_COMMAND,
                                     "");
        return false;
    }
    quoted.clear();
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (char c : text) {
        // Both characters need the escape: a bare quote would end the argument, and a bare
        // backslash would change the character after it. The text a"b\c becomes "a\"b\\c" with its
        // enclosing quotes.
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return true;
}

bool CServerConnection::localTargetPath(const std::string& directory, const std::string& name,
                                        std::string& path) {
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..". A zero byte is
    // refused because system calls would end the path there.
    if (name.empty() || name == "." || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos || name.find('\0') != std::string::npos) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED,
            fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {name}), "");
        return false;
    }
    path = directory;
    // A slash is added only where needed: "/tmp" and "/tmp/" both give "/tmp/a.zip" for "a.zip".
    // An empty directory gives the bare name, a relative path.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name;
    return true;
}
