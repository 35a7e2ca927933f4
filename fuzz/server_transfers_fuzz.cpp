// What the server sends around transfers: replies on the control connection and the bytes of
// the data connections, read as a listing, a status listing, a download and an upload. The
// input is a first byte (bit 0: a UTF-8 or a GBK account), the control connection's bytes, and
// after a line "=DATA=" what every data connection sends. Every reply whose code reads 227 is
// made to name this process's data listener, so that no other port is ever reached.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "fuzz/fuzzfiles.h"
#include "fuzz/loopbackpeer.h"
#include "host/link/serverconnection.h"
#include "tests/support/fakeconnectconfig.h"

namespace {

std::mutex g_lock;
std::string g_control;
std::string g_data;
int g_controlPort = 0;
int g_dataPort = 0;

// Each connection is served on its own thread: a data connection may be opened while the
// control connection is still being read.
void serve(int listener, const std::string* payload) {
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::string bytes;
        {
            std::lock_guard hold(g_lock);
            bytes = *payload;
        }
        std::thread(fuzz::sendAndDrain, fd, std::move(bytes)).detach();
    }
}

// The control bytes with every line whose code reads 227 naming the data listener.
std::string controlBytes(std::string_view input) {
    const std::string pasv = "227 Entering Passive Mode (127,0,0,1," +
                             std::to_string(g_dataPort / 256) + "," +
                             std::to_string(g_dataPort % 256) + ")\r";
    std::string out;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string line(input.substr(0, end));
        out += std::strtol(line.c_str(), nullptr, 10) == 227 ? pasv : line;
        if (end == std::string_view::npos)
            break;
        out += '\n';
        input.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const int control = fuzz::listenOnLoopback(g_controlPort);
    const int data = fuzz::listenOnLoopback(g_dataPort);
    std::thread(serve, control, &g_control).detach();
    std::thread(serve, data, &g_data).detach();
    fuzz::writeInput("upload.tif", reinterpret_cast<const std::uint8_t*>("II*\0"), 4);
    return 0;
}

// Whether a write succeeds does not matter here, only that none crashes or misbehaves.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    constexpr std::string_view kSplit = "\n=DATA=\n";
    const std::size_t split = input.find(kSplit);
    {
        std::lock_guard hold(g_lock);
        g_control = controlBytes(input.substr(0, split));
        g_data = split == std::string_view::npos ? std::string()
                                                 : std::string(input.substr(split + kSplit.size()));
    }
    fax::test::FakeConnectConfig config("127.0.0.1", g_controlPort, "clerk", "pw",
                                        (data[0] & 1) ? fax::test::FakeConnectConfig::newServer()
                                                      : fax::test::FakeConnectConfig::oldServer());
    CServerConnection connection(nullptr, &config);
    connection.setTimeouts(2000, 500);
    if (!connection.connect("127.0.0.1", g_controlPort))
        return 0;
    int code = 0;
    std::string text;
    connection.readReply(code, text, false);
    connection.list("JOBFMT \"%j\"", "/sendq/", "", text);
    connection.readServerStatus();
    static_cast<void>(
        connection.retrieve("/recvq/fax1.tif", (fuzz::workDir() / "fax1.tif").string()));
    std::string serverPath;
    static_cast<void>(
        connection.store((fuzz::workDir() / "upload.tif").string(), serverPath, nullptr));
    connection.disconnect();
    return 0;
}
