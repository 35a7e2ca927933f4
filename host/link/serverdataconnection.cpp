/*
 * Opens a passive-mode data socket beside a control connection and moves one listing, download or
 * upload over it. open() asks for a port with PASV, then uses either a socket the control
 * connection kept for that port or a new one. The receive and send methods work on that socket
 * through one shared buffer, so open() must have succeeded first. Afterwards close() ends the
 * stream, or keepForNextTransfer() hands the socket back instead. Both receive methods run against
 * one overall deadline and drop the control connection when time or size runs out.
 */
#include "host/link/serverdataconnection.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/faxerrorhelper.h"
#include "host/link/serverconnection.h"
#include "host/link/socketio.h"
#include "ifaxconnectconfig.h"
#include "ifaxshell.h"
#include "resources/stringids.h"

// The buffer is one byte longer than BUFFER_SIZE. No read here asks for more than BUFFER_SIZE
// bytes, so the last byte stays zero.
CServerDataConnection::CServerDataConnection(CServerConnection& connection, bool sendPwd)
    : m_connection(connection), m_sendPwd(sendPwd), m_buffer(BUFFER_SIZE + 1, '\0') {}

CServerDataConnection::~CServerDataConnection() {
    // Closing can send PWD, so the control connection must outlive this object.
    if (m_opened)
        close();
}

bool CServerDataConnection::open() {
    if (m_opened)
        close();
    m_opened = false;
    std::string text;
    if (!m_connection.sendCommand("PASV", 227, &text)) {
        // The reply is kept on failure too, so getOpenResult() can still hand it to the caller.
        m_pasvText = text;
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_DATACONNECT,
                                     fax::strid::DATA_CONNECTION_FAILED, text);
        return false;
    }
    m_pasvText = text;
    int n[6] = {};
    const auto paren = text.find('(');
    // Six numbers must follow the first bracket. Only the last two are checked and used, as the
    // high and low byte of the port. The four address numbers are parsed just to reach them.
    if (paren == std::string::npos ||
        std::sscanf(text.c_str() + paren, "(%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3], &n[4],
                    &n[5]) != 6 ||
        n[4] < 0 || n[4] > 255 || n[5] < 0 || n[5] > 255 || (n[4] == 0 && n[5] == 0)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_DATACONNECT,
                                     fax::strid::DATA_CONNECTION_FAILED, text);
        return false;
    }
    // With 19 and 137 as the last two numbers the port is 19 * 256 + 137 = 5001.
    m_port = n[4] * 256 + n[5];
    // A kept socket is asked for by port; a negative answer means there is none, and a new
    // connection is made.
    m_socket = m_connection.takeDataSocket(m_port);
    if (m_socket < 0) {
        IFaxConnectConfig* config = m_connection.getConnectConfig();
        const std::string host = config ? config->getHostName() : std::string();
        m_socket = m_connection.openDataSocket(host, m_port);
    }
    m_opened = m_socket >= 0;
    return m_opened;
}

void CServerDataConnection::close() {
    if (m_socket >= 0)
        fax::host::closeStream(m_socket);
    m_socket = -1;
    // After a broken control connection the reason of the failure stays in the last error.
    if (m_sendPwd && m_connection.isConnected())
        m_connection.sendCommand("PWD", CServerConnection::ANY_CODE);
    std::fill(m_buffer.begin(), m_buffer.end(), '\0');
}

void CServerDataConnection::keepForNextTransfer() {
    if (m_socket >= 0 && m_connection.isConnected()) {
        // The control connection owns the socket from here on. Setting m_socket to -1 keeps a
        // later close() from ending it.
        m_connection.keepDataSocket(m_socket, m_port);
        m_socket = -1;
    }
}

// Reports how the last open() went, not whether the socket is still held: close() and
// keepForNextTransfer() leave the flag as it is.
bool CServerDataConnection::getOpenResult(std::string& pasvText) const {
    pasvText = m_pasvText;
    return m_opened;
}

bool CServerDataConnection::receiveText(std::string& text,
                                        const std::function<void(std::string&)>& taken) {
    text.clear();
    const int timeout = m_connection.replyTimeout();
    // One deadline covers the whole listing, so a server that trickles single bytes cannot stretch
    // it without end.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeout) * CServerConnection::LISTING_TIMEOUTS;
    std::size_t received = 0;
    for (;;) {
        std::size_t filled = 0;
        long n = 0;
        // Collects up to a full buffer before any text is handed on, however small the pieces are
        // that arrive.
        while (filled < BUFFER_SIZE) {
            // Rounding up matters near the end: 0.4 ms left becomes 1, so zero is seen only once
            // the deadline is reached.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                m_connection.dropConnection("the listing did not end in time");
                return false;
            }
            // Waits for the shorter of the reply timeout and the time left. With a timeout of
            // 30000 and 1200 ms left, it waits 1200.
            n = fax::host::receiveSome(m_socket, m_buffer.data() + filled, BUFFER_SIZE - filled,
                                       static_cast<int>(std::min<long long>(left, timeout)));
            if (n <= 0)
                break;
            filled += static_cast<std::size_t>(n);
        }
        // A failure at or past the deadline counts as running out of time and drops the control
        // connection; an earlier one only returns false.
        if (n < 0 && std::chrono::steady_clock::now() >= deadline) {
            m_connection.dropConnection("the listing did not end in time");
            return false;
        }
        if (n < 0)
            return false;
        received += filled;
        // Counts received bytes, including those after a zero byte that never reach the text, and
        // stops before the oversized piece is appended.
        if (received > CServerConnection::LISTING_BYTES) {
            m_connection.dropConnection("a listing longer than " +
                                        std::to_string(CServerConnection::LISTING_BYTES) +
                                        " bytes");
            return false;
        }
        // The text of a chunk ends at its first zero byte.
        text.append(m_buffer.data(), strnlen(m_buffer.data(), filled));
        if (taken)
            taken(text);
        // End of data is tested after the append, so a last, partly filled buffer still reaches
        // text and the callback.
        if (n == 0)
            return true;
    }
}

bool CServerDataConnection::receiveToFile(int fd, long long& count, std::uint64_t maxBytes) {
    count = 0;
    const int timeout = m_connection.replyTimeout();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(timeout) * CServerConnection::DOWNLOAD_TIMEOUTS;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            m_connection.dropConnection("the download did not end in time");
            return false;
        }
        const long n = fax::host::receiveSome(m_socket, m_buffer.data(), FILE_CHUNK,
                                              static_cast<int>(std::min<long long>(left, timeout)));
        if (n == 0)
            return true;
        if (n < 0) {
            if (std::chrono::steady_clock::now() >= deadline)
                m_connection.dropConnection("the download did not end in time");
            return false;
        }
        // Tested before writing, so the file never grows past maxBytes. With a limit of 10000 and
        // full pieces of 4071, the third would make 12213, and the file stays at 8142.
        if (static_cast<std::uint64_t>(count) + static_cast<std::uint64_t>(n) > maxBytes) {
            m_connection.dropConnection("a download longer than " + std::to_string(maxBytes) +
                                        " bytes");
            return false;
        }
        long done = 0;
        // write() may accept only part of the piece, so the rest is offered again from where it
        // stopped.
        while (done < n) {
            const ssize_t w =
                ::write(fd, m_buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                FaxErrorHelper::setSystemException();
                return false;
            }
            done += w;
        }
        // Grows only after a piece is written whole, so after a write error the file may hold more
        // than count says.
        count += n;
    }
}

bool CServerDataConnection::sendFromFile(int fd, long long total, IFaxProgressUI* progress) {
    long long sent = 0;
    auto report = [&](long long current) {
        if (progress)
            progress->onProgress(static_cast<int>(current), static_cast<int>(total), "", "", 0);
    };
    for (;;) {
        report(sent);
        ssize_t got;
        do {
            got = ::read(fd, m_buffer.data(), FILE_CHUNK);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            FaxErrorHelper::setSystemException();
            // A failed upload also reports total as its last progress, so a full bar does not mean
            // success; the return value does.
            report(total);
            return false;
        }
        if (got == 0)
            break;
        const long n =
            fax::host::sendOnce(m_socket, m_buffer.data(), static_cast<std::size_t>(got));
        if (n != got) {
            if (n >= 0)
                FaxErrorHelper::setSocketException(10054);
            report(total);
            return false;
        }
        sent += got;
        // A short read is taken as the end of the file. 10000 bytes go as 4071, 4071 and 1858 and
        // end here; 8142 bytes need a third read that returns zero.
        if (static_cast<std::size_t>(got) != FILE_CHUNK)
            break;
    }
    report(total);
    return true;
}
