// The print road's conversions side by side with the tools they stand beside, in one run:
// a 20-page PDF print job to fax TIFF next to Ghostscript's tiffg3 device on the same pages
// (target: at most 1.2 times as long), and 50 fax TIFFs merged through the client's own merge
// (FaxRenderHelper::MergeTiff, with its wait for inputs still being written) next to
// tiffcp -c g3:2d:fill (target: at most 1.5 times as long). Each pair runs both, the first side
// alternating; the ratio is the median of the pairs' ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/processrun.h"
#include "platform/process.h"
#include "print/render/faxrenderhelper.h"
#include "print/render/spooltotiff.h"

namespace {

using fax::bench::median;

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

// The client's merge, as the send sheet and the batch printing call it.
void merge(const std::vector<std::string>& inputs, const std::string& out) {
    if (FaxRenderHelper::MergeTiff(inputs, out) != 1)
        std::abort();
}

// Both in turn within each iteration, the first changing every time, so that load on the
// machine hits them alike; prints the anchor, the ratio and the goal.
template <typename Peer, typename Ours>
void sideBySide(benchmark::State& state, const char* what, const char* anchor, double goal,
                Peer peer, Ours ours) {
    using clock = std::chrono::steady_clock;
    const auto timed = [](auto side) {
        const auto start = clock::now();
        side();
        return std::chrono::duration<double, std::milli>(clock::now() - start).count();
    };
    std::vector<double> peerMs, oursMs, ratios;
    for (auto _ : state) {
        double p = 0, o = 0;
        if (ratios.size() % 2) {
            p = timed(peer);
            o = timed(ours);
        } else {
            o = timed(ours);
            p = timed(peer);
        }
        peerMs.push_back(p);
        oursMs.push_back(o);
        ratios.push_back(p > 0 ? o / p : 0);
    }
    const double ratio = median(ratios);
    state.counters["peer_ms"] = median(peerMs);
    state.counters["ours_ms"] = median(oursMs);
    state.counters["ratio"] = ratio;
    std::printf(
        "FaxRenderBench %s: %.0f ms against %s %.0f ms, ratio %.2f (median of %zu "
        "pairs), goal at most %.1f\n",
        what, median(oursMs), anchor, median(peerMs), ratio, ratios.size(), goal);
}

void BM_PdfJobBesideGhostscript(benchmark::State& state) {
    const std::string gsOut = (job().dir / "gs.tif").string();
    const std::string ours = (job().dir / "ours.tif").string();
    sideBySide(
        state, "20-page PDF job to fax TIFF", "Ghostscript's tiffg3", 1.2,
        [&] { ghostscriptTiffg3(job().pdf, gsOut); }, [&] { convertPdf(job().pdf, ours); });
}
BENCHMARK(BM_PdfJobBesideGhostscript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

void BM_MergeBesideTiffcp(benchmark::State& state) {
    const std::string theirs = (job().dir / "tiffcp.tif").string();
    const std::string ours = (job().dir / "merged.tif").string();
    sideBySide(
        state, "50 page files merged by MergeTiff", "tiffcp -c g3:2d:fill", 1.5,
        [&] { tiffcp(job().pages, theirs); }, [&] { merge(job().pages, ours); });
}
BENCHMARK(BM_MergeBesideTiffcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
