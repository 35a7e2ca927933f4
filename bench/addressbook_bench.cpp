// The address-book window's list over a personal book of 10,000 contacts in 20 categories:
// the rows built, grouped by category and shown, beside opening the book from its file (the
// anchor), alternated within each iteration; ratio = median of list / open over the pairs
// (target at most 3).
//   FaxAddressBookBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "desk/addressbook/faxdiallist.h"
#include "dial/faxdialfactory.h"
#include "resources/stringids.h"

namespace {

constexpr int kContacts = 10000;
constexpr int kCategories = 20;

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

IFaxDialLogic* openBook() {
    return CFaxDialFactory::GetFaxDialLogic(nullptr, CFaxDialFactory::KIND_PERSONAL, 0);
}

// The book file of the personal book, written once.
void makeBook() {
    CFaxDialFactory::ClearLogicData();
    const std::string dir = CFaxAppUtils::getLocalPersonDir(std::string());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    IFaxDialLogic* book = openBook();
    for (int i = 0; i < kContacts; ++i) {
        IFaxDialPersonalData* c = book->newContact("", 0);
        c->setName("联系人" + std::to_string(i));
        c->setFax("0755" + std::to_string(80000000 + i));
        c->setCompany("公司" + std::to_string(i % 300));
        c->setPhone(std::to_string(13800000000LL + i));
        c->setEmail("c" + std::to_string(i) + "@example.com");
        c->setCategory("分类" + std::to_string(i % kCategories));
        book->addContact(c);
    }
    (void)book->save();
    CFaxDialFactory::ClearLogicData();
}

void BM_GroupedListBesideOpening(benchmark::State& state) {
    makeBook();
    CDialListView list(100, fax::strid::BOOK_EMPTY);
    list.resize(800, 600);
    list.show();
    QApplication::processEvents();
    std::vector<double> ratios;
    double openMs = 0, listMs = 0;
    for (auto _ : state) {
        // Freeing the earlier book writes its file: not part of either side.
        list.clearItems();
        CFaxDialFactory::ClearLogicData();
        auto t = Clock::now();
        IFaxDialLogic* book = openBook();
        std::vector<IFaxDialData*>* items = book ? book->getAllItems(0) : nullptr;
        const double anchor = msSince(t);
        if (!items || items->size() != static_cast<std::size_t>(kContacts)) {
            state.SkipWithError("the book lost contacts");
            break;
        }
        t = Clock::now();
        list.setItems(book, items);
        list.collapseAll();
        QApplication::processEvents();
        const double shown = msSince(t);
        openMs += anchor;
        listMs += shown;
        ratios.push_back(anchor > 0 ? shown / anchor : 0);
    }
    const double n = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["open_ms"] = openMs / n;
    state.counters["list_ms"] = listMs / n;
    state.counters["ratio"] = median(ratios);
    list.clearItems();
    CFaxDialFactory::ClearLogicData();
}

BENCHMARK(BM_GroupedListBesideOpening)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The book goes into a home of its own.
    const std::string home =
        (std::filesystem::temp_directory_path() / ("faxbook-bench-" + std::to_string(getpid())))
            .string();
    setenv("HOME", home.c_str(), 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
