// A send-and-receive run over 5 accounts on 5 scripted appliances, each with 2,000 new faxes to
// list and fetch into the local store through the library's own inbox folders: once on the
// worker pool (one job per account, running side by side) and once as one job that visits the
// accounts one after another.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "common/faxapputils.h"
#include "faxsettingshelper.h"
#include "host/config/configfolderfactory.h"
#include "host/link/faxhost.h"
#include "host/link/serverfactory.h"
#include "iconfigfactory.h"
#include "tests/host/rootfixture.h"
#include "tests/peers/scriptedappliance.h"
#include "tests/support/fakeshell.h"

namespace {

namespace fs = std::filesystem;
using fax::test::FakeShell;
using fax::test::RootStorageAccess;

constexpr int kAccounts = 5;
constexpr int kFaxes = 2000;
constexpr unsigned kReceive = 0x4000;

struct Setup {
    fs::path dir;
    FakeShell shell;
    CConfigFolderFactory folders;
    RootStorageAccess local;
    std::vector<std::unique_ptr<faxtest::ScriptedAppliance>> appliances;
    std::unique_ptr<CServerFactory> root;
    std::string error;

    Setup() {
        char tmpl[] = "/tmp/faxbench-XXXXXX";
        dir = mkdtemp(tmpl);
        if (std::string reason = faxtest::ScriptedAppliance::unavailableReason(); !reason.empty()) {
            error = reason;
            return;
        }
        fs::create_directories(CFaxAppUtils::getLocalTempDir());
        IConfigFactory* config =
            FaxSettingsHelper::getConfigFactory(&shell, dir.string(), "bench.xml");
        root = std::make_unique<CServerFactory>(&shell, config, &folders);
        root->setLocalAccess(&local);
        for (int a = 0; a < kAccounts; ++a) {
            // Fax names differ between appliances so that the kept copies can be told apart.
            auto name = [a](int i) {
                return "fax" + std::to_string(a) + "-" + std::to_string(i) + ".tif";
            };
            std::string listing;
            for (int i = 0; i < kFaxes; ++i)
                listing += name(i) + "\\t\\t\\t\\t\\t\\t\\t\\t\\t\\t\\tclerk\\n";
            auto appliance = std::make_unique<faxtest::ScriptedAppliance>();
            error = appliance->start(R"({"mac": "00E0F400000)" + std::to_string(a) +
                                     R"(", "accounts": {"clerk": {"password": "pw",
                "rights": ",8-40,"}}, "listings": {"/recvq/": ")" +
                                     listing + R"("}})");
            if (!error.empty())
                return;
            fs::create_directories(appliance->root() / "recvq");
            for (int i = 0; i < kFaxes; ++i)
                std::ofstream(appliance->root() / "recvq" / name(i)) << "fax " << i;
            IFaxConnectConfig::ACCOUNT_DATA data;
            data.host = "127.0.0.1";
            data.port = appliance->port();
            data.login = "clerk";
            data.password = "pw";
            CServerFactory::ADD_SERVER request{&data, nullptr};
            root->handleFolder(IFaxFolder::ACTION_ADD, 0, "", &request);
            appliances.push_back(std::move(appliance));
        }
    }
    ~Setup() {
        root.reset();
        FaxSettingsHelper::clearFactory();
        for (auto& a : appliances)
            a->stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::size_t idleCount() const {
        std::size_t idle = 0;
        for (const auto& s : shell.statusTexts())
            idle += s.kind == IFaxShell::STATUS_IDLE ? 1 : 0;
        return idle;
    }
    // Queues the requests and waits until every job has ended; the wall time in seconds.
    double run(const std::vector<unsigned>& requests) {
        const std::size_t before = idleCount();
        const auto start = std::chrono::steady_clock::now();
        for (unsigned flags : requests)
            root->handleFolder(IFaxFolder::ACTION_SEND_RECEIVE, static_cast<int>(flags), "",
                               nullptr);
        while (idleCount() < before + requests.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// Sockets in TIME_WAIT (state 06 in /proc/net/tcp).
int timeWaitSockets() {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);
    int count = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, st;
        fields >> slot >> local >> remote >> st;
        count += st == "06" ? 1 : 0;
    }
    return count;
}

// Every fax is one data connection: the 10,000 of a run keep their ports in TIME_WAIT for a
// minute, and connecting gets slow while most of the port range is held. Each measured run
// starts once they have gone (at most 70 s), so that neither pays for the other.
void waitForFreePorts() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(70);
    while (timeWaitSockets() > 1000 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void BM_RefreshFiveAccounts(benchmark::State& state) {
    Setup setup;
    if (!setup.error.empty()) {
        state.SkipWithError(setup.error.c_str());
        return;
    }
    // Make the pool with a run that calls no appliance, and let its first thread park.
    setup.run({0x2000});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<unsigned> perAccount;
    for (unsigned n = 1; n <= kAccounts; ++n)
        perAccount.push_back(kReceive | n);
    double sequential = 0, pooled = 0;
    for (auto _ : state) {
        waitForFreePorts();
        pooled = setup.run(perAccount);
        waitForFreePorts();
        sequential = setup.run({kReceive});
        state.SetIterationTime(pooled);
    }
    const std::size_t kept = setup.local.kept().size();
    state.counters["cores"] = std::thread::hardware_concurrency();
    state.counters["sequential_s"] = sequential;
    state.counters["pool_s"] = pooled;
    state.counters["speedup"] = pooled > 0 ? sequential / pooled : 0;
    state.counters["faxes_kept"] = static_cast<double>(kept);
    std::cout << "cores " << std::thread::hardware_concurrency() << ": one after another "
              << sequential << " s, on the pool " << pooled << " s, "
              << (pooled > 0 ? sequential / pooled : 0) << " times faster\n";
}
BENCHMARK(BM_RefreshFiveAccounts)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
