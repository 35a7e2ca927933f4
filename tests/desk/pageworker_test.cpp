// The page worker: transformations beside the user-interface thread, their completion, and
// stopping them when the pages go.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "resources/commandids.h"
#include "tests/desk/pagesfixture.h"

using namespace pagesfixture;

namespace {

// The view's side of the completion message: counts the ends it is told of.
class Receiver : public QObject {
public:
    // Other events go on to QObject. The completion is only recorded, so a test can tell both how
    // many ends arrived and for which page set.
    bool event(QEvent* e) override {
        if (e->type() != CPageWorkDoneEvent::kType)
            return QObject::event(e);
        pageSets.push_back(static_cast<CPageWorkDoneEvent*>(e)->pageSet);
        return true;
    }
    // These pointers are compared or counted, never followed, so an entry could outlast its page
    // set without harm.
    std::vector<CTIFFPageSet*> pageSets;
};

// A colour page large enough that turning it takes a while; its top-left pixel is red.
std::unique_ptr<CxImage> bigPage(int w = 1600, int h = 1200) {
    auto page = std::make_unique<CxImage>(w, h, 24, CXIMAGE_FORMAT_TIF);
    // The two resolutions differ so that a quarter turn can be seen to swap them.
    page->SetXDPI(200);
    page->SetYDPI(100);
    page->SetPixelColor(0, page->flipRow(0), qRgb(255, 0, 0));
    return page;
}

// Takes y from the top and drops the alpha byte, so pure red always compares as 0xff0000.
QRgb topDown(const CxImage& image, int x, int y) {
    return image.GetPixelColor(x, image.flipRow(y)) & 0xffffff;
}

// Lets queued completions run without waiting for any.
void drainEvents() {
    // Several rounds, because handling one event may post another.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Holds back what the worker posts to the user-interface thread until the test runs it.
class HeldBack {
public:
    // The returned function is called on the worker's thread while the test waits on its own, so
    // the list is touched only under the lock. It refers to this object and must not be called
    // after it is gone.
    UiExecutor executor() {
        return [this](std::function<void()> call) {
            std::lock_guard guard(m_lock);
            m_calls.push_back(std::move(call));
            m_posted.notify_all();
        };
    }
    // Waits, within a generous bound, until the worker has returned and posted its end.
    bool waitPosted() {
        // The predicate is checked before waiting, so a call posted earlier is not missed. On a
        // timeout the result is false and the caller's ASSERT ends the test.
        std::unique_lock guard(m_lock);
        return m_posted.wait_for(guard, std::chrono::seconds(30), [&] { return !m_calls.empty(); });
    }
    void runAll() {
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard guard(m_lock);
            // The calls are taken out under the lock but run without it: one that posts again
            // would otherwise block on the same mutex. Anything posted meanwhile waits for the
            // next runAll.
            calls.swap(m_calls);
        }
        for (auto& call : calls)
            call();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::vector<std::function<void()>> m_calls;
};

TEST(PageWorker, TheViewKeepsItsImageUntilTheCompletionCall) {
    PageDocument doc;
    Receiver receiver;
    HeldBack ui;
    doc.pages.setNotifyObject(&receiver);
    doc.pages.setWorkerExecutor(ui.executor());
    doc.pages.replaceWithImage(bigPage());
    // Kept to show later that the very same image object is still in place while the work is
    // pending.
    CxImage* painted = doc.pages.getCurrentImage();
    // Discards the hints from setting up the page, so that those read below come from the worker's
    // completion alone.
    doc.takeHints();

    ASSERT_TRUE(doc.pages.startWorker(fax::cmdid::PAGE_ROTATE_RIGHT));
    EXPECT_TRUE(doc.pages.isBusy());
    // The set counts as modified from the start of the work, not from its completion.
    EXPECT_TRUE(doc.pages.isModified());
    EXPECT_FALSE(doc.pages.startWorker(fax::cmdid::PAGE_MIRROR)) << "one at a time";
    // The worker has done all it will; until its end is handled here, the image the view
    // paints is untouched.
    ASSERT_TRUE(ui.waitPosted());
    // Busy lasts until the completion is handled on this thread, even though the worker has
    // already posted its end.
    EXPECT_TRUE(doc.pages.isBusy());
    EXPECT_EQ(doc.pages.getCurrentImage(), painted);
    EXPECT_EQ(painted->GetWidth(), 1600);
    EXPECT_EQ(painted->GetHeight(), 1200);
    EXPECT_EQ(topDown(*painted, 0, 0), 0xff0000u);
    EXPECT_EQ(topDown(*painted, 1599, 0), 0u);
    EXPECT_TRUE(doc.takeHints().empty());
    EXPECT_TRUE(receiver.pageSets.empty());

    ui.runAll();
    EXPECT_EQ(receiver.pageSets, (std::vector<CTIFFPageSet*>{&doc.pages}));
    EXPECT_FALSE(doc.pages.isBusy());
    // Exactly one redraw hint comes with the completion, and none came before it.
    EXPECT_EQ(doc.takeHints(), (std::vector<Hint>{{PAGE_HINT_REDRAW, -1}}));
    const CxImage& turned = *doc.pages.getCurrentImage();
    EXPECT_EQ(turned.GetWidth(), 1200);
    EXPECT_EQ(turned.GetHeight(), 1600);
    // The turn swaps the resolutions together with the sides: 1600 x 1200 at 200 x 100 dpi becomes
    // 1200 x 1600 at 100 x 200.
    EXPECT_EQ(turned.GetXDPI(), 100);
    EXPECT_EQ(turned.GetYDPI(), 200);
    // A right turn sends the top-left pixel to the top-right corner, column 1200 - 1 = 1199.
    EXPECT_EQ(topDown(turned, 1199, 0), 0xff0000u) << "turned to the right";
    EXPECT_EQ(doc.pages.getWorkerOp(), fax::cmdid::PAGE_ROTATE_RIGHT);
}

TEST(PageWorker, EachTransformation) {
    struct Row {
        const char* name;
        unsigned id;
        int width;
        CPoint red;  // where the top-left pixel went
    };
    // The page is 40 x 30. A quarter turn makes it 30 wide and 40 high, so the red corner goes to
    // (0, 39) on the left turn and (29, 0) on the right one. An unknown command still runs to its
    // completion and marks the set modified, but leaves the pixels where they were.
    const Row rows[] = {
        {"Left", fax::cmdid::PAGE_ROTATE_LEFT, 30, {0, 39}},
        {"Right", fax::cmdid::PAGE_ROTATE_RIGHT, 30, {29, 0}},
        {"Half", fax::cmdid::PAGE_ROTATE_180, 40, {39, 29}},
        {"Mirror", fax::cmdid::PAGE_MIRROR, 40, {39, 0}},
        {"Unknown", 1234, 40, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageDocument doc;
        Receiver receiver;
        doc.pages.setNotifyObject(&receiver);
        doc.pages.replaceWithImage(bigPage(40, 30));
        ASSERT_TRUE(doc.pages.startWorker(row.id));
        // Without an executor set by the test, the completion arrives through the event loop,
        // which this wait keeps running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.pageSets.empty(); }, 30000));
        const CxImage& page = *doc.pages.getCurrentImage();
        EXPECT_EQ(page.GetWidth(), row.width);
        EXPECT_EQ(topDown(page, row.red.x, row.red.y), 0xff0000u);
        EXPECT_TRUE(doc.pages.isModified());
    }

    {
        SCOPED_TRACE("OneBitPage");
        PageDocument doc;
        Receiver receiver;
        doc.pages.setNotifyObject(&receiver);
        doc.pages.replaceWithImage(whitePage(40, 30));
        // Four black pixels, (0, 0) to (3, 0). On a page 30 high the right turn maps (x, y) to (29
        // - y, x), so the line's far end lands on (29, 3).
        CFaxLinePostil(0, 0, 3, 0).drawTo(doc.pages.getCurrentImage());
        ASSERT_TRUE(doc.pages.startWorker(fax::cmdid::PAGE_ROTATE_RIGHT));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.pageSets.empty(); }, 30000));
        const CxImage& page = *doc.pages.getCurrentImage();
        EXPECT_EQ(page.GetBpp(), 1) << "fax pages stay one bit";
        EXPECT_EQ(blackCount(page), 4);
        EXPECT_TRUE(isBlack(page, 29, 3));
    }

    PageDocument doc;
    Receiver receiver;
    doc.pages.setNotifyObject(&receiver);
    auto grey = std::make_unique<CxImage>(8, 2, 8, CXIMAGE_FORMAT_GIF);
    // Eight greys from 0 to 224 in steps of 32, written to the bottom row, which is row 1 counted
    // from the top.
    for (int x = 0; x < 8; ++x)
        grey->SetPixelColor(x, 0, qRgb(x * 32, x * 32, x * 32));
    doc.pages.replaceWithImage(std::move(grey));
    ASSERT_TRUE(doc.pages.startWorker(fax::cmdid::STAMP_BLACK_WHITE));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.pageSets.empty(); }, 30000));
    const CxImage& mono = *doc.pages.getCurrentImage();
    EXPECT_EQ(mono.GetBpp(), 1);
    EXPECT_FALSE(mono.AlphaPaletteIsValid());
    // The cut falls between 96 and 128: columns 0 to 3 turn black and columns 4 to 7 white.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(isBlack(mono, x, 1), x < 4) << x;
}

TEST(PageWorker, TheQuestionIsAskedBeforeTheWorkerStarts) {
    struct Row {
        const char* name;
        bool annotated;
        bool answer;
        bool asked;
        bool turned;
    };
    const Row rows[] = {
        {"NoAnnotationsNoQuestion", false, false, false, true},
        {"Yes", true, true, true, true},
        {"No", true, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PageDocument doc;
        Receiver receiver;
        doc.pages.setNotifyObject(&receiver);
        doc.pages.replaceWithImage(bigPage(40, 30));
        ShiftedView view;
        if (row.annotated)
            doc.pages.createRect(&view, 1, 2, 5, 6, CFaxRectPostil::RECT_SOLID);
        int asked = 0;
        // The question is put inside startWorker, on the user-interface thread, so the count is
        // already final when startWorker returns.
        doc.pages.setConfirm([&](unsigned id) {
            ++asked;
            EXPECT_EQ(id, 2424u);
            EXPECT_FALSE(doc.pages.isBusy()) << "asked before the worker starts";
            EXPECT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
            return row.answer;
        });
        // Starting succeeds even when the answer is no: the completion still arrives and the set
        // is marked modified, but the page keeps its width of 40.
        ASSERT_TRUE(doc.pages.startWorker(fax::cmdid::PAGE_ROTATE_LEFT));
        EXPECT_EQ(asked, row.asked ? 1 : 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver.pageSets.empty(); }, 30000));
        EXPECT_EQ(doc.pages.getCurrentImage()->GetWidth(), row.turned ? 30 : 40);
        EXPECT_TRUE(doc.pages.isModified());
        if (row.annotated) {
            // The page turns beneath the annotation, whose rectangle is not turned with it.
            CRect r;
            doc.pages.getCurrentPageData()->postils.at(0)->getRect(&r);
            EXPECT_EQ(r, (CRect{1, 2, 5, 6})) << "annotations keep their page coordinates";
        }
    }
}

TEST(PageWorker, ALoadStopsAndJoinsTheWorkerAndNoResultArrives) {
    const std::string other = (std::filesystem::current_path() / "other.png").string();
    // The sides differ, so a late turn applied to the loaded page would show as a width of 34
    // instead of 12.
    QImage small(12, 34, QImage::Format_RGB32);
    small.fill(Qt::white);
    ASSERT_TRUE(small.save(QString::fromStdString(other), "png"));

    // Repeated because the load meets the worker at a different point of its work each time.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        PageDocument doc;
        Receiver receiver;
        doc.pages.setNotifyObject(&receiver);
        doc.pages.replaceWithImage(bigPage());
        ASSERT_TRUE(doc.pages.startWorker(fax::cmdid::PAGE_ROTATE_LEFT));
        ASSERT_TRUE(doc.pages.loadFile(other));
        // Checked before any event is processed: the load itself has ended the work, without help
        // from the event loop.
        EXPECT_FALSE(doc.pages.isBusy());
        drainEvents();
        EXPECT_TRUE(receiver.pageSets.empty());
        ASSERT_EQ(doc.pages.getPageCount(), 1);
        EXPECT_EQ(doc.pages.getCurrentImage()->GetWidth(), 12) << "the loaded page stays as read";
    }
}

TEST(PageWorker, NoResultReachesAPageSetThatIsGone) {
    // Declared outside the loop, so it outlives every page set and would still be there to record
    // a late completion.
    Receiver receiver;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        {
            PageDocument doc;
            doc.pages.setNotifyObject(&receiver);
            // Small pages are mostly done, their result queued, before the set goes; large
            // ones are stopped on the way.
            doc.pages.replaceWithImage(round % 2 ? bigPage(40, 30) : bigPage());
            ASSERT_TRUE(doc.pages.startWorker(round % 2 ? fax::cmdid::PAGE_MIRROR
                                                        : fax::cmdid::PAGE_ROTATE_180));
        }
        // The document went at the end of the block above. A completion left in the queue would be
        // delivered now.
        drainEvents();
        EXPECT_TRUE(receiver.pageSets.empty());
    }
}

}  // namespace
