// The fax file document against the local store of a real client: what Save writes back, the
// rotation of an inbox fax by the client's option, stepping through a real fax list, and the
// Fax commands' states as the list changes under the document.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "desk/frame/mainframe.h"
#include "desk/libraries/faxfactories.h"
#include "desk/libraries/librarylinks.h"
#include "desk/lists/filereportview.h"
#include "desk/viewer/fax/faxfiledocument.h"
#include "desk/viewer/fax/faxopeners.h"
#include "desk/viewer/pages/cximage.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "iconfigfactory.h"
#include "ifaxoptionconfig.h"
#include "resources/commandids.h"
#include "tests/desk/deskclient.h"
#include "tests/desk/faxstore.h"

namespace {

namespace fs = std::filesystem;
using fax::test::Client;
using namespace faxstore;

CFaxFileDocument* lastDocument(CDocTemplate& t) {
    return t.GetDocuments().empty() ? nullptr
                                    : dynamic_cast<CFaxFileDocument*>(t.GetDocuments().back());
}

// Counts the write-backs while passing them on to the store.
struct WriteBackSpy {
    WriteBackSpy() : m_saved(faxLibraryLinks().vaultSaveFromLocal) {
        faxLibraryLinks().vaultSaveFromLocal = [this](int type, const std::string& folder,
                                                      const std::string& name,
                                                      const std::string& file) {
            ++calls;
            return m_saved(type, folder, name, file);
        };
    }
    ~WriteBackSpy() { faxLibraryLinks().vaultSaveFromLocal = m_saved; }
    int calls = 0;

private:
    std::function<int(int, const std::string&, const std::string&, const std::string&)> m_saved;
};

// A fax of the server's inbox: read as a received fax, then its folder turns into the inbox.
std::unique_ptr<IFaxFile> serverInboxFax(ServerQueue& queue, const std::string& name, int pages) {
    std::unique_ptr<IFaxFile> record = receivedRecord(queue, name, "2026.12.17 09:00:00", pages);
    queue.type = IFaxFolder::TYPE_SERVER_INBOX;
    return record;
}

class FaxDocumentStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.start());
        fax::test::options()->setAutoSaveReceiveRotatle(false);
    }
    void TearDown() override { editor.reset(); }

    Client client{{}, Client::LocalStore};
    std::unique_ptr<CDocTemplate> editor = MakeFaxEditTemplate();
};

TEST_F(FaxDocumentStore, AFlowFaxSavedWritesTheStoreAndSaveAsOnlyTheCopy) {
    const std::string name = keepFlow(41, 3);
    IFaxFolder* flow = FaxVaultHelper::getDefaultFlowFolder();
    Listed listed(flow);
    IFaxFile* record = listed.find(name);
    ASSERT_NE(record, nullptr);
    std::string local;
    ASSERT_TRUE(GetLocalFaxFile(record, local));

    CFaxFileDocument document;
    document.openFaxFile(nullptr, record, local);
    EXPECT_TRUE(document.saveBack());
    EXPECT_EQ(document.saveData().folderType, IFaxFolder::TYPE_LOCAL_FLOW);
    EXPECT_EQ(document.saveData().folderPath, flow->getFullPath());
    EXPECT_EQ(document.saveData().fileName, name);
    ASSERT_EQ(document.getPageSet()->getPageCount(), 3);

    // Save As: the copy has the edit, the fax and its stored record do not.
    ASSERT_TRUE(document.getPageSet()->deletePage(0));
    const std::string copy = (fs::current_path() / "flow41-copy.tif").string();
    document.setAskFileName([&](bool, unsigned) { return copy; });
    ASSERT_TRUE(document.DoSave("", true));
    EXPECT_EQ(pagesOf(copy).size(), 2u);
    EXPECT_EQ(pagesOf(local).size(), 3u);
    EXPECT_EQ(storedPages(flow, name), 3);

    // Save: the local file and the record read back through the store.
    ASSERT_TRUE(document.getPageSet()->deletePage(0));
    ASSERT_TRUE(document.DoSave(document.GetPathName(), true));
    EXPECT_EQ(pagesOf(local).size(), 1u);
    EXPECT_EQ(storedPages(flow, name), 1);
}

TEST_F(FaxDocumentStore, AnInboxFaxRotatedIsKeptAsTheOptionSaysAtBindingAndAtRotation) {
    struct Case {
        const char* name;
        bool onAtBinding;
        bool onAtRotation;
        bool localRewritten;
        bool storeRewritten;
    };
    const Case cases[] = {
        {"on throughout", true, true, true, true},
        {"switched on after binding", false, true, true, false},
        {"off", false, false, false, false},
    };
    IFaxFolder* inbox = FaxVaultHelper::getDefaultInboxFolder();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const std::string name = keepReceived("rot00" + std::to_string(n),
                                              "2026.12.17 09:0" + std::to_string(n) + ":00", 1);
        Listed listed(inbox);
        IFaxFile* record = listed.find(name);
        ASSERT_NE(record, nullptr);
        std::string local;
        ASSERT_TRUE(GetLocalFaxFile(record, local));

        fax::test::options()->setAutoSaveReceiveRotatle(c.onAtBinding);
        OpenFaxFileEditor(editor.get(), nullptr, record, local, false);
        CFaxFileDocument* document = lastDocument(*editor);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->saveBack(), c.onAtBinding);
        CFrameWnd* frame = frameOf(document);
        ASSERT_NE(frame, nullptr);
        fax::test::options()->setAutoSaveReceiveRotatle(c.onAtRotation);
        frame->executeCommand(fax::cmdid::PAGE_ROTATE_RIGHT);
        CTIFFPageSet* pages = document->getPageSet();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !pages->isBusy() && pages->getPageImage(0)->GetWidth() == 400; }, 10000));
        // The page view tells the document once every view has the turned page.
        ASSERT_TRUE(fax::test::drainQueuedEvents());
        const auto onDisk = pagesOf(local);
        ASSERT_EQ(onDisk.size(), 1u);
        EXPECT_EQ(onDisk[0].width == 400, c.localRewritten);
        Listed again(inbox);
        std::string stored;
        ASSERT_TRUE(GetLocalFaxFile(again.find(name), stored));
        const auto inStore = pagesOf(stored);
        ASSERT_EQ(inStore.size(), 1u);
        EXPECT_EQ(inStore[0].width == 400, c.storeRewritten);
        frame->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->GetDocuments().empty(); }, 5000));
    }
    fax::test::options()->setAutoSaveReceiveRotatle(false);
}

TEST_F(FaxDocumentStore, AServerFaxIsNeverWrittenBack) {
    fax::test::options()->setAutoSaveReceiveRotatle(true);
    ServerQueue serverInbox;
    std::unique_ptr<IFaxFile> record = serverInboxFax(serverInbox, "srv0001", 1);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->getFolderType(), IFaxFolder::TYPE_SERVER_INBOX);
    const std::string local = faxPages("srv0001", 2);

    WriteBackSpy spy;
    CFaxFileDocument document;
    document.openFaxFile(nullptr, record.get(), local);
    EXPECT_FALSE(document.saveBack());
    ASSERT_TRUE(document.getPageSet()->deletePage(0));
    EXPECT_TRUE(document.onPagesProcessed());
    EXPECT_TRUE(document.DoSave(document.GetPathName(), true));
    EXPECT_EQ(pagesOf(local).size(), 1u);
    EXPECT_EQ(spy.calls, 0);
    fax::test::options()->setAutoSaveReceiveRotatle(false);
}

TEST_F(FaxDocumentStore, AFailedWriteBackShowsWhyAndKeepsTheWindowOpen) {
    const std::string name = keepFlow(42, 2);
    IFaxFolder* flow = FaxVaultHelper::getDefaultFlowFolder();
    Listed listed(flow);
    IFaxFile* record = listed.find(name);
    ASSERT_NE(record, nullptr);
    std::string local;
    ASSERT_TRUE(GetLocalFaxFile(record, local));
    OpenFaxFileEditor(editor.get(), nullptr, record, local, true);
    CFaxFileDocument* document = lastDocument(*editor);
    ASSERT_NE(document, nullptr);
    CFrameWnd* frame = frameOf(document);
    ASSERT_NE(frame, nullptr);
    // The record goes from the store while the window is open.
    ASSERT_TRUE(
        FaxFileHelper::handleFile(record, IFaxFolder::FILE_DELETE_PERMANENT, -1, "", nullptr))
        << FaxErrorHelper::getErrorMessage();
    ASSERT_TRUE(document->getPageSet()->deletePage(0));
    document->setAsk([](unsigned, unsigned, const std::string&) { return IDYES; });
    {
        fax::test::ModalAnswerer answerer;
        frame->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.messages.isEmpty(); }, 5000));
    }
    ASSERT_TRUE(fax::test::drainQueuedEvents());
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(editor->GetDocuments().size(), 1u);
    // The pages are on disk all the same; the user may still leave without saving.
    EXPECT_EQ(pagesOf(local).size(), 1u);
    document->setAsk([](unsigned, unsigned, const std::string&) { return IDNO; });
    frame->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->GetDocuments().empty(); }, 5000));
}

// ---- the fax list as navigator

class FaxDocumentList : public FaxDocumentStore {
protected:
    void SetUp() override {
        FaxDocumentStore::SetUp();
        inbox = FaxVaultHelper::getDefaultInboxFolder();
        for (int i = 1; i <= 3; ++i)
            names[i] = keepReceived("nav000" + std::to_string(i),
                                    "2026.12.18 08:0" + std::to_string(i) + ":00", i);
        // In a window of its own, as the main window holds it.
        window = std::make_unique<QWidget>();
        list = new CFaxFileReportView(window.get());
        list->attachDocument(client.document());
        window->resize(900, 400);
        list->resize(900, 400);
        window->show();
        ASSERT_TRUE(showInList(inbox));
    }
    void TearDown() override {
        window.reset();
        FaxDocumentStore::TearDown();
    }
    bool showInList(IFaxFolder* folder) {
        list->setFolder(folder);
        return QTest::qWaitFor([this] { return !list->isFilling(); }, 10000);
    }
    IFaxFile* row(const std::string& name) {
        IFaxFile* found = nullptr;
        list->findFile(inbox->getFullPath(), name, &found);
        return found;
    }
    // Opens that row of the list in an editor; its document.
    CFaxFileDocument* open(const std::string& name) {
        IFaxFile* record = row(name);
        std::string local;
        if (!record || !GetLocalFaxFile(record, local))
            return nullptr;
        OpenFaxFileEditor(editor.get(), list, record, local, false);
        return lastDocument(*editor);
    }

    IFaxFolder* inbox = nullptr;
    std::string names[4];  // the local file names of nav0001 to nav0003
    std::unique_ptr<QWidget> window;
    CFaxFileReportView* list = nullptr;
};

TEST_F(FaxDocumentList, StepsPreviousNextAndNextUnreadThroughTheList) {
    // Newest first: nav0003, nav0002, nav0001 (and what earlier tests kept, older).
    CFaxFileDocument* document = open(names[2]);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->getPageSet()->getPageCount(), 2);
    EXPECT_EQ(document->findRecord(), row(names[2]));
    for (unsigned id : {fax::cmdid::PREVIOUS_FAX, fax::cmdid::NEXT_FAX, fax::cmdid::NEXT_UNREAD_FAX,
                        fax::cmdid::INTERNAL_FORWARD, fax::cmdid::FAX_REPLY,
                        fax::cmdid::EXTERNAL_FORWARD, fax::cmdid::MAIL})
        EXPECT_TRUE(enabled(*document, id)) << id;

    // The window's title names the fax shown, before and after a step.
    const auto titled = [document] {
        return frameOf(document)->windowTitle().toStdString() ==
               fs::path(document->GetPathName()).filename().string();
    };
    EXPECT_TRUE(titled()) << frameOf(document)->windowTitle().toStdString();
    document->OnFaxCommand(fax::cmdid::PREVIOUS_FAX);
    EXPECT_EQ(document->saveData().fileName, names[3]);
    EXPECT_EQ(document->getPageSet()->getPageCount(), 3);
    EXPECT_TRUE(titled()) << frameOf(document)->windowTitle().toStdString();
    document->OnFaxCommand(fax::cmdid::PREVIOUS_FAX);  // the first row: nothing changes
    EXPECT_EQ(document->saveData().fileName, names[3]);
    document->OnFaxCommand(fax::cmdid::NEXT_FAX);
    EXPECT_EQ(document->saveData().fileName, names[2]);
    // With nav0002 read, next unread from nav0003 passes over it.
    ASSERT_TRUE(
        FaxFileHelper::handleFile(row(names[2]), IFaxFolder::FILE_MARK_READ, -1, "", nullptr));
    ASSERT_TRUE(showInList(inbox));
    document->OnFaxCommand(fax::cmdid::PREVIOUS_FAX);
    ASSERT_EQ(document->saveData().fileName, names[3]);
    ASSERT_TRUE(
        FaxFileHelper::handleFile(row(names[3]), IFaxFolder::FILE_MARK_READ, -1, "", nullptr));
    ASSERT_TRUE(showInList(inbox));
    document->OnFaxCommand(fax::cmdid::NEXT_UNREAD_FAX);
    EXPECT_EQ(document->saveData().fileName, names[1]);
    EXPECT_EQ(document->getPageSet()->getPageCount(), 1);
}

TEST_F(FaxDocumentList, CommandsFollowTheFolderTheListShowsAndTheListGoing) {
    CFaxFileDocument* document = open(names[1]);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(enabled(*document, fax::cmdid::NEXT_FAX));
    // Another kind of folder: every record command is off, mail stays.
    ASSERT_TRUE(showInList(FaxVaultHelper::getDefaultSentFolder()));
    EXPECT_EQ(document->findRecord(), nullptr);
    for (unsigned id : {fax::cmdid::PREVIOUS_FAX, fax::cmdid::NEXT_FAX, fax::cmdid::NEXT_UNREAD_FAX,
                        fax::cmdid::INTERNAL_FORWARD})
        EXPECT_FALSE(enabled(*document, id)) << id;
    EXPECT_TRUE(enabled(*document, fax::cmdid::MAIL));
    // Back to the fax's folder.
    ASSERT_TRUE(showInList(inbox));
    EXPECT_TRUE(enabled(*document, fax::cmdid::NEXT_FAX));
    EXPECT_EQ(document->findRecord(), row(names[1]));

    // The editor closed while the list shows another folder leaves the list's registration:
    // the list, closed later, calls no document that has gone.
    CFaxFileDocument* other = open(names[3]);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(showInList(FaxVaultHelper::getDefaultSentFolder()));
    CFrameWnd* otherFrame = frameOf(other);
    ASSERT_NE(otherFrame, nullptr);
    otherFrame->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->GetDocuments().size() == 1u; }, 5000));
    ASSERT_TRUE(showInList(inbox));

    // The list closed while the editor stays: commands off, and the editor's close later
    // does not touch the list.
    window.reset();
    EXPECT_EQ(document->findRecord(), nullptr);
    EXPECT_TRUE(document->navigator().listFolder.empty());
    EXPECT_FALSE(enabled(*document, fax::cmdid::NEXT_FAX));
    EXPECT_TRUE(enabled(*document, fax::cmdid::MAIL));
    frameOf(document)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->GetDocuments().empty(); }, 5000));
}

TEST_F(FaxDocumentList, AnEditedFaxAsksBeforeSteppingAndCancelStays) {
    // A flow fax may be saved: its edits are what the question protects.
    const std::string first = keepFlow(51, 1);
    const std::string second = keepFlow(52, 2);
    IFaxFolder* flow = FaxVaultHelper::getDefaultFlowFolder();
    ASSERT_TRUE(showInList(flow));
    IFaxFile* record = nullptr;
    list->findFile(flow->getFullPath(), first, &record);
    ASSERT_NE(record, nullptr);
    std::string local;
    ASSERT_TRUE(GetLocalFaxFile(record, local));
    OpenFaxFileEditor(editor.get(), list, record, local, true);
    CFaxFileDocument* document = lastDocument(*editor);
    ASSERT_NE(document, nullptr);
    IFaxFile* neighbour = nullptr;
    list->stepFile(true, false, flow->getFullPath(), first, &neighbour);
    const unsigned step = neighbour ? fax::cmdid::NEXT_FAX : fax::cmdid::PREVIOUS_FAX;

    ASSERT_NE(document->getPageSet()->addBlankPage(0, false), nullptr);
    int asked = 0;
    document->setAsk([&](unsigned, unsigned, const std::string&) {
        ++asked;
        return IDCANCEL;
    });
    document->OnFaxCommand(step);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(document->saveData().fileName, first);
    EXPECT_EQ(document->getPageSet()->getPageCount(), 2);

    // Yes saves the edit into the store, then steps.
    document->setAsk([&](unsigned, unsigned, const std::string&) {
        ++asked;
        return IDYES;
    });
    document->OnFaxCommand(step);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(document->saveData().fileName, second);
    EXPECT_EQ(document->getPageSet()->getPageCount(), 2);
    EXPECT_EQ(storedPages(flow, first), 2);
}

}  // namespace

namespace {

// A server's received-fax queue that keeps the file actions run on its records.
class RecordingQueue : public ServerQueue {
public:
    struct Action {
        unsigned action;
        int sub;
        std::string text;
    };
    using ServerQueue::handleFiles;
    int handleFiles(std::vector<IFaxFile*>* files, unsigned action, int sub,
                    const std::string& text, void* data) override {
        done.push_back({action, sub, text});
        if (action == IFaxFolder::FILE_FORWARD_USERS && !result)
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "no such user", "");
        return ServerQueue::handleFiles(files, action, sub, text, data);
    }
    std::vector<Action> done;
};

// The list a document steps through, holding one record.
class OneRecordList : public INavigatorView {
public:
    OneRecordList(std::string folder, IFaxFile* record)
        : m_folder(std::move(folder)), m_record(record) {}
    void findFile(const std::string& folderPath, const std::string& fileName,
                  IFaxFile** out) override {
        if (folderPath == m_folder && fileName == m_record->getLocalFileName())
            *out = m_record;
    }
    void stepFile(bool, bool, const std::string&, const std::string&, IFaxFile**) override {}
    void addNavigatorDoc(INavigatorDoc*) override {}
    void removeNavigatorDoc(INavigatorDoc*) override {}

private:
    std::string m_folder;
    IFaxFile* m_record;
};

TEST_F(FaxDocumentStore, FaxCommandsHandTheEditedPagesToTheFaxsOwnFolder) {
    RecordingQueue queue;
    std::unique_ptr<IFaxFile> record = serverInboxFax(queue, "srv0002", 3);
    ASSERT_TRUE(record);
    OneRecordList list(FaxFileHelper::getFolderFullPath(record.get()), record.get());
    const std::string local = faxPages("srv0002", 3);

    CFaxFileDocument document;
    std::vector<std::string> mailed;
    document.setSendMail([&](const std::vector<std::string>& files) { mailed = files; });
    document.openFaxFile(&list, record.get(), local);
    ASSERT_EQ(document.findRecord(), record.get());
    ASSERT_TRUE(document.getPageSet()->deletePage(0));

    struct Case {
        unsigned command;
        unsigned action;  // 0: none reaches the folder
        int sub;
        bool pageFile;  // the edited page file goes along as text
    };
    const Case cases[] = {
        {fax::cmdid::MAIL, 0, 0, false},
        {fax::cmdid::INTERNAL_FORWARD, IFaxFolder::FILE_FORWARD_USERS, -1, false},
        {fax::cmdid::FAX_REPLY, IFaxFolder::FILE_RESEND_EDITED, 1, true},
        {fax::cmdid::EXTERNAL_FORWARD, IFaxFolder::FILE_RESEND_EDITED, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        queue.done.clear();
        EXPECT_TRUE(enabled(document, c.command));
        ASSERT_TRUE(document.OnFaxCommand(c.command));
        if (!c.action) {
            ASSERT_EQ(queue.done.size(), 0u);
            ASSERT_EQ(mailed, std::vector<std::string>{local});
        } else {
            ASSERT_EQ(queue.done.size(), 1u);
            EXPECT_EQ(queue.done[0].action, c.action);
            EXPECT_EQ(queue.done[0].sub, c.sub);
            EXPECT_EQ(queue.done[0].text, c.pageFile ? local : std::string());
        }
        // What was handed on is the page set's own file with the edit.
        EXPECT_EQ(pagesOf(local).size(), 2u);
    }

    // A distribution the folder refuses is shown with its reason.
    queue.result = 0;
    fax::test::ModalAnswerer answerer;
    document.OnFaxCommand(fax::cmdid::INTERNAL_FORWARD);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.messages.isEmpty(); }, 5000));
    EXPECT_TRUE(answerer.messages.front().contains("no such user"))
        << answerer.messages.front().toStdString();

    // Without the list the record is not found: only mail is left.
    CFaxFileDocument unlisted;
    unlisted.openFaxFile(nullptr, record.get(), local);
    for (unsigned id : {fax::cmdid::INTERNAL_FORWARD, fax::cmdid::FAX_REPLY,
                        fax::cmdid::EXTERNAL_FORWARD, fax::cmdid::NEXT_FAX})
        EXPECT_FALSE(enabled(unlisted, id)) << id;
    EXPECT_TRUE(enabled(unlisted, fax::cmdid::MAIL));
}

}  // namespace
