// The fax list filled with 50,000 received faxes of a local store file, beside reading the same
// records from the store alone (ratio = list / store, at most 3); the time until the list is
// shown and sorted, a sort by another column, and every row selected before a menu shows.
//   FaxListsBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/faxfilehelper.h"
#include "desk/lists/filereportview.h"
#include "ifaxfolder.h"
#include "vault/storageaccess.h"
#include "vault/storagefileproperty.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 50000;

const fs::path& workDir() {
    static const fs::path dir = [] {
        char tmpl[] = "/tmp/faxlists-bench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        return fs::path(made ? made : "/tmp");
    }();
    return dir;
}

// A store file whose inbox holds the records (listing lines of received faxes, every third
// one unread), written once.
const std::string& storeFile() {
    static const std::string file = [] {
        const std::string path = (workDir() / "list.fsd").string();
        const std::string doc = (workDir() / "page.tif").string();
        {
            std::FILE* f = std::fopen(doc.c_str(), "wb");
            if (f) {
                std::fputs("II*", f);
                std::fclose(f);
            }
        }
        auto store = CStorageAccess::createFile(path);
        auto inbox = store ? store->createFolder("inbox") : nullptr;
        for (int i = 0; inbox && i < kRecords; ++i) {
            CStorageFileProperty p;
            p.setName("fax" + std::to_string(i) + ".tif");
            p.setMask(i % 3 == 0 ? 0x10005 : 0x5);
            p.setLine("fax" + std::to_string(i) + ".tif\t\t\t\t\t0:30\t\t\t\t\t2048\talice\t" +
                      std::to_string(1 + i % 9) + "\t\t\t+86 10 " + std::to_string(5550000 + i) +
                      "\t2026.0" + std::to_string(1 + i % 9) + "." + std::to_string(1 + i % 28) +
                      " 10:" + std::to_string(10 + i % 50) + ":00\t\t\t");
            p.setFilePath(doc);
            inbox->addRecord(&p);
        }
        return path;
    }();
    return file;
}

// A local inbox listed straight from the store file, as the local store lists it.
class StoreInbox : public IFaxFolder {
public:
    unsigned getAction() override { return ACTION_LIST_FILES; }
    std::string getCaption() override { return "inbox"; }
    IFaxFolder* getChild(unsigned) override { return nullptr; }
    int getChildCount() override { return 0; }
    int getFileCount() override { return kRecords; }
    std::string getFullPath() override { return "\\\\list\\inbox"; }
    IFaxFolder* getParent() override { return nullptr; }
    std::string getPath() override { return "inbox"; }
    ENUM_STATE getState() override { return STATE_LEAF; }
    ENUM_TYPE getType() override { return TYPE_LOCAL_INBOX; }
    int getUnreadCount() override { return 0; }
    int handleFolder(unsigned action, int, const std::string&, void* data) override {
        if (action != ACTION_LIST_FILES || !data)
            return 0;
        return list(static_cast<std::vector<IFaxFile*>*>(data)) ? 1 : 0;
    }
    int handleFiles(std::vector<std::string>, std::vector<IFaxFile*>*, unsigned, int,
                    const std::string&, void*) override {
        return 0;
    }
    int handleFiles(std::vector<IFaxFile*>*, unsigned, int, const std::string&, void*) override {
        return 0;
    }
    int isCatgory(ENUM_CATGORY category) override {
        return category == CATGORY_LOCAL || category == CATGORY_FILES;
    }

    bool list(std::vector<IFaxFile*>* out) {
        auto store = CStorageAccess::openFile(storeFile());
        auto inbox = store ? store->openFolder("inbox") : nullptr;
        std::vector<CStorageFileProperty*> stored;
        if (!inbox || !inbox->listRecords(&stored))
            return false;
        for (CStorageFileProperty* p : stored) {
            if (IFaxFile* record = FaxFileHelper::parseLocalJobLine(this, nullptr, p))
                out->push_back(record);
            delete p;
        }
        return true;
    }
};

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Filling the list (listing, rows, sort, shown) beside listing the same records alone, in turn
// within each iteration. shown_ms: from binding the folder to the filled, sorted list;
// resort_ms: a click on the sender column.
void BM_FillBesideStore(benchmark::State& state) {
    storeFile();
    StoreInbox inbox;
    double storeMs = 0, listMs = 0, resortMs = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        std::vector<IFaxFile*> records;
        if (!inbox.list(&records) || records.size() != kRecords)
            state.SkipWithError("the store could not be listed");
        storeMs += msSince(t);
        for (IFaxFile* r : records)
            delete r;

        QWidget window;
        auto* view = new CFaxFileReportView(&window);
        view->setLayoutDirectory(workDir().string());
        window.resize(900, 600);
        view->resize(900, 600);
        window.show();
        t = Clock::now();
        view->setFolder(&inbox);
        while (view->isFilling())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        listMs += msSince(t);
        if (view->model()->recordCount() != kRecords)
            state.SkipWithError("the list lost records");
        t = Clock::now();
        QTest::mouseClick(view->tree()->header()->viewport(), Qt::LeftButton, {},
                          QPoint(view->tree()->header()->sectionViewportPosition(2) + 10, 5));
        QApplication::processEvents();
        resortMs += msSince(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["store_ms"] = storeMs / n;
    state.counters["shown_ms"] = listMs / n;
    state.counters["resort_ms"] = resortMs / n;
    state.counters["ratio"] = storeMs > 0 ? listMs / storeMs : 0;
}

BENCHMARK(BM_FillBesideStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Every row selected, then the state of each command a menu asks for before it shows.
// select_ms: the select-all itself; update_ms: the command updates that follow it.
void BM_SelectAllThenUpdate(benchmark::State& state) {
    storeFile();
    StoreInbox inbox;
    QWidget window;
    auto* view = new CFaxFileReportView(&window);
    view->setLayoutDirectory(workDir().string());
    window.resize(900, 600);
    view->resize(900, 600);
    window.show();
    view->setFolder(&inbox);
    while (view->isFilling())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (view->model()->recordCount() != kRecords)
        state.SkipWithError("the list lost records");
    double selectMs = 0, updateMs = 0;
    for (auto _ : state) {
        view->tree()->clearSelection();
        auto t = Clock::now();
        view->tree()->selectAll();
        selectMs += msSince(t);
        t = Clock::now();
        for (unsigned id = 32800; id <= 32920; ++id) {
            CCmdUI ui(id);
            view->OnCmdMsg(id, &ui);
        }
        updateMs += msSince(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["select_ms"] = selectMs / n;
    state.counters["update_ms"] = updateMs / n;
}

BENCHMARK(BM_SelectAllThenUpdate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(workDir(), ec);
    return 0;
}
