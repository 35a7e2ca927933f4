/*
 * Runs a real listener on a Unix socket in the user's runtime folder and talks to it through the
 * client function and through raw connections. The listener hands each accepted message to a
 * handler that appends its file path to a list under a mutex. Since this happens apart from the
 * test's own thread, tests first wait on the listener's accepted and dropped counters and then
 * compare a copy of the list. The remaining tests check how message fields are cut and which
 * runtime folder is chosen.
 */
#include "platform/printpipe/printpipe.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/testfiles.h"

using fax::platform::makePrintPipeData;
using fax::platform::PRINT_PIPE_DATA;
using fax::platform::PrintPipeSend;
using fax::platform::PrintPipeServer;

namespace {

class PrintPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fax::platform::userRuntimeDir();
        ASSERT_FALSE(dir.empty());
        socket = dir + "/" + fax::platform::printPipeName("alice", "OrvexPrinter200");
    }

    void startServer() {
        std::string error;
        ASSERT_TRUE(server.start(
            socket,
            [this](const PRINT_PIPE_DATA& data) {
                std::lock_guard<std::mutex> guard(lock);
                received.push_back(fax::platform::printPipeFilePath(data));
            },
            &error))
            << error;
    }

    // Waits until the listener has taken or dropped `count` messages in all.
    void waitSettled(int count) {
        // Gives up after 500 waits of 10 ms, about 5 seconds, without failing, so the caller's
        // next check reports the problem. The counters add up over the listener's life, so callers
        // pass a running total and not the number of new messages.
        for (int i = 0; i < 500 && server.acceptedCount() + server.droppedCount() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Returns a copy made under the lock, so the caller can sort or compare it while the handler
    // goes on appending.
    std::vector<std::string> paths() {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }

    // A raw connection that writes `bytes` (none when empty) and closes.
    void sendRaw(const std::string& bytes) {
        // SOCK_SEQPACKET keeps message boundaries: one send arrives as one message, so a wrong
        // length reaches the listener as it was sent.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // With nothing to send, the listener sees only a connection that closes.
        if (!bytes.empty()) {
            ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0),
                      static_cast<ssize_t>(bytes.size()));
        }
        ::close(fd);
    }

    std::string dir;
    // This member hides the system call of the same name inside the fixture, which is why calls
    // are written ::socket.
    std::string socket;
    PrintPipeServer server;
    std::mutex lock;
    std::vector<std::string> received;
};

TEST_F(PrintPipeTest, MessagesOfOneNotifierAfterAnotherAreAllServed) {
    startServer();
    struct stat st {};
    ASSERT_EQ(::stat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Only the owner may read or write the socket, and connecting needs write permission.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    for (const char* path : {"/tmp/a.tif", "/tmp/b.tif", "/tmp/c.tif"}) {
        std::string error;
        EXPECT_EQ(
            fax::platform::sendPrintPipeMessage(
                socket, makePrintPipeData(fax::platform::kPrintPipeFileReady, path, "P"), &error),
            PrintPipeSend::Sent)
            << error;
    }
    waitSettled(3);
    std::vector<std::string> got = paths();
    // Sorted so that the check does not depend on the order in which the connections were served.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"/tmp/a.tif", "/tmp/b.tif", "/tmp/c.tif"}));
}

TEST_F(PrintPipeTest, MalformedConnectionsAreDroppedAndTheListenerGoesOn) {
    startServer();
    PRINT_PIPE_DATA unended =
        makePrintPipeData(fax::platform::kPrintPipeFileReady, "/tmp/x.tif", "P");
    // Fills the whole field, including the byte that ended the string, so the message has the
    // right size but its path has no end.
    std::memset(unended.path, 'x', sizeof(unended.path));
    const PRINT_PIPE_DATA good =
        makePrintPipeData(fax::platform::kPrintPipeFileReady, "/tmp/good.tif", "P");
    const std::string whole(reinterpret_cast<const char*>(&good), sizeof(good));
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"closed_without_sending", ""},
        {"short_message", whole.substr(0, 100)},
        {"long_message", whole + "extra"},
        {"path_without_end", std::string(reinterpret_cast<const char*>(&unended), sizeof(unended))},
    };
    // Running total for waitSettled: the four rows bring it to 4, and the good message after them
    // is the fifth to settle.
    int dropped = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sendRaw(row.bytes);
        waitSettled(++dropped);
        EXPECT_EQ(server.droppedCount(), dropped);
    }
    EXPECT_TRUE(paths().empty());
    EXPECT_EQ(fax::platform::sendPrintPipeMessage(socket, good), PrintPipeSend::Sent);
    waitSettled(dropped + 1);
    EXPECT_EQ(paths(), std::vector<std::string>{"/tmp/good.tif"});
}

// The peer check: a process of another user that reaches the socket anyway (it keeps the right
// to pass closed folders) is not heard.
TEST_F(PrintPipeTest, MessageFromAnotherUsersProcessIsDropped) {
    // Changing to another user ID and choosing capabilities below need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    startServer();
    // The message and address are built before the fork, because building strings may allocate
    // memory, which is not safe in the child of a process with several threads.
    const PRINT_PIPE_DATA data =
        makePrintPipeData(fax::platform::kPrintPipeFileReady, "/tmp/other.tif", "P");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Only system calls from here on.
        const uid_t nobody = 65534;
        // The order matters. Without PR_SET_KEEPCAPS first, leaving user 0 would clear the
        // permitted capabilities, and the group must change while the process still has the right
        // to do so.
        if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || ::setresgid(nobody, nobody, nobody) ||
            ::setresuid(nobody, nobody, nobody))
            ::_exit(10);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the capability interface splits the set over two structs, so the array
        // needs two entries. The user change cleared the effective set even with the permitted one
        // kept, so CAP_DAC_OVERRIDE is switched on again here. It alone lets the child pass the
        // closed folder and the 0600 socket.
        __user_cap_data_struct caps[2] = {};
        caps[0].effective = caps[0].permitted = 1u << CAP_DAC_OVERRIDE;
        if (::syscall(SYS_capset, &header, caps) != 0)
            ::_exit(11);
        if (::getuid() != nobody)
            ::_exit(12);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(13);
        // The listener may drop the connection before the message is sent: the message is
        // not heard either way.
        const ssize_t sent = ::send(fd, &data, sizeof(data), MSG_NOSIGNAL);
        ::_exit(sent == sizeof(data) || errno == EPIPE || errno == ECONNRESET ? 0 : 14);
    }
    // The child reports through its exit code, 10 to 14 for the step that failed. Checking it
    // first matters: a child that never connected would also leave the list empty.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's process did not reach the socket";
    waitSettled(1);
    EXPECT_EQ(server.droppedCount(), 1);
    EXPECT_TRUE(paths().empty());
    // The listener still serves its own user.
    EXPECT_EQ(fax::platform::sendPrintPipeMessage(
                  socket, makePrintPipeData(fax::platform::kPrintPipeFileReady, "/tmp/own", "P")),
              PrintPipeSend::Sent);
    // Two in all: the other user's dropped message and this accepted one.
    waitSettled(2);
    EXPECT_EQ(paths(), std::vector<std::string>{"/tmp/own"});
}

TEST_F(PrintPipeTest, NoListenerIsNoInstance) {
    const PRINT_PIPE_DATA data =
        makePrintPipeData(fax::platform::kPrintPipeFileReady, "/tmp/a.tif", "P");
    std::string error;
    EXPECT_EQ(fax::platform::sendPrintPipeMessage(socket, data, &error), PrintPipeSend::NoInstance);
    EXPECT_FALSE(error.empty());

    // A socket whose listener has gone (left behind by a crash) refuses: no instance either.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    // Bound but never listening, so the file stays after the close and a connection to it is
    // refused, as with a listener that died.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    EXPECT_EQ(fax::platform::sendPrintPipeMessage(socket, data), PrintPipeSend::NoInstance);

    // The next listener replaces that socket.
    startServer();
    EXPECT_EQ(fax::platform::sendPrintPipeMessage(socket, data), PrintPipeSend::Sent);
    // Stopping also removes the socket file, so the next send finds nothing to connect to.
    server.stop();
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_EQ(fax::platform::sendPrintPipeMessage(socket, data), PrintPipeSend::NoInstance);
}

TEST_F(PrintPipeTest, ListenerKeepsOtherFilesAndRunningListeners) {
    // An ordinary file stands at the socket's path. The start must fail and leave its content
    // alone, unlike the dead socket of the test above, which is replaced.
    fax::test::writeFile(socket, "a user's file");
    std::string error;
    EXPECT_FALSE(server.start(
        socket, [](const PRINT_PIPE_DATA&) {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fax::test::readFile(socket), "a user's file");
    std::filesystem::remove(socket);

    startServer();
    // The path now belongs to a live listener, so a second one must fail to start and the first
    // must go on receiving.
    PrintPipeServer second;
    EXPECT_FALSE(second.start(
        socket, [](const PRINT_PIPE_DATA&) {}, &error));
    EXPECT_EQ(fax::platform::sendPrintPipeMessage(
                  socket, makePrintPipeData(fax::platform::kPrintPipeFileReady, "/a", "P")),
              PrintPipeSend::Sent);
    // The second listener's probe is read and dropped too, in either order: wait for the message.
    for (int i = 0; i < 500 && paths().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(paths(), std::vector<std::string>{"/a"});
}

// The connection below stays open and silent, so a reader waiting for its message would never
// return by itself. Stopping must end that wait, and the 5 second limit catches a stop that hangs
// on it.
TEST_F(PrintPipeTest, StopEndsReadersThatWaitForAMessage) {
    startServer();
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const auto before = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    ::close(fd);
}

TEST(PrintPipeDataTest, FieldsAreCutAtACharacterBoundaryAndEnded) {
    // "传" is three bytes: 341 of them fill 1023 bytes exactly, one more does not fit.
    std::string chinese;
    // 342 characters make 1026 bytes, so the last one is dropped whole and 341 remain.
    for (int i = 0; i < 342; ++i)
        chinese += "传";
    const PRINT_PIPE_DATA data =
        makePrintPipeData(fax::platform::kPrintPipeFileReady, chinese, std::string(2000, 'p'));
    EXPECT_EQ(fax::platform::printPipeFilePath(data), chinese.substr(0, 1023));
    // One byte per character here, so 2000 are cut to 1023, with the end mark after them.
    EXPECT_EQ(std::string(data.printer), std::string(1023, 'p'));
    EXPECT_EQ(data.type, fax::platform::kPrintPipeFileReady);
}

TEST(UserRuntimeDirTest, FolderOpenToOthersIsNotUsed) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The test needs a runner that sets XDG_RUNTIME_DIR to a folder the function accepts, as the
    // next check confirms.
    ASSERT_NE(saved, nullptr);
    // Copied because the pointer from getenv may no longer hold the old value after setenv.
    const std::string original = saved;
    EXPECT_EQ(fax::platform::userRuntimeDir(), original);

    const std::string open = original + "/open";
    std::filesystem::create_directories(open);
    ::chmod(open.c_str(), 0777);
    setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    const std::string chosen = fax::platform::userRuntimeDir();
    // Put back before the checks, since a failed ASSERT leaves the test at once and later tests
    // would inherit the open folder.
    setenv("XDG_RUNTIME_DIR", original.c_str(), 1);
    EXPECT_NE(chosen, open);
    ASSERT_FALSE(chosen.empty());
    struct stat st {};
    // lstat does not follow links, so the owner and mode are those of the chosen entry itself.
    ASSERT_EQ(::lstat(chosen.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Mask 077 covers the group and other bits: 0700 passes, 0750 does not.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
