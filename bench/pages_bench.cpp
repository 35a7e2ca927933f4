// A 10-page PDF turned into a fax TIFF, next to Ghostscript's tiffg3 device alone on the same
// pages. The conversion may take at most 1.2 times as long as Ghostscript alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/faxman/faxman.h"

extern char** environ;

namespace {

// Runs argv as a child process, searched in PATH, and waits for it. Returns its exit status, or -1
// when it could not be started or was ended by a signal.
int run(const std::vector<std::string>& argv) {
    // These pointers borrow the strings in argv, which must outlive the spawn; the array has to
    // end in a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The input shared by the benchmarks: a temporary directory with the PDF, into which they also
// write their TIFFs. The destructor removes it all.
struct Documents {
    std::filesystem::path dir;
    std::string pdf;
    Documents() {
        // mkdtemp overwrites the X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/faxbench-XXXXXX";
        dir = mkdtemp(tmpl);
        const std::string ps = (dir / "doc.ps").string();
        std::ofstream out(ps);
        out << "%!PS\n/Times-Roman findfont 12 scalefont setfont\n";
        for (int page = 1; page <= 10; ++page) {
            for (int line = 0; line < 50; ++line) {
                // Baselines run from 780 down to 780 - 49 * 14 = 94, which leaves the rule at 60
                // clear of the text.
                out << "60 " << 780 - line * 14 << " moveto (Page " << page << " line " << line
                    << ": the quick brown fox jumps over the lazy dog 0123456789) show\n";
            }
            out << "60 60 moveto 480 0 rlineto 2 setlinewidth stroke showpage\n";
        }
        // Flushes the PostScript to disk before Ghostscript opens it.
        out.close();
        pdf = (dir / "doc.pdf").string();
        run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sPAPERSIZE=a4",
             "-sOutputFile=" + pdf, ps});
    }
    ~Documents() { std::filesystem::remove_all(dir); }
};

Documents& docs() {
    // Built on the first call, which each benchmark makes before its timing loop, so making the
    // PDF is not measured.
    static Documents d;
    return d;
}

// Ghostscript alone, with the same device and page settings as the conversion.
void ghostscriptAlone(const std::string& pdf, const std::string& out) {
    // 1728 x 2292 dots at 204 x 196 dpi is about 8.47 by 11.69 inches, the height of A4; the page
    // is fitted to that fixed raster.
    run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg3", "-r204x196",
         "-g1728x2292", "-dFIXEDMEDIA", "-dFitPage", "-sOutputFile=" + out, "-f" + pdf});
}

void faxCreate(long app, const std::string& pdf, const std::string& out) {
    // Stops the whole program on failure, so that a conversion that broke off early is never
    // counted as a fast one.
    if (FaxCreate(app, pdf.c_str(), out.c_str(), 0) != 0)
        std::abort();
}

void BM_GhostscriptTiffg3(benchmark::State& state) {
    const std::string out = (docs().dir / "gs.tif").string();
    for (auto _ : state)
        ghostscriptAlone(docs().pdf, out);
}
// Real time, because the work happens in a child process whose CPU time is not charged to this
// one.
BENCHMARK(BM_GhostscriptTiffg3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfToFaxTiff(benchmark::State& state) {
    const long app = FaxRegisterApp(nullptr, nullptr);
    const std::string out = (docs().dir / "fax.tif").string();
    for (auto _ : state)
        faxCreate(app, docs().pdf, out);
}
BENCHMARK(BM_PdfToFaxTiff)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in turn within each iteration, so that load on the machine hits them alike.
void BM_SideBySide(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const long app = FaxRegisterApp(nullptr, nullptr);
    const std::string gsOut = (docs().dir / "gs2.tif").string();
    const std::string faxOut = (docs().dir / "fax2.tif").string();
    double gsTime = 0, faxTime = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        ghostscriptAlone(docs().pdf, gsOut);
        auto t1 = clock::now();
        faxCreate(app, docs().pdf, faxOut);
        auto t2 = clock::now();
        gsTime += std::chrono::duration<double, std::milli>(t1 - t0).count();
        faxTime += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["gs_ms"] = gsTime / n;
    state.counters["fax_ms"] = faxTime / n;
    // A ratio of sums, not a mean of ratios: 300 ms against 250 ms in total gives 1.2.
    state.counters["ratio"] = gsTime > 0 ? faxTime / gsTime : 0;
}
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
