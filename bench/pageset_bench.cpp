// A 200-page fax TIFF (Group 4, fine, text pages made by Ghostscript) loaded into the page set
// and saved again, beside tiffcp copying the same file. Both run as whole processes, alternated;
// "ratio" is the median of the per-pair time ratios (target at most 2), "memory" the page set's
// peak resident size above that of the same program doing nothing, over the size of the decoded
// one-bit pages (target at most 1.5).
//   FaxPageSetBench [--benchmark_filter=...]
//   FaxPageSetBench --run IN OUT    (the measured side: load IN, save OUT)
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/processrun.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "platform/faxraster/faxtiff.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 200;

std::string selfPath() {
    return fs::read_symlink("/proc/self/exe").string();
}

struct Fixture {
    fs::path dir;
    std::string tiff;
    double decodedKb = 0;  // the pages at one bit a pixel
    Fixture() {
        char tmpl[] = "/tmp/faxpageset-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        const std::string ps = (dir / "doc.ps").string();
        std::ofstream out(ps);
        out << "%!PS\n/Courier findfont 10 scalefont setfont\n";
        for (int page = 1; page <= kPages; ++page) {
            for (int line = 0; line < 60; ++line) {
                out << "40 " << 800 - line * 12 << " moveto (Fax " << page << " line " << line
                    << ": invoice 4711, 12 x widget at 3.50, delivery on Monday 0123456789) "
                       "show\n";
            }
            out << "showpage\n";
        }
        out.close();
        tiff = (dir / "fax.tif").string();
        fax::bench::runProcess({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg4",
                                "-r204x196", "-g1728x2292", "-dFIXEDMEDIA", "-sOutputFile=" + tiff,
                                ps});
        std::vector<FaxTiffPageInfo> pages;
        std::string error;
        if (!CFaxTiff::readInfo(tiff, pages, error) || pages.size() != kPages) {
            std::fprintf(stderr, "no fixture: %s\n", error.c_str());
            std::exit(1);
        }
        for (const auto& p : pages)
            decodedKb += (p.width + 7) / 8.0 * p.height / 1024.0;
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadSaveBesideTiffcp(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string ours = (f.dir / "ours.tif").string();
    const std::string theirs = (f.dir / "tiffcp.tif").string();
    const fax::bench::ProcessRun idle = fax::bench::runProcess({selfPath(), "--idle"});
    std::vector<double> ratios;
    std::vector<double> memory;
    double oursMs = 0, theirsMs = 0;
    for (auto _ : state) {
        // Alternated, so that load on the machine falls on both alike.
        fax::bench::ProcessRun a, b;
        if (ratios.size() % 2 == 0) {
            a = fax::bench::runProcess({selfPath(), "--run", f.tiff, ours});
            b = fax::bench::runProcess({"tiffcp", f.tiff, theirs});
        } else {
            b = fax::bench::runProcess({"tiffcp", f.tiff, theirs});
            a = fax::bench::runProcess({selfPath(), "--run", f.tiff, ours});
        }
        if (a.seconds < 0 || b.seconds < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        ratios.push_back(a.seconds / b.seconds);
        memory.push_back((a.peakKb - idle.peakKb) / f.decodedKb);
        oursMs += a.seconds * 1000;
        theirsMs += b.seconds * 1000;
    }
    const double n = static_cast<double>(ratios.size());
    state.counters["pageset_ms"] = oursMs / n;
    state.counters["tiffcp_ms"] = theirsMs / n;
    state.counters["ratio"] = fax::bench::median(ratios);
    state.counters["memory"] = fax::bench::median(memory);
    state.counters["decoded_MB"] = f.decodedKb / 1024;
}
BENCHMARK(BM_LoadSaveBesideTiffcp)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--idle") == 0)
        return 0;
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0) {
        CTIFFPageSet pages(nullptr);
        if (!pages.loadFile(argv[2]) || !pages.saveFile(argv[3], CXIMAGE_FORMAT_TIF))
            return 1;
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
