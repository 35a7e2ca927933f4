// The send sheet's advanced and forwarding pages and its drafts, against the scripted appliance
// and the client's own local store.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "desk/compose/senddraftfile.h"
#include "desk/compose/sendoptionbase.h"
#include "desk/compose/sendoptionpages.h"
#include "desk/compose/sendpagepreview.h"
#include "desk/compose/sendsheet.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "desk/viewer/preview/faxrasterg.h"
#include "desk/viewer/preview/previewarea.h"
#include "host/faxhosthelper.h"
#include "ifaxfile.h"
#include "ifaxoptionconfig.h"
#include "ifaxsendfiledata.h"
#include "tests/common/pagetools.h"
#include "tests/desk/deskclient.h"
#include "tests/support/testfiles.h"
#include "vault/faxvaulthelper.h"

namespace fs = std::filesystem;
using fax::test::ApplianceClient;
using fax::test::ModalAnswerer;
using pagetools::FixturePage;

namespace {

// A client logged on as "kim" to a scripted appliance, with an empty send sheet open.
class SendPages : public ::testing::Test {
protected:
    // `sheet` stays null when a step failed or the peer is missing. extra: more scenario keys.
    void open(const std::string& rights, const std::string& extra = "",
              const std::function<void()>& beforeSheet = {}) {
        const std::string config = R"({"srvver": "010402", "accounts": {"kim": {"password": "",
            "rights": ")" + rights +
                                   R"("}}, "listings": {"/recvq/": "", "recvq": ""})" + extra + "}";
        s.logOn(config.c_str(), "kim");
        if (!s.server)
            return;
        if (beforeSheet)
            beforeSheet();
        ASSERT_TRUE(FaxHostHelper::sendBegin("", nullptr, nullptr, nullptr, nullptr))
            << FaxErrorHelper::getErrorMessage();
        sheet = dynamic_cast<CFaxSendSheet*>(s.client.frame()->sendSheet());
        ASSERT_NE(sheet, nullptr);
        spool = CFaxAppUtils::getLocalSpoolDir();
    }
    void TearDown() override { faxWindowLinks().openStampFrameModal = nullptr; }

    template <class Page>
    Page* page() {
        for (Page* p : sheet->findChildren<Page*>())
            return p;
        return nullptr;
    }
    // Opens the page's tab, which builds its form.
    template <class Page>
    Page* show() {
        Page* p = page<Page>();
        if (p)
            sheet->tabs()->setCurrentWidget(p);
        return p;
    }
    QString printed(const std::string& name, std::vector<FixturePage> pages = {FixturePage{}}) {
        const std::string path = spool + name;
        pagetools::writeTiff(path, pages);
        return QString::fromStdString(path);
    }
    IFaxSendFileData* job() { return sheet->context()->getSendData(); }
    bool sheetGone(int ms = 15000) {
        return QTest::qWaitFor([&] { return s.client.frame()->sendSheet() == nullptr; }, ms);
    }

    ApplianceClient s;
    CFaxSendSheet* sheet = nullptr;
    std::string spool;
};

// A job's dial limit above 10 shows and applies as 0; the kill time is the hours times 3600;
// without right 34 the priority is normal and cannot change. A page never opened writes
// nothing.
TEST_F(SendPages, AdvancedPageLimitsAndPriorityWithoutTheRight) {
    open(",8-30,", "", [] {
        IFaxOptionConfig::CFaxSendOptionData options;
        fax::test::options()->getSendOptionData(options);
        options.maxDials = 12;
        options.maxTries = 4;
        fax::test::options()->setSendOptionData(options);
    });
    if (!sheet)
        return;  // failed or skipped, with the reason
    auto* advanced = page<CFaxSendOptionParam>();
    ASSERT_NE(advanced, nullptr);
    job()->setPriorityClass(2);
    const std::int64_t killBefore = job()->getKillTime();
    EXPECT_TRUE(advanced->applyPage());
    EXPECT_EQ(job()->getMaxDials(), 12);
    EXPECT_EQ(job()->getKillTime(), killBefore);
    EXPECT_EQ(job()->getPriorityClass(), 2);

    show<CFaxSendOptionParam>();
    ASSERT_TRUE(advanced->created());
    EXPECT_EQ(advanced->control<QSpinBox>(5264)->value(), 0);
    EXPECT_EQ(advanced->control<QSpinBox>(5267)->value(), 4);
    EXPECT_EQ(advanced->control<QSpinBox>(5308)->value(), 1);
    auto* priority = advanced->control<QComboBox>(5193);
    EXPECT_EQ(priority->currentIndex(), 0);
    EXPECT_FALSE(priority->isEnabled());
    EXPECT_TRUE(advanced->applyPage());
    EXPECT_EQ(job()->getMaxDials(), 0);
    EXPECT_EQ(job()->getMaxTries(), 4);
    EXPECT_EQ(job()->getKillTime(), 3600);
    EXPECT_EQ(job()->getPriorityClass(), 0);
}

// With right 34 the job's priority shows and can change; leaving the page applies it.
TEST_F(SendPages, AdvancedPagePriorityWithTheRight) {
    open(",8-30,8-34,");
    if (!sheet)
        return;  // failed or skipped, with the reason
    job()->setPriorityClass(2);
    auto* advanced = show<CFaxSendOptionParam>();
    ASSERT_NE(advanced, nullptr);
    auto* priority = advanced->control<QComboBox>(5193);
    EXPECT_EQ(priority->currentIndex(), 2);
    EXPECT_TRUE(priority->isEnabled());
    priority->setCurrentIndex(1);
    advanced->control<QSpinBox>(5308)->setValue(3);
    // Leaving the page applies it.
    sheet->tabs()->setCurrentIndex(0);
    EXPECT_EQ(job()->getPriorityClass(), 1);
    EXPECT_EQ(job()->getKillTime(), 3 * 3600);
    advanced->control<QSpinBox>(5308)->setValue(5);
    EXPECT_TRUE(advanced->applyPage());
    EXPECT_EQ(job()->getKillTime(), 5 * 3600);
}

// The line list shows for the appliance's built-in administrator (user id 0) only: with one
// fax port the port groups, with several the groups and then the ports. A job's line that is
// not listed selects the first entry.
struct LineCase {
    const char* name;
    const char* userId;
    const char* modems;
    bool shown;
    std::vector<std::string> values;
};

class SendPagesLines : public SendPages, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SendPagesLines, ForTheBuiltInAdministrator) {
    const LineCase& c = GetParam();
    open(",8-30,", std::string(R"(, "directory": {"users": ["kim:u:)") + c.userId +
                       R"(:0:1:Kim:::"]}, "status": {"groups": ["any", "pbx"], "modems": [)" +
                       c.modems + "]}");
    if (!sheet)
        return;  // failed or skipped, with the reason
    job()->setModem("ttyM9");
    auto* advanced = show<CFaxSendOptionParam>();
    ASSERT_NE(advanced, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return advanced->adminChecked(); }, 15000));
    auto* lines = advanced->control<QComboBox>(5182);
    EXPECT_EQ(lines->isVisibleTo(advanced), c.shown);
    if (!c.shown)
        return;
    EXPECT_EQ(advanced->lines().values, c.values);
    EXPECT_EQ(lines->count(), static_cast<int>(c.values.size()));
    EXPECT_EQ(lines->currentIndex(), 0);
    lines->setCurrentIndex(static_cast<int>(c.values.size()) - 1);
    EXPECT_TRUE(advanced->applyPage());
    EXPECT_EQ(job()->getModem(), c.values.back());
}

const LineCase kLineCases[] = {
    {"OnePort", "0", R"({"device": "ttyM0", "state": "Running and idle"})", true, {"any", "pbx"}},
    {"TwoPorts",
     "0",
     R"({"device": "ttyM0", "state": "Running and idle"},
        {"device": "ttyM1", "state": "Running and idle"})",
     true,
     {"any", "pbx", "ttyM0", "ttyM1"}},
    {"AnOrdinaryUser", "5", R"({"device": "ttyM0", "state": "Running and idle"})", false, {}},
};

INSTANTIATE_TEST_SUITE_P(Lines, SendPagesLines, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Forwarding needs a receiver and a state; a typed state goes into the tagline. The choose
// button has no picker to offer yet and changes nothing.
TEST_F(SendPages, ForwardingNeedsAReceiverAndAState) {
    open(",8-30,8-50,", R"(, "directory": {"users": ["lee:u:7:0:1:李四:::"]})");
    if (!sheet)
        return;  // failed or skipped, with the reason
    QTest::mouseClick(sheet->flowCheck(), Qt::LeftButton);
    auto* flow = dynamic_cast<CFaxSendOptionFlow*>(sheet->flowPage());
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(flow->created());
    EXPECT_EQ(sheet->tabs()->currentWidget(), flow);
    auto* state = flow->control<QComboBox>(5178);
    EXPECT_EQ(state->count(), 4);
    {
        ModalAnswerer any;
        QTest::mouseClick(flow->control<QPushButton>(5072), Qt::LeftButton);
        QTest::qWait(0);
    }
    EXPECT_EQ(flow->values().receiverLogin, "");

    ModalAnswerer ok;
    EXPECT_FALSE(flow->applyPage());  // no receiver
    flow->setValues({"7", "lee", "李四", "", 0});
    EXPECT_EQ(flow->control<QLineEdit>(5298)->text(), "李四");
    state->setEditText("  ");
    EXPECT_FALSE(flow->applyPage());  // no state
    ASSERT_EQ(ok.messages.size(), 2);
    EXPECT_EQ(ok.messages[0], "请填写完内部转发信息后发送");

    state->setEditText("请转交");
    flow->control<QLineEdit>(5335)->setText("急件");
    EXPECT_TRUE(flow->applyPage());
    const IFaxFlowFileData::DEST_DATA* forward = sheet->context()->flowDest();
    EXPECT_EQ(forward->commitText, "7");
    EXPECT_EQ(forward->receiverId, "lee");
    EXPECT_EQ(forward->receiverName, "李四");
    EXPECT_EQ(forward->note, "急件(请转交)");
}

// The cover page stays out of the sheet; made by hand it shows the job's cover fields, enabled
// only with a cover, and writes them back.
TEST_F(SendPages, CoverPageFieldsFollowItsBox) {
    open(",8-30,");
    if (!sheet)
        return;  // failed or skipped, with the reason
    EXPECT_EQ(page<CFaxSendOptionCover>(), nullptr);
    job()->setCover(true);
    job()->setFromCompany("公司");
    job()->setRegarding("报价");
    auto* cover = new CFaxSendOptionCover(*sheet);
    cover->create();
    auto* company = cover->control<QLineEdit>(5226);
    EXPECT_EQ(company->text(), "公司");
    EXPECT_EQ(cover->control<QLineEdit>(5304)->text(), "报价");
    EXPECT_TRUE(company->isEnabled());
    cover->control<QCheckBox>(5163)->setChecked(false);
    EXPECT_FALSE(company->isEnabled());
    EXPECT_FALSE(cover->control<QLineEdit>(5213)->isEnabled());
    cover->control<QLineEdit>(5213)->setText("请回复");
    EXPECT_TRUE(cover->applyPage());
    EXPECT_FALSE(job()->isCover());
    EXPECT_EQ(job()->getComments(), "请回复");
    EXPECT_EQ(job()->getFromCompany(), "公司");
    delete cover;
}

// ---- preview

// Activating the preview with an attachment still to print starts the printing; the merged fax
// shows once its page is back. Before that, fit modes and buttons do nothing.
TEST_F(SendPages, PreviewPrintsFirstAndShowsTheMergedFax) {
    open(",8-30,");
    if (!sheet)
        return;  // failed or skipped, with the reason
    const fs::path letter = fs::current_path() / "letter.txt";
    fax::test::writeFile(letter, "letter");
    sheet->addAttachment(QString::fromStdString(letter.string()));
    sheet->addPageFile(printed("READY.oif"));
    QSignalSpy started(sheet, &CFaxSendSheet::printingStarted);
    auto* button = sheet->findChild<QToolButton*>("c5043");
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    auto* preview = page<CFaxSendPagePreview>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(sheet->tabs()->currentWidget(), preview);
    ASSERT_TRUE(started.wait(10000));
    for (unsigned id : {5083u, 5031u, 5049u, 5046u, 5080u, 5040u, 5055u, 5075u}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(preview->control<QToolButton>(id)->icon().isNull());
    }
    CFaxRasterG* raster = preview->imageWindow()->raster();
    auto* label = preview->form()->findChild<QLabel*>("l5490");
    preview->control<QComboBox>(5225)->setCurrentIndex(2);
    for (unsigned id : {5049u, 5080u, 5055u})
        QTest::mouseClick(preview->control<QToolButton>(id), Qt::LeftButton);
    EXPECT_FALSE(raster->isLoaded());
    EXPECT_TRUE(label->text().isEmpty());
    // Nothing was laid out.
    EXPECT_EQ(raster->geometry().passes(), 0);
    EXPECT_EQ(raster->geometry().fitMode(), CPreviewGeometry::WholePage);

    sheet->addPageFile(printed("LETTER.oif", {FixturePage{}, FixturePage{}}));
    // The pages are merged beside the user interface.
    ASSERT_TRUE(QTest::qWaitFor([raster] { return raster->isLoaded(); }, 15000));
    EXPECT_EQ(label->text(), "第1页,共3页");
    QTest::mouseClick(preview->control<QToolButton>(5049), Qt::LeftButton);
    EXPECT_EQ(label->text(), "第2页,共3页");
    // The page shows a copy; the merged fax stays for sending.
    EXPECT_TRUE(fs::exists(sheet->getPreviewFile().toStdString()));
    EXPECT_TRUE(fs::exists(sheet->mergedFile().toStdString()));

    // The page is in the sheet once.
    sheet->tabs()->setCurrentIndex(0);
    QTest::mouseClick(button, Qt::LeftButton);
    int previews = 0;
    for (int i = 0; i < sheet->tabs()->count(); ++i)
        previews += sheet->tabs()->widget(i) == preview ? 1 : 0;
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(label->text(), "第2页,共3页");  // nothing changed: the shown page stays
}

// ---- drafts

constexpr const char* kBothRights = ",8-30,8-31,8-50,";

std::vector<std::unique_ptr<IFaxFile>> drafts() {
    std::vector<IFaxFile*> files;
    GetFolderFiles(FaxVaultHelper::getDefaultDraftFolder(), "", &files);
    std::vector<std::unique_ptr<IFaxFile>> owned;
    for (IFaxFile* f : files)
        owned.emplace_back(f);
    return owned;
}

// The client of these tests files drafts in a local store of its own; the links are as before
// once the client has gone.
class LocalStoreLinks {
protected:
    LocalStoreLinks() { LinkLocalStore(); }
    ~LocalStoreLinks() { faxLibraryLinks() = m_before; }

private:
    FaxLibraryLinks m_before = faxLibraryLinks();
};

class SendDrafts : public LocalStoreLinks, public SendPages {
protected:
    void addDest(const std::string& number, const std::string& receiver,
                 const std::string& company = "") {
        IFaxSendFileData::DEST_DATA d;
        d.number = number;
        d.receiver = receiver;
        d.company = company;
        job()->addDest(d);
    }
    void save() { QTest::mouseClick(sheet->findChild<QToolButton*>("c5035"), Qt::LeftButton); }
    // Opens the stored draft in a fresh sheet, as the shell does for a record of the drafts.
    bool reopen(IFaxFile* record) {
        std::string local;
        if (!GetLocalFaxFile(record, local))
            return false;
        s.client.frame()->newSendSheet(record, local);
        sheet = dynamic_cast<CFaxSendSheet*>(s.client.frame()->sendSheet());
        return sheet != nullptr;
    }
};

// A saved draft becomes a record of the draft folder; reopened it brings back destinations,
// attachments (a fax page as a ready page), remarks and the forwarding page once; saved again
// it rewrites the same record.
TEST_F(SendDrafts, SavedReopenedAndSavedAgain) {
    open(kBothRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    const std::size_t before = drafts().size();
    const QString page = printed("DRAFT1.oif");
    sheet->addPageFile(page);
    const fs::path memo = fs::current_path() / "memo.txt";
    fax::test::writeFile(memo, "memo");
    sheet->addAttachment(QString::fromStdString(memo.string()));
    addDest("0105551234", "王五", "公司");
    addDest("777", "");
    sheet->recipientsPage()->control<QLineEdit>(5255)->setText("季度报告");
    QTest::mouseClick(sheet->flowCheck(), Qt::LeftButton);
    auto* flow = dynamic_cast<CFaxSendOptionFlow*>(sheet->flowPage());
    ASSERT_NE(flow, nullptr);
    flow->setValues({"7", "lee", "李四", "请看", 1});
    save();
    ASSERT_TRUE(sheetGone());
    // The page went with the sheet; its copy stays for the draft.
    EXPECT_FALSE(fs::exists(page.toStdString()));
    EXPECT_TRUE(fs::exists(page.toStdString() + ".draft"));

    auto stored = drafts();
    ASSERT_EQ(stored.size(), before + 1);
    IFaxFile* record = stored.back().get();
    ASSERT_TRUE(reopen(record));
    EXPECT_EQ(sheet->attachments(), (QStringList{page, QString::fromStdString(memo.string())}));
    const QString restored = sheet->pageFiles().value(0);
    EXPECT_TRUE(CSendPageList::isReady(restored));
    EXPECT_NE(restored, page);
    EXPECT_TRUE(fs::exists(restored.toStdString()));
    ASSERT_EQ(job()->getDestCount(), 2u);
    IFaxSendFileData::DEST_DATA first, second;
    job()->getDest(0, &first);
    job()->getDest(1, &second);
    EXPECT_EQ(first.number, "0105551234");
    EXPECT_EQ(first.receiver, "王五");
    EXPECT_EQ(first.company, "公司");
    EXPECT_EQ(second.number, "777");
    EXPECT_EQ(job()->getJobTag(), "季度报告");
    EXPECT_EQ(sheet->recipientsPage()->control<QLineEdit>(5255)->text(), "季度报告");
    EXPECT_TRUE(sheet->flowCheck()->isChecked());
    EXPECT_EQ(sheet->context()->getSendMode(), CFaxSendContext::MODE_FLOW);
    int flowTabs = 0;
    for (int i = 0; i < sheet->tabs()->count(); ++i)
        flowTabs += sheet->tabs()->widget(i) == sheet->flowPage() ? 1 : 0;
    EXPECT_EQ(flowTabs, 1);
    flow = dynamic_cast<CFaxSendOptionFlow*>(sheet->flowPage());
    EXPECT_EQ(flow->values().receiverLogin, "lee");
    EXPECT_EQ(flow->values().receiverName, "李四");
    EXPECT_EQ(flow->values().remarks, "请看");
    EXPECT_EQ(flow->values().stateIndex, 1);

    // Saved again: the same record holds the new remarks.
    sheet->recipientsPage()->control<QLineEdit>(5255)->setText("第二版");
    save();
    ASSERT_TRUE(sheetGone());
    stored = drafts();
    ASSERT_EQ(stored.size(), before + 1);
    std::string local;
    ASSERT_TRUE(GetLocalFaxFile(stored.back().get(), local));
    EXPECT_EQ(fax::dox::loadFile(local).comments, "第二版");
    // The fax page saved the second time, from its restored copy, comes back again.
    ASSERT_TRUE(reopen(stored.back().get()));
    EXPECT_EQ(sheet->attachments().value(0), page);
    EXPECT_TRUE(CSendPageList::isReady(sheet->pageFiles().value(0)));
    EXPECT_TRUE(fs::exists(sheet->pageFiles().value(0).toStdString()));
}

// A stamped sheet's draft keeps the stamped fax; reopened, it sends that fax without merging
// the pages again.
TEST_F(SendDrafts, AStampedDraftSendsItsStampedFax) {
    open(kBothRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    faxWindowLinks().openStampFrameModal = [](const QString& path) {
        // The stamps: the merged fax becomes three pages.
        pagetools::writeTiff(path.toStdString(), {FixturePage{}, FixturePage{}, FixturePage{}});
    };
    sheet->addPageFile(printed("STAMP1.oif"));
    addDest("555", "Li");
    sheet->requestStamp();
    ASSERT_TRUE(QTest::qWaitFor([this] { return sheet->isStamped(); }, 15000));
    save();
    ASSERT_TRUE(sheetGone());
    auto stored = drafts();
    ASSERT_FALSE(stored.empty());
    ASSERT_TRUE(reopen(stored.back().get()));
    EXPECT_TRUE(sheet->isStamped());
    EXPECT_FALSE(sheet->isModified());
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ASSERT_TRUE(sheetGone()) << s.appliance.log();
    fs::path newest;
    for (const auto& entry : fs::directory_iterator(s.appliance.root() / "tmp"))
        if (newest.empty() || entry.path().string() > newest.string())
            newest = entry.path();
    ASSERT_FALSE(newest.empty());
    EXPECT_EQ(pagetools::tiffdump(newest).size(), 3u);
}

// A stamped draft whose stamped fax is gone comes back unstamped: its pages merge again rather
// than a missing file going out.
TEST_F(SendDrafts, AStampedDraftWithoutItsStampedFaxMergesAgain) {
    open(kBothRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    faxWindowLinks().openStampFrameModal = [](const QString& path) {
        pagetools::writeTiff(path.toStdString(), {FixturePage{}, FixturePage{}, FixturePage{}});
    };
    sheet->addPageFile(printed("STAMP2.oif"));
    addDest("555", "Li");
    sheet->requestStamp();
    ASSERT_TRUE(QTest::qWaitFor([this] { return sheet->isStamped(); }, 15000));
    save();
    ASSERT_TRUE(sheetGone());
    auto stored = drafts();
    ASSERT_FALSE(stored.empty());
    std::string local;
    ASSERT_TRUE(GetLocalFaxFile(stored.back().get(), local));
    const fax::dox::SendDraft written = fax::dox::loadFile(local);
    ASSERT_TRUE(written.isStamped);
    ASSERT_TRUE(fs::remove(written.stampedFile));

    ASSERT_TRUE(reopen(stored.back().get()));
    EXPECT_FALSE(sheet->isStamped());
    EXPECT_TRUE(sheet->isModified());
}

// A ".draft" entry naming a file that exists never overwrites it: its page comes back as a new
// ready page in the spool folder.
TEST_F(SendDrafts, ADraftEntryLeavesTheFileItNames) {
    open(kBothRights);
    if (!sheet)
        return;  // failed or skipped, with the reason
    const fs::path dir = fs::current_path() / "elsewhere";
    fs::create_directories(dir);
    const fs::path victim = dir / "report.oif";
    fax::test::writeFile(victim, "precious");
    pagetools::writeTiff(victim.string() + ".draft", {FixturePage{}});
    const fs::path file = fs::current_path() / "mailed.dox";
    fax::dox::SendDraft draft;
    draft.attachments = {victim.string() + ".draft", (dir / "gone.oif.draft").string()};
    ASSERT_TRUE(fax::dox::saveFile(file.string(), draft));
    sheet->loadDraft(nullptr, QString::fromStdString(file.string()));
    EXPECT_EQ(fax::test::readFile(victim), "precious");
    EXPECT_EQ(sheet->attachments(),
              (QStringList{QString::fromStdString(victim.string()),
                           QString::fromStdString((dir / "gone.oif").string())}));
    const QString restored = sheet->pageFiles().value(0);
    EXPECT_TRUE(restored.startsWith(QString::fromStdString(spool)));
    EXPECT_TRUE(CSendPageList::isReady(restored));
    // A missing copy stays as written, so that printing reports it.
    EXPECT_EQ(sheet->pageFiles().value(1),
              QString::fromStdString((dir / "gone.oif.draft").string()));
}

}  // namespace
