/*
 * Carries fixed-size print messages between processes of one user over a Unix socket, one message
 * per connection. The sending side connects, checks who is listening and sends a single
 * PRINT_PIPE_DATA. On the receiving side start binds the socket and launches a listener thread,
 * which gives each connection a reader thread of its own; the reader checks the message and calls
 * the handler on that thread, so handlers can overlap. stop writes a byte to a pipe that the
 * listener and the waiting readers poll, joins them and removes the socket file.
 */
#include "platform/printpipe/printpipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "platform/text.h"

namespace fax::platform {
namespace {

// Bounds the wait for a connected client's message, so a silent client cannot hold its reader
// thread for good.
constexpr int kReadTimeoutMs = 10000;
constexpr int kSendTimeoutMs = 5000;
constexpr int kBacklog = 16;

std::string errnoText(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

void setError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

bool fillAddress(const std::string& path, sockaddr_un& address, std::string* error) {
    address = {};
    address.sun_family = AF_UNIX;
    // The terminator has to fit as well, so a path exactly as long as sun_path is refused. An
    // empty path would not name a file in the file system.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        setError(error, path + ": " + std::strerror(ENAMETOOLONG));
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Both ends use this: the sender before it hands over data, the reader before it takes any. A
// failed query counts as another user.
bool peerIsSelf(int fd) {
    ucred cred{};
    socklen_t size = sizeof(cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid();
}

void copyField(char* field, std::size_t size, const std::string& text) {
    // One byte is kept back for the terminator: a field of 8 bytes takes at most 7 of text.
    const std::string_view cut = fax::text::cutUtf8(text, size - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

}  // namespace

PRINT_PIPE_DATA makePrintPipeData(int32_t type, const std::string& path,
                                  const std::string& printer) {
    PRINT_PIPE_DATA data;
    data.type = type;
    copyField(data.path, sizeof(data.path), path);
    copyField(data.printer, sizeof(data.printer), printer);
    return data;
}

std::string printPipeFilePath(const PRINT_PIPE_DATA& data) {
    // The search is bounded by the array because the field may lack a terminator; the result is
    // then empty.
    const void* end = std::memchr(data.path, '\0', sizeof(data.path));
    return end ? std::string(data.path, static_cast<const char*>(end) - data.path) : std::string();
}

std::string printPipeName(const std::string& user, const std::string& printer) {
    return "FAXRENDERPIPE" + user + printer;
}

std::string printPipeSocketPath(const std::string& user, const std::string& printer) {
    const std::string dir = userRuntimeDir();
    // Without a runtime directory the path is empty, which fillAddress turns down in both start
    // and sendPrintPipeMessage.
    return dir.empty() ? std::string() : dir + "/" + printPipeName(user, printer);
}

PrintPipeSend sendPrintPipeMessage(const std::string& socketPath, const PRINT_PIPE_DATA& data,
                                   std::string* error) {
    sockaddr_un address;
    if (!fillAddress(socketPath, address, error))
        return PrintPipeSend::Refused;
    // SOCK_SEQPACKET keeps message boundaries, so one send arrives as one whole message and the
    // reader can judge it by its size.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setError(error, errnoText("socket", errno));
        return PrintPipeSend::Refused;
    }
    // On Linux the send time-out also limits connect, which otherwise blocks while the listener's
    // backlog is full.
    timeval timeout{kSendTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    PrintPipeSend result = PrintPipeSend::Sent;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Saved first, because building the error text may change errno.
        const int err = errno;
        setError(error, errnoText(socketPath, err));
        // ENOENT means no socket file and ECONNREFUSED a file nobody listens on; both tell the
        // caller that no listener is there, as opposed to one that could not be used.
        result = (err == ENOENT || err == ECONNREFUSED) ? PrintPipeSend::NoInstance
                                                        : PrintPipeSend::Refused;
    } else if (!peerIsSelf(fd)) {
        setError(error, socketPath + ": the listener runs as another user");
        result = PrintPipeSend::Refused;
    } else if (::send(fd, &data, sizeof(data), MSG_NOSIGNAL) !=
               static_cast<ssize_t>(sizeof(data))) {
        setError(error, errnoText(socketPath, errno));
        result = PrintPipeSend::WriteFailed;
    }
    ::close(fd);
    return result;
}

struct PrintPipeServer::Impl {
    // The thread holds a reference to its own element, so the elements must not move; std::list
    // guarantees that when others are added or erased. done is set as the thread's last step,
    // which keeps the join in reapReaders short.
    struct Reader {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    std::string path;
    Handler handler;
    // Also the running flag: -1 means stopped.
    int listenFd = -1;
    // The stop byte is never read out, so the pipe stays readable and wakes every thread that
    // polls it, not just the first.
    int stopPipe[2] = {-1, -1};
    std::thread listener;
    std::mutex lock;
    std::list<Reader> readers;
    // Neither counter is reset by start or stop, so both run on across restarts.
    std::atomic<int> accepted{0};
    std::atomic<int> dropped{0};

    // Waits until fd is readable or stop is asked; false on stop, time-out or error.
    bool waitReadable(int fd, int timeoutMs) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        for (;;) {
            // An interrupted poll starts again with the full time-out; -1 waits without limit.
            const int n = ::poll(fds, 2, timeoutMs);
            if (n < 0 && errno == EINTR)
                continue;
            // A stop request wins over a ready descriptor. A hang-up counts as readable, so the
            // following recvmsg finds the end of the connection.
            return n > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & (POLLIN | POLLHUP));
        }
    }

    void drop(const char* why) {
        ++dropped;
        std::fprintf(stderr, "Error reading from pipe: %s\n", why);
    }

    // Owns fd and closes it on every path, either before the handler runs or at the end.
    void read(int fd) {
        PRINT_PIPE_DATA data;
        if (!peerIsSelf(fd)) {
            drop("the peer runs as another user");
        } else if (!waitReadable(fd, kReadTimeoutMs)) {
            drop("no message");
        } else {
            // The spare byte exposes longer messages: they fill size + 1 bytes and fail the
            // comparison below, instead of passing as a cut-off message of the right size.
            char buffer[sizeof(PRINT_PIPE_DATA) + 1];
            iovec vec{buffer, sizeof(buffer)};
            msghdr msg{};
            msg.msg_iov = &vec;
            msg.msg_iovlen = 1;
            // MSG_DONTWAIT keeps the thread from blocking in a place where the stop pipe could not
            // wake it.
            const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
            if (n < 0) {
                drop(std::strerror(errno));
            } else if (n != static_cast<ssize_t>(sizeof(data)) || (msg.msg_flags & MSG_TRUNC)) {
                drop("a message of another size");
            } else {
                std::memcpy(&data, buffer, sizeof(data));
                if (!std::memchr(data.path, '\0', sizeof(data.path))) {
                    drop("a path without its end");
                } else {
                    // Counted and disconnected before the handler runs, so a slow handler does not
                    // keep the client's connection open; fd = -1 prevents a second close.
                    ++accepted;
                    ::close(fd);
                    fd = -1;
                    handler(data);
                }
            }
        }
        if (fd >= 0)
            ::close(fd);
    }

    // Runs on the listener thread after each accept, so a finished reader stays in the list until
    // the next connection or stop.
    void reapReaders() {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = readers.begin(); it != readers.end();) {
            if (it->done) {
                it->thread.join();
                it = readers.erase(it);
            } else {
                ++it;
            }
        }
    }

    void listen() {
        for (;;) {
            if (!waitReadable(listenFd, -1))
                break;
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            reapReaders();
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            std::lock_guard<std::mutex> guard(lock);
            // The element must exist before the thread, which refers to it; if the thread cannot
            // be created, the element is taken out again.
            Reader& reader = readers.emplace_back();
            try {
                reader.thread = std::thread([this, fd, &reader] {
                    read(fd);
                    reader.done = true;
                });
            } catch (const std::system_error&) {
                ::close(fd);
                readers.pop_back();
                std::fprintf(stderr, "Create Thread failed\n");
            }
        }
    }
};

PrintPipeServer::PrintPipeServer() : m_impl(std::make_unique<Impl>()) {}

PrintPipeServer::~PrintPipeServer() {
    stop();
}

// A running server is stopped first, so a second start moves it to the new path and handler. Until
// listenFd is set near the end, a failure leaves the server stopped.
bool PrintPipeServer::start(const std::string& socketPath, Handler handler, std::string* error) {
    stop();
    Impl& d = *m_impl;
    sockaddr_un address;
    if (!fillAddress(socketPath, address, error))
        return false;
    // lstat judges a symbolic link itself, so a link to a socket is refused too.
    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) == 0) {
        // A socket left by a client that ended without removing it; another file stays.
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
            setError(error, socketPath + ": exists and is not this user's socket");
            return false;
        }
        // Only a connection attempt tells a live listener from a leftover file. A live one of this
        // kind sees a connection without a message and counts it as dropped.
        const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        const bool alive =
            probe >= 0 &&
            ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        if (probe >= 0)
            ::close(probe);
        if (alive) {
            setError(error, socketPath + ": another listener is running");
            return false;
        }
        ::unlink(socketPath.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setError(error, errnoText("socket", errno));
        return false;
    }
    // The mode is narrowed before listen, as connections are refused until then.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
        setError(error, errnoText(socketPath, errno));
        ::close(fd);
        return false;
    }
    if (::pipe2(d.stopPipe, O_CLOEXEC) != 0) {
        setError(error, errnoText("pipe", errno));
        ::close(fd);
        ::unlink(socketPath.c_str());
        return false;
    }
    // The threads read these fields without the lock, so they are filled in before the listener
    // starts.
    d.path = socketPath;
    d.handler = std::move(handler);
    d.listenFd = fd;
    d.listener = std::thread([&d] { d.listen(); });
    return true;
}

// Waits for handlers still running, and must not be called from one, since it would join its own
// thread. Does nothing when already stopped.
void PrintPipeServer::stop() {
    Impl& d = *m_impl;
    if (d.listenFd < 0)
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(d.stopPipe[1], &byte, 1);
    // The listener goes first because it alone adds and removes readers; after that the list can
    // be walked without the lock.
    d.listener.join();
    // No new reader can start now; those still running see the stop pipe too.
    for (Impl::Reader& reader : d.readers)
        reader.thread.join();
    d.readers.clear();
    ::close(d.listenFd);
    ::unlink(d.path.c_str());
    ::close(d.stopPipe[0]);
    ::close(d.stopPipe[1]);
    d.listenFd = -1;
    d.stopPipe[0] = d.stopPipe[1] = -1;
    d.handler = nullptr;
}

bool PrintPipeServer::running() const {
    return m_impl->listenFd >= 0;
}

const std::string& PrintPipeServer::socketPath() const {
    // Keeps the last path after stop; empty before the first successful start.
    return m_impl->path;
}

int PrintPipeServer::acceptedCount() const {
    return m_impl->accepted;
}

int PrintPipeServer::droppedCount() const {
    return m_impl->dropped;
}

}  // namespace fax::platform
