// Sending a fax draft through a private CUPS: the text and the attachments are printed to the fax
// printer's queue, the fax printer object names each job's file to the editor, the fax engine
// joins them and the result reaches the send sheet. The part of the backend and the job notifier
// (a captured job becomes the printer's page file) is played by the test.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <filesystem>
#include <set>
#include <string>

#include "common/faxapputils.h"
#include "desk/compose/drafteditdoc.h"
#include "desk/compose/drafteditframe.h"
#include "desk/frame/mainframe.h"
#include "ifaxpress.h"
#include "platform/resourcechain.h"
#include "print/render/faxrenderhelper.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/common/pagetools.h"
#include "tests/desk/deskclient.h"
#include "tests/peers/cupsserver.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFaxQueue = "OrvexPrinter200";
constexpr const char* kUserQueue = "OfficeLaser";

// What the send sheets were handed: the frame deletes its sheets itself.
struct Handed {
    QStringList files;       // page files and attachments, in the order given
    std::vector<int> pages;  // fax pages of each when it was handed
};

// The send sheet as the main frame drives it.
class RecordingSheet : public ISendSheet {
public:
    explicit RecordingSheet(Handed& handed) : m_handed(handed) {}
    QWidget* widget() override { return &m_widget; }
    void addAttachment(const QString& file) override { take(file); }
    void addPageFile(const QString& file) override { take(file); }
    void loadDraft(IFaxFile*, const QString&) override {}
    void setDraftRecord(IFaxFile*) override {}
    IFaxFile* draftRecord() const override { return nullptr; }

private:
    void take(const QString& file) {
        m_handed.files << file;
        m_handed.pages.push_back(static_cast<int>(pagetools::tiffdump(file.toStdString()).size()));
    }
    Handed& m_handed;
    QWidget m_widget;
};

struct DraftSending : ::testing::Test {
    void SetUp() override {
        SKIP_WITHOUT_PEER(faxtest::CupsServer::unavailableReason());
        ASSERT_FALSE(dir.path().empty());
        fs::permissions(dir.path(), fs::perms::all);
        jobs = dir / "jobs";
        std::string error;
        ASSERT_TRUE(cups.start(&error)) << error;
        ASSERT_TRUE(cups.addCaptureBackend(jobs, "$PRINTER-$1.pdf", &error)) << error;
        for (const char* queue : {kFaxQueue, kUserQueue})
            ASSERT_EQ(pagetools::run({"lpadmin", "-p", queue, "-E", "-v", "capture:/jobs"}), 0);
        ASSERT_EQ(pagetools::run({"lpadmin", "-d", kUserQueue}), 0);
        // PDF files have a program on this desktop; other types have none.
        const fs::path home = std::getenv("HOME");
        fax::test::writeFile(home / ".local/share/applications/faxtest-viewer.desktop",
                             "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\n"
                             "MimeType=application/pdf;\n");
        fax::test::writeFile(fs::path(std::getenv("XDG_CONFIG_HOME")) / "mimeapps.list",
                             "[Default Applications]\napplication/pdf=faxtest-viewer.desktop\n");

        LinkDraftEditor([this] { return client.app().getDraftTemplate(); });
        {
            fax::test::ModalAnswerer answerer;
            ASSERT_TRUE(client.start());
        }
        // The server link hands a document to the send sheet only when it has a server.
        ASSERT_NE(fax::test::addUnreachableServer(), nullptr);
        faxWindowLinks().sendSheet = [this](std::unique_ptr<IFaxFile>&, IFaxFolder*, QWidget*,
                                            std::function<void()>) -> ISendSheet* {
            ++sheets;
            return new RecordingSheet(handed);
        };
        CDraftEditDoc::setTryInterval(200);
        // The backend and the notifier: each captured job becomes a page file the fax printer
        // names to its listener.
        QObject::connect(&notifier, &QTimer::timeout, [this] {
            if (!deliver || !fs::exists(jobs))
                return;
            for (const auto& e : fs::directory_iterator(jobs)) {
                const std::string name = e.path().filename().string();
                if (!name.starts_with(std::string(kFaxQueue) + "-") ||
                    e.path().extension() != ".pdf" || seen.count(name) || e.file_size() == 0)
                    continue;
                // Fax pages of the job, as the notifier makes them (a job still being written
                // is taken at a later look).
                IFaxPress* press = FaxRenderHelper::GetFaxPress("", "", nullptr, 0);
                const fs::path page = dir / ("page-" + e.path().stem().string() + ".tif");
                if (!press->submitToEngine(e.path().string(), page.string()))
                    continue;
                seen.insert(name);
                printed.push_back(page.string());
                press->getListener()->onPrinterEvent(IFaxPress::IPrinterListener::kPageFile,
                                                     page.string());
            }
        });
        notifier.start(50);
    }
    void TearDown() override {
        notifier.stop();
        if (auto* drafts = client.app().getDraftTemplate())
            drafts->CloseAllDocuments(false);
        client.quit();
        CDraftEditDoc::setTryInterval(1000);
        cups.stop();
    }

    CDraftEditDoc* newDraft(const QString& text, const QStringList& attachments) {
        faxWindowLinks().openDraftEditor(nullptr, {});
        auto* doc =
            dynamic_cast<CDraftEditDoc*>(client.app().getDraftTemplate()->GetDocuments().back());
        if (doc) {
            doc->text()->setPlainText(text);
            doc->setAttachments(attachments);
        }
        return doc;
    }
    CDraftEditView* editorOf(CDraftEditDoc* doc) {
        for (CView* view : doc->GetViews())
            if (auto* editor = dynamic_cast<CDraftEditView*>(view))
                return editor;
        return nullptr;
    }
    std::string defaultQueue() {
        std::string out;
        pagetools::run({"lpstat", "-d"}, &out);
        return out;
    }
    std::string pdfFile(const std::string& name, int pages) {
        const fs::path path = dir / name;
        pagetools::makePdf(path.string(), pages);
        return path.string();
    }
    std::string textFile(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        fax::test::writeFile(path, text);
        return path.string();
    }
    // After every send: the user's default queue is untouched, and the main frame hears the
    // fax printer again.
    void expectRoadGivenBack() {
        EXPECT_NE(defaultQueue().find(kUserQueue), std::string::npos) << defaultQueue();
        IFaxPress* press = FaxRenderHelper::GetFaxPress("", "", nullptr, 0);
        ASSERT_NE(press, nullptr);
        QSignalSpy later(client.frame(), &CMainFrame::printedJobReceived);
        const fs::path job = dir / "later.tif";
        pagetools::writeTiff(job.string(), {pagetools::FixturePage()});
        press->getListener()->onPrinterEvent(IFaxPress::IPrinterListener::kPageFile, job.string());
        EXPECT_EQ(later.count(), 1);
    }

    fax::test::TestDirectory dir;
    fs::path jobs;
    faxtest::CupsServer cups;
    fax::test::Client client{{}, fax::test::Client::LocalStore};
    int sheets = 0;
    Handed handed;
    QTimer notifier;
    bool deliver = true;
    std::set<std::string> seen;
    std::vector<std::string> printed;
};

TEST_F(DraftSending, TextOnlyBecomesTheFaxFile) {
    CDraftEditDoc* doc = newDraft("Dear sir,\nthe offer follows.", {});
    ASSERT_NE(doc, nullptr);
    CDraftEditView* editor = editorOf(doc);
    fax::test::ModalAnswerer boxes;
    editor->send();
    EXPECT_TRUE(boxes.messages.isEmpty()) << boxes.messages.join('|').toStdString();
    ASSERT_EQ(printed.size(), 1u);
    ASSERT_EQ(sheets, 1);
    ASSERT_EQ(handed.files.size(), 1);
    EXPECT_EQ(handed.pages, std::vector<int>{1});
    // The sheet keeps the fax file in the spool folder; the printed files are gone.
    EXPECT_EQ(fs::path(handed.files[0].toStdString()).parent_path(),
              fs::path(CFaxAppUtils::getLocalSpoolDir()).parent_path());
    // The sources were the text's page file alone; it and the engine's output are gone.
    EXPECT_FALSE(fs::exists(printed[0]));
    EXPECT_FALSE(fs::exists(printed[0] + ".tif"));
    expectRoadGivenBack();
}

TEST_F(DraftSending, AttachmentsOnlyAreJoinedInOrder) {
    const std::string one = pdfFile("one.pdf", 1);
    const std::string two = pdfFile("Two.PDF", 2);
    CDraftEditDoc* doc = newDraft("", {QString::fromStdString(one), QString::fromStdString(two)});
    fax::test::ModalAnswerer boxes;
    editorOf(doc)->send();
    EXPECT_TRUE(boxes.messages.isEmpty()) << boxes.messages.join('|').toStdString();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(doc->getPageFiles(), (QStringList{QString::fromStdString(printed[0]),
                                                QString::fromStdString(printed[1])}));
    ASSERT_EQ(sheets, 1);
    ASSERT_EQ(handed.pages.size(), 1u);
    EXPECT_EQ(handed.pages[0], 3);
    // Named after the first attachment's page file.
    EXPECT_TRUE(fs::path(handed.files[0].toStdString())
                    .filename()
                    .string()
                    .starts_with(fs::path(printed[0]).stem().string()))
        << handed.files[0].toStdString();
    for (const std::string& page : printed)
        EXPECT_FALSE(fs::exists(page));
    expectRoadGivenBack();
}

TEST_F(DraftSending, AnAttachmentNoProgramPrintsIsLeftOut) {
    const std::string text = pdfFile("note.pdf", 1);
    const std::string odd = textFile("data.xyz", std::string("\x01\x02\x03\xff", 4));
    CDraftEditDoc* doc =
        newDraft("cover text", {QString::fromStdString(odd), QString::fromStdString(text)});
    fax::test::ModalAnswerer boxes;
    editorOf(doc)->send();
    ASSERT_EQ(boxes.messages.size(), 1) << boxes.messages.join('|').toStdString();
    EXPECT_EQ(boxes.messages[0],
              QString::fromStdString(odd) + QString::fromStdString(fax::platform::loadString(
                                                fax::strid::FILE_CONVERSION_FAILED)));
    EXPECT_EQ(doc->getPageFiles().value(0), QString());
    ASSERT_EQ(sheets, 1);
    EXPECT_EQ(handed.pages, std::vector<int>{2});  // the text and the note
    expectRoadGivenBack();
}

TEST_F(DraftSending, APrintThatNeverReturnsEndsTheSend) {
    deliver = false;
    const std::string text = pdfFile("late.pdf", 1);
    CDraftEditDoc* doc = newDraft("body", {QString::fromStdString(text)});
    fax::test::ModalAnswerer boxes;
    editorOf(doc)->send();
    ASSERT_EQ(boxes.messages.size(), 1) << boxes.messages.join('|').toStdString();
    EXPECT_EQ(boxes.messages[0],
              QString::fromStdString(text) + "\n" +
                  QString::fromStdString(fax::platform::loadString(fax::strid::PRINT_FAILED)));
    EXPECT_EQ(sheets, 0);
    expectRoadGivenBack();
}

TEST_F(DraftSending, NothingToSendSaysSo) {
    CDraftEditDoc* doc = newDraft("", {});
    fax::test::ModalAnswerer boxes;
    editorOf(doc)->send();
    EXPECT_EQ(boxes.messages, QStringList{QString::fromStdString(
                                  fax::platform::loadString(fax::strid::NOTHING_TO_SEND))});
    EXPECT_EQ(sheets, 0);
    expectRoadGivenBack();
}

}  // namespace
