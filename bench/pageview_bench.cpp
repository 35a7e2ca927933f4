// The page view painting a fine fax page (1728 x 2292, a text page made by Ghostscript) that
// carries 50 annotations below the visible part, beside the same view painting the same page
// without them (the anchor), at zoom 1 and 2. The two are painted alternately, offscreen, the
// view's whole client area each time; "ratio" is the median of the per-pair time ratios
// (target at most 2).
//   FaxPageViewBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/processrun.h"
#include "desk/viewer/pages/faxpostil.h"
#include "desk/viewer/pages/textpostil.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/pageview.h"
#include "desk/viewer/views/tiffdocument.h"
#include "resources/commandids.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAnnotations = 50;

QApplication& app() {
    static int argc = 1;
    static char name[] = "pageview_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// One fine page of office text.
struct Fixture {
    fs::path dir;
    std::string tiff;
    Fixture() {
        char tmpl[] = "/tmp/faxpageview-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        const std::string ps = (dir / "page.ps").string();
        std::ofstream out(ps);
        out << "%!PS\n/Courier findfont 10 scalefont setfont\n";
        for (int line = 0; line < 60; ++line)
            out << "40 " << 800 - line * 12 << " moveto (Line " << line
                << ": invoice 4711, 12 x widget at 3.50, delivery on Monday 0123456789) show\n";
        out << "showpage\n";
        out.close();
        tiff = (dir / "fax.tif").string();
        fax::bench::runProcess({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg4",
                                "-r204x196", "-g1728x2292", "-dFIXEDMEDIA", "-sOutputFile=" + tiff,
                                ps});
        if (!fs::exists(tiff)) {
            std::fprintf(stderr, "no fixture: Ghostscript made no page\n");
            std::exit(1);
        }
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A page window: a frame with one page view on a document holding the fixture page.
struct Window {
    explicit Window(float zoom) {
        app();
        document = std::make_unique<CTIFFDocument>();
        frame = std::make_unique<CFrameWnd>(fax::menuid::PAGE_FRAME);
        CCreateContext context{document.get(), nullptr,
                               [this] { return view = new CTIFFPageView; }};
        frame->LoadFrame(context);
        frame->resize(1000, 700);
        frame->show();
        view->OnInitialUpdate();
        document->loadPages(fixture().tiff);
        pages()->getCurrentPageData()->zoom = zoom;
        pages()->refreshCurrentPage();
        QApplication::processEvents();
        image = QImage(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~Window() {
        frame.reset();  // the view goes with it
    }
    CTIFFPageSet* pages() { return document->getPageSet(); }
    // Lines, strokes, rectangles of each kind and texts in the page's lower third, which the
    // view does not show.
    void annotate() {
        CTIFFPageSet::PAGE_DATA* page = pages()->getCurrentPageData();
        for (int i = 0; i < kAnnotations; ++i) {
            const int x = 100 + (i % 10) * 150, y = 1600 + (i / 10) * 120;
            switch (i % 5) {
                case 0:
                    page->postils.push_back(
                        std::make_unique<CFaxLinePostil>(x, y, x + 120, y + 60));
                    break;
                case 1: {
                    auto pen = std::make_unique<CFaxPenPostil>();
                    for (int k = 0; k < 40; ++k)
                        pen->addPoint({x + k * 3, y + (k % 7) * 8});
                    page->postils.push_back(std::move(pen));
                    break;
                }
                case 2:
                    page->postils.push_back(std::make_unique<CFaxRectPostil>(
                        x, y, x + 120, y + 80, CFaxRectPostil::RECT_HIGHLIGHT));
                    break;
                case 3:
                    page->postils.push_back(std::make_unique<CFaxRectPostil>(
                        x, y, x + 120, y + 80, CFaxRectPostil::RECT_SOLID));
                    break;
                default: {
                    auto text = std::make_unique<CFaxTextPostil>(CRect{x, y, x + 140, y + 90},
                                                                 nullptr, page->image.get());
                    text->data().text = "Received 2026-12-18\r\nchecked";
                    page->postils.push_back(std::move(text));
                    break;
                }
            }
        }
    }
    // One paint of the whole client area; seconds.
    double paint() {
        const auto start = std::chrono::steady_clock::now();
        view->viewport()->render(&image);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::unique_ptr<CTIFFDocument> document;
    std::unique_ptr<CFrameWnd> frame;
    CTIFFPageView* view = nullptr;
    QImage image;
};

void BM_PaintWithAnnotationsBesidePageAlone(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0));
    Window loaded(zoom), anchor(zoom);
    loaded.annotate();
    loaded.paint();  // warm both up
    anchor.paint();
    std::vector<double> ratios;
    double loadedMs = 0, anchorMs = 0;
    for (auto _ : state) {
        double a, b;
        if (ratios.size() % 2 == 0) {
            a = loaded.paint();
            b = anchor.paint();
        } else {
            b = anchor.paint();
            a = loaded.paint();
        }
        ratios.push_back(a / b);
        loadedMs += a * 1000;
        anchorMs += b * 1000;
    }
    const double n = static_cast<double>(ratios.size());
    state.counters["annotated_ms"] = loadedMs / n;
    state.counters["anchor_ms"] = anchorMs / n;
    state.counters["ratio"] = fax::bench::median(ratios);
}
BENCHMARK(BM_PaintWithAnnotationsBesidePageAlone)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(41)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
