// Downloading a 20 MB file over loopback from FaxXferd beside tftpd-hpa (the anchor), the same
// curl client and block size for both, alternated within each iteration. ratio = the median of
// the per-pair ratios FaxXferd / tftpd-hpa (target at most 1.5). tftpd-hpa needs root (it
// changes into its folder and to its user); without root the pair is skipped, saying so.
//   FaxXferdBench
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/processrun.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// At the 1468-byte block size used here, the 20971520 bytes take 14286 blocks, the last one
// holding 1140 bytes, so TFTP's 16-bit block number does not wrap during a transfer.
constexpr std::size_t kFileSize = 20 * 1024 * 1024;
// Kept as text because it goes straight into curl's argument list.
constexpr const char* kBlockSize = "1468";

const fs::path& workDir() {
    // A function-local static runs the lambda on the first call only, so the servers, the probes
    // and the downloads all see the same folder.
    static const fs::path dir = [] {
        // mkdtemp replaces the X characters in place, so this must be a writable array. The result
        // points into it, which is why it is copied into a path before the lambda returns.
        char tmpl[] = "/tmp/faxxferd-bench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        const fs::path path(made ? made : "/tmp");
        // tftpd-hpa serves as its own user: the folder and the file are readable by all.
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return path;
    }();
    return dir;
}

// Bytes like a firmware image or a fax archive: nothing that compresses or repeats.
void makeServedFile() {
    fs::create_directories(workDir() / "root");
    // Set explicitly because the mode given by create_directories depends on the umask, and a
    // server running as another user must be able to enter and read the folder.
    fs::permissions(workDir() / "root", fs::perms::owner_all | fs::perms::others_read |
                                            fs::perms::others_exec | fs::perms::group_read |
                                            fs::perms::group_exec);
    std::string bytes(kFileSize, '\0');
    // A xorshift generator needs a nonzero start, since zero would stay zero for ever. The fixed
    // start gives every run the same bytes.
    std::uint64_t x = 0x9e3779b97f4a7c15ULL;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete before a server opens it.
    std::ofstream(workDir() / "root" / "image.bin", std::ios::binary) << bytes;
    fs::permissions(workDir() / "root" / "image.bin",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read);
}

// Binds to port 0 so that the system picks a free port, reads the choice back with getsockname,
// then closes the socket so that the server can bind the same port.
int freeUdpPort() {
    const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    ::bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&local), &size);
    ::close(sock);
    return ntohs(local.sin_port);
}

// A server process, ended with SIGTERM when it goes.
struct Server {
    // Stays negative until a process has started. The destructor checks for that because kill with
    // -1 would signal every process the caller may signal.
    pid_t pid = -1;
    int port = 0;
    // Stopping the server here covers each early return of the benchmark as well as its normal
    // end.
    ~Server() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            fax::platform::waitProcess(pid, 5000);
        }
    }
};

// Waits until a download from the server works (it has bound its port).
bool answers(int port) {
    // At most 100 probes with 50 ms pauses, so about 5 seconds of pauses plus the time the probes
    // themselves take.
    for (int i = 0; i < 100; ++i) {
        // curl says "file not found" (68) once somebody answers.
        fax::platform::SpawnOptions options;
        options.wait = true;
        options.timeoutMs = 5000;
        options.nullStreams = true;
        const auto probe =
            fax::platform::startProcess({"curl", "-s", "-o", "/dev/null", "--max-time", "2",
                                         "tftp://127.0.0.1:" + std::to_string(port) + "/missing"},
                                        options);
        // The probe asks for a name that makeServedFile never creates, so the error reply is the
        // proof of life. Other exit codes, such as curl's 28 for a timeout, lead to another try.
        if (probe.exited && probe.exitCode == 68)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void startXferd(Server& server) {
    server.port = freeUdpPort();
    // Written and closed before the process starts, because the server gets this path as its
    // argument.
    std::ofstream(workDir() / "tftpserver.ini")
        << "[TFTPSettings]\nListenPort=" << server.port
        << "\nTFTPRoot=" << (workDir() / "root").string() << "\n";
    fax::platform::SpawnOptions options;
    options.nullStreams = true;
    server.pid = fax::platform::startProcess({FAX_XFERD_PROGRAM, "-a", "127.0.0.1",
                                              (workDir() / "tftpserver.ini").string()},
                                             options)
                     .pid;
}

void startTftpdHpa(Server& server) {
    server.port = freeUdpPort();
    fax::platform::SpawnOptions options;
    options.nullStreams = true;
    // In the foreground the server does not detach, so this pid is the one to signal later. The
    // secure option makes the given folder the server's root, so "/image.bin" is looked up inside
    // it.
    server.pid =
        fax::platform::startProcess(
            {"/usr/sbin/in.tftpd", "--foreground", "--listen", "--address",
             "127.0.0.1:" + std::to_string(server.port), "--secure", (workDir() / "root").string()},
            options)
            .pid;
}

// Gives the seconds of one transfer, or -1 when the received file does not have exactly the served
// size.
double download(int port) {
    const fax::bench::ProcessRun run = fax::bench::runProcess(
        {"curl", "-s", "--tftp-blksize", kBlockSize, "-o", (workDir() / "got.bin").string(),
         "tftp://127.0.0.1:" + std::to_string(port) + "/image.bin"},
        {}, false);
    std::error_code ec;
    if (fs::file_size(workDir() / "got.bin", ec) != kFileSize)
        return -1;
    // Removed so that a later download that writes nothing cannot pass the size check with this
    // file.
    fs::remove(workDir() / "got.bin", ec);
    return run.seconds;
}

void BM_DownloadBesideTftpdHpa(benchmark::State& state) {
    if (geteuid() != 0) {
        state.SkipWithError("tftpd-hpa needs root to serve (chroot, its own user): skipped");
        return;
    }
    if (!fs::exists("/usr/sbin/in.tftpd")) {
        state.SkipWithError("tftpd-hpa is not installed: skipped");
        return;
    }
    makeServedFile();
    Server ours, anchor;
    startXferd(ours);
    startTftpdHpa(anchor);
    if (!answers(ours.port) || !answers(anchor.port)) {
        state.SkipWithError("a server did not answer");
        return;
    }
    std::vector<double> ratios;
    double oursTotal = 0, anchorTotal = 0;
    // Swapping the order each time keeps a warm-up or caching effect from always favouring the
    // same server.
    bool oursFirst = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (oursFirst) {
            a = download(ours.port);
            b = download(anchor.port);
        } else {
            b = download(anchor.port);
            a = download(ours.port);
        }
        oursFirst = !oursFirst;
        // Zero is refused along with -1, since b is the divisor below.
        if (a <= 0 || b <= 0) {
            state.SkipWithError("a download failed");
            return;
        }
        oursTotal += a;
        anchorTotal += b;
        // For example, 0.3 s against 0.2 s gives 1.5. Comparing within a pair cancels slowdowns
        // that hit both downloads.
        ratios.push_back(a / b);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["xferd_s"] = oursTotal / n;
    state.counters["tftpd_hpa_s"] = anchorTotal / n;
    state.counters["ratio"] = fax::bench::median(ratios);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Real time is used because the transfers run in child processes, whose CPU time is not this
// thread's. With 9 iterations the median is the fifth sorted ratio; our server goes first in 5 of
// them.
BENCHMARK(BM_DownloadBesideTftpdHpa)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(workDir(), ec);
    return 0;
}
