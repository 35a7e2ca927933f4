// Printing pages to a queue of a private CUPS whose backend keeps each job: the job, rendered
// by Ghostscript, has the pages, their sizes, the annotations' ink and the landscape turn.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include "desk/viewer/pages/faxpostil.h"
#include "tests/common/pagetools.h"
#include "tests/desk/pagesfixture.h"
#include "tests/peers/cupsserver.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using namespace pagesfixture;

namespace {

constexpr const char* kQueue = "PageCapture";

struct PagePrinting : PageDocument, ::testing::Test {
    void SetUp() override {
        SKIP_WITHOUT_PEER(faxtest::CupsServer::unavailableReason());
        ASSERT_FALSE(dir.path().empty());
        jobs = dir / "jobs";
        fs::permissions(dir.path(), fs::perms::all);
        std::string error;
        ASSERT_TRUE(cups.start(&error)) << error;
        ASSERT_TRUE(cups.addCaptureBackend(jobs, "job$1.pdf", &error)) << error;
        ASSERT_EQ(pagetools::run({"lpadmin", "-p", kQueue, "-E", "-v", "capture:/jobs"}), 0);
        started = true;
    }
    void TearDown() override { cups.stop(); }

    // Prints every page through the queue and waits for the captured job.
    fs::path print() {
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setPrinterName(kQueue);
            printer.setOutputFormat(QPrinter::NativeFormat);
            printer.setFullPage(true);
            QPainter painter(&printer);
            for (int p = 1; p <= pages.getPageCount(); ++p) {
                if (p > 1)
                    printer.newPage();
                pages.printPage(&painter, p);
            }
        }
        fs::path job;
        (void)QTest::qWaitFor(
            [&] {
                for (const auto& e : fs::directory_iterator(jobs))
                    if (e.path().extension() == ".pdf")
                        job = e.path();
                return !job.empty();
            },
            60000);
        return job;
    }

    // The job's pages as one-bit PNGs at 72 dpi.
    std::vector<QImage> render(const fs::path& job) {
        const fs::path out = dir / "page%d.png";
        EXPECT_EQ(pagetools::run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pngmono",
                                  "-r72", "-sOutputFile=" + out.string(), job.string()}),
                  0);
        std::vector<QImage> result;
        for (int i = 1; fs::exists(dir / ("page" + std::to_string(i) + ".png")); ++i)
            result.push_back(QImage(
                QString::fromStdString((dir / ("page" + std::to_string(i) + ".png")).string())));
        return result;
    }

    static int inkIn(const QImage& page, QRect box) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += qGray(page.pixel(x, y)) < 128;
        return n;
    }

    fax::test::TestDirectory dir;
    fs::path jobs;
    faxtest::CupsServer cups;
    bool started = false;
};

TEST_F(PagePrinting, JobHoldsThePagesWithTheirInkAndTurns) {
    if (!started)
        return;  // skipped or failed, with the reason
    // Page 1: a fax page at 204 x 196 dpi with a black rectangle in its top-left quarter.
    pages.insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(whitePage(1728, 2292, 204, 196)), -1,
                     false);
    pages.getPageData(0)->postils.push_back(
        std::make_unique<CFaxRectPostil>(204, 196, 612, 588, CFaxRectPostil::RECT_SOLID));
    // Page 2: 12 x 6 inches at 200 dpi, black along its left edge: it prints turned left.
    pages.insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(whitePage(2400, 1200, 200, 200)), 0,
                     false);
    pages.getPageData(1)->postils.push_back(
        std::make_unique<CFaxRectPostil>(0, 0, 200, 1200, CFaxRectPostil::RECT_SOLID));
    const fs::path job = print();
    ASSERT_FALSE(job.empty()) << "no job reached the backend";
    const std::vector<QImage> out = render(job);
    ASSERT_EQ(out.size(), 2u);
    for (const QImage& page : out) {
        // A4 or Letter at 72 dpi.
        EXPECT_NEAR(page.width(), 600, 15);
        EXPECT_NEAR(page.height(), 820, 30);
    }
    // 1 to 3 inches across and down from the top-left corner: the rectangle.
    EXPECT_GT(inkIn(out[0], QRect(80, 80, 50, 50)), 2400);
    EXPECT_EQ(inkIn(out[0], QRect(300, 400, 50, 50)), 0);
    // Turned left, the page's left edge lies along the bottom; the page is shrunk to fit across.
    const QImage& turned = out[1];
    EXPECT_GT(inkIn(turned, QRect(20, 780, 200, 5)), 800);
    EXPECT_EQ(inkIn(turned, QRect(20, 5, 200, 5)), 0);
}

}  // namespace
