// Putting pages on devices: sizes, print scaling and turning, the hatch under a scrolled page,
// the screen drawing and the thumbnail list.
#include <gtest/gtest.h>

#include <QImage>
#include <QListWidget>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

#include "desk/viewer/pages/pagerender.h"
#include "desk/viewer/pages/textpostil.h"
#include "tests/desk/pagesfixture.h"

using namespace pagesfixture;

namespace {

// Each side is pixels times device dpi over image dpi, cut to a whole number: 1728 * 96 / 204 =
// 813.2 gives 813, and 1146 * 96 / 98 = 1122.6 gives 1122. If one resolution is 0 both sides
// become 0, so there is no division by zero.
TEST(PageRenderSums, DeviceSizes) {
    struct Row {
        const char* name;
        // The image's pixels, its resolution and the device's resolution, each across and then
        // down. Fax pages have different resolutions in the two directions, so neither can serve
        // for both.
        int w, h, ix, iy, dx, dy;
        CSize size;
    } rows[] = {
        {"normalFaxOnScreen", 1728, 1146, 204, 98, 96, 96, {813, 1122}},
        {"fineFaxOnPrinter", 1728, 2292, 204, 196, 600, 600, {5082, 7016}},
        {"sameResolution", 800, 600, 96, 96, 96, 96, {800, 600}},
        {"unsizedImage", 800, 600, 0, 96, 96, 96, {0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pagerender::deviceSize(r.w, r.h, r.ix, r.iy, r.dx, r.dy), r.size);
    }
}

// The scale is the smallest of 1, paper width over page width and paper height over page height.
// For bothFit the ratios are 1.25 and 1.17, so 1 holds. For heightShrinksMore they are 0.9445 and
// 0.9407, so the height decides. One factor for both directions keeps the page's proportions.
TEST(PageRenderSums, PrintScaleShrinksNeverEnlarges) {
    struct Row {
        const char* name;
        int pw, ph;
        CSize page;
        double scale;
    } rows[] = {
        {"bothFit", 5000, 7000, {4000, 6000}, 1.0},
        {"tooWide", 4000, 7000, {5000, 6000}, 0.8},
        {"tooHigh", 5000, 3000, {4000, 6000}, 0.5},
        {"heightShrinksMore", 4800, 6600, {5082, 7016}, 6600.0 / 7016},
        {"widthShrinksMore", 2500, 6600, {5000, 7000}, 0.5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(pagerender::printScale(r.pw, r.ph, r.page), r.scale);
    }
    // The fine fax page on a 600-dpi printer ends 4780 pixels wide.
    EXPECT_EQ(static_cast<int>(5082 * pagerender::printScale(4800, 6600, {5082, 7016})), 4780);
}

// A page turns when it is wider than high in inches, but the pixel counts have a say too. faxWidth
// measures 8.64 by 6 inches and still stays upright, being 1728 columns wide. sameInches has twice
// as many columns as rows, yet 2000 / 200 and 1000 / 100 are both 10 inches.
TEST(PageRenderSums, LandscapeTurn) {
    struct Row {
        const char* name;
        int w, h, ix, iy;
        bool turns;
    } rows[] = {
        {"wideAt200", 2400, 1200, 200, 200, true},   {"faxWidth", 1728, 1200, 200, 200, false},
        {"tooHigh", 2400, 1800, 200, 100, false},  // 12 x 18 inches, but over 1728 rows
        {"sameInches", 2000, 1000, 200, 100, false}, {"portraitFax", 1728, 2292, 204, 196, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pagerender::turnsForPrint(r.w, r.h, r.ix, r.iy), r.turns);
    }
}

// The origin is the remainder by 8, the hatch's period, and takes the sign of the position as %
// does in C++: -13 gives -5 and 13 gives 5. Multiples of 8 give 0.
TEST(PageRenderSums, HatchOriginKeepsTheSign) {
    struct Row {
        CPoint device, origin;
    } rows[] = {{{-13, 0}, {-5, 0}}, {{13, -21}, {5, -5}}, {{-16, 8}, {0, 0}}, {{0, 7}, {0, 7}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.device.x);
        EXPECT_EQ(pagerender::hatchOrigin(r.device), r.origin);
    }
}

TEST(PageRenderSums, ThumbnailBoxFitsAndCentres) {
    // The cell is 130 x 170 with 5 pixels kept free on every side. At 160 high the page is 813 *
    // 160 / 1122 = 115 wide, and (130 - 115) / 2 = 7 is its left edge. The wide page is 60 high,
    // so its top is (170 - 60) / 2 = 55.
    EXPECT_EQ(pagerender::thumbnailBox(813, 1122), (CRect{7, 5, 122, 165}));   // tall: 160 high
    EXPECT_EQ(pagerender::thumbnailBox(1200, 600), (CRect{5, 55, 125, 115}));  // wide: 120 across
}

// ---- drawing

// An image device of 96 dpi.
QImage screen(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // 96 dots per inch over 0.0254 metres is 3779.5, rounded to 3780. The red fill is a colour
    // that neither the page nor the hatch uses, so a pixel left undrawn can be recognised.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::red);
    return image;
}

class SizedView final : public IFaxView {
public:
    // The total size is taken as given and not worked out from the page. A test has to pass the
    // size its page really has at its zoom, or the hatch would not begin at the page's edge.
    SizedView(CRect client, CSize total) : m_client(client), m_total(total) {}
    void clientToImage(CxImage*, CPoint&) override {}
    void clientToLogical(CPoint&) override {}
    void imageToClient(CxImage*, CPoint&) override {}
    int getScreenDpiX() override { return 96; }
    int getScreenDpiY() override { return 96; }
    void getTotalSize(CSize& size) override { size = m_total; }
    // Without a window, beginEdit has nothing to place an edit control in.
    CWnd* getWnd() override { return nullptr; }
    void getClientRect(CRect& rect) override { rect = m_client; }

private:
    CRect m_client;
    CSize m_total;
};

struct PageDrawing : PageDocument, ::testing::Test {
    PageDrawing() {
        pages.insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(whitePage(1728, 1146)), -1,
                         false);
    }
    // An 8 x 8 block from (x, y): all white on the page; the hatch's grey lines cross it
    // elsewhere (its gaps are white too).
    static bool isPage(const QImage& image, int x, int y) {
        // The hatch repeats every 8 pixels, so a block of this size cannot fit into one of its
        // white gaps. The caller must keep the whole block inside the image.
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx)
                if (image.pixel(x + dx, y + dy) != qRgb(255, 255, 255))
                    return false;
        return true;
    }
};

TEST_F(PageDrawing, NormalFaxPageOnA96DpiScreen) {
    QImage target = screen(900, 1200);
    SizedView view({0, 0, 900, 1200}, {813, 1122});
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&target);
        pages.drawPage(&view, &painter);
    }
    // The page covers columns 0 to 812 and rows 0 to 1121. This block ends exactly at its last
    // pixel, 805 + 7 = 812 and 1114 + 7 = 1121, and the next two begin one pixel beyond an edge.
    EXPECT_TRUE(isPage(target, 805, 1114));
    EXPECT_FALSE(isPage(target, 813, 500));
    EXPECT_FALSE(isPage(target, 500, 1122));
    // Around the page the hatch in grey: no red of the target is left.
    int grey = 0, red = 0;
    for (int y = 1122; y < 1200; ++y)
        for (int x = 0; x < 900; ++x) {
            grey += target.pixel(x, y) == qRgb(191, 191, 191);
            red += target.pixel(x, y) == qRgb(255, 0, 0);
        }
    EXPECT_GT(grey, 1000);
    EXPECT_EQ(red, 0);
    // The page's own image is unchanged.
    EXPECT_EQ(blackCount(*pages.getCurrentImage()), 0);
}

TEST_F(PageDrawing, ZoomAndTheTextBeingEditedOnScreenOnly) {
    CTIFFPageSet::PAGE_DATA* page = pages.getCurrentPageData();
    // Half of 813 x 1122 is 406 x 561, the total size given to the view below.
    page->zoom = 0.5f;
    CFaxTextPostil::TEXT_DATA data;
    data.text = "EDITED";
    data.font.height = -40;
    data.font.faceName = "DejaVu Sans";
    data.hasBackground = 0;
    auto text = std::make_unique<CFaxTextPostil>(CRect{100, 100, 800, 300}, nullptr, nullptr);
    text->data() = data;
    // The plain pointer is taken before the move. Ownership passes to the page, but the object
    // stays where it is, so the pointer remains valid while the page keeps the annotation.
    CFaxTextPostil* edited = text.get();
    page->postils.push_back(std::move(text));
    // Without a window the annotation counts as edited all the same.
    SizedView view({0, 0, 900, 1200}, {406, 561});
    edited->beginEdit(&view, CRect{}, "");
    ASSERT_TRUE(edited->isEditing());

    // The limit of 100 counts dark text only: the hatch's grey of 191 lies above it.
    auto inkIn = [](const QImage& image, QRect box) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += qGray(image.pixel(x, y)) < 100;
        return n;
    };
    QImage target = screen(900, 1200);
    {
        QPainter painter(&target);
        pages.drawPage(&view, &painter);
    }
    EXPECT_TRUE(isPage(target, 398, 553));
    EXPECT_FALSE(isPage(target, 407, 300));
    // The text being edited is left out of the screen drawing, so the page area holds no ink at
    // all.
    EXPECT_EQ(inkIn(target, QRect(0, 0, 406, 561)), 0);

    // Through a printer-like device all annotations are drawn: the page set copies them in.
    CxImage copy(*pages.getCurrentImage());
    pages.drawPostils(&copy, 0, true);
    // Proves that the text does leave ink, so the zero found on screen is not due to an empty
    // annotation.
    EXPECT_GT(blackCount(copy), 100);
    edited->commitEdit();
}

TEST_F(PageDrawing, HatchStaysWithTheScrolledPage) {
    // The same view drawn as it is and scrolled 13 pixels to the right and 3 down: beside the
    // page the hatch has moved with it.
    SizedView view({0, 0, 900, 1200}, {813, 1122});
    QImage still = screen(900, 1200);
    QImage scrolled = screen(900, 1200);
    {
        QPainter painter(&still);
        pages.drawPage(&view, &painter);
    }
    {
        QPainter painter(&scrolled);
        // Neither 13 nor 3 is a multiple of 8, so a hatch fixed to the device would not line up
        // with the moved one and the comparison would show it.
        painter.translate(-13, -3);
        pages.drawPage(&view, &painter);
    }
    int differing = 0, grey = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 810; x < 870; ++x) {
            // A point at (x, y) in the scrolled picture was at (x + 13, y + 3) before. The page
            // now ends at column 800, so the columns from 810 on lie in the hatch in both
            // pictures, and 869 + 13 = 882 is still inside the image.
            differing += scrolled.pixel(x, y) != still.pixel(x + 13, y + 3);
            grey += scrolled.pixel(x, y) == qRgb(191, 191, 191);
        }
    // Two blank areas would be equal as well, so the hatch has to be seen for the comparison to
    // count.
    EXPECT_GT(grey, 500);
    EXPECT_EQ(differing, 0);
}

// A page whose alpha channel hides black: printed, the hidden part is white, the rest black.
struct PrintedPage : PageDocument, ::testing::Test {};

TEST_F(PrintedPage, TransparencyPrintsWhite) {
    QImage black(400, 400, QImage::Format_RGB32);
    black.fill(Qt::black);
    // The image and the paper both have 96 dpi, and 400 pixels fit into 500, so the page prints
    // pixel for pixel and the columns checked below are those of the image.
    auto image = std::make_unique<CxImage>(black, 96, 96, CXIMAGE_FORMAT_PNG);
    image->AlphaCreate();
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 200; ++x)
            image->AlphaSet(x, y, 0);
    // The page takes over the image, so it is reached through the page set from here on.
    pages.insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(std::move(image)), -1, false);
    QImage paper = screen(500, 500);
    {
        QPainter painter(&paper);
        // printPage counts pages from 1, unlike the indices used for inserting.
        pages.printPage(&painter, 1);
    }
    // Column 100 lies in the half made transparent and column 300 in the half left opaque.
    EXPECT_EQ(paper.pixel(100, 200), qRgb(255, 255, 255));
    EXPECT_EQ(paper.pixel(300, 200), qRgb(0, 0, 0));
    EXPECT_EQ(paper.pixel(450, 200), qRgb(255, 0, 0));  // beyond the page: untouched
    // The page itself keeps its alpha.
    EXPECT_TRUE(pages.getCurrentImage()->AlphaIsValid());
}

// ---- thumbnails

struct Thumbnails : PageDocument, ::testing::Test {
    Thumbnails() {
        // Each page is 100 rows higher than the one before, so no two thumbnails have the same
        // proportions.
        for (int i = 0; i < 5; ++i)
            pages.insertPage(
                std::make_unique<CTIFFPageSet::PAGE_DATA>(whitePage(1728, 1146 + i * 100)), i - 1,
                false);
        parent.resize(300, 400);
        // The parent widget owns the list and deletes it, so the fixture keeps a plain pointer.
        list = new QListWidget(&parent);
    }
    // Qt gives an image a new key when its contents are changed or drawn anew, while moved or
    // copied images keep theirs. Comparing keys thus tells which thumbnails were redrawn, even if
    // the pixels came out equal.
    std::vector<qint64> keys() const {
        std::vector<qint64> k;
        for (const QImage& image : images)
            k.push_back(image.cacheKey());
        return k;
    }
    QStringList labels() const {
        QStringList l;
        for (int i = 0; i < list->count(); ++i)
            l << list->item(i)->text();
        return l;
    }
    QWidget parent;
    QListWidget* list;
    std::vector<QImage> images;
};

TEST_F(Thumbnails, CellHoldsTheFramedPageOnGrey) {
    // With -1 for the page, mode 0 draws the thumbnails of the whole document.
    pages.refreshThumbnails(list, images, -1, 0);
    ASSERT_EQ(images.size(), 5u);
    EXPECT_EQ(labels(), (QStringList{"第1页", "第2页", "第3页", "第4页", "第5页"}));
    const QImage& cell = images[0];
    EXPECT_EQ(cell.size(), QSize(130, 170));
    // The box is worked out from the parent's own resolution, because the display under the test
    // need not have 96 dpi.
    const CRect box = pagerender::thumbnailBox(1728.0 * parent.logicalDpiX() / 204,
                                               1146.0 * parent.logicalDpiY() / 98);
    EXPECT_EQ(cell.pixel(0, 0), qRgb(150, 150, 150));
    // The black frame lies just outside the box. The right edge is exclusive, so the frame is at
    // right itself but at left - 1 on the other side. Two pixels out the grey begins again, which
    // makes the frame one pixel wide.
    EXPECT_EQ(cell.pixel(box.left - 1, (box.top + box.bottom) / 2), qRgb(0, 0, 0));
    EXPECT_EQ(cell.pixel(box.right, (box.top + box.bottom) / 2), qRgb(0, 0, 0));
    EXPECT_EQ(cell.pixel((box.left + box.right) / 2, (box.top + box.bottom) / 2),
              qRgb(255, 255, 255));
    EXPECT_EQ(cell.pixel(box.left - 2, box.top + 1), qRgb(150, 150, 150));
    EXPECT_TRUE(list->item(pages.getCurrentPage())->isSelected());
}

TEST_F(Thumbnails, ModesRedrawOnlyThePageNamed) {
    pages.refreshThumbnails(list, images, -1, 0);
    const std::vector<qint64> all = keys();

    // 0: page 2 changed.
    pages.refreshThumbnails(list, images, 2, 0);
    std::vector<qint64> now = keys();
    EXPECT_NE(now[2], all[2]);
    EXPECT_EQ((std::vector<qint64>{now[0], now[1], now[3], now[4]}),
              (std::vector<qint64>{all[0], all[1], all[3], all[4]}));

    // 1: a page inserted at 2; the old 2 and later move one on.
    const std::vector<qint64> before = keys();
    // Going in behind index 1, the new page becomes index 2, the one named to the refresh. The
    // page set has to change first, as the refresh draws from it.
    pages.insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(whitePage(1728, 500)), 1, false);
    pages.refreshThumbnails(list, images, 2, 1);
    now = keys();
    ASSERT_EQ(now.size(), 6u);
    // The new entry at 2 is passed over. The five others must be the former images in their old
    // order, moved and not redrawn.
    EXPECT_EQ((std::vector<qint64>{now[0], now[1], now[3], now[4], now[5]}), before);
    EXPECT_EQ(list->count(), 6);

    // 2: page 2 removed; nothing drawn, five left and listed again.
    const std::vector<qint64> six = keys();
    ASSERT_TRUE(pages.deletePage(2));
    pages.refreshThumbnails(list, images, 2, 2);
    now = keys();
    // Only the entry at 2 is gone. The labels are counted afresh, so they run from 1 to 5 without
    // a gap.
    EXPECT_EQ(now, (std::vector<qint64>{six[0], six[1], six[3], six[4], six[5]}));
    EXPECT_EQ(labels(), (QStringList{"第1页", "第2页", "第3页", "第4页", "第5页"}));
}

}  // namespace
