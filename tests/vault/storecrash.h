#pragma once
// A writer of store records stopped at every write it makes, for the store's crash tests and the
// long run in bench/: a run of adds, replacements, updates and deletes on a store file, the same
// run again cut at each write (the process "dies" there: that write and all after it never
// reach the file, or only the first half of that write does), and after each cut what the file
// holds, set against what the run had committed before the cut. A second mode fills a small disk
// instead: writes past a byte budget fail the way a full file system fails them, and the writer
// goes on.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "platform/compoundfile/compoundfile.h"
#include "platform/compoundfile/fileio.h"
#include "tests/support/testfiles.h"
#include "vault/storageaccess.h"
#include "vault/storagefileproperty.h"

namespace faxtest::store {

using fax::cfb::FileIo;

// What reaches the file. cutAt >= 0: the write with that number (counted from 0 since the
// counter was reset) and every later one never reach the file; with half, the first half of
// that write does. A write of at most one sector (512 bytes) lands whole or not at all, as the
// medium writes it. budget > 0: the file cannot grow past that many bytes (a full disk); a write
// across it puts what fits and fails.
struct IoPlan {
    long cutAt = -1;
    bool half = false;
    std::uint64_t budget = 0;
    long writes = 0;      // counted so far
    bool killed = false;  // the cut was reached
};

class PlannedIo final : public FileIo {
public:
    PlannedIo(std::unique_ptr<FileIo> io, IoPlan* plan) : io_(std::move(io)), plan_(plan) {}

    bool readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override {
        return io_->readAt(offset, buffer, n, got);
    }
    bool writeAt(std::uint64_t offset, const void* data, std::size_t n) override {
        const Piece piece{data, n};
        return writeGather(offset, &piece, 1);
    }
    bool writeGather(std::uint64_t offset, const Piece* pieces, std::size_t count) override {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i)
            bytes.append(static_cast<const char*>(pieces[i].data), pieces[i].size);
        if (!reachesFile())
            return cut(offset, bytes);
        if (plan_->budget > 0 && offset + bytes.size() > plan_->budget) {
            // The part before the budget reaches the file; the write fails whatever it returns.
            if (offset < plan_->budget)
                static_cast<void>(io_->writeAt(offset, bytes.data(), plan_->budget - offset));
            return false;
        }
        return io_->writeAt(offset, bytes.data(), bytes.size());
    }
    bool setLength(std::uint64_t length) override {
        if (!reachesFile())
            return false;
        if (plan_->budget > 0 && length > plan_->budget)
            return false;
        return io_->setLength(length);
    }
    std::uint64_t length() override { return io_->length(); }
    // Cut files are read back from the system's cache: waiting for the disk adds nothing here.
    bool sync() override { return !plan_->killed; }

private:
    // Counts a write; false once the cut is reached.
    bool reachesFile() {
        if (plan_->killed)
            return false;
        if (plan_->cutAt >= 0 && plan_->writes == plan_->cutAt) {
            plan_->killed = true;
            return false;
        }
        ++plan_->writes;
        return true;
    }
    bool cut(std::uint64_t offset, const std::string& bytes) {
        if (plan_->killed && plan_->half && plan_->writes == plan_->cutAt && bytes.size() > 512) {
            // Half of the write reaches the file; it fails whatever that returns.
            static_cast<void>(io_->writeAt(offset, bytes.data(), bytes.size() / 2));
            ++plan_->writes;  // only the write at the cut is halved
        }
        return false;
    }

    std::unique_ptr<FileIo> io_;
    IoPlan* plan_;
};

// Every file opened while it lives goes through the plan.
class PlanScope {
public:
    explicit PlanScope(IoPlan* plan) {
        fax::cfb::setFileIoWrapper([plan](std::unique_ptr<FileIo> io) -> std::unique_ptr<FileIo> {
            return std::make_unique<PlannedIo>(std::move(io), plan);
        });
    }
    ~PlanScope() { fax::cfb::setFileIoWrapper({}); }
    PlanScope(const PlanScope&) = delete;
    PlanScope& operator=(const PlanScope&) = delete;
};

// The records of a folder: name -> the stream's bytes.
using Records = std::map<std::string, std::string>;

inline bool readRecords(CStorageAccess& folder, Records* out) {
    out->clear();
    std::vector<std::string> names;
    if (!folder.listRecordNames(&names))
        return false;
    for (const std::string& name : names) {
        std::unique_ptr<CStorageAccess::Stream> stream;
        if (!folder.openRecordStream(name, &stream))
            return false;
        std::string bytes;
        char buffer[8192];
        for (;;) {
            std::uint32_t got = 0;
            if (stream->read(buffer, sizeof buffer, &got) != fax::cfb::S_OK)
                return false;
            if (got == 0)
                break;
            bytes.append(buffer, got);
        }
        (*out)[name] = std::move(bytes);
    }
    return true;
}

// The records of the folder of a store file held in memory; false when it does not open whole
// (a cut or a full disk must leave nothing for the open to repair).
inline bool recordsOfBytes(std::string bytes, const std::string& folder, Records* out) {
    std::unique_ptr<fax::cfb::Storage> root;
    if (fax::cfb::openStorageIo(fax::cfb::makeMemoryFileIo(&bytes), CStorageAccess::MODE_READ,
                                &root) != fax::cfb::S_OK ||
        !root->leftOut().empty())
        return false;
    std::unique_ptr<fax::cfb::Storage> inbox;
    if (root->openStorage(folder, CStorageAccess::MODE_READ, &inbox) != fax::cfb::S_OK)
        return false;
    out->clear();
    std::vector<fax::cfb::ElementStat> elements;
    if (inbox->enumElements(&elements) != fax::cfb::S_OK)
        return false;
    for (const auto& e : elements) {
        if (e.type != fax::cfb::STGTY_STREAM || e.name == CStorageAccess::TEMP_RECORD_NAME)
            continue;
        std::unique_ptr<fax::cfb::Stream> stream;
        if (inbox->openStream(e.name, CStorageAccess::MODE_READ, &stream) != fax::cfb::S_OK)
            return false;
        std::string data(e.size, '\0');
        std::uint32_t got = 0;
        if (!data.empty() && (stream->read(data.data(), static_cast<std::uint32_t>(data.size()),
                                           &got) != fax::cfb::S_OK ||
                              got != data.size()))
            return false;
        (*out)[e.name] = std::move(data);
    }
    return true;
}

enum class OpKind { Add, Replace, Update, Mark, Delete };

struct Op {
    OpKind kind;
    std::string name;
    std::uint32_t mask;
    std::size_t docSize;
    unsigned seed;
};

inline const char* kindName(OpKind kind) {
    switch (kind) {
        case OpKind::Add:
            return "add";
        case OpKind::Replace:
            return "replace";
        case OpKind::Update:
            return "update";
        case OpKind::Mark:
            return "mark";
        default:
            return "delete";
    }
}

// A run of operations on records r0, r1...: new records are added, existing ones replaced,
// updated in their header (with the same blocks, or other blocks), marked read or unread, or
// deleted. Small records live in the mini stream, larger ones in sectors of their own.
inline std::vector<Op> makeRun(std::size_t count, unsigned seed, std::size_t startRecords) {
    std::mt19937 random(seed);
    const std::uint32_t masks[] = {
        CStorageFileProperty::MASK_RECORD,
        CStorageFileProperty::MASK_RECORD | CStorageFileProperty::MASK_LINE,
        CStorageFileProperty::MASK_RECORD | CStorageFileProperty::MASK_SERVER_TEXT |
            CStorageFileProperty::MASK_LINE,
    };
    const std::size_t sizes[] = {200, 2500, 9000, 40000, 130000};
    std::vector<std::string> live;
    unsigned next = 0;
    std::vector<Op> run;
    auto pickMask = [&] { return masks[random() % 3]; };
    auto pickSize = [&] { return sizes[random() % 5]; };
    for (std::size_t i = 0; i < startRecords + count; ++i) {
        const unsigned roll = random() % 10;
        Op op{OpKind::Add, {}, pickMask(), pickSize(), static_cast<unsigned>(random())};
        if (i < startRecords || live.size() < 3 || roll < 3) {
            op.name = "r" + std::to_string(next++);
            live.push_back(op.name);
        } else {
            const std::size_t which = random() % live.size();
            op.name = live[which];
            if (roll < 5) {
                op.kind = OpKind::Replace;
            } else if (roll < 7) {
                op.kind = OpKind::Update;
            } else if (roll < 8) {
                op.kind = OpKind::Mark;
            } else {
                op.kind = OpKind::Delete;
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(which));
            }
        }
        run.push_back(op);
    }
    return run;
}

inline std::string docBytes(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    std::uint32_t x = seed | 1u;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = static_cast<char>(x >> 24);
    }
    return out;
}

// Applies one operation through the store's accessor; false when the accessor reports a
// failure. Document files are written into dir.
inline bool apply(CStorageAccess& folder, const Op& op, const std::string& dir) {
    CStorageFileProperty p;
    p.setName(op.name);
    p.setMask(op.mask);
    p.setServerText("1\nserver " + std::to_string(op.seed));
    p.setLine("line " + std::to_string(op.seed) + " of " + op.name);
    const std::string doc = dir + "/doc-" + op.name;
    fax::test::writeFile(doc, docBytes(op.docSize, op.seed));
    p.setFilePath(doc);
    switch (op.kind) {
        case OpKind::Add:
        case OpKind::Replace:
            return folder.addRecord(&p);
        case OpKind::Update: {
            std::uint32_t stored = 0;
            // Same blocks: the header is rewritten in place; other blocks: the record is rebuilt.
            if (!folder.readRecordMask(op.name, &stored))
                return false;
            if (op.seed % 2 == 0)
                p.setMask(stored);
            return folder.updateRecord(&p, &stored);
        }
        case OpKind::Mark: {
            std::uint32_t stored = 0;
            return folder.readRecordMask(op.name, &stored) &&
                   folder.writeRecordMask(op.name, stored ^ CStorageFileProperty::MASK_UNREAD);
        }
        default:
            return folder.destroyElement(op.name);
    }
}

// A store file with folder "inbox" and the first `startRecords` operations of the run applied;
// the file's bytes.
inline std::string makeStart(const std::string& path, const std::vector<Op>& run,
                             std::size_t startRecords, const std::string& dir) {
    {
        std::unique_ptr<CStorageAccess> store = CStorageAccess::createFile(path);
        std::unique_ptr<CStorageAccess> inbox = store ? store->createFolder("inbox") : nullptr;
        for (std::size_t i = 0; inbox && i < startRecords; ++i)
            apply(*inbox, run[i], dir);
    }
    return fax::test::readFile(path);
}

struct CrashCounts {
    long points = 0;         // cuts tried
    long unopenable = 0;     // the file did not open (or its folder could not be read)
    long lostCommitted = 0;  // a record committed before the cut was missing or changed
    long tornInFlight = 0;   // the record in flight was neither as before nor as after
    long olefileRefused = 0;
    std::vector<std::string> failures;  // what went wrong where, for the report
};

// Runs the operations after the start once to count their writes and keep the records after
// each, then again cut at every write (and at half of it). Each cut file is checked here;
// files kept for an outside reader go to keepDir (with a list in keepDir/files) when it is set.
inline CrashCounts crashRun(const std::string& dir, const std::vector<Op>& run,
                            std::size_t startRecords, const std::string& keepDir = {}) {
    const std::string path = dir + "/crash.fsd";
    const std::string start = makeStart(path, run, startRecords, dir);
    std::vector<Records> after;  // after[k]: the records when k operations past the start ran
    long total = 0;
    {
        fax::test::writeFile(path, start);
        IoPlan plan;
        std::unique_ptr<CStorageAccess> store;
        std::unique_ptr<CStorageAccess> inbox;
        {
            PlanScope scope(&plan);
            store = CStorageAccess::openFile(path);
            inbox = store ? store->openFolder("inbox") : nullptr;
        }
        if (!inbox)
            return {};
        Records now;
        readRecords(*inbox, &now);
        after.push_back(now);
        PlanScope scope(&plan);
        for (std::size_t i = startRecords; i < run.size(); ++i) {
            apply(*inbox, run[i], dir);
            readRecords(*inbox, &now);
            after.push_back(now);
        }
        inbox.reset();
        store.reset();
        total = plan.writes;
    }
    CrashCounts counts;
    std::ofstream list;
    if (!keepDir.empty())
        list.open(keepDir + "/files");
    for (long cut = 0; cut <= total; ++cut) {
        for (const bool half : {false, true}) {
            fax::test::writeFile(path, start);
            IoPlan plan;
            plan.cutAt = cut;
            plan.half = half;
            std::size_t inFlight = run.size();  // the operation during which the cut came
            {
                PlanScope scope(&plan);
                std::unique_ptr<CStorageAccess> store = CStorageAccess::openFile(path);
                std::unique_ptr<CStorageAccess> inbox =
                    store ? store->openFolder("inbox") : nullptr;
                for (std::size_t i = startRecords; inbox && i < run.size() && !plan.killed; ++i) {
                    apply(*inbox, run[i], dir);
                    if (plan.killed)
                        inFlight = i;
                }
            }
            if (!plan.killed && half)
                continue;  // past the last write: the same as the whole run
            ++counts.points;
            const std::string where =
                "cut " + std::to_string(cut) + (half ? " half" : "") +
                (inFlight < run.size()
                     ? std::string(" in ") + kindName(run[inFlight].kind) + " " + run[inFlight].name
                     : std::string(" after the run"));
            const std::size_t k = inFlight - startRecords;  // operations done before the cut
            const Records& before = after[std::min(k, after.size() - 1)];
            const Records& next = after[std::min(k + 1, after.size() - 1)];
            Records got;
            if (!recordsOfBytes(fax::test::readFile(path), "inbox", &got)) {
                ++counts.unopenable;
                counts.failures.push_back(where + ": the file does not open");
                continue;
            }
            const std::string flying = inFlight < run.size() ? run[inFlight].name : std::string();
            bool lost = false;
            bool torn = false;
            std::map<std::string, bool> names;
            for (const auto& [name, bytes] : before)
                names[name] = true;
            for (const auto& [name, bytes] : next)
                names[name] = true;
            for (const auto& [name, bytes] : got)
                names[name] = true;
            for (const auto& [name, unused] : names) {
                auto value = [](const Records& r, const std::string& n) {
                    const auto it = r.find(n);
                    return it == r.end() ? std::string("<none>") : it->second;
                };
                const std::string have = value(got, name);
                if (name == flying) {
                    if (have != value(before, name) && have != value(next, name))
                        torn = true;
                } else if (have != value(before, name)) {
                    lost = true;
                    counts.failures.push_back(where + ": record " + name + " is " +
                                              (have == "<none>" ? "gone" : "changed"));
                }
            }
            counts.lostCommitted += lost ? 1 : 0;
            if (torn) {
                ++counts.tornInFlight;
                counts.failures.push_back(where + ": the record in flight is torn");
            }
            if (!keepDir.empty()) {
                const std::string kept =
                    keepDir + "/cut-" + std::to_string(cut) + (half ? "h" : "") + ".fsd";
                std::filesystem::copy_file(path, kept,
                                           std::filesystem::copy_options::overwrite_existing);
                list << kept << "\n";
            }
        }
    }
    return counts;
}

struct FullDiskCounts {
    long operations = 0;
    long failed = 0;         // operations the writer was told failed
    long unopenable = 0;     // times the file on disk did not open after an operation
    long wrongOnDisk = 0;    // times the file's records were not those of the operations that
                             // succeeded
    long wrongInMemory = 0;  // times the writer's own view differed from them
    long wrongAtEnd = 0;     // the file reopened at the end differed
    std::vector<std::string> failures;
};

// The run on a file that can grow by `room` bytes past its start; the writer goes on after
// failures.
// After every operation the file on disk and the writer's view must hold the records of the
// operations that succeeded, and nothing of those that failed.
inline FullDiskCounts fullDiskRun(const std::string& dir, const std::vector<Op>& run,
                                  std::size_t startRecords, std::uint64_t room) {
    const std::string path = dir + "/full.fsd";
    const std::string start = makeStart(path, run, startRecords, dir);
    FullDiskCounts counts;
    IoPlan plan;
    plan.budget = start.size() + room;
    Records model;
    {
        PlanScope scope(&plan);
        std::unique_ptr<CStorageAccess> store = CStorageAccess::openFile(path);
        std::unique_ptr<CStorageAccess> inbox = store ? store->openFolder("inbox") : nullptr;
        if (!inbox)
            return counts;
        readRecords(*inbox, &model);
        for (std::size_t i = startRecords; i < run.size(); ++i) {
            ++counts.operations;
            Records was = model;
            const std::string where = std::string(kindName(run[i].kind)) + " " + run[i].name +
                                      " (" + std::to_string(i) + ")";
            const bool ok = apply(*inbox, run[i], dir);
            Records mine;
            readRecords(*inbox, &mine);
            if (ok && run[i].kind != OpKind::Delete && !mine.count(run[i].name))
                counts.failures.push_back(where + ": done, yet the record is not there");
            if (!ok) {
                ++counts.failed;
                model = was;
            } else {
                model = mine;  // what it did is taken from the writer's view, checked below
                model.erase(run[i].name);
                if (run[i].kind != OpKind::Delete && mine.count(run[i].name))
                    model[run[i].name] = mine[run[i].name];
                for (const auto& [name, bytes] : was)
                    if (name != run[i].name && (!mine.count(name) || mine[name] != bytes)) {
                        counts.failures.push_back(where + ": changed " + name);
                        model[name] = bytes;
                    }
            }
            if (mine != model) {
                ++counts.wrongInMemory;
                counts.failures.push_back(where + (ok ? " done" : " failed") +
                                          ": the writer's view differs");
            }
            Records disk;
            if (!recordsOfBytes(fax::test::readFile(path), "inbox", &disk)) {
                ++counts.unopenable;
                counts.failures.push_back(where + ": the file does not open");
            } else if (disk != model) {
                ++counts.wrongOnDisk;
                counts.failures.push_back(where + (ok ? " done" : " failed") +
                                          ": the file's records differ");
            }
        }
    }
    Records end;
    std::unique_ptr<CStorageAccess> store = CStorageAccess::openFile(path);
    std::unique_ptr<CStorageAccess> inbox = store ? store->openFolder("inbox") : nullptr;
    if (!inbox || !readRecords(*inbox, &end) || end != model) {
        ++counts.wrongAtEnd;
        counts.failures.push_back("the file reopened holds other records");
    }
    return counts;
}

}  // namespace faxtest::store
