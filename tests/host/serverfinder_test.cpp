// The appliance finder over loopback: the exchange with the scripted appliance, and the
// datagrams the reading side must refuse.
#include "host/link/serverfinder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/peers/peerfixtures.h"

namespace {

// Records what the finder asks of the window that stands for it.
class RecordingWatch final : public IFaxHost::ISocketWatch {
public:
    // The two lists grow together, so a descriptor and its message number share an index.
    void watchSocket(int descriptor, unsigned message) override {
        watched.push_back(descriptor);
        messages.push_back(message);
    }
    void unwatchSocket(int descriptor) override { unwatched.push_back(descriptor); }

    std::vector<int> watched, unwatched;
    std::vector<unsigned> messages;
};

// A timeout and a poll error both give false. A timeout of 0 only looks at what has already
// arrived, while the default limits a failed exchange to five seconds.
bool readable(int descriptor, int timeoutMs = 5000) {
    pollfd p{descriptor, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

// A UDP socket of the test on a loopback address.
class Peer {
public:
    // The port is left at zero, so the system picks a free one and port() has to ask for it
    // afterwards.
    explicit Peer(const char* address) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    ~Peer() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    std::uint16_t port() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }
    void sendTo(int finderDescriptor, const std::string& text) const {
        sockaddr_in to{};
        socklen_t length = sizeof to;
        ::getsockname(finderDescriptor, reinterpret_cast<sockaddr*>(&to), &length);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Failures come back as marker texts, so a comparison in a test shows what went wrong instead
    // of waiting forever. Datagrams over 512 bytes would be cut.
    std::string receive() const {
        if (!readable(m_fd))
            return "<nothing>";
        char buffer[512];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        return got < 0 ? "<error>" : std::string(buffer, static_cast<std::size_t>(got));
    }

private:
    int m_fd;
};

// A port on 127.0.0.2 that was free a moment ago.
std::uint16_t freeUdpPort() {
    // The probe's socket closes on return, which frees the port for the caller but does not
    // reserve it.
    Peer probe("127.0.0.2");
    return probe.port();
}

class ServerFinderAppliance : public faxtest::ApplianceTest {};

TEST_F(ServerFinderAppliance, AnnouncementGrantAndResultOverLoopback) {
    // The port is chosen first because the appliance's script and the finder's destination both
    // need the same number.
    const std::uint16_t port = freeUdpPort();
    if (!startAppliance(R"({"finder": {"address": "127.0.0.2", "port": )" + std::to_string(port) +
                        R"(, "announce": "FX0102", "token": "T0K3N", "result": 0}})"))
        return;

    RecordingWatch watch;  // outlives the finder, as the client's window does
    CServerFinder finder;
    ASSERT_TRUE(finder.setDestination("127.0.0.2", port));
    // Port 0 lets the system choose, so tests do not compete for a fixed port. It is set before
    // start, which opens the socket.
    finder.setLocalPort(0);
    finder.start(&watch, "127.0.0.1");
    ASSERT_EQ(watch.watched, std::vector<int>{finder.descriptor()});
    EXPECT_EQ(watch.messages, std::vector<unsigned>{2023u});

    finder.ping();
    // The test does the window's part: it waits until the socket is readable and then calls the
    // matching read itself.
    ASSERT_TRUE(readable(finder.descriptor()));
    std::string sender, word;
    ASSERT_TRUE(finder.readAnnouncement(sender, word));
    EXPECT_EQ(sender, "127.0.0.2");
    EXPECT_EQ(word, "FX0102");

    IFaxHost::IServerSetup& setup = finder;
    // The grant must repeat this request's word, and readGrant keeps the token that follows it.
    // sendSettings then puts that token after SETSP, so the order request, grant, settings
    // matters.
    setup.requestSetup("REQ42");
    ASSERT_TRUE(readable(finder.descriptor()));
    std::string grant;
    ASSERT_TRUE(setup.readGrant(grant));
    EXPECT_EQ(grant, "REQ42 T0K3N");
    EXPECT_EQ(finder.getGrantToken(), "T0K3N");

    setup.sendSettings("192.168.7.9", "255.255.255.0", "192.168.7.1", "fax1", "a", "b");
    ASSERT_TRUE(readable(finder.descriptor()));
    // The starting value 99 is none of the expected codes, so a 0 afterwards shows that readResult
    // wrote it.
    int code = 99;
    EXPECT_TRUE(setup.readResult(code));
    EXPECT_EQ(code, 0);

    EXPECT_EQ(appliance_.commands(0),
              (std::vector<std::string>{
                  "UDP PING  ", "UDP SETSR REQ42",
                  "UDP SETSP T0K3N 192.168.7.9 255.255.255.0 192.168.7.1 fax1 a b"}));

    // The old descriptor is noted first, because the second start replaces the one the finder
    // reports.
    const int first = finder.descriptor();
    finder.start(&watch, "127.0.0.1");
    EXPECT_EQ(watch.unwatched, std::vector<int>{first}) << "a new start drops the old socket";
}

// Each case: the datagram a peer sends, the read used, and what it must give.
enum class Read { Announcement, Grant, Result };
struct DatagramCase {
    const char* name;
    std::string datagram;
    Read read;
    bool accepted;
    int code;  // readResult only
};

class ServerFinderDatagrams : public ::testing::TestWithParam<DatagramCase> {};

TEST_P(ServerFinderDatagrams, ReadGivesExpectedAnswer) {
    const DatagramCase& c = GetParam();
    CServerFinder finder;
    finder.setDestination("127.0.0.2", freeUdpPort());
    finder.setLocalPort(0);
    finder.start(nullptr, "127.0.0.1");
    // A grant for "R1" with token "OLD" is already kept.
    Peer peer("127.0.0.2");
    // Makes R1 the request that later grants and results are matched against. Without it the cases
    // naming R2 or R9 would have nothing to differ from.
    finder.requestSetup("R1");
    peer.sendTo(finder.descriptor(), "ACKSR R1 OLD");
    ASSERT_TRUE(readable(finder.descriptor()));
    std::string text;
    // The first grant has to be read off the socket, or the case's own datagram would wait behind
    // it and the wrong one would be tested.
    ASSERT_TRUE(finder.readGrant(text));

    peer.sendTo(finder.descriptor(), c.datagram);
    ASSERT_TRUE(readable(finder.descriptor()));
    std::string sender, word;
    int code = 99;
    switch (c.read) {
        case Read::Announcement:
            EXPECT_EQ(finder.readAnnouncement(sender, word), c.accepted);
            break;
        case Read::Grant:
            EXPECT_EQ(finder.readGrant(text), c.accepted);
            if (!c.accepted) {
                EXPECT_EQ(finder.getGrantToken(), "OLD") << "a refused grant keeps the token";
            }
            break;
        case Read::Result:
            EXPECT_EQ(finder.readResult(code), c.accepted);
            // The code is checked for refused results too: 3 is passed on as received, text that
            // is no number gives -1, and an answer to another request gives 0. A code of 0 alone
            // is therefore no success; the return value decides.
            EXPECT_EQ(code, c.code);
            break;
    }
    // A refused datagram left in the queue would block the ones behind it, so refusal has to
    // remove it as well.
    EXPECT_FALSE(readable(finder.descriptor(), 0)) << "the datagram is consumed either way";
}

// The length cases sit on both sides of the limit: "MSG FX01 " has 9 characters, so filling up
// with 4096 - 9 gives exactly 4096 bytes, which is refused, and one byte less is accepted. The
// request in force for each row is R1 with the token OLD.
const DatagramCase kDatagrams[] = {
    {"announcement", "MSG FX01 more text", Read::Announcement, true, 0},
    {"announcement_read_as_grant", "MSG FX01", Read::Grant, false, 0},
    {"grant_for_other_request", "ACKSR R2 NEW", Read::Grant, false, 0},
    {"grant_without_token", "ACKSR R1", Read::Grant, false, 0},
    {"grant_token_too_long", "ACKSR R1 " + std::string(20, 'T'), Read::Grant, false, 0},
    {"result_ok", "ACKSP R1 0", Read::Result, true, 0},
    {"result_failed", "ACKSP R1 3", Read::Result, false, 3},
    {"result_not_a_number", "ACKSP R1 x1", Read::Result, false, -1},
    {"result_for_other_request", "ACKSP R9 0", Read::Result, false, 0},
    {"keyword_is_case_sensitive", "msg FX01", Read::Announcement, false, 0},
    {"keyword_too_long", "MSGMSGMSGMSG FX01", Read::Announcement, false, 0},
    {"announced_word_too_long", "MSG ABCDEFGHIJ", Read::Announcement, false, 0},
    {"datagram_of_4096_bytes", "MSG FX01 " + std::string(4096 - 9, 'x'), Read::Announcement, false,
     0},
    {"datagram_of_4095_bytes", "MSG FX01 " + std::string(4095 - 9, 'x'), Read::Announcement, true,
     0},
};

// The case name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, ServerFinderDatagrams, ::testing::ValuesIn(kDatagrams),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerFinder, EmptyLocalAddressListensOnEveryAddress) {
    CServerFinder finder;
    finder.setLocalPort(0);
    // No destination is set, as listening needs none. The sender reported below is the peer's own
    // address, not the one it sent to.
    finder.start(nullptr, "");
    Peer peer("127.0.0.2");
    peer.sendTo(finder.descriptor(), "MSG ANY");
    ASSERT_TRUE(readable(finder.descriptor()));
    std::string sender, word;
    ASSERT_TRUE(finder.readAnnouncement(sender, word));
    EXPECT_EQ(sender, "127.0.0.2");
    EXPECT_EQ(word, "ANY");
}

TEST(ServerFinder, RequestLinesOverTheirLimitAreNotSent) {
    Peer appliance("127.0.0.2");
    CServerFinder finder;
    finder.setDestination("127.0.0.2", appliance.port());
    finder.setLocalPort(0);
    finder.start(nullptr, "127.0.0.1");

    finder.requestSetup(std::string(34, 'r'));  // "SETSR " + 34 = 40 characters
    // This line has 39 characters and is sent. Being the first to arrive at the peer, it shows
    // that the 40-character line before it was dropped.
    finder.requestSetup(std::string(33, 'r'));
    EXPECT_EQ(appliance.receive(), "SETSR " + std::string(33, 'r'));

    // The same pattern for the settings: the overlong line must vanish and the short one must be
    // the next to arrive.
    finder.sendSettings(std::string(200, 'v'), "", "", "", "", "");
    finder.sendSettings("a", "b", "c", "d", "e", "f");
    // The empty token still takes its place in the line, which is why two spaces follow SETSP.
    EXPECT_EQ(appliance.receive(), "SETSP  a b c d e f") << "no grant yet: empty token";
}

}  // namespace
