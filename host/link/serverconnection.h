#pragma once
// The control connection to one appliance: one text command per line, three-digit replies,
// passive data connections beside it. Owned by the server node and shared by reference with
// all of the node's folders. The connection's lock is re-entrant: a logon scope holds it for a
// whole operation, so the user-interface thread and the refresh workers take turns per
// appliance (the UI thread keeps answering workers while it waits: host/link/lockwait.h).
// Operations other than construction, destruction and lock() expect the caller to hold the lock
// (inside a logon scope).

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/link/lockwait.h"

class IFaxShell;
class IFaxConnectConfig;
class IFaxOptionConfig;
class IFaxProgressUI;
class IFaxUser;
class CServerConnection;

// Holds one connection's lock from construction to destruction; a thread whose work is asked to
// stop while it waits for the lock goes without it (common/workstop.h).
class CServerLock {
public:
    explicit CServerLock(CServerConnection& connection);
    ~CServerLock();
    CServerLock(const CServerLock&) = delete;
    CServerLock& operator=(const CServerLock&) = delete;

    bool held() const { return m_hold.owns_lock(); }

private:
    std::unique_lock<fax::host::CServerMutex> m_hold;
};
using CServerLockPtr = std::unique_ptr<CServerLock>;

class CServerConnection {
public:
    // Logon scope flags.
    static constexpr int LOGON_NO_LOGIN = 1;
    static constexpr int LOGON_MAY_ASK = 2;
    static constexpr int LOGON_READ_STATUS = 4;

    static constexpr int ANY_CODE = -1;

    // What the server may send: one reply, its preliminary lines included, within one reply
    // time-out and lines of at most REPLY_LINE_BYTES; the lines of a multi-line reply within
    // REPLY_TEXT_BYTES and REPLY_LINES_TIMEOUTS reply time-outs; a listing within LISTING_BYTES
    // and LISTING_TIMEOUTS reply time-outs; a download within DOWNLOAD_BYTES (or the caller's
    // smaller bound) and DOWNLOAD_TIMEOUTS reply time-outs. Past any of them the connection is
    // dropped, so that nothing left on it answers a later command.
    static constexpr std::size_t REPLY_LINE_BYTES = 1024;
    static constexpr std::size_t REPLY_TEXT_BYTES = 1u << 20;
    static constexpr int REPLY_LINES_TIMEOUTS = 4;
    static constexpr std::size_t LISTING_BYTES = 16u << 20;
    static constexpr int LISTING_TIMEOUTS = 20;
    static constexpr std::uint64_t DOWNLOAD_BYTES = 512ull << 20;
    // The bound of downloads that are then read whole into memory (logs).
    static constexpr std::uint64_t TEXT_DOWNLOAD_BYTES = 64ull << 20;
    static constexpr int DOWNLOAD_TIMEOUTS = 60;

    // Both are borrowed and must outlive the connection; the shell may be null.
    CServerConnection(IFaxShell* shell, IFaxConnectConfig* config);
    ~CServerConnection();
    CServerConnection(const CServerConnection&) = delete;
    CServerConnection& operator=(const CServerConnection&) = delete;

    CServerLockPtr lock() { return std::make_unique<CServerLock>(*this); }

    bool startSockets();
    void stopSockets();
    // The address of the host (cached while the host stays the same).
    bool resolveHost(const std::string& host, std::uint32_t& address);
    // Whether the appliance accepts a connection within the probe time-out.
    bool probeHost(const std::string& host, int port);
    // Probe, then the control connection; an earlier socket is closed first.
    bool connect(const std::string& host, int port);
    void disconnect();
    bool isConnected() const { return m_connected && m_socket >= 0; }

    // One reply. False after a socket failure or a time-out, when the connection has ended, or
    // when the reply breaks the protocol: a zero byte in a line, or a first line without a
    // three-digit code (the connection is then closed).
    // A 150 ends the wait only with opensTransfer; otherwise it is a preliminary reply.
    bool readReply(int& code, std::string& text, bool multiLine, bool opensTransfer = false);
    // One command line; refuses line breaks inside the command. With utf8 the text goes as it
    // is, otherwise in GBK.
    bool writeCommand(const std::string& command, bool utf8);
    // One command and its reply; ANY_CODE accepts every code.
    bool sendCommand(const std::string& command, int expected, std::string* text = nullptr,
                     int* code = nullptr);
    // One command and a reply of several lines up to the line with expectedLast.
    bool sendCommandLines(const std::string& command, int expectedFirst, int expectedLast,
                          std::string& text, bool keepFirstLine, int* code = nullptr);
    bool lookupServerMac(std::string& mac);

    // Session start and end (logon scopes).
    void openLogon(int flags, bool& connected, bool& loggedIn);
    void closeLogon(bool connected, bool loggedIn);
    bool login(bool mayAsk);
    bool readServerInfo();
    bool setLocalTimeZone();
    bool setBinaryStream();
    bool readServerStatus();
    // Forgets the session after the account changed; false while a login runs.
    bool dropSession();

    // Transfers over a passive data connection.
    bool list(const std::string& format, const std::string& directory, const std::string& arguments,
              std::string& text);
    // The same text handed on while it arrives, in pieces of whole lines (the last may lack its
    // line feed), then an empty piece once all of it came. Pieces may come before a failure.
    bool list(const std::string& format, const std::string& directory, const std::string& arguments,
              const std::function<void(const std::string&)>& pieces);
    // The file replaces localPath only when the transfer ended well: a closing 226, and all the
    // bytes the opening reply announced ("(<n> bytes)"), within maxBytes.
    [[nodiscard]] bool retrieve(const std::string& serverPath, const std::string& localPath,
                                std::uint64_t maxBytes = DOWNLOAD_BYTES);
    [[nodiscard]] bool store(const std::string& localPath, std::string& serverPath,
                             IFaxProgressUI* progress);

    // User text for a quoted protocol argument: enclosed in double quotes with '"' and '\'
    // escaped. False (last error set) when it holds a carriage return or line feed.
    static bool quoteArgument(const std::string& text, std::string& quoted);
    // directory + "/" + name for a file name the server handed out; false (last error set) when
    // the name is empty or could leave the directory ("/", "\", "..").
    static bool localTargetPath(const std::string& directory, const std::string& name,
                                std::string& path);

    // Wire text: UTF-8 for accounts that use it, GBK otherwise.
    bool usesUtf8() const;
    std::string toWire(const std::string& text) const;
    std::string fromWire(const std::string& bytes) const;

    IFaxShell* getShell() const { return m_shell; }
    IFaxConnectConfig* getConnectConfig() const { return m_config; }
    IFaxUser* getUserAccess() const { return m_user; }
    void setUserAccess(IFaxUser* user) { m_user = user; }
    // Work the login asked for (reading the user directory) runs here, never in the middle of
    // the login exchange: once the login is complete (server information and status read),
    // before the outermost scope's own work, inside the session with the lock held and the last
    // error kept. Empty removes it.
    void setSessionReady(std::function<void()> hook) { m_sessionReady = std::move(hook); }
    // The client options whose version-alert choice the session honours; borrowed, may be null.
    void setOptionConfig(IFaxOptionConfig* options) { m_options = options; }
    int getNestingCount() const { return m_nesting; }

    // Time-outs in milliseconds (defaults 10000 and 15000); tests shorten them.
    void setTimeouts(int connectMs, int replyMs);
    int replyTimeout() const { return m_replyTimeoutMs; }

    // Connects a data socket with the control socket's options; -1 on failure.
    int openDataSocket(const std::string& host, int port);
    // A data connection made for a transfer the server refused: the server keeps its passive
    // listener with this connection waiting in it, and takes it for its next transfer. Kept
    // until the next data connection or the end of the connection; an earlier one is closed.
    void keepDataSocket(int fd, int port);
    // The kept data connection when the server names the same passive port again and the
    // connection is still open; -1 otherwise (a kept one is then closed).
    int takeDataSocket(int port);
    // Drops the connection after the server broke the protocol or went past a budget; the last
    // error ("the server returned an error" with the detail) says which.
    void dropConnection(const std::string& detail);

private:
    friend class CServerLock;

    using Deadline = std::chrono::steady_clock::time_point;
    // started: a part of the reply came already (a time-out is then a reply past its budget).
    bool readLine(std::string& line, Deadline deadline, bool started);
    bool readReplyBy(int& code, std::string& text, bool multiLine, Deadline deadline, bool started,
                     bool opensTransfer);
    // The lines after the first of a reply, up to the final line with the code last; the text
    // within REPLY_TEXT_BYTES, the time within REPLY_LINES_TIMEOUTS reply time-outs.
    bool readReplyRest(int last, std::string& text);
    void failCommand(const std::string& text);

    fax::host::CServerMutex m_lock;
    int m_socket = -1;
    int m_keptData = -1;
    int m_keptDataPort = 0;
    // Bytes received on the control connection and not yet handed out as reply lines.
    std::array<char, 4096> m_readBuffer{};
    std::size_t m_readStart = 0, m_readEnd = 0;
    bool m_replyFinal = false;  // the last reply read ended with a final line
    bool m_connected = false;
    std::uint32_t m_address = 0;
    std::string m_cachedHost;
    int m_nesting = 0;
    bool m_serverInfoRead = false;
    bool m_loginInProgress = false;
    IFaxUser* m_user = nullptr;
    IFaxConnectConfig* m_config;
    IFaxShell* m_shell;
    IFaxOptionConfig* m_options = nullptr;
    std::function<void()> m_sessionReady;
    int m_connectTimeoutMs = 10000;
    int m_replyTimeoutMs = 15000;
};
