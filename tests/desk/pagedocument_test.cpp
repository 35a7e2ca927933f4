// The page document: opening and saving its pages, the save question, and its page commands
// with their enabling.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/tiffdocument.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/common/pagetools.h"
#include "tests/desk/pagesfixture.h"

using namespace pagesfixture;
using namespace fax::cmdid;

namespace {

// The ids that enabledOfTable walks and allBut starts from, 19 in all. An id added here has to be
// accounted for in the rows of the enabling test, because those compare whole sets. PICK_STAMP and
// PRINT are kept out and have a test of their own.
constexpr unsigned kTableIds[] = {
    SAVE_PAGES,        COPY_PAGE,       DELETE_PAGE,    INSERT_PAGES_FROM_FILE,
    ADD_BLANK_PAGE,    MOVE_PAGE_UP,    MOVE_PAGE_DOWN, PASTE_PAGE,
    NEXT_PAGE,         PREVIOUS_PAGE,   FIRST_PAGE,     LAST_PAGE,
    ZOOM_IN,           ZOOM_OUT,        ZOOM_RESET,     PAGE_ROTATE_LEFT,
    PAGE_ROTATE_RIGHT, PAGE_ROTATE_180, PAGE_MIRROR};

// A document whose questions and file prompts are answered by the test and recorded.
struct PageDoc : WithApp {
    PageDoc() {
        // The callbacks read answer and fileName when they are called, not when they are set, so a
        // test can change its reply between two commands. They hold this, so a PageDoc must stay
        // where it was built.
        doc.setAsk([this](unsigned id, unsigned, const std::string& argument) {
            asked.push_back(id);
            askedArgument = argument;
            return answer;
        });
        doc.setAskFileName([this](bool open, unsigned titleId) {
            prompts.push_back({open, titleId});
            return fileName;
        });
    }
    // n white pages, page `current` shown.
    void fill(int n, int current = 0) {
        // The index names the page to insert after. With no pages it is -1 and with two it is 1,
        // so pages are appended. DeleteAsksFirst relies on a filled document still counting as
        // unmodified.
        for (int i = 0; i < n; ++i)
            pages().addBlankPage(pages().getPageCount() - 1, true);
        // Set after the loop, because adding a page also moves the current page.
        pages().setCurrentPage(nullptr, current);
    }
    CTIFFPageSet& pages() { return *doc.getPageSet(); }
    // Passing a CCmdUI asks for the command's state, while run passes nullptr to carry it out.
    // OnCmdMsg must return true even for a disabled command; disabled and not handled are
    // different results.
    bool enabled(unsigned id) {
        CCmdUI ui(id);
        EXPECT_TRUE(doc.OnCmdMsg(id, &ui)) << id;
        return ui.m_enabled;
    }
    std::set<unsigned> enabledOfTable() {
        std::set<unsigned> on;
        for (unsigned id : kTableIds)
            if (enabled(id))
                on.insert(id);
        return on;
    }
    void run(unsigned id) { EXPECT_TRUE(doc.OnCmdMsg(id, nullptr)) << id; }

    struct Prompt {
        bool open;
        unsigned titleId;
    };
    CTIFFDocument doc;
    // Yes is the default, so a command that asks first goes ahead unless the test changes this.
    int answer = IDYES;
    // Reply to the next file prompt; an empty string stands for a cancelled prompt.
    std::string fileName;
    std::vector<unsigned> asked;
    // Only the argument of the latest question is kept, while asked keeps all the ids in order.
    std::string askedArgument;
    std::vector<Prompt> prompts;
};

// Writes an expected set by what is missing from it: firstOfThree switches off 5 of the 19 ids and
// so expects the other 14 to be on.
std::set<unsigned> allBut(std::initializer_list<unsigned> off) {
    std::set<unsigned> on(std::begin(kTableIds), std::end(kTableIds));
    for (unsigned id : off)
        on.erase(id);
    return on;
}

// The clipboard belongs to the whole process, so an image left by one row or test would enable
// PASTE_PAGE in the next. Tests that depend on its state set it explicitly, and they do so after
// making a PageDoc, since QGuiApplication::clipboard needs the application.
void setClipboardImage(bool withImage) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (withImage) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        clipboard->setImage(image);
    } else {
        clipboard->clear();
    }
}

TEST(PageDocument, EnablingFollowsThePagesInTableOrder) {
    struct Row {
        const char* name;
        int pages;
        int current;
        float zoom;
        bool clipboardImage;
        // Compared as a whole set, so a command wrongly enabled fails the row just as one wrongly
        // disabled does.
        std::set<unsigned> on;
    };
    // The zoom column covers both limits and the neutral value: at 16 ZOOM_IN is off, at 0.125
    // ZOOM_OUT is off, and at 1 ZOOM_RESET is off. The single page of leastZoom is first and last
    // at once, so moving and navigating are off in both directions.
    const std::vector<Row> rows = {
        {"emptyDocument", 0, -1, 1.0f, false, {INSERT_PAGES_FROM_FILE, ADD_BLANK_PAGE}},
        {"emptyWithBitmap",
         0,
         -1,
         1.0f,
         true,
         {INSERT_PAGES_FROM_FILE, ADD_BLANK_PAGE, PASTE_PAGE}},
        {"firstOfThree", 3, 0, 1.0f, false,
         allBut({MOVE_PAGE_UP, PREVIOUS_PAGE, FIRST_PAGE, ZOOM_RESET, PASTE_PAGE})},
        {"lastOfThree", 3, 2, 1.0f, true,
         allBut({MOVE_PAGE_DOWN, NEXT_PAGE, LAST_PAGE, ZOOM_RESET})},
        {"middleAtMostZoom", 3, 1, 16.0f, false, allBut({ZOOM_IN, PASTE_PAGE})},
        {"leastZoom", 1, 0, 0.125f, false,
         allBut({ZOOM_OUT, MOVE_PAGE_UP, PREVIOUS_PAGE, FIRST_PAGE, MOVE_PAGE_DOWN, NEXT_PAGE,
                 LAST_PAGE, PASTE_PAGE})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageDoc d;
        d.fill(row.pages, row.current);
        // An empty document has no current page data, so the zoom of the first two rows is not
        // used.
        if (auto* page = d.pages().getCurrentPageData())
            page->zoom = row.zoom;
        setClipboardImage(row.clipboardImage);
        EXPECT_EQ(d.enabledOfTable(), row.on);
    }
}

TEST(PageDocument, NothingIsEnabledWhileTheWorkerRuns) {
    PageDoc d;
    d.fill(2);
    setClipboardImage(true);
    std::vector<std::function<void()>> held;
    // The executor only stores the calls handed to it, which keeps the page set busy until the
    // test runs them. If they ran at once, the busy state could be over before it is checked.
    d.pages().setWorkerExecutor([&](std::function<void()> call) { held.push_back(call); });
    d.pages().setConfirm([](unsigned) { return true; });
    d.run(PAGE_ROTATE_LEFT);
    ASSERT_TRUE(d.pages().isBusy());
    EXPECT_EQ(d.enabledOfTable(), std::set<unsigned>{});
    // The end reaches the user-interface thread once the worker has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held.empty(); }, 10000));
    // Running the held calls by hand ends the busy state, and the rotate command comes back.
    for (auto& call : held)
        call();
    EXPECT_FALSE(d.pages().isBusy());
    EXPECT_TRUE(d.enabled(PAGE_ROTATE_LEFT));
}

TEST(PageDocument, StampPickAndPrintEnabling) {
    PageDoc d;
    EXPECT_FALSE(d.enabled(PICK_STAMP));
    d.fill(1);
    EXPECT_TRUE(d.enabled(PICK_STAMP));
    // Picking a stamp selects tool 9 and stores the path as given; the test makes no file there.
    d.doc.onStampPicked("/stamps/image/ok.gif");
    EXPECT_EQ(d.pages().getTool(), 9);
    EXPECT_EQ(d.pages().getStampPath(), "/stamps/image/ok.gif");

    EXPECT_TRUE(d.enabled(PRINT));
    // The page is still present, so the flag alone switches printing off.
    d.doc.printAllowed = false;
    EXPECT_FALSE(d.enabled(PRINT));
}

TEST(PageDocument, CommandsAreHandledEvenWhenTheyDoNothing) {
    PageDoc d;
    // An empty document: the commands still end here, not at a later target.
    for (unsigned id : {NEXT_PAGE, ZOOM_IN, PAGE_MIRROR, COPY_PAGE}) {
        SCOPED_TRACE(id);
        // All four are disabled in an empty document, yet run expects OnCmdMsg to return true for
        // them.
        d.run(id);
    }
    EXPECT_EQ(d.pages().getPageCount(), 0);
    // The page frame's scan command and the split tool lie among the ids but are not ours.
    EXPECT_FALSE(d.doc.OnCmdMsg(32779, nullptr));
    EXPECT_FALSE(d.doc.OnCmdMsg(SPLIT_PAGE_TOOL, nullptr));
}

TEST(PageDocument, NavigationAndPageMoves) {
    struct Row {
        const char* name;
        unsigned id;
        int from;
        int current;
    };
    // Most starting pages tell neighbouring commands apart: next from 1 gives 2 where last would
    // give 3, and first from 2 gives 0 where previous would give 1.
    const Row rows[] = {
        {"next", NEXT_PAGE, 1, 2},
        {"previous", PREVIOUS_PAGE, 1, 0},
        {"first", FIRST_PAGE, 2, 0},
        {"last", LAST_PAGE, 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageDoc d;
        d.fill(4, row.from);
        d.run(row.id);
        EXPECT_EQ(d.pages().getCurrentPage(), row.current);
    }

    PageDoc d;
    d.fill(3, 1);
    // The image pointer identifies the page: a move reorders the set and keeps the image object,
    // so the pointer goes from index 1 to 0 and back to 1.
    CxImage* second = d.pages().getPageImage(1);
    d.run(MOVE_PAGE_UP);
    EXPECT_EQ(d.pages().getPageImage(0), second);
    // Names the moved page explicitly, so the second move does not depend on which page the first
    // left current.
    d.pages().setCurrentPage(nullptr, 0);
    d.run(MOVE_PAGE_DOWN);
    EXPECT_EQ(d.pages().getPageImage(1), second);
}

TEST(PageDocument, DeleteAsksFirst) {
    PageDoc d;
    d.fill(2, 1);
    // Page 1 is current and gets deleted, so the survivor must be this image.
    CxImage* first = d.pages().getPageImage(0);
    d.answer = IDNO;
    d.run(DELETE_PAGE);
    EXPECT_EQ(d.asked, std::vector<unsigned>{fax::strid::CONFIRM_DELETE_PAGE});
    EXPECT_EQ(d.pages().getPageCount(), 2);
    EXPECT_FALSE(d.doc.IsModified());

    d.answer = IDYES;
    d.run(DELETE_PAGE);
    ASSERT_EQ(d.pages().getPageCount(), 1);
    EXPECT_EQ(d.pages().getPageImage(0), first);
}

TEST(PageDocument, ZoomCommandsStepTheCurrentPage) {
    PageDoc d;
    d.fill(2);
    d.run(ZOOM_IN);
    EXPECT_GT(d.pages().getZoom(), 1.0f);
    d.run(ZOOM_RESET);
    EXPECT_EQ(d.pages().getZoom(), 1.0f);
    d.run(ZOOM_OUT);
    EXPECT_LT(d.pages().getZoom(), 1.0f);
    // Zoom is kept per page: page 0 was zoomed out, and page 1 is still at 1.
    d.pages().setCurrentPage(nullptr, 1);
    EXPECT_EQ(d.pages().getZoom(), 1.0f);
}

TEST(PageDocument, CopyAndPasteAPageThroughTheClipboard) {
    PageDoc d;
    d.fill(2);
    // Cleared first, so the image read below can only come from COPY_PAGE.
    setClipboardImage(false);
    d.run(COPY_PAGE);
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), QSize(1728, 1146));
    EXPECT_TRUE(d.enabled(PASTE_PAGE));

    d.run(PASTE_PAGE);
    ASSERT_EQ(d.pages().getPageCount(), 3);
    // Page 0 was current, so the pasted page lands at index 1 and becomes the current one.
    EXPECT_EQ(d.pages().getCurrentPage(), 1);
    EXPECT_EQ(d.pages().getCurrentImage()->GetWidth(), 1728);
}

TEST(PageDocument, AddAndInsertGoAfterTheCurrentPage) {
    fax::test::TestDirectory dir;
    const std::string file = (dir / "two.tif").string();
    // The heights 300 and 301 tell the two pages apart, so their order after the insert can be
    // checked.
    pagetools::writeTiff(file,
                         {pagetools::FixturePage(1728, 300), pagetools::FixturePage(1728, 301)});

    PageDoc d;
    d.fill(2, 0);
    d.run(ADD_BLANK_PAGE);
    EXPECT_EQ(d.pages().getPageCount(), 3);
    EXPECT_EQ(d.pages().getCurrentPage(), 1);

    d.fileName = file;
    // The blank page at index 1 is current, so the file's pages take indices 2 and 3, and the
    // count goes from 3 to 5.
    d.run(INSERT_PAGES_FROM_FILE);
    ASSERT_EQ(d.pages().getPageCount(), 5);
    EXPECT_TRUE(d.prompts.at(0).open);
    EXPECT_EQ(d.pages().getPageImage(2)->GetHeight(), 300);
    EXPECT_EQ(d.pages().getPageImage(3)->GetHeight(), 301);

    d.fileName.clear();  // a cancelled choice inserts nothing
    d.run(INSERT_PAGES_FROM_FILE);
    EXPECT_EQ(d.pages().getPageCount(), 5);
}

// ---- open, save, the save question

struct PageDocFiles : PageDoc, ::testing::Test {
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        file = (dir / "fax.tif").string();
        pagetools::writeTiff(file, {pagetools::FixturePage(), pagetools::FixturePage()});
    }
    // A line on the current page: the pages now carry an annotation.
    void annotate() {
        ShiftedView view;
        // The line lies at row 300, inside the band of rows 250 to 349 where the save test counts
        // ink.
        pages().createLine(&view, {10, 300}, {1000, 300});
    }
    fax::test::TestDirectory dir;
    std::string file;
};

TEST_F(PageDocFiles, OpenSetsTheTitleAndAFailedOpenSaysSo) {
    ASSERT_TRUE(doc.OnOpenDocument(file));
    EXPECT_EQ(doc.GetTitle(), "fax.tif");
    EXPECT_EQ(doc.GetPathName(), file);
    EXPECT_EQ(pages().getPageCount(), 2);

    CTIFFDocument other;
    EXPECT_FALSE(other.OnOpenDocument((dir / "missing.tif").string()));
    EXPECT_TRUE(other.GetTitle().empty());
}

TEST_F(PageDocFiles, WithoutSavingTheDocumentIsNeverModifiedNorNamed) {
    // Set before loading: with saving off, loadPages leaves the path empty, where it otherwise
    // takes the file's path.
    doc.saveAllowed = false;
    doc.loadPages(file);
    EXPECT_TRUE(doc.GetPathName().empty());
    ASSERT_EQ(pages().getPageCount(), 2);
    annotate();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.CanCloseFrame(nullptr));
    EXPECT_TRUE(asked.empty());

    // An explicit save still writes, asking for a name first.
    fileName = (dir / "copy.tif").string();
    // The path is empty here, so DoSave has to ask for a name.
    EXPECT_TRUE(doc.DoSave(doc.GetPathName(), true));
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(pagetools::tiffdump(fileName).size(), 2u);
}

TEST_F(PageDocFiles, TheSaveQuestionComesForAModifiedDocument) {
    doc.loadPages(file);
    EXPECT_EQ(doc.GetPathName(), file);
    EXPECT_FALSE(doc.IsModified());
    annotate();
    ASSERT_TRUE(doc.IsModified());

    answer = IDCANCEL;
    EXPECT_FALSE(doc.CanCloseFrame(nullptr));
    EXPECT_EQ(asked, std::vector<unsigned>{fax::strid::ASK_TO_SAVE});
    EXPECT_EQ(askedArgument, "fax.tif");

    // No lets the frame close without saving and leaves the document modified, so the question
    // comes up again for the yes below.
    answer = IDNO;
    EXPECT_TRUE(doc.CanCloseFrame(nullptr));
    EXPECT_TRUE(doc.IsModified());

    // Yes writes the pages, the line burnt in, to the document's own file.
    const long before = pagetools::countInk(file, 0, 0, 250, 1728, 350);
    answer = IDYES;
    EXPECT_TRUE(doc.CanCloseFrame(nullptr));
    EXPECT_GT(pagetools::countInk(file, 0, 0, 250, 1728, 350), before);
    EXPECT_TRUE(prompts.empty());
}

TEST_F(PageDocFiles, SaveAsWritesACopyAndKeepsTheName) {
    ASSERT_TRUE(doc.OnOpenDocument(file));
    fileName = (dir / "other.tif").string();
    // An empty path makes DoSave prompt. The second argument picks the prompt's title: true gives
    // SAVE_AS_TITLE, false SAVE_COPY_TITLE.
    ASSERT_TRUE(doc.DoSave("", true));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_FALSE(prompts[0].open);
    EXPECT_EQ(prompts[0].titleId, fax::strid::SAVE_AS_TITLE);
    EXPECT_EQ(pagetools::tiffdump(fileName).size(), 2u);
    EXPECT_EQ(doc.GetTitle(), "fax.tif");
    EXPECT_EQ(doc.GetPathName(), file);

    fileName.clear();  // cancelled
    EXPECT_FALSE(doc.DoSave("", false));
    EXPECT_EQ(prompts.back().titleId, fax::strid::SAVE_COPY_TITLE);
    EXPECT_FALSE(doc.OnSaveDocument(""));
}

TEST_F(PageDocFiles, AFailedSaveKeepsTheFrameOpen) {
    doc.loadPages(file);
    annotate();
    // The folder does not exist, so the write fails although the answer is yes. The path is
    // changed after loading, so the pages themselves are sound.
    doc.SetPathName((dir / "no-such-folder" / "fax.tif").string());
    answer = IDYES;
    EXPECT_FALSE(doc.CanCloseFrame(nullptr));
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(PageDocFiles, SavePagesWritesTheChosenPages) {
    ASSERT_TRUE(doc.OnOpenDocument(file));
    const std::string out = (dir / "chosen.tif").string();
    // Takes the place of the page choice. Indices are zero-based, so {1} is the second page, and
    // returning true accepts the choice.
    doc.setChoosePages([&](CTIFFPageSet&, std::vector<int>& chosen, std::string& path) {
        chosen = {1};
        path = out;
        return true;
    });
    run(SAVE_PAGES);
    EXPECT_EQ(pagetools::tiffdump(out).size(), 1u);
    EXPECT_EQ(pages().getPageCount(), 2);
}

}  // namespace
