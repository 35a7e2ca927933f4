// The print road's conversions side by side with the tools they stand beside, in one run:
// a 20-page PDF print job to fax TIFF next to Ghostscript's tiffg3 device on the same pages
// (target: at most 1.2 times as long), and 50 fax TIFFs merged next to tiffcp -c g3:2d:fill
// (target: at most 1.5 times as long; the merge's 300 ms pause before each input is left out).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "print/render/spooltotiff.h"
#include "print/render/tiffmerge.h"

namespace {

namespace fs = std::filesystem;

void run(const std::vector<std::string>& argv) {
    fax::platform::SpawnOptions wait;
    wait.wait = true;
    const auto result = fax::platform::startProcess(argv, wait);
    if (!result.exited || result.exitCode != 0)
        std::abort();
}

std::string textPages(int pages) {
    std::string ps = "%!PS\n/Times-Roman findfont 12 scalefont setfont\n";
    for (int page = 1; page <= pages; ++page) {
        for (int line = 0; line < 50; ++line)
            ps += "60 " + std::to_string(780 - line * 14) + " moveto (Page " +
                  std::to_string(page) + " line " + std::to_string(line) +
                  ": the quick brown fox jumps over the lazy dog 0123456789) show\n";
        ps += "60 60 moveto 480 0 rlineto 2 setlinewidth stroke showpage\n";
    }
    return ps;
}

struct Job {
    fs::path dir;
    std::string pdf;                 // 20 pages
    std::vector<std::string> pages;  // 50 one-page fax TIFFs
    Job() {
        char tmpl[] = "/tmp/faxrenderbench-XXXXXX";
        dir = mkdtemp(tmpl);
        const std::string ps20 = (dir / "job.ps").string(), ps50 = (dir / "fifty.ps").string();
        std::ofstream(ps20) << textPages(20);
        std::ofstream(ps50) << textPages(50);
        pdf = (dir / "job.pdf").string();
        run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sPAPERSIZE=a4",
             "-sOutputFile=" + pdf, ps20});
        run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg3", "-r204x196",
             "-sPAPERSIZE=a4", "-sOutputFile=" + (dir / "page%02d.tif").string(), ps50});
        for (int i = 1; i <= 50; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "page%02d.tif", i);
            pages.push_back((dir / name).string());
        }
    }
    ~Job() { fs::remove_all(dir); }
};

Job& job() {
    static Job j;
    return j;
}

void ghostscriptTiffg3(const std::string& pdf, const std::string& out) {
    run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg3", "-r204x196",
         "-sOutputFile=" + out, "-f" + pdf});
}

void convertPdf(const std::string& pdf, const std::string& out) {
    int pages = 0;
    if (!convertSpoolToTiff(pdf, out, true, false, pages) || pages != 20)
        std::abort();
}

void tiffcp(const std::vector<std::string>& inputs, const std::string& out) {
    std::vector<std::string> argv = {"tiffcp", "-c", "g3:2d:fill"};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    argv.push_back(out);
    fs::remove(out);
    run(argv);
}

void merge(const std::vector<std::string>& inputs, const std::string& out) {
    std::vector<std::string> args = inputs;
    args.push_back(out);
    if (fax::render::mergeTiffFiles(args, 0) != fax::render::kMergeOk)
        std::abort();
}

// Both in turn within each iteration, so that load on the machine hits them alike.
template <typename Peer, typename Ours>
void sideBySide(benchmark::State& state, Peer peer, Ours ours) {
    using clock = std::chrono::steady_clock;
    double peerMs = 0, oursMs = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        peer();
        const auto t1 = clock::now();
        ours();
        const auto t2 = clock::now();
        peerMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        oursMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["peer_ms"] = peerMs / n;
    state.counters["ours_ms"] = oursMs / n;
    state.counters["ratio"] = peerMs > 0 ? oursMs / peerMs : 0;
}

void BM_PdfJobBesideGhostscript(benchmark::State& state) {
    const std::string gsOut = (job().dir / "gs.tif").string();
    const std::string ours = (job().dir / "ours.tif").string();
    sideBySide(
        state, [&] { ghostscriptTiffg3(job().pdf, gsOut); }, [&] { convertPdf(job().pdf, ours); });
}
BENCHMARK(BM_PdfJobBesideGhostscript)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_MergeBesideTiffcp(benchmark::State& state) {
    const std::string theirs = (job().dir / "tiffcp.tif").string();
    const std::string ours = (job().dir / "merged.tif").string();
    sideBySide(
        state, [&] { tiffcp(job().pages, theirs); }, [&] { merge(job().pages, ours); });
}
BENCHMARK(BM_MergeBesideTiffcp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
