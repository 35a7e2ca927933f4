/*
 * Checks how a list of fax attachments takes in files, prepares the one document to be sent and
 * cleans up afterwards. The tests write small TIFF or PDF fixtures into a scratch directory, add
 * them as fax pages or as general documents, run convertToSendFile and read the file named by
 * getDocumentPath back with pagetools. Adding comes before converting, and conversion may change
 * both the document path and the fine flag. Failure reasons come from FaxErrorHelper, whose state
 * is shared between lists. Several tests keep their lists in an inner block, because files are
 * removed when a list is destroyed.
 */
#include "common/internal/faxsendattachfile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "pagetools.h"

namespace fs = std::filesystem;
using pagetools::FixturePage;

namespace {

// The directory has the same name for each test, so a test starts with an empty one because
// TearDown deletes the whole tree, including anything a list left behind. The test that counts
// directory entries depends on this.
class AttachFileTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Writes one page per entry and returns the full path, so a fixture can be created in the
    // expression that names it.
    std::string tiff(const std::string& name, const std::vector<FixturePage>& pages) const {
        pagetools::writeTiff(path(name), pages);
        return path(name);
    }

    // current_path is absolute, so strings built from it can be compared directly with the paths a
    // list returns.
    fs::path dir_ = fs::current_path() / "attach";
};

// One page and what the list must report for it. Rows for refused pages leave the last three
// fields at 0, and the test returns before it would look at them.
struct FaxCase {
    const char* name;
    FixturePage page;  // width, height, dpi across, dpi down[, bits, compression, unit]
    // Sets the expected result of addFaxFile: 1 when true, 0 when false.
    bool acceptedAsFax = false;
    // Only for a page accepted as a fax:
    int fine = 0;              // fine flag after adding
    // The codes agree with the width in millimetres at 204 dpi: 1728 / 204 * 25.4 is about 215,
    // and 2432 gives 303. A page of 1700 pixels would be 212 by that sum, yet it shares the code
    // 215 of the 1728 page.
    int widthCode = 0;         // page width code after adding
    int fineAfterConvert = 0;  // the page check calls everything from 99 dpi down fine
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of the bytes of the struct. It has to stay in the namespace of FaxCase for that.
void PrintTo(const FaxCase& c, std::ostream* os) {
    *os << c.name;
}

// The rows sit on both sides of the limits: 98 and 119 dpi down count as normal, 196 as fine, 150
// fits neither and is refused, and 220 across is refused even with 196 down. The metric row gives
// dots per centimetre: 80.31 * 2.54 is 204 and 77.17 * 2.54 is 196. At 119 dpi the flag is 0 after
// adding but 1 after convertToSendFile, which is why the rows carry two values for it.
const FaxCase kFaxCases[] = {
    {.name = "fine_204x196",
     .page = {1728, 300, 204, 196},
     .acceptedAsFax = true,
     .fine = 1,
     .widthCode = 215,
     .fineAfterConvert = 1},
    {.name = "normal_204x98",
     .page = {1728, 300, 204, 98},
     .acceptedAsFax = true,
     .fine = 0,
     .widthCode = 215,
     .fineAfterConvert = 0},
    {.name = "normal_upper_edge_119",
     .page = {1728, 300, 204, 119},
     .acceptedAsFax = true,
     .fine = 0,
     .widthCode = 215,
     .fineAfterConvert = 1},
    {.name = "between_normal_and_fine", .page = {1728, 300, 204, 150}, .acceptedAsFax = false},
    {.name = "fine_too_wide_across", .page = {1728, 300, 220, 196}, .acceptedAsFax = false},
    {.name = "square_300", .page = {600, 800, 300, 300, 8, 5}, .acceptedAsFax = false},
    {.name = "metric_units",
     .page = {1728, 300, 80.31, 77.17, 1, 3, 3},
     .acceptedAsFax = true,
     .fine = 1,
     .widthCode = 215,
     .fineAfterConvert = 1},
    {.name = "width_2048",
     .page = {2048, 300, 204, 196},
     .acceptedAsFax = true,
     .fine = 1,
     .widthCode = 255,
     .fineAfterConvert = 1},
    {.name = "width_2432",
     .page = {2432, 300, 204, 98},
     .acceptedAsFax = true,
     .fine = 0,
     .widthCode = 303,
     .fineAfterConvert = 0},
    {.name = "width_1216",
     .page = {1216, 300, 204, 196},
     .acceptedAsFax = true,
     .fine = 1,
     .widthCode = 151,
     .fineAfterConvert = 1},
    {.name = "odd_width",
     .page = {1700, 300, 204, 196},
     .acceptedAsFax = true,
     .fine = 1,
     .widthCode = 215,
     .fineAfterConvert = 1},
};

// WithParamInterface adds just the parameter, so the scratch directory of AttachFileTest stays the
// single Test base. TestWithParam would bring in a second one.
class AddFaxFileTest : public AttachFileTest, public ::testing::WithParamInterface<FaxCase> {};

TEST_P(AddFaxFileTest, ChecksResolutionAndPageWidth) {
    const FaxCase& c = GetParam();
    const std::string file = tiff("page.tif", {c.page});
    CFaxSendAttachFile list;
    // The values read below mean nothing if the page was taken or refused wrongly, so a mismatch
    // ends the test here.
    ASSERT_EQ(list.addFaxFile(file), c.acceptedAsFax ? 1 : 0);
    // A refused page must leave the list as empty as before the call, and an empty list has
    // nothing to convert.
    if (!c.acceptedAsFax) {
        EXPECT_EQ(list.getDocumentPath(), "");
        EXPECT_EQ(list.getFirstFile(), "");
        EXPECT_EQ(list.convertToSendFile(), 0) << "nothing was added";
        return;
    }
    // Starting at -1, which is no row's width code, makes a width that was not filled in show up
    // as a failure.
    int length = -1, width = -1;
    list.getPageSize(&length, &width);
    EXPECT_EQ(width, c.widthCode);
    EXPECT_EQ(list.getFine(), c.fine);
    EXPECT_EQ(list.getDocumentPath(), file);
    EXPECT_EQ(list.getFirstFile(), file);
    // Already a fax at 204 dpi across: ready without the engine, flag unchanged.
    EXPECT_EQ(list.convertToSendFile(), 1);
    // The path is still the caller's own file: no copy was made for a page that can be sent as it
    // is.
    EXPECT_EQ(list.getDocumentPath(), file);
    EXPECT_EQ(list.getFine(), c.fineAfterConvert);
    // Conversion writes its result to the source name with "new.tif" appended, so the absence of
    // that file shows that none took place.
    EXPECT_FALSE(pagetools::exists(file + "new.tif"));
}

// The lambda turns the case name into the test name. GoogleTest needs these to be unique and made
// of letters, digits and underscores, so new rows must keep to that.
INSTANTIATE_TEST_SUITE_P(Pages, AddFaxFileTest, ::testing::ValuesIn(kFaxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The page check decodes every strip or tile, whatever the layout.
TEST_F(AttachFileTest, StripAndTileLayoutsAreDecoded) {
    const std::string plain = tiff("plain.tif", {{1728, 300, 204, 196}, {1728, 300, 204, 196}});
    // Options for tiffcp: strips of 16 rows, which cut 300 rows into 19 strips with a short last
    // one; tiles of 256 by 256, 7 across and 2 down with partly filled edges; and Group 4 tiles of
    // the default size.
    const std::vector<std::vector<std::string>> layouts = {
        {"-r", "16"}, {"-t", "-w", "256", "-l", "256"}, {"-c", "g4", "-t"}};
    for (const auto& layout : layouts) {
        // The first and last option are enough to tell the layouts apart in a failure message:
        // "-r16", "-t256" and "-c-t".
        SCOPED_TRACE(layout.front() + layout.back());
        const std::string file = path("layout.tif");
        std::vector<std::string> argv = {"tiffcp"};
        argv.insert(argv.end(), layout.begin(), layout.end());
        // tiffcp takes its inputs first and the output as the last argument.
        argv.insert(argv.end(), {plain, file});
        ASSERT_EQ(pagetools::run(argv), 0);
        CFaxSendAttachFile list;
        ASSERT_EQ(list.addFaxFile(file), 1) << FaxErrorHelper::getErrorMessage();
        EXPECT_EQ(list.convertToSendFile(), 1) << FaxErrorHelper::getErrorMessage();
        EXPECT_EQ(list.getDocumentPath(), file);
        // The next layout writes to the same name, so the old file is cleared away first.
        fs::remove(file);
    }
}

// Page 1 is 8 bits deep and compressed while page 2 keeps the fixture defaults, and both must come
// out in one fax format. The ink check near the end covers 300 by 40, that is 12000 pixels, and
// asks for more than 11000 to leave room for blurred edges from the scaling.
TEST_F(AttachFileTest, SquareTiffIsConvertedIntoNewTif) {
    const std::string file = tiff("scan.tif", {{600, 800, 300, 300, 8, 5}, {600, 800, 300, 300}});
    const std::string before = pagetools::readFile(file);
    CFaxSendAttachFile list;
    ASSERT_EQ(list.addTiffFile(file), 1);
    // The flag stays 0 until conversion has settled the resolution; the same call expects 1
    // further down.
    EXPECT_EQ(list.getFine(), 0);
    EXPECT_EQ(list.getDocumentPath(), "") << "adding a TIFF leaves the document path";
    ASSERT_EQ(list.convertToSendFile(), 1) << FaxErrorHelper::getErrorMessage();

    const std::string doc = list.getDocumentPath();
    // getFirstFile goes on naming the source, while getDocumentPath moves to the converted file.
    EXPECT_EQ(list.getFirstFile(), file);
    EXPECT_EQ(doc, file + "new.tif");
    const auto pages = pagetools::tiffdump(doc);
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& p : pages) {
        EXPECT_EQ(p.width, 1728);
        EXPECT_EQ(p.xres, 204);
        EXPECT_EQ(p.yres, 196);
        EXPECT_EQ(p.bitsPerSample, 1);
        // Compression 3 is CCITT Group 3 in the TIFF tag, and fill order 1 below means that the
        // leftmost pixel is in the highest bit.
        EXPECT_EQ(p.compression, 3);
        EXPECT_EQ(p.fillOrder, 1);
        // 800 rows at 300 dpi are 2.67 inches: about 523 rows at 196 dpi.
        EXPECT_NEAR(p.height, 523, 2);
    }
    EXPECT_EQ(list.getFine(), 1);
    // The black bar across the top survives the scaling.
    EXPECT_GT(pagetools::countInk(doc, 0, 700, 0, 1000, 40), 11000);
    EXPECT_EQ(pagetools::readFile(file), before);
}

TEST_F(AttachFileTest, PagesScannedTheOtherWayAreTurnedInTheWorkingCopy) {
    // Page 2 was scanned at 196 x 204 dpi: 1728 pixels high, 400 wide.
    FixturePage turned{400, 1728, 196, 204};
    const std::string file = tiff("turn.tif", {{1728, 300, 204, 196}, turned});
    const std::string before = pagetools::readFile(file);
    CFaxSendAttachFile list;
    // The resolution of the second page is the fax one with its axes swapped, and that does not
    // keep the file from being accepted.
    ASSERT_EQ(list.addFaxFile(file), 1);
    ASSERT_EQ(list.convertToSendFile(), 1) << FaxErrorHelper::getErrorMessage();

    const std::string doc = list.getDocumentPath();
    EXPECT_EQ(list.getFirstFile(), file);
    // rfind with position 0 can match at the very start alone, so a result of 0 means that the
    // path begins with the temporary directory.
    EXPECT_EQ(doc.rfind(CFaxAppUtils::getLocalTempDir(), 0), 0u) << doc;
    EXPECT_FALSE(pagetools::exists(doc + "new.tif")) << "turning needs no conversion";
    const auto pages = pagetools::tiffdump(doc);
    ASSERT_EQ(pages.size(), 2u);
    // The upright first page passes through with its size unchanged; the second swaps its 400 by
    // 1728 for 1728 by 400.
    EXPECT_EQ(pages[0].width, 1728);
    EXPECT_EQ(pages[0].height, 300);
    EXPECT_EQ(pages[1].width, 1728);
    EXPECT_EQ(pages[1].height, 400);
    EXPECT_EQ(pages[1].xres, 204);
    EXPECT_EQ(pages[1].yres, 196);
    EXPECT_EQ(pages[1].compression, 3);
    // The bar along the top of the unturned page is now along its right edge.
    EXPECT_EQ(pagetools::countInk(doc, 1, 1728 - 172, 0, 1728, 400), 172 * 400);
    // Together with the count above this fixes the bar exactly: 172 columns on the right are black
    // and the other 1556 white. A turn in the opposite direction would put the bar on the left.
    EXPECT_EQ(pagetools::countInk(doc, 1, 0, 0, 1728 - 172, 400), 0);
    EXPECT_EQ(pagetools::readFile(file), before) << "the caller's file is not rewritten";
}

// Both kinds of work meet in one file. The page is first turned into a working copy in the
// temporary directory, the engine then converts that copy, and the copy is removed once the result
// exists.
TEST_F(AttachFileTest, TurnedPagesAreKeptWhenOtherPagesNeedTheEngine) {
    FixturePage turned{400, 1728, 196, 204};
    const std::string file = tiff("mixed.tif", {turned, {600, 800, 300, 300, 8, 5}});
    const std::string before = pagetools::readFile(file);
    CFaxSendAttachFile list;
    ASSERT_EQ(list.addTiffFile(file), 1);
    ASSERT_EQ(list.convertToSendFile(), 1) << FaxErrorHelper::getErrorMessage();

    const std::string doc = list.getDocumentPath();
    EXPECT_EQ(doc.rfind(CFaxAppUtils::getLocalTempDir(), 0), 0u) << doc;
    // "new.tif" has 7 characters, so cutting them off gives the name of the turned copy that the
    // engine read.
    EXPECT_EQ(doc.substr(doc.size() - 7), "new.tif");
    EXPECT_FALSE(pagetools::exists(doc.substr(0, doc.size() - 7))) << "the turned file is gone";
    const auto pages = pagetools::tiffdump(doc);
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& p : pages) {
        EXPECT_EQ(p.width, 1728);
        EXPECT_EQ(p.xres, 204);
        EXPECT_EQ(p.compression, 3);
    }
    // The first page reached the engine turned: its bar runs down the right edge.
    EXPECT_EQ(pages[0].height, 400);
    // The count is exact here, unlike for a scaled page, because the turned page already has the
    // fax resolution and its pixels are expected to come through unchanged.
    EXPECT_EQ(pagetools::countInk(doc, 0, 1728 - 172, 0, 1728, 400), 172 * 400);
    EXPECT_EQ(pagetools::countInk(doc, 0, 0, 0, 1728 - 172, 400), 0);
    EXPECT_EQ(pagetools::readFile(file), before);
    // The engine worked from the temporary copy, so its output must not appear beside the caller's
    // file.
    EXPECT_FALSE(pagetools::exists(file + "new.tif"));
}

TEST_F(AttachFileTest, PdfIsConvertedThroughTheEngine) {
    const std::string pdf = path("letter.pdf");
    pagetools::makePdf(pdf, 3, "letter");
    CFaxSendAttachFile list;
    // addTiffFile also takes a PDF; what kind of document it is matters when convertToSendFile
    // runs.
    ASSERT_EQ(list.addTiffFile(pdf), 1);
    EXPECT_EQ(list.getFine(), 0);
    ASSERT_EQ(list.convertToSendFile(), 1) << FaxErrorHelper::getErrorMessage();
    const auto pages = pagetools::tiffdump(list.getDocumentPath());
    ASSERT_EQ(pages.size(), 3u);
    for (const auto& p : pages) {
        EXPECT_EQ(p.width, 1728);
        EXPECT_EQ(p.xres, 204);
        EXPECT_EQ(p.yres, 196);
        EXPECT_EQ(p.compression, 3);
    }
    EXPECT_EQ(list.getFine(), 1);
    // A second look through the text of tiffinfo, independent of the compression number read by
    // tiffdump.
    EXPECT_NE(pagetools::tiffinfo(list.getDocumentPath()).find("CCITT Group 3"), std::string::npos);
}

// Covers the lists that do not lead to a conversion: a document already on the server counts as
// ready at once, two local items are refused, and an empty list reports 0.
TEST_F(AttachFileTest, ItemsOnTheServerAndSeveralItems) {
    CFaxSendAttachFile server;
    server.addServerDocument("doc123.tif", 1);
    EXPECT_EQ(server.hasServerDocument(), 1);
    // A list with a server document alone is neither pending nor idle, and it has no local path at
    // any point.
    EXPECT_EQ(server.isPending(), 0);
    EXPECT_EQ(server.isIdle(), 0);
    EXPECT_EQ(server.getFirstFile(), "");
    EXPECT_EQ(server.convertToSendFile(), 1);
    EXPECT_EQ(server.getServerDocument(), "doc123.tif");
    EXPECT_EQ(server.getDocumentPath(), "");

    const std::string file = tiff("fax.tif", {{1728, 200, 204, 196}});
    CFaxSendAttachFile two;
    ASSERT_EQ(two.addFaxFile(file), 1);
    // Adding the same path twice makes two items; duplicates are not folded into one.
    ASSERT_EQ(two.addFaxFile(file), 1);
    EXPECT_EQ(two.isPending(), 1);
    EXPECT_EQ(two.isIdle(), 1);
    EXPECT_EQ(two.convertToSendFile(), 0) << "several files are not merged here";
    EXPECT_NE(FaxErrorHelper::getErrorMessage(), "");

    CFaxSendAttachFile none;
    EXPECT_EQ(none.convertToSendFile(), 0);
    EXPECT_EQ(none.queryStatus(), 0);
}

// A job submitted again with other pages (a refused submission, the pages changed meanwhile)
// uploads its new document: the name of the earlier upload goes with the items it was made of.
TEST_F(AttachFileTest, ANewDocumentIsNotTakenForTheEarlierUpload) {
    const std::string first = tiff("first.tif", {{1728, 200, 204, 196}, {1728, 200, 204, 196}});
    const std::string second = tiff("second.tif", {{1728, 200, 204, 196}});
    CFaxSendAttachFile list;
    ASSERT_EQ(list.addFaxFile(first), 1);
    // Plays the part of a finished upload by giving the list the name of the file on the server.
    list.setServerDocument("/tmp/doc1.tif");
    list.detachAll();
    EXPECT_EQ(list.getServerDocument(), "");
    ASSERT_EQ(list.addFaxFile(second), 1);
    EXPECT_EQ(list.getServerDocument(), "");
    EXPECT_EQ(list.getDocumentPath(), second);
    list.setServerDocument("/tmp/doc2.tif");
    // Adding without detaching must drop the name too, since the upload of doc2 was made before
    // this item joined the list.
    ASSERT_EQ(list.addFaxFile(first), 1);
    EXPECT_EQ(list.getServerDocument(), "");
}

// Goes through the three ways a caller's file can be used: sent as it is, converted by the engine,
// and turned. The lists end with the inner block, and the disk is checked after that.
TEST_F(AttachFileTest, TheCallersFilesAreNeverDeletedOrChanged) {
    const std::string fax = tiff("mine.tif", {{1728, 200, 204, 98}});
    const std::string scan = tiff("scan.tif", {{600, 800, 300, 300}});
    const std::string turn = tiff("turn.tif", {{400, 1728, 196, 204}});
    const std::string faxBytes = pagetools::readFile(fax);
    const std::string scanBytes = pagetools::readFile(scan);
    const std::string turnBytes = pagetools::readFile(turn);
    // Lives outside the block so that the files made by the lists can be looked for once the lists
    // are gone.
    std::vector<std::string> made;
    {
        CFaxSendAttachFile a;
        ASSERT_EQ(a.addFaxFile(fax), 1);
        ASSERT_EQ(a.convertToSendFile(), 1);
        EXPECT_EQ(a.getDocumentPath(), fax);
        CFaxSendAttachFile b;
        ASSERT_EQ(b.addTiffFile(scan), 1);
        ASSERT_EQ(b.convertToSendFile(), 1);
        ASSERT_EQ(b.convertToSendFile(), 1) << "a second run replaces its own file";
        made.push_back(b.getDocumentPath());
        CFaxSendAttachFile c;
        ASSERT_EQ(c.addFaxFile(turn), 1);
        ASSERT_EQ(c.convertToSendFile(), 1);
        made.push_back(c.getDocumentPath());
        // Turning again produces a file with a new name. If the old name were reused, the check
        // that the earlier file is gone would fail.
        ASSERT_EQ(c.convertToSendFile(), 1);
        EXPECT_FALSE(pagetools::exists(made.back())) << "the earlier turned file is replaced";
        made.push_back(c.getDocumentPath());
        CFaxSendAttachFile d;
        ASSERT_EQ(d.addFaxFile(fax), 1);
        // clear lets go of the item before the list is destroyed, and the fax file has to survive
        // that as well.
        d.clear();
        EXPECT_EQ(d.getFirstFile(), "");
    }
    for (const auto& m : made)
        EXPECT_FALSE(pagetools::exists(m)) << m;
    // Counts what lies beside the three fixtures; a leftover "scan.tifnew.tif" would make it four.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_))
        files += e.is_regular_file();
    EXPECT_EQ(files, 3u) << "nothing is left beside the caller's files";
    EXPECT_EQ(pagetools::readFile(fax), faxBytes);
    EXPECT_EQ(pagetools::readFile(scan), scanBytes);
    EXPECT_EQ(pagetools::readFile(turn), turnBytes);

    // Detached items let go of their files, made ones included.
    std::string kept;
    {
        CFaxSendAttachFile e;
        ASSERT_EQ(e.addTiffFile(scan), 1);
        ASSERT_EQ(e.convertToSendFile(), 1);
        kept = e.getDocumentPath();
        // With detachAll the list gives up the file it made, so that file outlives the list and
        // the test has to delete it.
        e.detachAll();
        EXPECT_EQ(e.getFirstFile(), "");
    }
    EXPECT_TRUE(pagetools::exists(kept));
    fs::remove(kept);
}

// Files in the application's own spool and temporary directories are handed over and removed
// with the list; a directory that only shares the name's beginning is the caller's.
struct HandedOverCase {
    const char* name;
    // A function rather than a string, so that the directory is asked for when the test runs and
    // not while the static table is being set up.
    std::string (*dir)();
    const char* sub;
    // Concerns the files that were added. The file made by conversion disappears in each row,
    // whatever is set here.
    bool removed;
};

void PrintTo(const HandedOverCase& c, std::ostream* os) {
    *os << c.name;
}

const HandedOverCase kHandedOver[] = {
    {"spool", &CFaxAppUtils::getLocalSpoolDir, "", true},
    {"spool_subdirectory", &CFaxAppUtils::getLocalSpoolDir, "job7/", true},
    {"temp", &CFaxAppUtils::getLocalTempDir, "", true},
    {"beside_spool",
     [] {
         std::string spool = CFaxAppUtils::getLocalSpoolDir();
         // Drops the closing slash, so "/x/spool/" becomes "/x/spool-mine/". Comparing names
         // without that slash would wrongly count this directory as the spool.
         spool.pop_back();
         return spool + "-mine/";
     },
     "", false},
};

class HandedOverTest : public AttachFileTest,
                       public ::testing::WithParamInterface<HandedOverCase> {};

TEST_P(HandedOverTest, FilesOfTheApplicationAreRemoved) {
    const HandedOverCase& c = GetParam();
    const fs::path dir = fs::path(c.dir()) / c.sub;
    fs::create_directories(dir);
    const std::string fax = (dir / "merged.tif").string();
    const std::string scan = (dir / "scan.tif").string();
    pagetools::writeTiff(fax, {{1728, 200, 204, 196}});
    pagetools::writeTiff(scan, {{600, 800, 300, 300}});
    std::string converted;
    {
        CFaxSendAttachFile a;
        ASSERT_EQ(a.addFaxFile(fax), 1);
        ASSERT_EQ(a.convertToSendFile(), 1);
        CFaxSendAttachFile b;
        ASSERT_EQ(b.addTiffFile(scan), 1);
        ASSERT_EQ(b.convertToSendFile(), 1);
        converted = b.getDocumentPath();
        // The converted file is written next to its source in these directories too.
        EXPECT_EQ(converted, scan + "new.tif");
    }
    // Looked at after the block, because the lists remove their files when they are destroyed.
    EXPECT_EQ(pagetools::exists(fax), !c.removed);
    EXPECT_EQ(pagetools::exists(scan), !c.removed);
    EXPECT_FALSE(pagetools::exists(converted));
    // With an empty sub this deletes the entire spool or temporary directory; create_directories
    // at the top makes it again for the next run.
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Dirs, HandedOverTest, ::testing::ValuesIn(kHandedOver),
                         [](const auto& info) { return std::string(info.param.name); });

// Sends seven damaged files through both ways in. addFaxFile looks at the pages and fails at once,
// whereas addTiffFile accepts the file and the failure comes from convertToSendFile.
TEST_F(AttachFileTest, DamagedAndForeignFilesFailWithAReason) {
    const std::string text = path("notes.txt");
    pagetools::writeFile(text, "just some text, no image\n");
    const std::string good = tiff("good.tif", {{1728, 300, 204, 196}});
    std::string bytes = pagetools::readFile(good);
    const std::string truncated = path("truncated.tif");
    // Keeps the 8-byte TIFF header and only 32 bytes after it.
    pagetools::writeFile(truncated, bytes.substr(0, 40));
    // Directory offset pointing past the end of the file.
    std::string badOffset = bytes;
    // Bytes 4 to 7 of the header hold the offset of the first directory. Two bytes of 0x7f here
    // make it at least 0x7f7f, or 32639, in either byte order.
    badOffset[4] = '\x7f';
    badOffset[5] = '\x7f';
    const std::string broken = path("broken.tif");
    pagetools::writeFile(broken, badOffset);
    // Readable directories whose page data was cut short: a fax page, the second of two fax
    // pages, a page to be turned and a page for the engine.
    const std::vector<std::string> cutShort = {
        tiff("cut-fax.tif", {{1728, 300, 204, 196}}),
        tiff("cut-second.tif", {{1728, 300, 204, 98}, {1728, 300, 204, 98}}),
        tiff("cut-turn.tif", {{1728, 300, 204, 196}, {400, 1728, 196, 204}}),
        tiff("cut-scan.tif", {{600, 800, 300, 300, 8, 5}}),
    };
    // The second argument is the page to damage: the first page for files 0 and 3, the second for
    // files 1 and 2. In those two the first page is whole, so a check that stopped after it would
    // miss the damage.
    for (size_t i = 0; i < cutShort.size(); ++i)
        pagetools::cutStripShort(cutShort[i], i == 0 || i == 3 ? 0 : 1);

    std::vector<std::string> all = {text, truncated, broken};
    all.insert(all.end(), cutShort.begin(), cutShort.end());
    for (const std::string& f : all) {
        SCOPED_TRACE(f);
        CFaxSendAttachFile list;
        // The error state outlives a list, so it is emptied first; a number other than 0
        // afterwards must come from this call.
        FaxErrorHelper::setException(0, "", "");
        EXPECT_EQ(list.addFaxFile(f), 0);
        EXPECT_NE(FaxErrorHelper::getErrNum(), 0);
        EXPECT_NE(FaxErrorHelper::getErrorMessage(), "");
        EXPECT_EQ(list.getFirstFile(), "");
        EXPECT_EQ(list.getDocumentPath(), "");
    }
    for (const std::string& f : all) {
        SCOPED_TRACE(f);
        const std::string before = pagetools::readFile(f);
        CFaxSendAttachFile list;
        ASSERT_EQ(list.addTiffFile(f), 1) << "any document may be handed over for conversion";
        FaxErrorHelper::setException(0, "", "");
        EXPECT_EQ(list.convertToSendFile(), 0);
        EXPECT_NE(FaxErrorHelper::getErrNum(), 0);
        // The message has to name the file, so that a user with several documents can tell which
        // one failed.
        EXPECT_NE(FaxErrorHelper::getErrorMessage().find(f), std::string::npos)
            << FaxErrorHelper::getErrorMessage();
        EXPECT_EQ(pagetools::readFile(f), before);
        // A failed conversion must not leave a half-written result behind.
        EXPECT_FALSE(pagetools::exists(f + "new.tif"));
    }
    CFaxSendAttachFile list;
    // A file that does not exist is the exception: addTiffFile refuses it straight away and gives
    // the reason.
    EXPECT_EQ(list.addTiffFile(path("missing.tif")), 0);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_FILENOTFOUND);
}

}  // namespace
