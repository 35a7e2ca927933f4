// The page view's printing against a private CUPS whose backend keeps every job: through the
// print dialog, to the fax printers without a dialog, and to a queue named by another part of
// the client; the jobs' pages are counted by Ghostscript.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "desk/viewer/pages/textpostil.h"
#include "resources/stringids.h"
#include "tests/common/pagetools.h"
#include "tests/desk/modalscript.h"
#include "tests/desk/pagewindow.h"
#include "tests/desk/printcapture.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using namespace pagesfixture;
using namespace fax::cmdid;

namespace {

constexpr const char* kFirstFaxPrinter = "OrvexPrinter100";
constexpr const char* kSecondFaxPrinter = "OrvexPrinter200";
constexpr const char* kOtherQueue = "OfficeLaser";

// Each test gets a directory of its own, handed to the print server and holding the fax file, so
// tests share no documents. The directory is declared before the printer and is therefore
// destroyed after it.
struct PageViewPrinting : ::testing::Test {
    void SetUp() override {
        printer.setUp(dir);
        file = (dir / "fax.tif").string();
    }
    void TearDown() override { printer.stop(); }

    // A failed ASSERT leaves only this helper, not the test that called it; the name in the
    // message tells which queue was refused.
    void addQueue(const std::string& name) { ASSERT_TRUE(printer.addQueue(name)) << name; }
    std::vector<fs::path> jobsOf(const std::string& queue, size_t count = 1) {
        return printer.jobs(queue, count);
    }
    int pagesOf(const fs::path& job) { return printer.pagesOf(job); }
    // A fax file of fax pages of the given heights (98 dpi), opened in the window.
    void open(PageWindow& w, std::vector<int> heights) {
        std::vector<pagetools::FixturePage> fixture;
        // At 98 dpi a height of 1100 rows is about 11.2 inches and one of 2000 rows about 20.4.
        for (int h : heights)
            fixture.emplace_back(1728, h, 204, 98);
        pagetools::writeTiff(file, fixture);
        ASSERT_TRUE(w.document->OnOpenDocument(file));
        w.settle();
    }

    fax::test::TestDirectory dir;
    std::string file;
    fax::test::PrintCapture printer;
};

TEST_F(PageViewPrinting, ThroughTheDialogLongPagesAreHalvedAndTheEditorCommitted) {
    addQueue(kOtherQueue);
    // The dialog is accepted untouched, so the job can only be looked for on the queue made the
    // default here.
    ASSERT_EQ(pagetools::run({"lpadmin", "-d", kOtherQueue}), 0);
    PageWindow w;
    open(w, {1100, 2000});  // the second is too long to print whole
    w.pages().setTool(TOOL_TEXT);
    w.click({50, 50});
    auto* editor = qobject_cast<QTextEdit*>(CFaxTextPostil::editor());
    ASSERT_NE(editor, nullptr);
    // The text is typed into an open editor and reaches the page's annotations only when the
    // editing ends.
    editor->setPlainText("typed before printing");
    w.pages().setTool(TOOL_SELECT);

    // The real dialog, accepted on the default queue.
    ModalScript script({[](QWidget* dialog) {
        // The zero timer accepts the dialog from the event loop, after this callback has returned.
        QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
    }});
    w.run(PRINT);
    EXPECT_EQ(script.done(), 1u);
    EXPECT_FALSE(w.view->m_bDirectPrint);
    const auto printed = jobsOf(kOtherQueue);
    ASSERT_EQ(printed.size(), 1u);
    // One page for the short one and two halves of the long one: 1 + 2 = 3. The page set itself is
    // split as well, as the next check shows.
    EXPECT_EQ(pagesOf(printed[0]), 3);
    EXPECT_EQ(w.pages().getPageCount(), 3);
    const auto* text =
        dynamic_cast<const CFaxTextPostil*>(w.pages().getPageData(0)->postils.at(0).get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->data().text, "typed before printing");
}

TEST_F(PageViewPrinting, FaxPrintGoesToTheFaxPrinterThatExistsWithoutADialog) {
    addQueue(kSecondFaxPrinter);
    PageWindow w;
    open(w, {1100, 1100});
    int dialogs = 0;
    // The comma operator counts the call and then answers false, so a dialog that was asked for
    // shows up in the count.
    w.view->services().printDialog = [&](QPrinter&, QWidget*) { return ++dialogs, false; };
    ASSERT_TRUE(w.enabled(FAX_PRINT));
    w.run(FAX_PRINT);
    const auto printed = jobsOf(kSecondFaxPrinter);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(pagesOf(printed[0]), 2);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(w.view->m_strPrinter, kSecondFaxPrinter);
}

TEST_F(PageViewPrinting, WithoutAFaxPrinterNothingPrints) {
    addQueue(kOtherQueue);
    PageWindow w;
    open(w, {1100});
    std::vector<unsigned> messages;
    w.view->services().showMessage = [&](unsigned id) { messages.push_back(id); };
    w.run(FAX_PRINT);
    EXPECT_EQ(messages, std::vector<unsigned>{fax::strid::FAX_PRINTER_MISSING});
    // No job is expected here, hence the count of 0 in place of the default 1.
    EXPECT_TRUE(jobsOf(kOtherQueue, 0).empty());
}

TEST_F(PageViewPrinting, ANamedQueuePrintsAndTheDefaultStays) {
    addQueue(kSecondFaxPrinter);
    addQueue(kOtherQueue);
    ASSERT_EQ(pagetools::run({"lpadmin", "-d", kOtherQueue}), 0);
    PageWindow w;
    open(w, {1100, 1100});
    // QPointer turns null when the frame is deleted, which a plain pointer could not show.
    QPointer<CFrameWnd> frame = w.frame;
    EXPECT_EQ(w.view->OnPrintToPrinter(kSecondFaxPrinter, true), 0);
    // Set straight after the call, before any ASSERT can leave the test: the window's destructor
    // would otherwise delete the frame and document a second time.
    w.closed = true;
    const auto printed = jobsOf(kSecondFaxPrinter);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(pagesOf(printed[0]), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }));
    std::string out;
    ASSERT_EQ(pagetools::run({"lpstat", "-d"}, &out), 0);
    EXPECT_NE(out.find(kOtherQueue), std::string::npos) << out;

    // An unknown queue prints nothing and keeps the window.
    PageWindow other;
    open(other, {1100});
    // This window stays open, so its closed flag stays false and its destructor deletes the frame
    // and the document.
    EXPECT_EQ(other.view->OnPrintToPrinter("NoSuchQueue", true), -1);
    EXPECT_TRUE(other.frame->isVisible());
}

}  // namespace
