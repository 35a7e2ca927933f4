#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/printpipe/printpipe.h"
#include "print/render/faxmsggetdlg.h"
#include "print/render/faxrenderhelper.h"
#include "print/render/spooltotiff.h"
#include "tests/common/pagetools.h"
#include "tests/render/emfspool.h"
#include "tests/support/testfiles.h"

using fax::platform::kPrintPipeFileFailed;
using fax::platform::kPrintPipeFileReady;
using fax::platform::kPrintPipeProbe;
using fax::platform::makePrintPipeData;
using fax::platform::PrintPipeSend;

namespace {

// The user-interface thread of these tests: calls posted by the fax printer object wait here
// until the test runs them.
class UiQueue {
public:
    void post(std::function<void()> fn) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_calls.push_back(std::move(fn));
        }
        m_posted.notify_all();
    }

    // Runs posted calls until `done` holds; false after five seconds without it.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            std::unique_lock<std::mutex> lock(m_lock);
            if (!m_posted.wait_until(lock, end, [&] { return !m_calls.empty(); }))
                return done();
            auto fn = std::move(m_calls.front());
            m_calls.pop_front();
            lock.unlock();
            fn();
        }
        return true;
    }

    // Waits until a call is posted, without running it.
    bool waitPosted() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_posted.wait_for(lock, std::chrono::seconds(5), [&] { return !m_calls.empty(); });
    }

    void runAll() {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            calls.swap(m_calls);
        }
        for (auto& fn : calls)
            fn();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_calls;
};

struct RecordingListener : IFaxPress::IPrinterListener {
    virtual ~RecordingListener() = default;
    int onPrinterEvent(int kind, const std::string& text) override {
        events.emplace_back(kind, text);
        return 1;
    }
    std::vector<std::pair<int, std::string>> events;
};

class FaxPressTest : public ::testing::Test {
protected:
    void SetUp() override {
        FaxRenderHelper::SetUiExecutor([this](std::function<void()> fn) { ui.post(fn); });
        dir = fax::platform::userRuntimeDir();
        ASSERT_FALSE(dir.empty());
        attachList = dir + "/att.re";
        std::filesystem::remove(attachList);
    }
    void TearDown() override {
        FaxRenderHelper::ClearPrinter();
        FaxRenderHelper::SetUiExecutor(nullptr);
        std::filesystem::remove(attachList);
    }

    IFaxPress* makePress(const std::string& pipePrinter = "OrvexPrinter200") {
        return FaxRenderHelper::GetFaxPress("OrvexPrinter100", pipePrinter, &frame, 193);
    }

    std::string socketPath(const std::string& printer = "OrvexPrinter200") {
        return fax::platform::printPipeSocketPath(fax::platform::userName(), printer);
    }

    PrintPipeSend send(int type, const std::string& path) {
        return fax::platform::sendPrintPipeMessage(
            socketPath(), makePrintPipeData(type, path, "OrvexPrinter200"));
    }

    UiQueue ui;
    RecordingListener frame;
    std::string dir;
    std::string attachList;
};

TEST_F(FaxPressTest, OneObjectWhoseListenersFallBackToTheDefault) {
    EXPECT_EQ(FaxRenderHelper::ClearPrinter(), 1);
    IFaxPress* press = makePress();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->getListener(), &frame);

    // Later calls reach the same object; their arguments change nothing.
    RecordingListener other;
    EXPECT_EQ(FaxRenderHelper::GetFaxPress("", "", nullptr, 0), press);
    EXPECT_EQ(FaxRenderHelper::GetFaxPress("x", "y", &other, 7), press);
    EXPECT_EQ(press->getListener(), &frame);
    EXPECT_TRUE(std::filesystem::exists(socketPath()));
    EXPECT_FALSE(std::filesystem::exists(socketPath("y")));

    press->setListener(&other);
    EXPECT_EQ(press->getListener(), &other);
    press->setListener(nullptr);
    EXPECT_EQ(press->getListener(), &frame);

    FaxRenderHelper::HideProgress();
    EXPECT_EQ(FaxRenderHelper::ClearPrinter(), 1);
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
    EXPECT_EQ(send(kPrintPipeFileReady, "/tmp/a.tif"), PrintPipeSend::NoInstance);
    // A new object takes its own arguments.
    EXPECT_EQ(FaxRenderHelper::GetFaxPress("", "", &other, 0)->getListener(), &other);
}

TEST_F(FaxPressTest, AttachListKeepsOneLinePerCallInOrder) {
    IFaxPress* press = makePress("");
    EXPECT_EQ(press->writeAttachList(0, "/home/a/one.tif"), 1);
    EXPECT_EQ(press->writeAttachList(5, "/home/a/二.tif"), 1);
    EXPECT_EQ(fax::test::readFile(attachList), "/home/a/one.tif\r\n/home/a/二.tif\r\n");
}

TEST_F(FaxPressTest, EngineConvertsThroughTheRegisteredHandle) {
    IFaxPress* press = makePress("");
    const std::string pdf = dir + "/doc.pdf";
    const std::string tif = dir + "/doc.tif";
    pagetools::makePdf(pdf, 2);
    EXPECT_EQ(press->submitToEngine(pdf, tif), 1);
    EXPECT_EQ(pagetools::tiffdump(tif).size(), 2u);
    EXPECT_EQ(press->submitToEngine(dir + "/missing.pdf", tif), 0);

    // Documents joined by "+": one file, the pages in that order; empty names are skipped and
    // one missing document makes nothing (the target stays as it was).
    const std::string one = dir + "/one.pdf";
    pagetools::makePdf(one, 1);
    const std::string joined = dir + "/joined.tif";
    EXPECT_EQ(press->submitToEngine(pdf + "+" + one, joined), 1);
    EXPECT_EQ(pagetools::tiffdump(joined).size(), 3u);
    EXPECT_EQ(press->submitToEngine("+" + one + "++" + pdf, joined), 1);
    EXPECT_EQ(pagetools::tiffdump(joined).size(), 3u);
    EXPECT_EQ(press->submitToEngine(one + "+" + dir + "/missing.pdf", joined), 0);
    EXPECT_EQ(pagetools::tiffdump(joined).size(), 3u);
    EXPECT_EQ(press->submitToEngine("+", joined), 0);
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST_F(FaxPressTest, SocketJobsReachTheListenerOnTheUiThread) {
    makePress();
    // A spool file of a CUPS job (a PDF) named in upper case.
    const std::string spool = dir + "/FAX20261217101500_3.SPL";
    pagetools::makePdf(spool, 2);
    const std::string page = dir + "/page.tif";
    pagetools::writeTiff(page, {pagetools::FixturePage()});

    struct Row {
        const char* name;
        int type;
        std::string path;
        std::string listenerText;  // empty: no listener call
    } rows[] = {
        {"ignored_probe", kPrintPipeProbe, page, ""},
        {"ignored_type_3", 3, page, ""},
        {"page_file_unchanged", kPrintPipeFileReady, page, page},
        {"spool_file_converted", kPrintPipeFileReady, spool, dir + "/FAX20261217101500_3.tif"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame.events.clear();
        std::filesystem::remove(attachList);
        ASSERT_EQ(send(row.type, row.path), PrintPipeSend::Sent);
        if (row.listenerText.empty()) {
            // The next job shows that this message has been read and dropped.
            ASSERT_EQ(send(kPrintPipeFileReady, page), PrintPipeSend::Sent);
            ASSERT_TRUE(ui.pumpUntil([&] { return !frame.events.empty(); }));
            EXPECT_EQ(frame.events, (std::vector<std::pair<int, std::string>>{
                                        {IFaxPress::IPrinterListener::kPageFile, page}}));
            continue;
        }
        ASSERT_TRUE(ui.pumpUntil([&] { return !frame.events.empty(); }));
        EXPECT_EQ(frame.events, (std::vector<std::pair<int, std::string>>{
                                    {IFaxPress::IPrinterListener::kPageFile, row.listenerText}}));
        // The list of printed files holds the path as it came.
        EXPECT_EQ(fax::test::readFile(attachList), row.path + "\r\n");
    }
    // The spool file stays beside the fax pages made from it.
    EXPECT_TRUE(std::filesystem::exists(spool));
    const auto pages = pagetools::tiffdump(dir + "/FAX20261217101500_3.tif");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, 1728);
    EXPECT_NEAR(pages[0].yres, 196, 1);
}

// A spool file is made into its page file on the socket's reader: the user-interface thread is
// asked only once the page file is there. A job that cannot be converted reaches the listener
// as the reason, and its spool file stays.
TEST_F(FaxPressTest, SpoolFilesAreConvertedBeforeTheUiThreadIsAsked) {
    makePress();
    const std::string spool = dir + "/FAX20261217101500_4.spl";
    const std::string tiff = dir + "/FAX20261217101500_4.tif";
    std::filesystem::remove(tiff);
    pagetools::makePdf(spool, 1);
    ASSERT_EQ(send(kPrintPipeFileReady, spool), PrintPipeSend::Sent);
    ASSERT_TRUE(ui.waitPosted());
    EXPECT_EQ(pagetools::tiffdump(tiff).size(), 1u);
    ASSERT_TRUE(ui.pumpUntil([&] { return !frame.events.empty(); }));
    EXPECT_EQ(
        frame.events,
        (std::vector<std::pair<int, std::string>>{{IFaxPress::IPrinterListener::kPageFile, tiff}}));

    frame.events.clear();
    const std::string bad = dir + "/FAX20261217101500_5.spl";
    fax::test::writeFile(bad, "not a print job");
    ASSERT_EQ(send(kPrintPipeFileReady, bad), PrintPipeSend::Sent);
    ASSERT_TRUE(ui.pumpUntil([&] { return !frame.events.empty(); }));
    ASSERT_EQ(frame.events.size(), 1u);
    EXPECT_EQ(frame.events[0].first, IFaxPress::IPrinterListener::kJobFailed);
    EXPECT_NE(frame.events[0].second.find(bad), std::string::npos) << frame.events[0].second;
    EXPECT_FALSE(std::filesystem::exists(dir + "/FAX20261217101500_5.tif"));
    EXPECT_TRUE(std::filesystem::exists(bad));

    // A job its notifier could not convert is reported as it came, not converted again.
    frame.events.clear();
    std::filesystem::remove(tiff);
    ASSERT_EQ(send(kPrintPipeFileFailed, spool), PrintPipeSend::Sent);
    ASSERT_TRUE(ui.pumpUntil([&] { return !frame.events.empty(); }));
    EXPECT_EQ(frame.events,
              (std::vector<std::pair<int, std::string>>{
                  {IFaxPress::IPrinterListener::kJobFailed, printedJobFailure(spool)}}));
    EXPECT_FALSE(std::filesystem::exists(tiff));
    for (const std::string& file : {spool, tiff, bad})
        std::filesystem::remove(file);
}

TEST_F(FaxPressTest, TwoNotifiersOneAfterTheOtherAreBothServed) {
    IFaxPress* press = makePress();
    RecordingListener editor;
    press->setListener(&editor);
    ASSERT_EQ(send(kPrintPipeFileReady, "/tmp/first.tif"), PrintPipeSend::Sent);
    ASSERT_EQ(send(kPrintPipeFileReady, "/tmp/second.tif"), PrintPipeSend::Sent);
    ASSERT_TRUE(ui.pumpUntil([&] { return editor.events.size() == 2; }));
    std::vector<std::string> texts = {editor.events[0].second, editor.events[1].second};
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"/tmp/first.tif", "/tmp/second.tif"}));
    EXPECT_TRUE(frame.events.empty());
}

TEST_F(FaxPressTest, ClearPrinterEndsAJobStillWaitingForTheUiThread) {
    makePress();
    ASSERT_EQ(send(kPrintPipeFileReady, "/tmp/late.tif"), PrintPipeSend::Sent);
    ASSERT_TRUE(ui.waitPosted());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(FaxRenderHelper::ClearPrinter(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // The call posted before the clear finds no receiver any more.
    ui.runAll();
    EXPECT_TRUE(frame.events.empty());
}

// Ending the fax printer object stops a conversion under way: the page drawing program is
// killed rather than left to run out its time while the caller waits.
TEST_F(FaxPressTest, EndingThePressStopsAConversionUnderWay) {
    const std::filesystem::path root = std::filesystem::path(dir) / "slowroot";
    const std::string marks = dir + "/slowpage.marks";
    std::filesystem::remove(marks);
    std::filesystem::create_directories(root / "bin");
    fax::test::writeFile((root / "bin/FaxEmfPage").string(),
                         "#!/bin/sh\necho started >> '" + marks +
                             "'\nsleep 20 </dev/null >/dev/null 2>&1\necho slept >> '" + marks +
                             "'\n");
    std::filesystem::permissions(root / "bin/FaxEmfPage", std::filesystem::perms::owner_all);
    const std::string spool = dir + "/FAX20261217101500_6.spl";
    const std::string page =
        emfspool::EmfPage(21590, 27940, 200).fillRect(200, 200, 600, 400).bytes();
    fax::test::writeFile(spool, emfspool::spoolFile({page}));
    fax::platform::setInstallRootOverride(root.string());
    makePress();
    ASSERT_EQ(send(fax::platform::kPrintPipeFileReady, spool), PrintPipeSend::Sent);
    bool started = false;
    for (int k = 0; k < 500 && !started; ++k) {
        started = fax::test::readFile(marks) == "started\n";
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(started);
    FaxRenderHelper::ClearPrinter();
    fax::platform::setInstallRootOverride("");
    EXPECT_EQ(fax::test::readFile(marks), "started\n");
    EXPECT_TRUE(frame.events.empty());
    ui.runAll();
    EXPECT_TRUE(frame.events.empty());
    std::filesystem::remove_all(root);
    for (const std::string& file : {spool, marks})
        std::filesystem::remove(file);
}

TEST_F(FaxPressTest, EngineNoticesByKind) {
    IFaxPress* press = makePress("");
    // The notice record as the engine delivers it, through the receiver's handler.
    CFaxMsgGetDlg window(press, "", "", nullptr);
    FAX_ENGINE_NOTICE notice;
    std::strcpy(notice.path, "/tmp/engine.tif");
    std::strcpy(notice.text, "正在发送");
    struct Row {
        const char* name;
        unsigned wParam;
        uint16_t kind;
        std::vector<std::pair<int, std::string>> events;
    } rows[] = {
        {"wparam_0_ignored", 0, 0, {}},        {"page_file", 1, 0, {{0, "/tmp/engine.tif"}}},
        {"status_2", 1, 2, {{1, "正在发送"}}}, {"status_3", 1, 3, {{1, "正在发送"}}},
        {"kind_1_ignored", 1, 1, {}},          {"kind_4_ignored", 1, 4, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame.events.clear();
        notice.kind = row.kind;
        EXPECT_EQ(window.OnPrintJob(row.wParam, &notice), 0);
        EXPECT_EQ(frame.events, row.events);
    }
    EXPECT_EQ(window.OnPrintJob(1, nullptr), 0);
    // A path field without its end is read no further than the field.
    std::memset(notice.path, 'p', sizeof(notice.path));
    notice.kind = 0;
    frame.events.clear();
    window.OnPrintJob(1, &notice);
    ASSERT_EQ(frame.events.size(), 1u);
    EXPECT_EQ(frame.events[0].second, std::string(130, 'p'));
}

}  // namespace
