// The user administration's tree over a directory of 5,000 users in 50 departments of one
// unit: built into the tree control, shown as in the window, and built again after a save (the
// selection kept, so the view lays out to scroll to it), each beside parsing the directory's
// listing lines (the anchor), alternated within each iteration; ratio = median of
// tree / listing over the pairs (target at most 2).
//   FaxUsersBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desk/addressbook/users/usertreectrl.h"
#include "desk/addressbook/users/usertreeparse.h"
#include "host/config/serveruserfolder.h"

namespace {

constexpr int kUsers = 5000;
constexpr int kDepartments = 50;

// The "SITE ULIST" lines of the directory, as the appliance sends them.
const std::vector<std::string>& listing() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        out.push_back("hq:c:500:0::总部:::");
        for (int d = 0; d < kDepartments; ++d)
            out.push_back("dept" + std::to_string(d) + ":d:" + std::to_string(700 + d) +
                          ":500::部门" + std::to_string(d) + ":::");
        for (int u = 0; u < kUsers; ++u)
            out.push_back("user" + std::to_string(u) + ":u:" + std::to_string(1000 + u) + ":" +
                          std::to_string(700 + u % kDepartments) + ":4:用户" + std::to_string(u) +
                          ":user" + std::to_string(u) + "@example.com:" + std::to_string(8000 + u) +
                          ":");
        out.push_back("clerk:r:4:0:1-30,2-10:文员:::");
        return out;
    }();
    return lines;
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::unique_ptr<IFaxUser::USER_DATA>> parseListing() {
    std::vector<std::unique_ptr<IFaxUser::USER_DATA>> out;
    out.reserve(listing().size());
    for (const std::string& line : listing()) {
        auto e = std::make_unique<IFaxUser::USER_DATA>();
        if (CServerUserFolder::parseDirectoryLine(line, *e))
            out.push_back(std::move(e));
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_TreeBesideListing(benchmark::State& state) {
    const auto entries = parseListing();
    std::vector<IFaxUser::USER_DATA*> list;
    for (const auto& e : entries)
        list.push_back(e.get());
    IFaxUser::SELECT_PARAM param(&list);
    param.mode = 0x700;
    CUserTreeCtrl tree;
    tree.resize(240, 600);
    tree.show();
    QApplication::processEvents();
    std::vector<double> buildRatios, rebuildRatios;
    double listingMs = 0, buildMs = 0, rebuildMs = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        auto parsed = parseListing();
        const double anchor = msSince(t);
        benchmark::DoNotOptimize(parsed.data());
        if (parsed.size() != list.size())
            state.SkipWithError("the listing lost entries");
        t = Clock::now();
        tree.buildTree(&param, 0, true, -1);
        const double build = msSince(t);
        // A save: the tree is built again and keeps the selected entry.
        tree.setCurrentItem(tree.itemOf(CUserTreeCtrl::node(tree.topLevelItem(0))));
        t = Clock::now();
        tree.buildTree(&param, 0, true, -1);
        const double rebuild = msSince(t);
        listingMs += anchor;
        buildMs += build;
        rebuildMs += rebuild;
        buildRatios.push_back(anchor > 0 ? build / anchor : 0);
        rebuildRatios.push_back(anchor > 0 ? rebuild / anchor : 0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["listing_ms"] = listingMs / n;
    state.counters["tree_ms"] = buildMs / n;
    state.counters["rebuild_ms"] = rebuildMs / n;
    state.counters["ratio"] = median(buildRatios);
    state.counters["rebuild_ratio"] = median(rebuildRatios);
}

BENCHMARK(BM_TreeBesideListing)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
