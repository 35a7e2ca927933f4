// The fax draft editor in the client: new and stored drafts filed into a real local store, the
// question before closing, the attachment list and the formats the toolbar makes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>

#include "desk/compose/coxfile.h"
#include "desk/compose/drafteditdoc.h"
#include "desk/compose/drafteditframe.h"
#include "desk/compose/draftrichtext.h"
#include "desk/compose/draftsender.h"
#include "desk/compose/drafttextsearch.h"
#include "desk/lists/faxrecord.h"
#include "desk/lists/filereportview.h"
#include "desk/lists/reportmodel.h"
#include "ifaxfile.h"
#include "resources/commandids.h"
#include "tests/desk/deskclient.h"
#include "tests/support/testfiles.h"

namespace {

using fax::test::Client;
using fax::test::ModalWatcher;

// The client with the real store and the draft editor linked; closed (drafts first) at the end.
class DraftClient {
public:
    // The template is fetched through a lambda because the editor is linked before start() runs.
    // The answerer must live until start() returns, or a dialog shown during the start would wait
    // for a user.
    DraftClient() : m_client({}, Client::LocalStore) {
        LinkDraftEditor([this] { return m_client.app().getDraftTemplate(); });
        fax::test::ModalAnswerer answerer;  // the account wizard of a start without servers
        m_started = m_client.start();
    }
    bool started() const { return m_started; }
    CDocTemplate* drafts() { return m_client.app().getDraftTemplate(); }
    Client& client() { return m_client; }

    CDraftEditDoc* openNew() { return open(nullptr, {}); }
    // A null record with an empty path asks for a new draft; a path alone opens a file that
    // belongs to no record. The editor is reached through the same link the client uses, which
    // returns no document, so success is read from the template's list: exactly one more document,
    // the newest at the back. Anything else gives null.
    CDraftEditDoc* open(IFaxFile* record, const QString& path) {
        const std::size_t before = drafts()->GetDocuments().size();
        faxWindowLinks().openDraftEditor(record, path);
        if (drafts()->GetDocuments().size() != before + 1)
            return nullptr;
        return dynamic_cast<CDraftEditDoc*>(drafts()->GetDocuments().back());
    }
    // Finds the window by climbing from a view to its parent frame; null when none of the
    // document's views sits in a draft frame.
    static CDraftEditFrame* frameOf(CDraftEditDoc* doc) {
        for (CView* view : doc->GetViews())
            if (auto* frame = dynamic_cast<CDraftEditFrame*>(view->GetParentFrame()))
                return frame;
        return nullptr;
    }
    // The records of the store's default draft folder, by file name.
    static std::vector<std::string> draftNames() {
        // Reads the folder anew on each call, so two calls around a save show what the save
        // changed. A missing folder or a failed listing gives an empty list, not an error.
        std::vector<std::string> names;
        OwnedFaxFiles files;
        if (IFaxFolder* folder = faxLibraryLinks().vaultGetDefaultDraftFolder())
            if (GetFolderFiles(folder, "", &files))
                for (const auto& f : files)
                    names.push_back(f->getLocalFileName());
        return names;
    }
    // Moves the matching record out of the listing, so the caller owns it and it outlives the
    // local list. Null when the name is not filed.
    static std::unique_ptr<IFaxFile> draftRecord(const std::string& name) {
        OwnedFaxFiles files;
        if (IFaxFolder* folder = faxLibraryLinks().vaultGetDefaultDraftFolder())
            if (GetFolderFiles(folder, "", &files))
                for (auto& f : files)
                    if (f->getLocalFileName() == name)
                        return std::move(f);
        return nullptr;
    }

private:
    Client m_client;
    bool m_started = false;
};

std::string personDir() {
    return GetConfigFactory()->getPersonDir();
}

// Sends real key events to the editor, so the text goes in at the present cursor with the current
// format, and typing marks the draft modified as a user's would. It does not move the cursor;
// callers that want to append do so first.
void typeText(CDraftEditFrame* frame, const QString& text) {
    QTextEdit* edit = frame->editView()->editor();
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// Presses that button of the next message box and keeps its text.
class BoxAnswer {
public:
    // The box must offer this button, since QMessageBox::button() returns null for one it lacks.
    // Dialogs that are not message boxes are left untouched by this handler.
    explicit BoxAnswer(QMessageBox::StandardButton button)
        : m_watcher([this, button](QDialog* dialog) {
              if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                  texts << box->text();
                  box->button(button)->click();
              }
          }) {}
    // One text per answered box, so its size tells how many questions were asked.
    QStringList texts;

private:
    // Declared after texts on purpose of order: members are destroyed in reverse, so the watcher
    // whose handler writes to texts goes first.
    ModalWatcher m_watcher;
};

TEST(DraftStore, NewDraftSavesToItsWorkingNameAndIsFiled) {
    DraftClient client;
    ASSERT_TRUE(client.started());
    CDraftEditDoc* doc = client.openNew();
    ASSERT_NE(doc, nullptr);
    CDraftEditFrame* frame = DraftClient::frameOf(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // The working file waits in the person directory's tmp/ under the local time.
    const std::filesystem::path path = doc->path().toStdString();
    EXPECT_EQ(path.parent_path(), std::filesystem::path(personDir()) / "tmp");
    // Fourteen digits cover year, month, day, hour, minute and second. The name alone is therefore
    // unique to the second at best, which the next test builds on.
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(\d{14}\.cox)")));
    EXPECT_EQ(doc->m_title, path.filename().string());
    // Opening a draft reserves a name without writing; the file appears with the first save.
    EXPECT_FALSE(std::filesystem::exists(path));

    typeText(frame, "Dear sir");
    EXPECT_TRUE(doc->isModified());
    {
        fax::test::ModalAnswerer none;  // no dialog may ask for a name
        // A draft has a path from the start, so the first save must not fall back to a "save as"
        // dialog.
        frame->executeCommand(fax::cmdid::FILE_SAVE);
        EXPECT_TRUE(none.messages.isEmpty()) << none.messages.join('|').toStdString();
    }
    EXPECT_FALSE(doc->isModified());
    ASSERT_TRUE(std::filesystem::exists(path));
    fax::cox::Draft saved;
    // Loads the file from disk rather than asking the document, so the check covers what was
    // really written.
    ASSERT_TRUE(fax::cox::loadFile(path.string(), saved));
    EXPECT_EQ(saved.body.plainText(), "Dear sir");
    const std::vector<std::string> filed = DraftClient::draftNames();
    // Counts by name, so the result does not depend on other drafts in the folder.
    EXPECT_EQ(std::count(filed.begin(), filed.end(), path.filename().string()), 1) << filed.size();

    // Saving again replaces the record rather than filing a second one.
    typeText(frame, ", again");
    frame->executeCommand(fax::cmdid::FILE_SAVE);
    const std::vector<std::string> again = DraftClient::draftNames();
    EXPECT_EQ(again.size(), filed.size());
    frame->close();
}

// Drafts begun within one second get working files of their own.
TEST(DraftStore, NewDraftsNeverShareAWorkingFile) {
    DraftClient client;
    ASSERT_TRUE(client.started());
    QStringList paths;
    // The second draft is saved while the first and third stay in memory. The third must thus
    // avoid both a name whose file exists and one that is merely held by an open, unsaved draft; a
    // check for existing files alone would miss the latter.
    for (int i = 0; i < 3; ++i) {
        CDraftEditDoc* doc = client.openNew();
        ASSERT_NE(doc, nullptr);
        EXPECT_FALSE(paths.contains(doc->path())) << doc->path().toStdString();
        paths << doc->path();
        if (i == 1) {
            typeText(DraftClient::frameOf(doc), "saved");
            DraftClient::frameOf(doc)->executeCommand(fax::cmdid::FILE_SAVE);
        }
    }
    client.drafts()->CloseAllDocuments(false);
    // One saved before is not taken again either.
    CDraftEditDoc* doc = client.openNew();
    ASSERT_NE(doc, nullptr);
    // With no documents left open, the saved file is the one thing that still occupies a name from
    // the loop.
    EXPECT_FALSE(std::filesystem::exists(doc->path().toStdString()));
    client.drafts()->CloseAllDocuments(false);
}

TEST(DraftStore, ReopenedDraftSavesBackIntoItsRecord) {
    DraftClient client;
    ASSERT_TRUE(client.started());
    CDraftEditDoc* doc = client.openNew();
    ASSERT_NE(doc, nullptr);
    CDraftEditFrame* frame = DraftClient::frameOf(doc);
    typeText(frame, "first text");
    doc->setAttachments({"/tmp/Offer.PDF"});
    frame->executeCommand(fax::cmdid::FILE_SAVE);
    // Taken while the document still exists; after the close below its path can no longer be asked
    // for.
    const std::string name = std::filesystem::path(doc->path().toStdString()).filename();
    frame->close();
    // Closing a frame destroys the document later, from the event loop. Without the wait the
    // reopening could meet the old document still in the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.drafts()->GetDocuments().empty(); }));

    std::unique_ptr<IFaxFile> record = DraftClient::draftRecord(name);
    ASSERT_NE(record, nullptr);
    std::string local;
    // The store hands out a local path for the record, and the editor works on that file; the
    // record passed along tells it where a save has to go back to.
    ASSERT_TRUE(GetLocalFaxFile(record.get(), local)) << FaxErrorHelper::getErrorMessage();
    CDraftEditDoc* reopened = client.open(record.get(), QString::fromStdString(local));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->text()->toPlainText(), "first text");
    EXPECT_EQ(reopened->getAttachments(), QStringList{"/tmp/Offer.PDF"});
    // File name and folder path together identify the record to replace. Were they empty, the save
    // further down could not find its way back to it.
    EXPECT_EQ(reopened->saveBack().fileName, name);
    EXPECT_FALSE(reopened->saveBack().folderPath.empty());
    EXPECT_EQ(reopened->path(), QString::fromStdString(local));
    const std::size_t records = DraftClient::draftNames().size();

    CDraftEditFrame* frame2 = DraftClient::frameOf(reopened);
    // A reopened text has its cursor at the start, so without this move the typed words would land
    // before "first text".
    frame2->editView()->editor()->moveCursor(QTextCursor::End);
    typeText(frame2, " changed");
    frame2->executeCommand(fax::cmdid::FILE_SAVE);
    EXPECT_EQ(DraftClient::draftNames().size(), records);
    // Fetches the record again instead of using the earlier object, so that the file read next
    // comes from the store as it stands after the save.
    record = DraftClient::draftRecord(name);
    ASSERT_NE(record, nullptr);
    std::string relocal;
    ASSERT_TRUE(GetLocalFaxFile(record.get(), relocal));
    fax::cox::Draft stored;
    ASSERT_TRUE(fax::cox::loadFile(relocal, stored));
    EXPECT_EQ(stored.body.plainText(), "first text changed");
    EXPECT_EQ(stored.attachments, std::vector<std::string>{"/tmp/Offer.PDF"});
    frame2->close();
}

// A stored draft opens in the editor from the fax list, by double click and by Open.
TEST(DraftStore, StoredDraftOpensFromTheFaxList) {
    // The list offers opening once the fax editor is linked too; a draft must not reach it.
    int faxEditorOpened = 0;
    faxWindowLinks().openFaxFileEditor =
        [&faxEditorOpened](INavigatorView*, IFaxFile*, const QString&, bool) { ++faxEditorOpened; };
    // The link is global and its lambda refers to a local counter, so it has to be cleared on
    // every way out, including a failed ASSERT that returns early. Declared before the client,
    // this object is destroyed after it, and the link stays valid while the client shuts down.
    struct Unlink {
        ~Unlink() { faxWindowLinks().openFaxFileEditor = nullptr; }
    } unlink;
    DraftClient client;
    ASSERT_TRUE(client.started());
    CDraftEditDoc* doc = client.openNew();
    ASSERT_NE(doc, nullptr);
    typeText(DraftClient::frameOf(doc), "from the list");
    DraftClient::frameOf(doc)->executeCommand(fax::cmdid::FILE_SAVE);
    const std::string name = std::filesystem::path(doc->path().toStdString()).filename();
    client.drafts()->CloseAllDocuments(false);

    CMainFrame* main = client.client().frame();
    main->resize(1200, 800);
    main->show();
    main->activateWindow();
    // Commands and focus go to the active window, so the later steps depend on this one being
    // active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    IFaxFolder* drafts = faxLibraryLinks().vaultGetDefaultDraftFolder();
    ASSERT_NE(drafts, nullptr);
    ASSERT_TRUE(client.client().document()->showFolder(drafts));
    CFaxFileReportView* list = nullptr;
    // Looks the row up by file name each time instead of keeping an index, because a refill of the
    // list makes old model indexes stale. An invalid index means the draft is not listed yet.
    auto rowOf = [&list, &name]() -> QModelIndex {
        for (const QModelIndex& index : list->model()->displayRows())
            if (auto* row = dynamic_cast<CFaxFileRecord*>(list->model()->recordOf(index));
                row && row->getFile()->getLocalFileName() == name)
                return index;
        return {};
    };
    // The order of the tests matters: rowOf() uses the list, so it may run only once the view is
    // found. The folder is compared too, since a view that still shows another folder would also
    // be idle.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            list = main->findChild<CFaxFileReportView*>();
            return list && list->getFolder() == drafts && !list->isFilling() && rowOf().isValid();
        },
        10000));
    QTreeView* tree = list->tree();
    tree->selectionModel()->select(rowOf(),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(fax::test::drainQueuedEvents());
    // The double click below needs a current index, so the list has to be idle again after the
    // selection's queued events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isFilling(); }, 5000));
    // The row's double click.
    emit tree->doubleClicked(rowOf());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.drafts()->GetDocuments().size() == 1u; }));
    auto* opened = dynamic_cast<CDraftEditDoc*>(client.drafts()->GetDocuments().front());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->text()->toPlainText(), "from the list");
    // Proves that the editor got the record and not just its file: a draft opened by path alone
    // would have nothing to save back into.
    EXPECT_EQ(opened->saveBack().fileName, name);
    CDraftEditFrame* frame = DraftClient::frameOf(opened);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    client.drafts()->CloseAllDocuments(false);

    // Open (32829) on the selected row does the same.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isFilling() && rowOf().isValid(); }));
    tree->selectionModel()->select(rowOf(),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tree->setFocus();
    // Command states are refreshed on demand, so without this call the Open action could still
    // show its state from before the selection.
    main->updateCommandUI();
    ASSERT_TRUE(main->commandAction(fax::cmdid::OPEN)->isEnabled());
    main->executeCommand(fax::cmdid::OPEN);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.drafts()->GetDocuments().size() == 1u; }));
    EXPECT_EQ(
        dynamic_cast<CDraftEditDoc*>(client.drafts()->GetDocuments().front())->saveBack().fileName,
        name);
    client.drafts()->CloseAllDocuments(false);
    // Neither the double click nor Open may have passed the draft to the fax editor linked above.
    EXPECT_EQ(faxEditorOpened, 0);
}

TEST(DraftClose, TheQuestionDecides) {
    struct Row {
        const char* name;
        QMessageBox::StandardButton answer;
        bool staysOpen;
        bool saved;
    };
    const Row rows[] = {
        {"yes saves", QMessageBox::Yes, false, true},
        {"no closes unsaved", QMessageBox::No, false, false},
        {"cancel stays open", QMessageBox::Cancel, true, false},
    };
    DraftClient client;
    ASSERT_TRUE(client.started());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CDraftEditDoc* doc = client.openNew();
        ASSERT_NE(doc, nullptr);
        CDraftEditFrame* frame = DraftClient::frameOf(doc);
        typeText(frame, "text");
        // Copied now because two of the three answers destroy the document, and the file is
        // checked afterwards.
        const std::string path = doc->path().toStdString();
        // Turns null by itself once the frame is deleted, which makes it fit to ask whether the
        // window is gone; the plain pointer would dangle.
        QPointer<CDraftEditFrame> alive(frame);
        {
            BoxAnswer answer(row.answer);
            frame->executeCommand(fax::cmdid::DRAFT_CLOSE);
            ASSERT_EQ(answer.texts.size(), 1);
            // The question must name the draft it is about: the text ends with the file name,
            // without the folder.
            EXPECT_TRUE(answer.texts[0].endsWith(
                QString::fromStdString(std::filesystem::path(path).filename().string())));
        }
        // The draft was not saved before, so the file exists after "yes" alone; for "no" and
        // "cancel" nothing may have been written.
        EXPECT_EQ(std::filesystem::exists(path), row.saved);
        if (row.staysOpen) {
            EXPECT_TRUE(alive && alive->isVisible());
            EXPECT_TRUE(doc->isModified());
            // Drops the change so that the close on the next line asks nothing. The question box
            // has no answerer any more at this point and would block the test.
            doc->setModified(false);
            alive->close();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
        EXPECT_TRUE(client.drafts()->GetDocuments().empty());
    }
    // An unchanged draft closes without a question.
    CDraftEditDoc* doc = client.openNew();
    QPointer<CDraftEditFrame> frame(DraftClient::frameOf(doc));
    // Records the messages of dialogs that show up, so the empty list at the end means no question
    // was asked.
    fax::test::ModalAnswerer none;
    frame->executeCommand(fax::cmdid::DRAFT_CLOSE);
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isNull(); }));
    EXPECT_TRUE(none.messages.isEmpty());
}

QStringList listTexts(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

TEST(DraftAttachments, InsertionsOnTopSetTheOrder) {
    DraftClient client;
    ASSERT_TRUE(client.started());
    fax::test::TestDirectory dir;
    fax::cox::Draft draft;
    // The file keeps the attachments in the opposite order to the list: a.txt first here, b.pdf
    // first on screen.
    draft.attachments = {"/docs/a.txt", "/docs/b.pdf"};
    const std::string path = (dir / "two.cox").string();
    ASSERT_TRUE(fax::cox::saveFile(path, draft));
    CDraftEditDoc* doc = client.open(nullptr, QString::fromStdString(path));
    ASSERT_NE(doc, nullptr);
    CDraftAttachView* view = DraftClient::frameOf(doc)->attachView();
    // The last attachment shows first.
    EXPECT_EQ(listTexts(view->list()), (QStringList{"/docs/b.pdf", "/docs/a.txt"}));

    // A reference to the shared check, so assigning to it changes what the view uses. The real one
    // is copied first and put back below; only EXPECTs stand in between, so no early return can
    // skip that.
    auto& check = CDraftAttachView::printProgramCheck();
    const auto realCheck = check;
    check = [](const QString& p) { return !p.endsWith(".xyz"); };
    view->insertAttachments({"/docs/c.doc"});
    // A new attachment goes in at the top, and getAttachments() returns the list's order from top
    // to bottom: c.doc, then b.pdf and a.txt as before.
    EXPECT_EQ(doc->getAttachments(), (QStringList{"/docs/c.doc", "/docs/b.pdf", "/docs/a.txt"}));
    EXPECT_TRUE(doc->isModified());
    {
        // No program prints it: inserted only on yes.
        BoxAnswer no(QMessageBox::No);
        view->insertAttachments({"/docs/d.xyz"});
        EXPECT_EQ(no.texts.size(), 1);
        // value(0) gives an empty text when no question came, so the test fails cleanly instead of
        // reading past the list.
        EXPECT_TRUE(no.texts.value(0).contains("/docs/d.xyz"));
    }
    {
        BoxAnswer yes(QMessageBox::Yes);
        view->insertAttachments({"/docs/e.xyz"});
    }
    check = realCheck;
    EXPECT_EQ(doc->getAttachments(),
              (QStringList{"/docs/e.xyz", "/docs/c.doc", "/docs/b.pdf", "/docs/a.txt"}));

    // Deleting several keeps the others in the list's order.
    view->list()->item(0)->setSelected(true);
    // Rows 0 and 2 are e.xyz and b.pdf. The selection has a gap on purpose of shape: once row 0 is
    // gone, b.pdf sits in row 1, so deleting by the original numbers from the top would remove
    // a.txt instead.
    view->list()->item(2)->setSelected(true);
    view->deleteSelected();
    EXPECT_EQ(doc->getAttachments(), (QStringList{"/docs/c.doc", "/docs/a.txt"}));
    EXPECT_EQ(listTexts(view->list()), doc->getAttachments());
    doc->setModified(false);
    DraftClient::frameOf(doc)->close();
}

TEST(DraftFormats, NewDraftDefaultsAndTheToolbarRoundTrip) {
    DraftClient client;
    ASSERT_TRUE(client.started());
    CDraftEditDoc* doc = client.openNew();
    ASSERT_NE(doc, nullptr);
    CDraftEditFrame* frame = DraftClient::frameOf(doc);
    CDraftEditView* view = frame->editView();
    QTextEdit* edit = view->editor();
    // SimSun 10 points in the automatic colour.
    const QTextCharFormat start = edit->currentCharFormat();
    EXPECT_EQ(start.fontFamilies().toStringList().value(0), QString("宋体"));
    EXPECT_EQ(start.fontPointSize(), 10.0);
    // NoBrush means that no colour is set on the characters, which is how the automatic colour is
    // told apart from a chosen black.
    EXPECT_EQ(start.foreground().style(), Qt::NoBrush);
    // The colour button before any colour was chosen: still the automatic colour.
    typeText(frame, "plain ");
    frame->executeCommand(fax::cmdid::TEXT_COLOR);
    EXPECT_EQ(edit->currentCharFormat().foreground().style(), Qt::NoBrush);

    frame->executeCommand(fax::cmdid::FORMAT_BOLD);
    typeText(frame, "bold");
    // The second command switches bold off again, so " red" becomes a run of its own. With "plain
    // " and "bold" that makes the three runs counted below.
    frame->executeCommand(fax::cmdid::FORMAT_BOLD);
    view->chooseColor(QColor(0xC0, 0x10, 0x20));
    typeText(frame, " red");
    frame->executeCommand(fax::cmdid::PARA_ALIGN_CENTER);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    frame->executeCommand(fax::cmdid::FORMAT_BULLETS);
    frame->executeCommand(fax::cmdid::FORMAT_ITALIC);
    view->applyPointSize(14);
    // Inserted directly, as simulated key clicks do not cover Chinese characters. The insertion
    // uses the cursor's current format, so italic and 14 points apply to it.
    edit->insertPlainText("点");
    // Converted before the save, so the comparison with the loaded file covers writing and
    // reading, and the one at the end covers the way back into an editor document.
    const fax::rtf::Document made = draftToRtf(*doc->text());

    frame->executeCommand(fax::cmdid::FILE_SAVE);
    fax::cox::Draft saved;
    ASSERT_TRUE(fax::cox::loadFile(doc->path().toStdString(), saved));
    EXPECT_EQ(saved.body, made);
    ASSERT_EQ(saved.body.paragraphs.size(), 2u);
    const auto& first = saved.body.paragraphs[0];
    EXPECT_EQ(first.align, fax::rtf::Align::Center);
    ASSERT_EQ(first.runs.size(), 3u);
    EXPECT_TRUE(first.runs[1].format.bold);
    EXPECT_EQ(first.runs[1].text, "bold");
    // The stored colour has red in the high byte: C0, 10 and 20 come out in the order they were
    // given to QColor.
    EXPECT_EQ(first.runs[2].format.color, 0xC01020u);
    const auto& second = saved.body.paragraphs[1];
    EXPECT_TRUE(second.bullet);
    ASSERT_EQ(second.runs.size(), 1u);
    EXPECT_TRUE(second.runs[0].format.italic);
    // Sizes are kept in half points, so the 14 points set above are stored as 28.
    EXPECT_EQ(second.runs[0].format.halfPoints, 28);
    EXPECT_EQ(second.runs[0].text, "点");

    // Read back into the editor, the text is the same.
    QTextDocument reread;
    draftFromRtf(saved.body, reread);
    EXPECT_EQ(draftToRtf(reread), made);
    frame->close();
}

// The toolbar's command buttons show their pictures, not their names.
TEST(DraftFormats, ToolbarButtonsShowIcons) {
    DraftClient client;
    ASSERT_TRUE(client.started());
    CDraftEditDoc* doc = client.openNew();
    ASSERT_NE(doc, nullptr);
    CDraftEditFrame* frame = DraftClient::frameOf(doc);
    auto* bar = frame->findChild<QToolBar*>("Standard");
    ASSERT_NE(bar, nullptr);
    using namespace fax::cmdid;
    const unsigned pictured[] = {FILE_SAVE,       FILE_PRINT,        FORMAT_FONT,
                                 FORMAT_BOLD,     FORMAT_ITALIC,     FORMAT_UNDERLINE,
                                 PARA_ALIGN_LEFT, PARA_ALIGN_CENTER, PARA_ALIGN_RIGHT};
    for (const unsigned id : pictured) {
        SCOPED_TRACE(id);
        QAction* found = nullptr;
        // The command id travels in the action's data. Separators are skipped, since they carry no
        // command.
        for (QAction* action : bar->actions())
            if (!action->isSeparator() && action->data().toUInt() == id)
                found = action;
        ASSERT_NE(found, nullptr);
        EXPECT_FALSE(found->icon().isNull());
    }
    frame->close();
}

// At its first size the editor shows every toolbar control; none waits behind the overflow button.
TEST(DraftFormats, ToolbarFitsTheNewWindow) {
    DraftClient client;
    ASSERT_TRUE(client.started());
    CDraftEditDoc* doc = client.openNew();
    ASSERT_NE(doc, nullptr);
    CDraftEditFrame* frame = DraftClient::frameOf(doc);
    auto* bar = frame->findChild<QToolBar*>("Standard");
    ASSERT_NE(bar, nullptr);
    // The toolbar decides what fits once it is laid out at its real size, so the controls can be
    // judged only after the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        SCOPED_TRACE(action->text().toStdString());
        // A control that does not fit still has its widget, but the toolbar hides it, so
        // visibility is what the check has to ask for.
        QWidget* shown = bar->widgetForAction(action);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([shown] { return shown->isVisible(); }));
    }
    frame->close();
}

// The size box shows the one size of the selected characters, whichever way the selection runs.
TEST(DraftFormats, SizeBoxShowsTheSelectionsSize) {
    DraftClient client;
    ASSERT_TRUE(client.started());
    CDraftEditDoc* doc = client.openNew();
    ASSERT_NE(doc, nullptr);
    CDraftEditFrame* frame = DraftClient::frameOf(doc);
    CDraftEditView* view = frame->editView();
    QTextEdit* edit = view->editor();
    auto* sizeBox = frame->findChild<QComboBox*>("sizeBox");
    ASSERT_NE(sizeBox, nullptr);
    view->applyPointSize(24);
    edit->insertPlainText("ab");
    view->applyPointSize(12);
    // Positions: "ab" spans 0 to 2, "cd" 2 to 4, the paragraph break 4 to 5 and "ef" 5 to 7.
    edit->insertPlainText("cd\nef");  // "ab" 24 points, the rest 12

    // In the backwards case the cursor ends at 2, right behind the 24-point "b". QTextCursor
    // reports the format of the character before it, so asking the cursor alone would show 24
    // although "cd" has 12. The mixed case covers "b" and "c", two sizes, and the box must be
    // empty.
    const struct {
        const char* name;
        int anchor;
        int position;
        const char* shown;
    } cases[] = {
        {"caret", 3, 3, "12"},
        {"forwards", 2, 4, "12"},
        {"backwards_after_a_larger_size", 4, 2, "12"},
        {"mixed", 1, 3, ""},
        {"across_paragraphs", 2, 7, "12"},
        {"larger_alone", 0, 2, "24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextCursor cursor(edit->document());
        // The first call sets anchor and position together, the second moves the position alone; a
        // position before the anchor gives a backwards selection.
        cursor.setPosition(c.anchor);
        cursor.setPosition(c.position, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        frame->updateCommandUI();
        EXPECT_EQ(sizeBox->currentText(), QString(c.shown));
    }
    doc->setModified(false);
    frame->close();
}

}  // namespace

namespace {

// A fax printer that never names a page file.
class SilentPress final : public IFaxPress {
public:
    virtual ~SilentPress() = default;
    // Just keeps the pointer and owns nothing. The tests read it back to see whether a send has
    // taken its listener away again.
    void setListener(IPrinterListener* listener) override { m_listener = listener; }
    IPrinterListener* getListener() override { return m_listener; }
    // With these fixed answers, a send whose pages have arrived ends in ENGINE_FAILED in the table
    // further down.
    int submitToEngine(const std::string&, const std::string&) override { return 0; }
    int writeAttachList(int, const std::string&) override { return 1; }

private:
    IPrinterListener* m_listener = nullptr;
};

}  // namespace

// The application quitting ends a wait for the fax printer at once; the listener is given back.
TEST(DraftSendWait, QuitEndsTheWait) {
    SilentPress press;
    DraftPrintRoad road;
    road.faxPrinter = [] { return std::string("fax"); };
    // The application is told to quit once the send waits for the first page file.
    road.printFile = [](const std::string&) {
        // A zero timer fires from an event loop, not at once. It therefore runs when the send is
        // already waiting, which is the moment the test is after.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        return true;
    };
    road.printBody = [](const std::string&) { return true; };
    road.faxPress = [&press]() -> IFaxPress* { return &press; };
    QStringList messages;
    road.message = [&messages](const QString& text) { messages << text; };
    // Up to 30 tries of 1000 ms, so a wait that ignored the quit would last about half a minute.
    CDraftSender sender(road, 30, 1000);
    QStringList pageFiles;
    // The send runs from the application's loop.
    std::optional<CDraftSender::Result> result;
    // Started from inside exec(), so the wait runs as a loop nested in the application's own. The
    // quit has to end both: exec() cannot return before send() does.
    QTimer::singleShot(0, [&] {
        result = sender.send(false, {"/tmp/a.pdf", "/tmp/b.pdf"}, pageFiles);
    });
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::exec();
    // Thirty tries of a second would be the full wait; the application's loop ended too.
    EXPECT_LT(clock.elapsed(), 15000);
    // An empty result would mean that the loop ended without the send having returned.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, CDraftSender::PRINT_FAILED);
    // One message, about a.pdf, shows that the send gave up there and did not go on to wait for
    // b.pdf.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().startsWith("/tmp/a.pdf\n")) << messages.front().toStdString();
    EXPECT_EQ(press.getListener(), nullptr);
}

// The files printed for a send are removed when it fails, as when it succeeds.
TEST(DraftSendWait, AFailedSendLeavesNoPrintedFiles) {
    struct Case {
        const char* name;
        bool secondArrives;  // else the second attachment's print never comes
        CDraftSender::Result result;
    };
    const Case cases[] = {
        {"a print never comes", false, CDraftSender::PRINT_FAILED},
        {"the engine fails", true, CDraftSender::ENGINE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fax::test::TestDirectory dir;
        SilentPress press;
        std::vector<std::string> made;
        // The fax printer names a fresh page file for a print it finishes.
        auto finish = [&press, &made, &dir] {
            // The name uses the count before the new entry is added, so the files are page0.tif,
            // page1.tif and so on, without clashes within a case.
            made.push_back((dir.path() / ("page" + std::to_string(made.size()) + ".tif")).string());
            fax::test::writeFile(made.back(), "II*");
            // The event is queued so that it arrives after the print call has returned, while the
            // send is waiting. The file name is captured by value because a later push_back may
            // move the strings in the vector.
            QTimer::singleShot(0, [&press, file = made.back()] {
                press.getListener()->onPrinterEvent(IFaxPress::IPrinterListener::kPageFile, file);
            });
        };
        DraftPrintRoad road;
        road.faxPrinter = [] { return std::string("fax"); };
        // Reports success even when no page will come: the print was accepted, and the missing
        // page must be noticed by the wait, not by the return value.
        road.printFile = [&](const std::string& file) {
            if (file == "/tmp/a.pdf" || c.secondArrives)
                finish();
            return true;
        };
        road.printBody = [&](const std::string&) {
            finish();
            return true;
        };
        road.faxPress = [&press]() -> IFaxPress* { return &press; };
        road.message = [](const QString&) {};
        // Three tries of 20 ms keep the case whose page never comes short.
        CDraftSender sender(road, 3, 20);
        QStringList pageFiles;
        EXPECT_EQ(sender.send(true, {"/tmp/a.pdf", "/tmp/b.pdf"}, pageFiles), c.result);
        // Without at least one page the loop below would have nothing to check and would pass for
        // no reason.
        ASSERT_FALSE(made.empty());
        for (const std::string& file : made)
            EXPECT_FALSE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(press.getListener(), nullptr);
    }
}

// Find and replace: forwards from the selection, once round from the top, any case.
TEST(DraftSearch, FindAndReplaceInTheEditorsManner) {
    QTextDocument document;
    document.setPlainText("Tea or tea, then TEA.");
    QTextCursor at(&document);
    // Forwards from the caret, then round from the top.
    QTextCursor found = draftsearch::findNext(document, "tea", at);
    EXPECT_EQ(found.selectionStart(), 0);
    found = draftsearch::findNext(document, "tea", found);
    EXPECT_EQ(found.selectionStart(), 7);
    // The match after 7 is at 17 and is the last one, so the outer search goes round to 0.
    // Searching from a found cursor starts behind its selection; otherwise it would return the
    // same match again.
    found = draftsearch::findNext(document, "tea", draftsearch::findNext(document, "tea", found));
    EXPECT_EQ(found.selectionStart(), 0);
    EXPECT_TRUE(draftsearch::findNext(document, "coffee", at).isNull());
    // An empty search text must give no match, since it would otherwise fit at each position.
    EXPECT_TRUE(draftsearch::findNext(document, "", at).isNull());

    // Replace changes a selected match only, then selects the next one.
    QTextCursor none(&document);
    // The cursor has no selection, so nothing is replaced; the call merely returns the first
    // match, "Tea", selected. Passing that cursor back in is what lets the next call change it.
    QTextCursor next = draftsearch::replaceOne(document, "tea", "milk", none);
    EXPECT_EQ(document.toPlainText(), "Tea or tea, then TEA.");
    ASSERT_FALSE(next.isNull());
    next = draftsearch::replaceOne(document, "tea", "milk", next);
    EXPECT_EQ(document.toPlainText(), "milk or tea, then TEA.");
    EXPECT_EQ(next.selectedText(), "tea");

    // Replace all, also over a replacement that holds the text, as one undo step.
    EXPECT_EQ(draftsearch::replaceAll(document, "tea", "tea pot"), 2);
    EXPECT_EQ(document.toPlainText(), "milk or tea pot, then tea pot.");
    // A single undo takes back both replacements but not the earlier "milk", which was a step of
    // its own.
    document.undo();
    EXPECT_EQ(document.toPlainText(), "milk or tea, then TEA.");
    EXPECT_EQ(draftsearch::replaceAll(document, "", "x"), 0);
}

// Page setup, replace and the text's context menu of the editor.
TEST(DraftCommands, PageSetupReplaceAndContextMenu) {
    DraftClient client;
    ASSERT_TRUE(client.started());
    CDraftEditDoc* doc = client.openNew();
    ASSERT_NE(doc, nullptr);
    CDraftEditFrame* frame = DraftClient::frameOf(doc);
    CDraftEditView* view = frame->editView();
    // Half an inch on every side until page setup changes it.
    EXPECT_EQ(view->pageLayout().margins(QPageLayout::Inch), QMarginsF(0.5, 0.5, 0.5, 0.5));
    QStringList dialogs;
    {
        // Notes the class of the dialog and cancels it, so the layout compared afterwards must
        // still be the one from before.
        ModalWatcher watcher([&dialogs](QDialog* dialog) {
            dialogs << dialog->metaObject()->className();
            dialog->reject();
        });
        frame->executeCommand(fax::cmdid::FILE_PRINT_SETUP);
    }
    EXPECT_EQ(dialogs, QStringList{"QPageSetupDialog"});
    EXPECT_EQ(view->pageLayout().margins(QPageLayout::Inch), QMarginsF(0.5, 0.5, 0.5, 0.5));

    QTextEdit* edit = view->editor();
    typeText(frame, "one fish two fish");
    frame->executeCommand(fax::cmdid::EDIT_REPLACE);
    auto* replace = view->findChild<QDialog*>("replaceDialog");
    ASSERT_NE(replace, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(replace));
    // It speaks the client's language, as the rest of the window does.
    auto chinese = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00; });
    };
    EXPECT_TRUE(chinese(replace->windowTitle())) << replace->windowTitle().toStdString();
    for (QLabel* label : replace->findChildren<QLabel*>())
        EXPECT_TRUE(chinese(label->text())) << label->text().toStdString();
    for (QPushButton* button : replace->findChildren<QPushButton*>())
        EXPECT_TRUE(chinese(button->text())) << button->text().toStdString();
    replace->findChild<QLineEdit*>("findWhat")->setText("fish");
    replace->findChild<QLineEdit*>("replaceWith")->setText("cat");
    replace->findChild<QPushButton*>("replaceAll")->click();
    EXPECT_EQ(doc->text()->toPlainText(), "one cat two cat");
    EXPECT_TRUE(doc->isModified());
    replace->close();

    // Find: the same dialog without its replace fields; then find next goes on round the top.
    frame->executeCommand(fax::cmdid::EDIT_FIND);
    auto* find = view->findChild<QDialog*>("findDialog");
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(find));
    // The find dialog does have the replace field, merely hidden, so findChild() is not null here.
    EXPECT_FALSE(find->findChild<QLineEdit*>("replaceWith")->isVisible());
    edit->moveCursor(QTextCursor::Start);
    find->findChild<QLineEdit*>("findWhat")->setText("CAT");
    find->findChild<QPushButton*>("findNext")->click();
    // "one cat two cat" has its matches at 4 and 12. "CAT" finds them because case is ignored, and
    // the third search goes round from 12 to 4.
    EXPECT_EQ(edit->textCursor().selectionStart(), 4);
    frame->executeCommand(fax::cmdid::EDIT_REPEAT);
    EXPECT_EQ(edit->textCursor().selectionStart(), 12);
    frame->executeCommand(fax::cmdid::EDIT_REPEAT);
    EXPECT_EQ(edit->textCursor().selectionStart(), 4);
    find->close();

    // The context menu: cut, copy, paste, a separator, font and bullets.
    QMenu* shown = nullptr;
    // The handler has to return with the menu still open. If the menu ran a loop of its own until
    // closed, the search after the signal would come too late and shown would stay null.
    QTimer::singleShot(0, [&] {
        emit edit->customContextMenuRequested(QPoint(5, 5));
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
                shown = menu;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown != nullptr; }));
    // A separator is written as 0, so the expected list can check its place between paste and
    // font.
    std::vector<unsigned> ids;
    for (QAction* action : shown->actions())
        ids.push_back(action->isSeparator() ? 0u : action->data().toUInt());
    EXPECT_EQ(ids, (std::vector<unsigned>{fax::cmdid::EDIT_CUT, fax::cmdid::EDIT_COPY,
                                          fax::cmdid::EDIT_PASTE, 0u, fax::cmdid::FORMAT_FONT,
                                          fax::cmdid::FORMAT_BULLETS}));
    shown->close();
    doc->setModified(false);
    frame->close();
}

// The undo button's list names the steps newest first; a line undoes the steps down to it.
TEST(DraftUndo, PopupListsTheStepsAndUndoesDownToTheChosenLine) {
    DraftClient client;
    ASSERT_TRUE(client.started());
    CDraftEditDoc* doc = client.openNew();
    ASSERT_NE(doc, nullptr);
    CDraftEditFrame* frame = DraftClient::frameOf(doc);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    QTextEdit* edit = frame->editView()->editor();
    auto* button = frame->findChild<QToolButton*>("undoButton");
    ASSERT_NE(button, nullptr);
    QMenu* popup = button->menu();
    ASSERT_NE(popup, nullptr);
    auto* list = popup->findChild<QListWidget*>("undoList");
    auto* count = popup->findChild<QLabel*>("undoCount");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(count, nullptr);
    // Opens the list through the menu itself, because a click on the button's main part would undo
    // a step.
    auto open = [&] {
        popup->popup(button->mapToGlobal(QPoint(0, button->height())));
        return QTest::qWaitFor([popup] { return popup->isVisible(); });
    };
    auto lines = [list] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    };
    // Moving to the end first drops the selection left by selectAll(); otherwise the backspace
    // would delete the whole text instead of one character.
    auto backspace = [edit] {
        edit->moveCursor(QTextCursor::End);
        QTest::keyClick(edit, Qt::Key_Backspace);
    };

    typeText(frame, "one two");
    edit->selectAll();
    frame->executeCommand(fax::cmdid::FORMAT_BOLD);
    backspace();
    typeText(frame, "o");
    // Holds the state after four steps: typing, bold, deleting the "o" and typing it again. As
    // HTML it keeps the formats too, which plain text would lose.
    const QString before = doc->text()->toHtml();
    edit->selectAll();
    frame->executeCommand(fax::cmdid::FORMAT_ITALIC);
    backspace();
    QApplication::clipboard()->setText("three");
    frame->executeCommand(fax::cmdid::EDIT_PASTE);

    ASSERT_TRUE(open());
    // Newest first: paste, delete, format, typing, delete, format. Seven steps were made but six
    // lines are expected; the oldest, the typing of "one two", is not among them and appears
    // further down once four steps are undone.
    EXPECT_EQ(lines(), (QStringList{"粘贴", "删除", "设置格式", "键入", "删除", "设置格式"}));
    EXPECT_EQ(count->text(), QString("取消 1 步操作"));
    QListWidgetItem* third = list->item(2);
    const QPoint at = list->visualItemRect(third).center();
    // Hovering over a line marks it and the lines above it, as a step cannot be undone without the
    // newer ones. On the third line that makes three.
    QTest::mouseMove(list->viewport(), at);
    QTRY_COMPARE(count->text(), QString("取消 3 步操作"));
    EXPECT_EQ(list->selectedItems().size(), 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!popup->isVisible());
    // Undoing paste, delete and italic leads back to the snapshot. The text alone would not show
    // whether the italic was taken back.
    EXPECT_EQ(doc->text()->toHtml(), before);
    EXPECT_EQ(doc->text()->toPlainText(), QString("one two"));

    // The button alone undoes one step: the typed "o".
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    QTRY_COMPARE(doc->text()->toPlainText(), QString("one tw"));
    ASSERT_TRUE(open());
    EXPECT_EQ(lines(), (QStringList{"删除", "设置格式", "键入"}));
    popup->close();

    // A new draft empties the list.
    doc->UpdateAllViews(nullptr, DRAFT_HINT_NEW);
    ASSERT_TRUE(open());
    EXPECT_TRUE(lines().isEmpty());
    popup->close();
    EXPECT_FALSE(button->isEnabled());
    frame->close();
}
