#pragma once
// The print road's socket: a Unix-domain SOCK_SEQPACKET socket in the user's runtime folder,
// named "FAXRENDERPIPE" followed by the user's and the printer's names, which carries one
// PRINT_PIPE_DATA message per connection from a job notifier to the running client.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtimedir.h"

namespace fax::platform {

// The kinds of message (PRINT_PIPE_DATA::type).
// A probe is read and dropped by the client: a notifier sends two ahead of a job's file, so that
// a client it has to start is given its waits before the file itself is sent.
constexpr int32_t kPrintPipeProbe = 0;
// The file named in the message is ready. The client reads every other kind and drops it.
constexpr int32_t kPrintPipeFileReady = 1;
// The printed job named in the message could not be made into fax pages by the notifier; the
// client tells its user without trying again.
constexpr int32_t kPrintPipeFileFailed = 2;

// One message of the print socket, 2052 bytes, little-endian, exactly as the notifier sends it.
struct PRINT_PIPE_DATA {
    int32_t type = 0;         // one of the kinds above, or anything else
    char path[1024] = {};     // full path of the file, ended by a zero byte
    char printer[1024] = {};  // the printer that printed the job, ended by a zero byte
};
static_assert(sizeof(PRINT_PIPE_DATA) == 2052, "the print message is 2052 bytes");

// Fills a message; a path or printer name longer than 1023 bytes is cut at a character
// boundary.
PRINT_PIPE_DATA makePrintPipeData(int32_t type, const std::string& path,
                                  const std::string& printer);

// The message's file: the path field up to its zero byte; empty when the field holds no zero
// byte.
std::string printPipeFilePath(const PRINT_PIPE_DATA& data);

// The socket's file name: "FAXRENDERPIPE" + user + printer, in the user's runtime folder
// (userRuntimeDir); and its full path there (empty without a runtime folder).
std::string printPipeName(const std::string& user, const std::string& printer);
std::string printPipeSocketPath(const std::string& user, const std::string& printer);

enum class PrintPipeSend {
    Sent,
    NoInstance,   // nobody listens: no socket file, or one that refuses connections
    Refused,      // the socket exists but cannot be used (busy, access denied, another owner)
    WriteFailed,  // connected, but the message could not be written whole
};

// Connects to the socket at `socketPath` and writes the message in one send. The listener must
// run as the same user (checked on the connection). `error` gets the reason of a failure.
PrintPipeSend sendPrintPipeMessage(const std::string& socketPath, const PRINT_PIPE_DATA& data,
                                   std::string* error = nullptr);

// The listener: a thread that accepts connections and one reader thread per connection. A
// reader takes exactly one message of 2052 bytes whose path field is ended by a zero byte,
// from a peer of the listener's own user; anything else is dropped (with a line on stderr).
class PrintPipeServer {
public:
    // Called on a reader thread for every accepted message; readers may call it at the same
    // time.
    using Handler = std::function<void(const PRINT_PIPE_DATA&)>;

    PrintPipeServer();
    ~PrintPipeServer();  // stop()
    PrintPipeServer(const PrintPipeServer&) = delete;
    PrintPipeServer& operator=(const PrintPipeServer&) = delete;

    // Creates the socket (mode 0600; a stale socket of the same user is replaced) and starts
    // listening. False with a reason in `error` when the socket cannot be made.
    bool start(const std::string& socketPath, Handler handler, std::string* error = nullptr);
    // Closes the socket, removes its file, and joins the listener and every reader. A reader
    // still inside the handler is waited for: the handler must return once told to stop.
    void stop();
    bool running() const;
    const std::string& socketPath() const;

    // Tests only: the messages accepted and dropped so far.
    int acceptedCount() const;
    int droppedCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace fax::platform
