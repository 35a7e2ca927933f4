// What the server sends on the control connection: the input is all a loopback peer sends
// before it closes, read as a greeting, a reply of several lines and single replies.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz/fuzzfiles.h"
#include "fuzz/loopbackpeer.h"
#include "host/link/serverconnection.h"
#include "tests/support/fakeconnectconfig.h"

namespace {

std::mutex g_lock;
std::string g_payload;
int g_port = 0;

// Every connection gets the current input, then the end of the stream.
void serve(int listener) {
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::string payload;
        {
            std::lock_guard hold(g_lock);
            payload = g_payload;
        }
        fuzz::sendAndDrain(fd, payload);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const int listener = fuzz::listenOnLoopback(g_port);
    std::thread(serve, listener).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    {
        std::lock_guard hold(g_lock);
        g_payload.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
    // The first byte chooses a UTF-8 or a GBK account.
    fax::test::FakeConnectConfig config("127.0.0.1", g_port, "clerk", "pw",
                                        (data[0] & 1) ? fax::test::FakeConnectConfig::newServer()
                                                      : fax::test::FakeConnectConfig::oldServer());
    CServerConnection connection(nullptr, &config);
    connection.setTimeouts(2000, 500);
    if (!connection.connect("127.0.0.1", g_port))
        return 0;
    int code = 0;
    std::string text;
    connection.readReply(code, text, true);
    connection.sendCommandLines("JPARM", 217, 217, text, true);
    connection.sendCommand("NOOP", 200, &text);
    connection.readReply(code, text, false);
    connection.disconnect();
    return 0;
}
