// Work asked to stop while the server link waits on the network: whatever the wait was for (a
// connection, a reply, room to send, a listing that trickles, the connection's lock held
// elsewhere), it ends at once with the stop's socket error instead of running into its time-out,
// the connection is dropped, and the next session on the link works.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/workstop.h"
#include "host/link/socketio.h"
#include "tests/host/linkfixture.h"
#include "tests/peers/peerfixtures.h"

namespace fax::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far below the time-outs the waits would otherwise run into (5 s and more).
constexpr auto kPromptly = 1s;
constexpr int kLongMs = 10000;

std::string stopMessage() {
    FaxErrorHelper::setSocketException(fax::host::WSA_STOPPED);
    return FaxErrorHelper::getErrorMessage();
}

// Runs op on a thread of its own under a stop, as work beside the window does, and keeps the
// last error it left.
class StoppableRun {
public:
    explicit StoppableRun(std::function<long()> op)
        : m_thread([this, op = std::move(op)] {
              m_tid = gettid();
              const fax::workstop::Scope scope(m_stop.get_token());
              m_result = op();
              m_errNum = FaxErrorHelper::getErrNum();
              m_error = FaxErrorHelper::getErrorMessage();
              m_ended = true;
          }) {}
    ~StoppableRun() {
        m_stop.request_stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    StoppableRun(const StoppableRun&) = delete;
    StoppableRun& operator=(const StoppableRun&) = delete;

    // Waits until the thread sleeps in the kernel, where its wait is; false when it ended or
    // never slept within the bound.
    bool waitAsleep() const {
        const auto end = Clock::now() + 10s;
        while (Clock::now() < end && !m_ended) {
            if (const int tid = m_tid; tid != 0 && state(tid) == 'S')
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Asks the work to stop and joins it; how long that took.
    Clock::duration stopAndJoin() {
        const auto asked = Clock::now();
        m_stop.request_stop();
        m_thread.join();
        return Clock::now() - asked;
    }
    long result() const { return m_result; }
    long errNum() const { return m_errNum; }
    const std::string& error() const { return m_error; }

private:
    static char state(int tid) {
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
    }

    std::stop_source m_stop;
    std::atomic<int> m_tid{0};
    std::atomic<bool> m_ended{false};
    long m_result = 0;
    long m_errNum = 0;
    std::string m_error;
    std::thread m_thread;
};

// A loopback listener that never takes its connections: the kernel completes them, nobody
// reads or writes. With a queue of one connection that the listener fills itself, a further
// connect waits for an answer that never comes.
class QuietListener {
public:
    explicit QuietListener(bool full) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            listen(m_fd, 0) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            return;
        m_port = ntohs(at.sin_port);
        if (full)
            m_filler = connectHere(1000);
    }
    ~QuietListener() {
        fax::host::closeStream(m_filler);
        if (m_fd >= 0)
            close(m_fd);
    }
    QuietListener(const QuietListener&) = delete;
    QuietListener& operator=(const QuietListener&) = delete;

    bool ready() const { return m_port != 0; }
    int connectHere(int timeoutMs) const {
        return fax::host::connectStream(htonl(INADDR_LOOPBACK), m_port, timeoutMs);
    }

private:
    int m_fd = -1;
    int m_port = 0;
    int m_filler = -1;
};

struct SocketWaitCase {
    const char* name;
    bool fullQueue;
    // The wait, on a connection to the listener made beforehand (-1 for the connect case).
    long (*wait)(const QuietListener& listener, int fd);
};

const SocketWaitCase kSocketWaitCases[] = {
    {"ConnectingToAServerThatNeverAnswers", true,
     [](const QuietListener& listener, int) -> long { return listener.connectHere(kLongMs); }},
    {"WaitingForAReply", false,
     [](const QuietListener&, int fd) -> long {
         char buffer[64];
         return fax::host::receiveSome(fd, buffer, sizeof buffer, kLongMs);
     }},
    {"SendingToAPeerThatNeverReads", false,
     [](const QuietListener&, int fd) -> long {
         if (!fax::host::setStreamOptions(fd, 0, kLongMs))
             return -2;
         const std::vector<char> lot(64u << 20, 'x');
         return fax::host::sendOnce(fd, lot.data(), lot.size());
     }},
};

class SocketStop : public ::testing::TestWithParam<SocketWaitCase> {};

TEST_P(SocketStop, EndsTheWaitAtOnceWithTheStopsError) {
    const SocketWaitCase& c = GetParam();
    QuietListener listener(c.fullQueue);
    ASSERT_TRUE(listener.ready());
    const int fd = c.fullQueue ? -1 : listener.connectHere(kLongMs);
    ASSERT_TRUE(c.fullQueue || fd >= 0) << FaxErrorHelper::getErrorMessage();
    const std::string stopped = stopMessage();
    StoppableRun run([&] { return c.wait(listener, fd); });
    EXPECT_TRUE(run.waitAsleep());
    EXPECT_LT(run.stopAndJoin(), kPromptly);
    EXPECT_EQ(run.result(), -1);
    EXPECT_EQ(run.errNum(), FaxErrorHelper::FAX_FAILED_SOCKET);
    EXPECT_EQ(run.error(), stopped);
    fax::host::closeStream(fd);
}

INSTANTIATE_TEST_SUITE_P(Waits, SocketStop, ::testing::ValuesIn(kSocketWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a stop a send keeps the socket's send time-out: what fitted is reported once it passes.
TEST(SocketSend, APeerThatNeverReadsEndsTheSendAtItsTimeOutWithWhatFitted) {
    QuietListener listener(false);
    ASSERT_TRUE(listener.ready());
    const int fd = listener.connectHere(kLongMs);
    ASSERT_GE(fd, 0) << FaxErrorHelper::getErrorMessage();
    ASSERT_TRUE(fax::host::setStreamOptions(fd, 0, 200));
    const std::vector<char> lot(64u << 20, 'x');
    const auto began = Clock::now();
    const long sent = fax::host::sendOnce(fd, lot.data(), lot.size());
    const auto took = Clock::now() - began;
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<long>(lot.size()));
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 10s);
    fax::host::closeStream(fd);
}

// A listing whose thread waits for the connection's lock, held by another: it gives up the lock
// wait, touches nothing, and the lock stays whole for the others.
TEST(LinkStop, AListingWaitingForTheConnectionsLockGivesUpOnItsStop) {
    LinkSession link(1, "clerk", "pw");  // never reached
    const std::string stopped = stopMessage();
    // The holder lets go when told, or after a while should the listing never give up.
    std::promise<void> taken;
    std::promise<void> letGo;
    std::thread holder([&link, &taken, free = letGo.get_future()] {
        CServerLockPtr held = link.connection.lock();
        taken.set_value();
        free.wait_for(10s);
    });
    taken.get_future().wait();
    {
        StoppableRun run([&link] {
            std::string text;
            return link.access.listFiles("FILEFMT \"%f\"", "/recvq/", "", text) ? 1L : 0L;
        });
        EXPECT_TRUE(run.waitAsleep());
        EXPECT_LT(run.stopAndJoin(), kPromptly);
        EXPECT_EQ(run.result(), 0);
        EXPECT_EQ(run.error(), stopped);
    }
    letGo.set_value();
    holder.join();
    std::atomic<bool> took{false};
    std::thread other([&] { took = link.connection.lock()->held(); });
    other.join();
    EXPECT_TRUE(took);
}

struct LinkStopCase {
    const char* name;
    const char* scenario;  // the appliance's scenario, beside the account
    // Whether the link waits where this case wants it, read from the transcript.
    bool (*waiting)(const faxtest::ScriptedAppliance& appliance);
    const char* gone;       // the appliance's event once the client went away
    bool answersAfter;      // the next session gets its listing
    bool stopError = true;  // the last error is the stop's (a greeting's failure says so)
};

bool sawCommand(const faxtest::ScriptedAppliance& appliance, const std::string& start) {
    const std::vector<std::string> seen = appliance.commands();
    return std::any_of(seen.begin(), seen.end(),
                       [&](const std::string& c) { return c.rfind(start, 0) == 0; });
}

const LinkStopCase kLinkStopCases[] = {
    {"ServerThatNeverGreets", R"("greeting_action": "silent")",
     [](const faxtest::ScriptedAppliance& a) { return a.connectionCount() >= 2; }, "eof", false,
     false},
    {"LoginNeverAnswered", R"("rules": [{"regex": "USER .*", "action": "silent", "times": 1}])",
     [](const faxtest::ScriptedAppliance& a) { return sawCommand(a, "USER"); }, "eof", true},
    {"ListingNeverStarted", R"("rules": [{"regex": "LIST .*", "action": "silent", "times": 1}])",
     [](const faxtest::ScriptedAppliance& a) { return sawCommand(a, "LIST"); }, "eof", true},
    {"ListingThatTrickles",
     R"("hostile": [{"regex": "LIST .*", "mode": "listing", "line": "a\tb", "interval": 0.05,
                     "times": 1}])",
     [](const faxtest::ScriptedAppliance& a) { return sawCommand(a, "LIST"); }, "hostile closed",
     true},
};

class StoppedLinkTest : public faxtest::ApplianceTest,
                        public ::testing::WithParamInterface<LinkStopCase> {};

TEST_P(StoppedLinkTest, AStoppedListingEndsAtOnceAndLeavesTheLinkClean) {
    const LinkStopCase& c = GetParam();
    if (!startAppliance("{" + std::string(faxtest::kClerkAccount) + ", " + c.scenario + "}"))
        return;
    std::filesystem::create_directories(appliance_.root() / "sendq");
    LinkSession link(appliance_.port(), "clerk", "pw");
    link.connection.setTimeouts(kLongMs, kLongMs);
    const std::string stopped = stopMessage();
    auto list = [&link](std::string& text) {
        return link.access.listFiles("JOBFMT \"%j\"", "/sendq/", "", text);
    };
    {
        StoppableRun run([&list] {
            std::string text;
            return list(text) ? 1L : 0L;
        });
        const auto end = Clock::now() + 10s;
        while (!c.waiting(appliance_) && Clock::now() < end)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(c.waiting(appliance_)) << appliance_.log();
        EXPECT_TRUE(run.waitAsleep());
        EXPECT_LT(run.stopAndJoin(), kPromptly);
        EXPECT_EQ(run.result(), 0);
        if (c.stopError) {
            EXPECT_EQ(run.error(), stopped);
        }
    }
    EXPECT_FALSE(link.connection.isConnected());
    // Connection 1 was the probe.
    EXPECT_TRUE(appliance_.waitForEvent(2, c.gone)) << appliance_.log();
    if (!c.answersAfter)
        return;
    std::string text;
    EXPECT_TRUE(list(text)) << FaxErrorHelper::getErrorMessage();
}

INSTANTIATE_TEST_SUITE_P(Waits, StoppedLinkTest, ::testing::ValuesIn(kLinkStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fax::test
