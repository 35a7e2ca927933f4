// The page set: extensions and formats, the page list with its hints, zoom steps, the
// splitters, and the annotation handling of the current page.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QImage>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "tests/desk/pagesfixture.h"

using namespace pagesfixture;

namespace {

// Names are resolved against the working directory at the moment of the call, so every test that
// uses this helper shares one folder and must pick names that do not clash.
std::string tempPath(const std::string& name) {
    return (std::filesystem::current_path() / name).string();
}

// Only the vertical resolution varies; the horizontal one stays at 204. The split tests depend on
// this, because whether a page is cut turns on its vertical resolution as well as its size.
std::unique_ptr<CTIFFPageSet::PAGE_DATA> pageOf(int w, int h, int yDpi = 98) {
    return std::make_unique<CTIFFPageSet::PAGE_DATA>(whitePage(w, h, 204, yDpi));
}

// Page heights in order.
std::vector<int> heights(const CTIFFPageSet& pages) {
    // Tests give their pages different heights, so this list shows both which pages exist and
    // where they stand after an insert, swap, delete or split.
    std::vector<int> result;
    for (int i = 0; i < pages.getPageCount(); ++i)
        result.push_back(pages.getPageImage(i)->GetHeight());
    return result;
}

TEST(PageSetFormats, ExtensionsAndFormatCodes) {
    struct Row {
        const char* name;
        const char* path;
        const char* extension;
        int format;
    };
    // The extension is whatever follows the last dot of the whole path, with its case and blanks
    // kept. A dot in a folder name therefore counts: "/tmp/a.b/page" gives "b/page", which matches
    // no format.
    const Row rows[] = {
        {"Plain", "/tmp/page.tif", "tif", CXIMAGE_FORMAT_TIF},
        {"Capitals", "/tmp/PAGE.TIF", "TIF", CXIMAGE_FORMAT_TIF},
        {"LastDotWins", "/tmp/a.tiff.jpeg", "jpeg", CXIMAGE_FORMAT_JPG},
        {"DotOnlyInFolder", "/tmp/a.b/page", "b/page", CXIMAGE_FORMAT_UNKNOWN},
        {"NoDot", "/tmp/page", "", CXIMAGE_FORMAT_UNKNOWN},
        {"TrailingBlank", "/tmp/page.png ", "png ", CXIMAGE_FORMAT_UNKNOWN},
        {"Pgm", "x.pgm", "pgm", CXIMAGE_FORMAT_PNM},
        {"Jng", "x.jng", "jng", CXIMAGE_FORMAT_MNG},
        {"Emf", "x.emf", "emf", CXIMAGE_FORMAT_WMF},
        {"J2c", "x.j2c", "j2c", CXIMAGE_FORMAT_JPC},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string ext = CTIFFPageSet::getExtension(row.path);
        EXPECT_EQ(ext, row.extension);
        // getExtension keeps capitals, so the text is lowered before the format lookup: "TIF"
        // becomes "tif" here. The blank in "png " survives this step, which is why that row ends
        // as unknown.
        std::string lower = ext;
        // std::tolower is undefined for negative values other than EOF, and plain char may be
        // signed, hence the cast to unsigned char first.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(CTIFFPageSet::formatFromExtension(lower), row.format);
    }
}

TEST(PageSetLoad, ByExtensionWithHintOneAlsoOnFailure) {
    const std::string png = tempPath("scan.PNG");
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(3937);  // 100 dpi
    image.setDotsPerMeterY(7874);  // 200 dpi
    // The format is named explicitly, so the content is PNG whatever the file name says. The
    // copies below rely on this file, so a failed save stops the test here.
    ASSERT_TRUE(image.save(QString::fromStdString(png), "png"));
    std::filesystem::copy_file(png, tempPath("scan.bmp"));  // a PNG under the wrong name
    std::filesystem::copy_file(png, tempPath("scan"));

    struct Row {
        const char* name;
        std::string path;
        bool loads;
        const char* loadedPath;  // empty when not set
    };
    // The loaded path is set as soon as the extension is accepted, even if reading then fails, so
    // a missing "gone.png" still reports its name. Only the path without an extension leaves it
    // empty.
    const Row rows[] = {
        {"CapitalExtension", png, true, "scan.PNG"},
        {"WrongFormatForExtension", tempPath("scan.bmp"), false, "scan.bmp"},
        {"NoExtension", tempPath("scan"), false, ""},
        {"Missing", tempPath("gone.png"), false, "gone.png"},
        {"NoReaderForFormat", tempPath("scan.pcx"), false, "scan.pcx"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageDocument doc;
        // The error text is reached through static calls and outlives a document. Clearing it for
        // each row makes sure that the message checked below comes from this load and not from an
        // earlier row.
        FaxErrorHelper::setException(0, "", "");
        EXPECT_EQ(doc.pages.loadFile(row.path), row.loads);
        // Success and failure both send exactly one hint, since a failed load also leaves the set
        // changed: it ends up with no pages.
        EXPECT_EQ(doc.takeHints(), (std::vector<Hint>{{PAGE_HINT_ALL_REPLACED, -1}}));
        EXPECT_EQ(doc.pages.getFilePath(), row.path);
        EXPECT_EQ(std::filesystem::path(doc.pages.getLoadedPath()).filename().string(),
                  row.loadedPath);
        EXPECT_FALSE(doc.pages.isModified());
        if (row.loads) {
            ASSERT_EQ(doc.pages.getPageCount(), 1);
            EXPECT_EQ(doc.pages.getCurrentPage(), 0);
            // PNG stores dots per metre, and 3937 x 0.0254 is 99.9998, so the value has to be
            // rounded. Cutting off the fraction would give 99 here and 199 for the vertical
            // resolution.
            EXPECT_EQ(doc.pages.getCurrentImage()->GetXDPI(), 100);
            EXPECT_EQ(doc.pages.getCurrentImage()->GetYDPI(), 200);
        } else {
            EXPECT_EQ(doc.pages.getPageCount(), 0);
            EXPECT_EQ(doc.pages.getCurrentPage(), -1);
            EXPECT_EQ(doc.pages.getCurrentImage(), nullptr);
            EXPECT_FALSE(FaxErrorHelper::getErrorMessage().empty());
        }
    }
}

TEST(PageSetPages, InsertDeleteSwapAndTheirHints) {
    PageDocument doc;
    // Into an empty set: appended, current, hint 3 and no hint 2.
    doc.pages.insertPage(pageOf(10, 1), 5, false);
    EXPECT_EQ(doc.takeHints(), (std::vector<Hint>{{PAGE_HINT_INSERTED, 0}}));
    EXPECT_EQ(doc.pages.getCurrentPage(), 0);
    EXPECT_TRUE(doc.pages.isModified());

    doc.pages.insertPage(pageOf(10, 2), 0, false);   // after the last: appended
    doc.pages.insertPage(pageOf(10, 3), -1, false);  // negative: appended
    doc.pages.insertPage(pageOf(10, 4), 0, false);   // after a middle page: right behind it
    // The heights grow as [1], [1, 2], [1, 2, 3] and then [1, 4, 2, 3]. Inserting after page 0
    // puts height 4 at index 1 and pushes the two later pages back.
    EXPECT_EQ(heights(doc.pages), (std::vector<int>{1, 4, 2, 3}));
    EXPECT_EQ(doc.pages.getCurrentPage(), 1);
    // Each insert into a set that already has pages sends the insertion first and the change of
    // current page second. The index is the new page's final place, not the one passed in.
    EXPECT_EQ(doc.takeHints(), (std::vector<Hint>{{PAGE_HINT_INSERTED, 1},
                                                  {PAGE_HINT_CURRENT_CHANGED, -1},
                                                  {PAGE_HINT_INSERTED, 2},
                                                  {PAGE_HINT_CURRENT_CHANGED, -1},
                                                  {PAGE_HINT_INSERTED, 1},
                                                  {PAGE_HINT_CURRENT_CHANGED, -1}}));

    // Swapping with a page that does not exist changes nothing.
    EXPECT_FALSE(doc.pages.swapPages(0, -1));
    EXPECT_FALSE(doc.pages.swapPages(3, 4));
    EXPECT_TRUE(doc.takeHints().empty());
    // The current page is index 1, height 4. The swap carries it to index 2 and the current index
    // follows it, so the user keeps looking at the same page.
    EXPECT_TRUE(doc.pages.swapPages(1, 2));
    EXPECT_EQ(heights(doc.pages), (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(doc.pages.getCurrentPage(), 2) << "the moved page stays current";
    EXPECT_EQ(doc.takeHints(), (std::vector<Hint>{{PAGE_HINT_REDRAW, -1}, {PAGE_HINT_REDRAW, -1}}));

    // Four pages have indexes 0 to 3, so 4 is one past the end. The refusal sends no hint, as the
    // list checked further down shows only the two real deletions.
    EXPECT_FALSE(doc.pages.deletePage(4));
    EXPECT_TRUE(doc.pages.deletePage(0));
    EXPECT_EQ(heights(doc.pages), (std::vector<int>{2, 4, 3}));
    EXPECT_EQ(doc.pages.getCurrentPage(), 0) << "the new first page is current";
    // Deleting makes the page before the deleted one current, or the first page if there is none
    // before it: deleting index 2 gives 1, while deleting index 0 gives 0.
    EXPECT_TRUE(doc.pages.deletePage(2));
    EXPECT_EQ(doc.pages.getCurrentPage(), 1);
    EXPECT_EQ(doc.takeHints(), (std::vector<Hint>{{PAGE_HINT_REMOVED, 0}, {PAGE_HINT_REMOVED, 2}}));
    EXPECT_TRUE(doc.pages.deletePage(0));
    EXPECT_TRUE(doc.pages.deletePage(0));
    // Once the last page is gone, both current-page getters return null, so callers must check
    // them before use.
    EXPECT_EQ(doc.pages.getPageCount(), 0);
    EXPECT_EQ(doc.pages.getCurrentImage(), nullptr);
    EXPECT_EQ(doc.pages.getCurrentPageData(), nullptr);

    // keepModified leaves a freshly loaded set unmodified.
    doc.pages.replaceWithImage(whitePage(5, 5));
    EXPECT_FALSE(doc.pages.isModified());
    // The last argument keeps the modified flag as it was. The inserts at the top of this test
    // pass false and do set the flag.
    doc.pages.insertPage(pageOf(5, 5), 0, true);
    EXPECT_FALSE(doc.pages.isModified());
}

TEST(PageSetPages, BlankPagesTakeTheFirstPagesResolution) {
    PageDocument doc;
    // With no first page to copy from, the blank page falls back to 204 x 98 dpi. At 98 dpi its
    // 1146 rows make about 11.7 inches.
    CxImage* blank = doc.pages.addBlankPage(-1, false);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetWidth(), 1728);
    EXPECT_EQ(blank->GetHeight(), 1146);
    EXPECT_EQ(blank->GetBpp(), 1);
    EXPECT_EQ(blank->GetXDPI(), 204);
    EXPECT_EQ(blank->GetYDPI(), 98);
    EXPECT_EQ(blackCount(*blank), 0);

    PageDocument fine;
    fine.pages.insertPage(pageOf(1728, 10, 196), -1, true);
    // Page 0 has 196 dpi vertically, so the blank page placed behind it takes 196 instead of the
    // default 98, and it becomes current at index 1.
    fine.pages.addBlankPage(0, false);
    EXPECT_EQ(fine.pages.getPageImage(1)->GetYDPI(), 196);
    EXPECT_EQ(fine.pages.getCurrentPage(), 1);

    auto stamp = doc.pages.newStampImage();
    EXPECT_EQ(stamp->GetWidth(), 300);
    EXPECT_EQ(stamp->GetType(), CXIMAGE_FORMAT_GIF);
    EXPECT_EQ(blackCount(*stamp), 0);
}

TEST(PageSetPages, PastesTheClipboardImageAfterAPage) {
    PageDocument doc;
    doc.pages.insertPage(pageOf(10, 1), -1, true);
    doc.pages.insertPage(pageOf(10, 2), -1, true);
    // The clipboard belongs to the whole application, so an image left by other code would make
    // the next paste succeed. An empty clipboard must return null and add no page.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(doc.pages.pasteFromClipboard(0), nullptr);
    EXPECT_EQ(doc.pages.getPageCount(), 2);

    QImage copied(7, 9, QImage::Format_RGB32);
    copied.fill(Qt::black);
    QGuiApplication::clipboard()->setImage(copied);
    CxImage* pasted = doc.pages.pasteFromClipboard(0);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(heights(doc.pages), (std::vector<int>{1, 9, 2}));
    EXPECT_EQ(doc.pages.getCurrentPage(), 1);
    // All 7 x 9 = 63 pixels must arrive black, which shows that the picture was neither scaled nor
    // padded on its way into the page.
    EXPECT_EQ(blackCount(*pasted), 63);
}

TEST(PageSetZoom, StepsBothWaysAndBothEnds) {
    struct Row {
        const char* name;
        float start;
        bool in;
        std::vector<float> steps;
    };
    // Between 0.4 and 2.0 a step is 0.1; outside that range it doubles or halves. The ends of the
    // range depend on direction: from 2.0 in gives 4.0 but out gives 1.9, and from 0.4 in gives
    // 0.8 although 0.5 steps out to 0.4. A step that would leave the limits changes nothing, so 16
    // and 0.05 repeat.
    const Row rows[] = {
        {"InFromOne",
         1.0f,
         true,
         {1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f, 4.0f, 8.0f, 16.0f, 16.0f}},
        {"OutFromOne", 1.0f, false, {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.2f, 0.1f, 0.05f, 0.05f}},
        {"InFromPointFour", 0.4f, true, {0.8f, 0.9f, 1.0f}},
        {"OutFromThree", 3.0f, false, {1.5f, 1.4f}},
        {"OutFromTwo", 2.0f, false, {1.9f}},
        {"InPastSixteenStays", 20.0f, true, {20.0f}},
        {"OutAtTheFloorStays", 0.0625f, false, {0.0625f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageDocument doc;
        doc.pages.insertPage(pageOf(4, 4), -1, true);
        // The zoom is written straight into the page because single steps from 1.0 never land on
        // starts such as 3.0, 20.0 or 0.0625.
        doc.pages.getCurrentPageData()->zoom = row.start;
        doc.takeHints();
        for (float expected : row.steps) {
            row.in ? doc.pages.zoomIn() : doc.pages.zoomOut();
            // This compares floats exactly, so each step has to land on the same float as the
            // literal. Rounding error piling up over repeated steps of 0.1 would fail here.
            EXPECT_EQ(doc.pages.getZoom(), expected);
        }
        // Every call sends one hint, even at an end where the zoom stays as it is. The hints of
        // the insert were drained before the loop, so only zoom calls are counted.
        EXPECT_EQ(doc.takeHints().size(), row.steps.size());
    }

    // Every page keeps its own zoom.
    PageDocument doc;
    // A set without pages reports zoom 0, not 1, so a caller that divides by the zoom has to check
    // for a page first.
    EXPECT_EQ(doc.pages.getZoom(), 0.0f);
    doc.pages.insertPage(pageOf(4, 4), -1, true);
    doc.pages.insertPage(pageOf(4, 4), -1, true);
    doc.pages.zoomIn();
    doc.pages.setCurrentPage(nullptr, 0);
    EXPECT_EQ(doc.pages.getZoom(), 1.0f);
    doc.pages.setCurrentPage(nullptr, 1);
    EXPECT_EQ(doc.pages.getZoom(), 1.1f);
    doc.pages.zoomReset();
    EXPECT_EQ(doc.pages.getZoom(), 1.0f);
}

TEST(PageSetSplit, AtRowAllAtRowAndLongPages) {
    {
        SCOPED_TRACE("splitAtRow");
        PageDocument doc;
        doc.pages.insertPage(pageOf(1728, 1146), -1, true);
        doc.pages.insertPage(pageOf(1728, 50), -1, true);
        doc.pages.setCurrentPage(nullptr, 0);
        // The line is drawn into the pixels and not added as an annotation. Its left end lies on
        // row 499 and its right end on row 500, so a cut at 500 leaves a mark in each piece.
        CFaxLinePostil(0, 499, 1727, 500).drawTo(doc.pages.getCurrentImage());
        doc.takeHints();
        doc.pages.splitAtRow(7, 500);
        // The upper piece keeps the old place with rows 0 to 499. The remaining 1146 - 500 = 646
        // rows become a new page right behind it, and that page is made current.
        EXPECT_EQ(heights(doc.pages), (std::vector<int>{500, 646, 50}));
        EXPECT_EQ(doc.pages.getCurrentPage(), 1);
        EXPECT_TRUE(doc.pages.isModified());
        EXPECT_EQ(doc.takeHints(), (std::vector<Hint>{{PAGE_HINT_REDRAW, -1},
                                                      {PAGE_HINT_INSERTED, 1},
                                                      {PAGE_HINT_CURRENT_CHANGED, -1}}));
        // The cut falls between the line's two rows; both pieces keep the resolution.
        EXPECT_TRUE(isBlack(*doc.pages.getPageImage(0), 0, 499));
        EXPECT_TRUE(isBlack(*doc.pages.getPageImage(1), 1727, 0));
        EXPECT_EQ(doc.pages.getPageImage(1)->GetYDPI(), 98);
        EXPECT_EQ(doc.pages.getPageImage(1)->GetXDPI(), 204);
        EXPECT_EQ(doc.pages.getPageImage(0)->GetYDPI(), 98);

        // Rows outside the page do nothing.
        for (int row : {0, -3, 646, 5000}) {
            doc.pages.splitAtRow(0, row);
            EXPECT_EQ(heights(doc.pages), (std::vector<int>{500, 646, 50})) << row;
        }
    }
    {
        SCOPED_TRACE("splitAllAtRow");
        PageDocument doc;
        doc.pages.insertPage(pageOf(1728, 2292, 98), -1, true);
        doc.pages.insertPage(pageOf(1728, 1146, 196), -1, true);
        doc.pages.insertPage(pageOf(1728, 2400, 200), -1, true);
        // The cut is repeated on what is left: 2292 gives 1000, 1000 and 292, and 1146 gives 1000
        // and 146. The page with 200 dpi stays whole although it has 2400 rows.
        EXPECT_TRUE(doc.pages.splitAllAtRow(0, 1000));
        EXPECT_EQ(heights(doc.pages), (std::vector<int>{1000, 1000, 292, 1000, 146, 2400}));
        PageDocument empty;
        // Having no pages to cut counts as success.
        EXPECT_TRUE(empty.pages.splitAllAtRow(0, 10));
    }
    {
        SCOPED_TRACE("splitLongPages");
        PageDocument doc;
        doc.pages.insertPage(pageOf(1728, 2292, 98), -1, true);
        doc.pages.insertPage(pageOf(1728, 1640, 98), -1, true);
        doc.pages.insertPage(pageOf(1728, 4584, 196), -1, true);
        doc.pages.insertPage(pageOf(1728, 9000, 200), -1, true);
        doc.pages.insertPage(pageOf(1700, 9000, 98), -1, true);
        // Over-long even when halved twice: halved until it fits.
        doc.pages.insertPage(pageOf(1728, 6600, 98), -1, true);
        doc.pages.splitLongPages();
        // At 98 dpi 1640 rows still fit, and at 196 dpi 4584 rows are halved once to 2292. The 200
        // dpi page and the one 1700 pixels wide stay whole although both have 9000 rows.
        std::vector<int> expected{1146, 1146, 1640, 2292, 2292, 9000, 9000};
        // Halving runs 6600, 3300, 1650, 825. Since 1650 is still too long, there are three
        // rounds, which leave 2 x 2 x 2 = 8 pieces.
        expected.insert(expected.end(), 8, 825);
        EXPECT_EQ(heights(doc.pages), expected);
        EXPECT_TRUE(doc.pages.isModified());
    }
}

// The annotation tests below use a view whose client point (x, y) is page pixel (x + 100,
// y + 50).
class PageSetPostils : public testing::Test {
protected:
    // The page is inserted with the modified flag kept, so a test that later finds the set
    // modified knows that its own annotation call did it.
    void SetUp() override { doc.pages.insertPage(pageOf(400, 300), -1, true); }
    IFaxPostil& postil(int i) { return *doc.pages.getCurrentPageData()->postils.at(i); }
    // This is an index into the current page's annotations, with -1 for none. It is stored per
    // page and separately from the tracker, so one can be set while the other is empty.
    int selected() { return doc.pages.getCurrentPageData()->selected; }
    // Left edges serve as names for the annotations. The list runs in drawing order, so its last
    // entry lies on top.
    std::vector<int> order() {
        std::vector<int> lefts;
        for (const auto& p : doc.pages.getCurrentPageData()->postils) {
            CRect r;
            p->getRect(&r);
            lefts.push_back(r.left);
        }
        return lefts;
    }

    PageDocument doc;
    ShiftedView view{100, 50};
};

TEST_F(PageSetPostils, CreateAndReshapeOnlyTheSelectedKind) {
    // The corners are passed in reverse and come out normalised as (10, 20, 30, 40) below. The
    // coordinates are taken as page pixels: the view's shift is not applied to them. The result is
    // the new annotation's index.
    EXPECT_EQ(doc.pages.createRect(&view, 30, 40, 10, 20, 2), 0);
    EXPECT_EQ(doc.pages.createLine(&view, {1, 2}, {3, 4}), 1);
    EXPECT_EQ(selected(), 1);
    EXPECT_TRUE(doc.pages.isSelectionEmpty()) << "creating does not touch the tracker";
    EXPECT_TRUE(doc.pages.isModified());

    doc.pages.updateRect(0, 0, 99, 99);  // the selection is a line: nothing
    doc.pages.addPenPoint(500, 500);
    doc.pages.updateLine(5, 6, 7, 8);
    CRect r;
    postil(0).getRect(&r);
    EXPECT_EQ(r, (CRect{10, 20, 30, 40}));
    postil(1).getRect(&r);
    EXPECT_EQ(r, (CRect{5, 6, 7, 8}));

    // The box of a stroke is the extent of all its points. After (9, 9), (4, 12) and (20, 1) it
    // runs from 4 to 20 across and from 1 to 12 down.
    EXPECT_EQ(doc.pages.createPen(&view, {9, 9}, {4, 12}), 2);
    doc.pages.addPenPoint(20, 1);
    postil(2).getRect(&r);
    EXPECT_EQ(r, (CRect{4, 1, 20, 12}));

    doc.pages.clearSelection();
    doc.pages.updateLine(0, 0, 1, 1);
    postil(1).getRect(&r);
    EXPECT_EQ(r, (CRect{5, 6, 7, 8}));

    // A stamp at a client point: centred on the page pixel there, selection unchanged.
    CxImage stamp(10, 10, 24, CXIMAGE_FORMAT_GIF);
    stamp.SetXDPI(204);
    stamp.SetYDPI(98);
    EXPECT_EQ(doc.pages.createStamp(&view, &stamp, 0, 0), 3);
    postil(3).getRect(&r);
    // Client (0, 0) is page pixel (100, 50), and half of the 10 x 10 stamp goes to either side of
    // it. Unlike the shapes above, a stamp is placed by client coordinates.
    EXPECT_EQ(r, (CRect{95, 45, 105, 55}));
    EXPECT_EQ(selected(), -1);
}

TEST_F(PageSetPostils, ClickSelectsTheTopmostAndStylesTheTracker) {
    doc.pages.createRect(&view, 100, 100, 200, 200, 0);
    doc.pages.createLine(&view, {150, 150}, {250, 250});
    doc.pages.clearSelection();
    // Client (50, 100) is page (150, 150), inside both: the line, drawn last, wins.
    EXPECT_TRUE(doc.pages.selectAt(&view, 50, 100));
    EXPECT_EQ(selected(), 1);
    // The tracker works in client coordinates: the line's page box (150, 150, 250, 250) less the
    // view's shift of (100, 50).
    EXPECT_EQ(doc.pages.getTrackerRect(), (CRect{50, 100, 150, 200}));
    // Bit n of the mask enables handle n. The value 5 sets bits 0 and 2, the two corners where the
    // line has its ends; 255 enables all eight handles for a rectangle.
    EXPECT_EQ(doc.pages.tracker().GetHandleMask(), 5u);
    // Only the rectangle under client (5, 55) = page (105, 105).
    EXPECT_TRUE(doc.pages.selectAt(&view, 5, 55));
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(doc.pages.tracker().GetHandleMask(), 255u);
    // A miss keeps the old selection.
    EXPECT_FALSE(doc.pages.selectAt(&view, 300, 10));
    EXPECT_EQ(selected(), 0);
    EXPECT_FALSE(doc.pages.isSelectedText());

    // A double click on the line selects it without restyling the tracker.
    EXPECT_TRUE(doc.pages.selectOrEditAt(&view, 140, 190));
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(doc.pages.tracker().GetHandleMask(), 255u);

    // Moving the tracker moves the selected annotation by the page pixels it covers.
    doc.pages.setSelectedRect(&view, {70, 130, -30, 30});
    EXPECT_EQ(doc.pages.getTrackerRect(), (CRect{-30, 30, 70, 130}));
    CRect r;
    postil(1).getRect(&r);
    EXPECT_EQ(r, (CRect{70, 80, 170, 180}));
    EXPECT_EQ(doc.pages.tracker().GetHandleMask(), 5u);

    // The offsets are subtracted: -30 - 10 = -40 and 30 + 5 = 35. The frame thus moves against the
    // given amounts.
    EXPECT_TRUE(doc.pages.offsetTracker(10, -5));
    EXPECT_EQ(doc.pages.getTrackerRect(), (CRect{-40, 35, 60, 135}));
    doc.pages.clearSelection();
    EXPECT_EQ(selected(), -1);
    EXPECT_FALSE(doc.pages.offsetTracker(1, 1));
}

// Whatever makes another page current drops the selection: a tracker left behind would frame
// an annotation the new page does not have.
TEST_F(PageSetPostils, PageChangesClearTheSelection) {
    struct Row {
        const char* name;
        std::function<void(CTIFFPageSet&)> change;
        int current;
    };
    // Deleting the last of three pages makes page 1 current although page 0 was current before, so
    // even the removal of another page can change the current one.
    const Row rows[] = {
        {"NextPage", [](CTIFFPageSet& p) { p.setCurrentPage(nullptr, 1); }, 1},
        {"DeleteTheCurrentPage", [](CTIFFPageSet& p) { p.deletePage(0); }, 0},
        {"DeleteALaterPage", [](CTIFFPageSet& p) { p.deletePage(2); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageDocument three;
        for (int i = 0; i < 3; ++i)
            three.pages.insertPage(pageOf(400, 300), -1, true);
        three.pages.setCurrentPage(nullptr, 0);
        three.pages.createRect(&view, 100, 100, 200, 200, 0);
        // Creating an annotation leaves the tracker empty, so a real selection is needed here for
        // the check that the page change empties it.
        ASSERT_TRUE(three.pages.selectAt(&view, 50, 100));
        row.change(three.pages);
        EXPECT_EQ(three.pages.getCurrentPage(), row.current);
        EXPECT_TRUE(three.pages.isSelectionEmpty());
        // Each page stores its own selected index, so the page that was left is checked as well as
        // the new one. Otherwise coming back to it could bring up an old selection.
        for (int i = 0; i < three.pages.getPageCount(); ++i)
            EXPECT_EQ(three.pages.getPageData(i)->selected, -1) << i;
    }
}

TEST_F(PageSetPostils, DrawingOrderOperations) {
    for (int left : {10, 20, 30})  // A, B, C
        doc.pages.createRect(&view, left, 0, left + 5, 5, 0);
    // Only the index is set and the tracker stays empty, which is enough: the order operations
    // work on the selected index alone.
    doc.pages.getCurrentPageData()->selected = 0;  // A
    EXPECT_TRUE(doc.pages.canMoveSelected(true));
    EXPECT_FALSE(doc.pages.canMoveSelected(false));

    // The codes are 0 for the top, 1 for one step up, 2 for one step down and 3 for the bottom.
    // Top and bottom exchange two entries instead of shifting the rest: A, B, C becomes C, B, A.
    // The selected index follows the moved annotation.
    EXPECT_TRUE(doc.pages.moveSelected(0));  // to the top: exchanged with the last
    EXPECT_EQ(order(), (std::vector<int>{30, 20, 10}));
    EXPECT_EQ(selected(), 2);
    EXPECT_FALSE(doc.pages.canMoveSelected(true));
    EXPECT_FALSE(doc.pages.moveSelected(1));
    EXPECT_FALSE(doc.pages.moveSelected(0)) << "already on top";
    EXPECT_TRUE(doc.pages.moveSelected(3));
    EXPECT_EQ(order(), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(selected(), 0);
    EXPECT_FALSE(doc.pages.moveSelected(2));

    doc.pages.getCurrentPageData()->selected = 1;  // B
    EXPECT_TRUE(doc.pages.moveSelected(3));
    EXPECT_EQ(order(), (std::vector<int>{20, 10, 30})) << "A takes B's old place";
    // B was brought to index 0 and is still selected, so one step up exchanges it with A at index
    // 1, and the step down that follows reverses this.
    EXPECT_TRUE(doc.pages.moveSelected(1));
    EXPECT_EQ(order(), (std::vector<int>{10, 20, 30}));
    EXPECT_TRUE(doc.pages.moveSelected(2));
    EXPECT_EQ(order(), (std::vector<int>{20, 10, 30}));
    EXPECT_FALSE(doc.pages.moveSelected(7));

    doc.pages.clearSelection();
    EXPECT_FALSE(doc.pages.canMoveSelected(true));
    EXPECT_FALSE(doc.pages.moveSelected(0));
}

TEST_F(PageSetPostils, CopyDeletePaste) {
    CRect r;
    EXPECT_FALSE(doc.pages.copySelectedPostil(&r)) << "nothing selected";
    doc.pages.createLine(&view, {110, 60}, {150, 90});
    EXPECT_FALSE(doc.pages.copySelectedPostil(&r)) << "selected but the tracker is empty";
    ASSERT_TRUE(doc.pages.selectAt(&view, 20, 20));
    ASSERT_TRUE(doc.pages.copySelectedPostil(&r));
    EXPECT_EQ(r, (CRect{110, 60, 150, 90}));
    EXPECT_TRUE(CTIFFPageSet::hasClipboardPostil());

    doc.takeHints();
    EXPECT_TRUE(doc.pages.deleteSelectedPostil());
    EXPECT_TRUE(doc.pages.getCurrentPageData()->postils.empty());
    EXPECT_TRUE(doc.pages.isSelectionEmpty());
    EXPECT_FALSE(doc.pages.deleteSelectedPostil());
    // The second delete had nothing selected and must not send a redraw, so a single hint remains
    // for the two calls.
    EXPECT_EQ(doc.takeHints(), (std::vector<Hint>{{PAGE_HINT_REDRAW, -1}}));

    // Client (-130, 10) is page (-30, 60): left of the page, pasted at x = 0.
    EXPECT_TRUE(doc.pages.pastePostil(&view, -130, 10));
    ASSERT_EQ(doc.pages.getCurrentPageData()->postils.size(), 1u);
    auto& line = dynamic_cast<CFaxLinePostil&>(postil(0));
    // The whole line is shifted and not clipped: its extent of 40 x 30 is kept, so the end lands
    // at (40, 90).
    EXPECT_EQ(line.start(), (CPoint{0, 60}));
    EXPECT_EQ(line.end(), (CPoint{40, 90}));
    EXPECT_EQ(selected(), -1) << "a pasted annotation is not selected";
    EXPECT_EQ(doc.takeHints(), (std::vector<Hint>{{PAGE_HINT_REDRAW, -1}}));

    // The clipboard is shared by every page set and survives its page.
    PageDocument other;
    other.pages.insertPage(pageOf(50, 50), -1, true);
    EXPECT_TRUE(other.pages.pastePostil(&view, -100, -50));
    EXPECT_EQ(dynamic_cast<CFaxLinePostil&>(*other.pages.getCurrentPageData()->postils[0]).start(),
              (CPoint{0, 0}));
}

TEST_F(PageSetPostils, DrawPostilsDrawsInOrderIntoAGivenImage) {
    doc.pages.createRect(&view, 0, 0, 9, 9, CFaxRectPostil::RECT_SOLID);
    doc.pages.createRect(&view, 2, 2, 7, 7, CFaxRectPostil::RECT_ERASE);
    auto image = whitePage(20, 20);
    // The annotations come from page 0 but go into the image passed in, which is smaller than the
    // page. The page's own pixels must stay white, as checked below.
    doc.pages.drawPostils(image.get(), 0, false);
    EXPECT_TRUE(isBlack(*image, 1, 1));
    EXPECT_FALSE(isBlack(*image, 4, 4)) << "the later eraser covers the earlier fill";
    EXPECT_EQ(blackCount(*doc.pages.getCurrentImage()), 0) << "the page itself is untouched";
    doc.pages.drawPostils(image.get(), 5, true);  // no such page: nothing
}

}  // namespace
