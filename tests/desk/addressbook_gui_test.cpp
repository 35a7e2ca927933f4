// The address-book windows over a real personal book: rows per category, the document's
// adds, edits and deletes as the book file keeps them, the picker and the recipients it gives
// the send sheet, and the import wizard's mapping.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWizard>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "desk/addressbook/faxdialdoc.h"
#include "desk/addressbook/faxdialframe.h"
#include "desk/addressbook/faxdialrows.h"
#include "desk/addressbook/phonebookimport.h"
#include "desk/addressbook/phonebooksheets.h"
#include "desk/framework/qtresources.h"
#include "dial/faxdialfactory.h"
#include "platform/resourcechain.h"
#include "platform/textcodec.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/desk/deskclient.h"

namespace fs = std::filesystem;
using fax::test::chooseInFileDialog;
using fax::test::ModalAnswerer;

namespace {

// A fresh personal book in the person directory; the book files go with the fixture.
class BookFixture : public ::testing::Test {
protected:
    // The directory is emptied before any book is opened, so a test starts without contacts from
    // an earlier one. Both links answer with the same template, and they look at m_template when
    // they are called, not when they are set.
    void SetUp() override {
        m_dir = CFaxAppUtils::getLocalPersonDir(std::string());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_template = makeAddressBookTemplate();
        LinkAddressBook([this] { return m_template.get(); }, [this] { return m_template.get(); });
    }
    void TearDown() override {
        m_template.reset();
        // The factory keeps its books between calls. Clearing them makes the next test read its
        // own fresh directory instead of getting this test's contacts from memory.
        CFaxDialFactory::ClearLogicData();
    }
    // Ask for the book again after ClearLogicData instead of keeping the pointer, because the
    // factory then builds it anew.
    IFaxDialLogic* personal() {
        return CFaxDialFactory::GetFaxDialLogic(nullptr, CFaxDialFactory::KIND_PERSONAL, 0);
    }
    // Fills a blank form, adds it and then looks the stored item up by name. The first match is
    // returned, so a test should give its contacts different names; nullptr means that the item is
    // not in the book.
    IFaxDialData* addContact(const std::string& name, const std::string& fax,
                             const std::string& category = "") {
        IFaxDialLogic* book = personal();
        IFaxDialPersonalData* form = book->newContact(category, 0);
        form->setName(name);
        form->setFax(fax);
        form->setCategory(category);
        EXPECT_TRUE(book->addContact(form));
        for (IFaxDialData* item : *book->getAllItems(0))
            if (item->getName() == name)
                return item;
        return nullptr;
    }
    // The members are contacts already in the book, got through toContact. The search tests the
    // kind as well, so a contact that shares the group's name is not returned in its place.
    IFaxDialData* addGroup(const std::string& name, std::vector<IFaxDialPersonalData*> members,
                           const std::string& category = "") {
        IFaxDialLogic* book = personal();
        IFaxDialGroupData* form = book->newGroup(category, 0);
        form->setName(name);
        form->setCategory(category);
        EXPECT_TRUE(book->addGroup(form, &members));
        for (IFaxDialData* item : *book->getAllItems(0))
            if (item->getName() == name && item->getKind() == IFaxDialData::KIND_GROUP)
                return item;
        return nullptr;
    }
    // The personal book's window; one that an earlier test closed may not be freed yet.
    static CFaxDialFrame* openLocalWindow() {
        // The window is searched for among the top-level widgets, and nullptr is returned if none
        // is visible.
        showLocalAddressBook();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<CFaxDialFrame*>(w); f && f->isVisible())
                return f;
        return nullptr;
    }
    // Drops the books in memory first, so the names come from the file and prove what was really
    // saved. Item pointers taken before the call must not be used after it. An entry reads
    // "name/category", so a contact without a category ends in a slash.
    std::vector<std::string> namesInFile() {
        CFaxDialFactory::ClearLogicData();
        std::vector<std::string> names;
        for (IFaxDialData* item : *personal()->getAllItems(0))
            names.push_back(item->getName() + "/" + item->getCategory());
        return names;
    }

    // File names are appended to it directly, so it has to end in a separator.
    std::string m_dir;
    std::unique_ptr<CDocTemplate> m_template;
};

// An empty part, between two commas or after the last one, stands for the title given to items
// without a category, here "U". "A,,B" therefore has three parts and "A," has two.
TEST(AddressBookRows, CategoryTextFilesAnItemOncePerPart) {
    const std::string none = "U";
    const struct {
        const char* category;
        std::vector<std::string> parts;
    } cases[] = {{"", {"U"}},
                 {"A", {"A"}},
                 {"A,B", {"A", "B"}},
                 {"A,,B", {"A", "U", "B"}},
                 {"A,", {"A", "U"}}};
    for (const auto& c : cases)
        EXPECT_EQ(dialrows::categoryParts(c.category, none), c.parts) << c.category;
}

TEST(AddressBookRows, ImportMappingPresetsAndChecks) {
    const std::vector<std::string> fields{"姓名", "公司", "邮件", "传真",
                                          "电话", "住址", "类别", "备注"};
    // A header holding the name field's title is mapped to it unaided; a blank header and an
    // unknown one stay unmapped.
    EXPECT_EQ(dialrows::presetMapping({"姓名", "传真", "", "Fax"}, fields),
              (std::vector<std::string>{"姓名", "传真", "", ""}));
    // The two failures are kept apart: no column mapped at all, and some mapped but none to the
    // name. The position of the name column does not matter.
    EXPECT_EQ(dialrows::checkMapping({"", ""}, "姓名"), dialrows::MAPPING_EMPTY);
    EXPECT_EQ(dialrows::checkMapping({"", "传真"}, "姓名"), dialrows::MAPPING_NO_NAME);
    EXPECT_EQ(dialrows::checkMapping({"传真", "姓名"}, "姓名"), dialrows::MAPPING_OK);
}

TEST_F(BookFixture, PickedItemsBecomeNumbersWithSubaddresses) {
    // Both "#" and "@" split a number from its subaddress, but a leading "@" has no number before
    // it, so "@12" stays whole.
    IFaxDialData* hash = addContact("hash", "123#45");
    IFaxDialData* at = addContact("at", "123@45");
    IFaxDialData* lead = addContact("lead", "@12");
    IFaxDialData* none = addContact("none", "");
    IFaxDialLogic* book = personal();
    IFaxDialData* group =
        addGroup("g", {book->toContact(at), book->toContact(hash), book->toContact(none)});
    // A group is replaced by its members in their own order, here `at` before `hash`. Entries
    // without a number drop out, whether picked directly or through the group. Nothing is merged:
    // `hash` was picked and is also a member, so it comes twice.
    const auto picked = dialrows::recipientsOf(book, {hash, lead, none, group});
    std::vector<std::string> got;
    for (const BookRecipient& r : picked)
        got.push_back(r.receiver + ":" + r.number + "|" + r.subaddress);
    EXPECT_EQ(got,
              (std::vector<std::string>{"hash:123|45", "lead:@12|", "at:123|45", "hash:123|45"}));
}

TEST_F(BookFixture, EmptyBookShowsItsEmptyText) {
    // No document is attached, so the text has to come from the view itself.
    CFaxDialView view;
    EXPECT_EQ(view.emptyText(), resString(fax::strid::BOOK_EMPTY));
}

TEST_F(BookFixture, ItemInTwoCategoriesShowsTwiceAndOneDeleteRemovesBoth) {
    addContact("两类", "1", "A,B");
    addContact("<b>markup</b>", "2", "A");
    CFaxDialDoc* doc = getLocalAddressBook();
    ASSERT_NE(doc, nullptr);
    CFaxDialView view;
    view.attachDocument(doc);
    // Fills the rows from the document, so it has to follow attachDocument.
    view.OnInitialUpdate();
    std::vector<std::string> rows;
    for (CFaxDialRecord* r : view.displayRecords())
        rows.push_back(r->getCategory() + ":" + r->item(dialrows::COL_NAME)->getCaption());
    // The markup is expected back as typed, so a caption must be neither stripped nor interpreted.
    EXPECT_EQ(rows, (std::vector<std::string>{"A:两类", "A:<b>markup</b>", "B:两类"}));

    // The first row shows the item under A. The item is deleted and not the row, so its second row
    // under B has to go with it.
    std::vector<IFaxDialData*> gone{view.displayRecords().front()->getItem()};
    ASSERT_EQ(doc->deleteItems(&gone), 1);
    rows.clear();
    for (CFaxDialRecord* r : view.displayRecords())
        rows.push_back(r->item(dialrows::COL_NAME)->getCaption());
    EXPECT_EQ(rows, (std::vector<std::string>{"<b>markup</b>"}));
    // The view lives on the stack while the document stays with the application, so the two are
    // parted before the view is destroyed.
    view.attachDocument(nullptr);
}

TEST_F(BookFixture, PresetSendersAddWithoutSheetAndEmptyOnesAddNothing) {
    CFaxDialDoc* doc = getLocalAddressBook();
    IFaxFile::PHONE_DATA empty;
    // Neither a name nor a number: nothing is worth storing, and 0 says that nothing was added. No
    // ModalAnswerer runs in this test, so a contact sheet opened here would leave it waiting.
    EXPECT_EQ(doc->newContact(&empty, "", 1), 0);
    IFaxFile::PHONE_DATA numberOnly;
    numberOnly.number = "8123";
    EXPECT_EQ(doc->newContact(&numberOnly, "", 1), 1);
    EXPECT_EQ(doc->isModified(), 1);
    doc->OnCloseDocument();
    // The personal book was saved on close: the number stands as the name.
    EXPECT_EQ(namesInFile(), (std::vector<std::string>{"8123/"}));
}

TEST_F(BookFixture, ReadingTheListsAgainKeepsUnsavedContacts) {
    CFaxDialDoc* doc = getLocalAddressBook();
    IFaxFile::PHONE_DATA sender;
    sender.name = "张三";
    sender.number = "1";
    ASSERT_EQ(doc->newContact(&sender, "", 1), 1);
    // The picker reads the lists again before it shows them.
    std::vector<IFaxDialData*>* items = doc->reloadLists();
    ASSERT_NE(items, nullptr);
    // Exactly one: the unsaved contact must be neither lost to the reread nor listed twice.
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front()->getName(), "张三");
    doc->OnCloseDocument();
    // The reread must not detach the contact from what gets saved either, so the file is checked
    // after the close.
    EXPECT_EQ(namesInFile(), (std::vector<std::string>{"张三/"}));
}

TEST_F(BookFixture, ReadingTheCommonBooksListsAgainKeepsItsUnsavedContacts) {
    CFaxDialDoc* doc = getServerAddressBook();
    ASSERT_NE(doc, nullptr);
    {
        ModalAnswerer answer;  // no appliance to fetch the book from: the error is shown
        // Even without its content the common book is open afterwards, empty and ready to take
        // contacts. The block ends the answerer here, so later dialogs would not be answered
        // unnoticed.
        doc->openBook(CFaxDialDoc::KIND_COMMON, nullptr, 0);
    }
    IFaxFile::PHONE_DATA sender;
    sender.name = "张三";
    sender.number = "1";
    ASSERT_EQ(doc->newContact(&sender, "", 1), 1);
    // The picker and the group sheet's member choice read the lists again.
    std::vector<IFaxDialData*>* items = doc->reloadLists();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front()->getName(), "张三");
    // The document must still work on the factory's own book. A reread that swapped in another
    // object would split the unsaved contact from what other callers see.
    EXPECT_EQ(doc->getDialLogic(), CFaxDialFactory::GetFaxDialLogic(nullptr, 1, 0));
    doc->OnCloseDocument();
}

TEST_F(BookFixture, CancelledImportLeavesTheDocumentUnchanged) {
    CFaxDialDoc* doc = getLocalAddressBook();
    ModalAnswerer answer;  // the wizard is cancelled
    EXPECT_FALSE(doc->runImportWizard());
    // A changed common book would be offered to its appliance on close.
    EXPECT_EQ(doc->isModified(), 0);
}

TEST_F(BookFixture, GroupEditChangesNameCategoryAndMembersInTheFile) {
    IFaxDialData* a = addContact("a", "1");
    addContact("b", "2");
    IFaxDialData* group = addGroup("old", {personal()->toContact(a)}, "X");
    CFaxDialDoc* doc = getLocalAddressBook();
    // Runs while editItem waits in the sheet's modal loop, so it has to be in place before the
    // call. Returning false means that this handler did not deal with the window.
    ModalAnswerer answer([](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || dialog != activeBookDialog())
            return false;
        // 5376 is the field of the group's name and 5097 that of its category, as the saved
        // "new/Y" confirms.
        resControl<QLineEdit>(dialog, 5376)->setText("new");
        resControl<QLineEdit>(dialog, 5097)->setText("Y");
        dialog->accept();
        return true;
    });
    ASSERT_EQ(doc->editItem(group, nullptr), 1);
    doc->OnCloseDocument();
    // Reading the file clears the books, so `group` and `a` are stale from here on, and the group
    // is looked up again by its kind.
    const auto names = namesInFile();
    EXPECT_NE(std::find(names.begin(), names.end(), "new/Y"), names.end());
    IFaxDialLogic* book = personal();
    for (IFaxDialData* item : *book->getAllItems(0))
        if (item->getKind() == IFaxDialData::KIND_GROUP) {
            const auto members = book->toGroup(item)->getMembers();
            // Changing the name and the category in the sheet must leave the member list as it
            // was.
            ASSERT_EQ(members.size(), 1u);
            EXPECT_EQ(members.front()->getName(), "a");
        }
}

TEST_F(BookFixture, PickerKeepsTheRightListsOrderAndHidesGroupsForContactsOnly) {
    addContact("甲", "100@7", "A");
    addContact("乙", "200", "B");
    // The group has no members; it is there just to see whether the left list shows it.
    addGroup("组", {}, "A");
    // Picking changes nothing in the book, so both rounds start from the same three entries.
    for (bool contactsOnly : {true, false}) {
        SCOPED_TRACE(contactsOnly);
        CFaxDialDoc* doc = getLocalAddressBook();
        std::vector<IFaxDialData*> result;
        std::vector<std::string> leftNames;
        bool combosDisabled = false;
        // Runs inside selectRecipients, before that call returns, and hands its findings out
        // through the captured variables.
        ModalAnswerer answer([&](QWidget* w) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || dialog != activeBookDialog())
                return false;
            auto* left = dialog->findChild<CDialListView*>("left");
            for (CFaxDialRecord* r : left->displayRecords())
                leftNames.push_back(r->getItem()->getName());
            // Ungrouped, the right list keeps the order of the moves: 乙 first, then 甲.
            resControl<QCheckBox>(dialog, 5038)->click();
            // Selects a single row and presses 5083, which moves the selection to the right list.
            // The moves go against the order in the book, so a result in book order would fail
            // below.
            for (const char* name : {"乙", "甲"})
                for (CFaxDialRecord* r : left->displayRecords())
                    if (r->getItem()->getName() == name) {
                        left->tree()->selectionModel()->select(
                            left->model()->indexOf(r),
                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                        resControl<QPushButton>(dialog, 5083)->click();
                        break;
                    }
            // The state is copied out while the dialog is open, because its controls cannot be
            // relied on once selectRecipients has returned.
            combosDisabled = !resControl<QComboBox>(dialog, 5195)->isEnabled() &&
                             !resControl<QComboBox>(dialog, 5196)->isEnabled();
            dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
            return true;
        });
        ASSERT_TRUE(doc->selectRecipients(&result, nullptr, true, contactsOnly, nullptr));
        // The only difference between the two rounds: the group is hidden when contacts alone may
        // be picked.
        EXPECT_EQ(std::count(leftNames.begin(), leftNames.end(), "组"), contactsOnly ? 0 : 1);
        EXPECT_TRUE(combosDisabled);
        ASSERT_EQ(result.size(), 2u);
        EXPECT_EQ(result[0]->getName(), "乙");
        EXPECT_EQ(result[1]->getName(), "甲");
        // The order carries on into the recipients: index 1 is 甲, whose "100@7" splits into the
        // number 100 and the subaddress 7.
        const auto picked = dialrows::recipientsOf(doc->getDialLogic(), result);
        ASSERT_EQ(picked.size(), 2u);
        EXPECT_EQ(picked[1].number, "100");
        EXPECT_EQ(picked[1].subaddress, "7");
    }
}

// Drives the import wizard: the source kind, the file, then what `onMapping` does with the
// mapping page (it returns whether to press Finish, else the wizard is cancelled).
struct ImportRun {
    // The row to choose on the wizard's first page; the tests here use 1 for a CSV file and 0 for
    // a workbook.
    int kind = 1;
    QString file;
    std::function<bool(QWizard*, QTreeWidget*)> onMapping;
    std::vector<QStringList> shownRows;  // each time the mapping page showed
    bool stayed = false;                 // Finish left the wizard open
    // Set when the wizard is first met and not cleared, so an ImportRun serves one run of the
    // wizard.
    bool busy = false;

    // Renders each row as "column=field"; a column that is not mapped ends in the equals sign, as
    // in "Memo=".
    static QStringList rows(QTreeWidget* list) {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0) + "=" + list->topLevelItem(i)->text(1);
        return out;
    }
    // Expects the type page to be current, since it looks for the list of types there. The rows
    // are noted only if the step really reached the mapping page, so the size of `shownRows` tells
    // how often it was shown.
    void toMapping(QWizard* wizard) {
        auto* types = wizard->currentPage()->findChild<QListWidget*>("c5392");
        types->setCurrentRow(kind);
        wizard->next();
        if (auto* list = wizard->currentPage()->findChild<QTreeWidget*>("c5387"))
            shownRows.push_back(rows(list));
    }
    // Deals with two windows: the file dialog, which gets `file`, and the wizard, which is driven
    // to its end in one call. For other windows it returns false, and the text of a message box
    // then turns up in the answerer's `messages`.
    bool answer(QWidget* w) {
        if (auto* files = qobject_cast<QFileDialog*>(w)) {
            chooseInFileDialog(files, file);
            return true;
        }
        QWizard* wizard = CPhoneBookImportPropSheet::activeWizard();
        if (w != wizard)
            return false;
        // Boxes and file dialogs shown meanwhile bring the wizard back to the answerer.
        if (busy)
            return true;
        busy = true;
        toMapping(wizard);
        auto* list = wizard->currentPage()->findChild<QTreeWidget*>("c5387");
        // Cancels if the mapping page was not reached, if there is no callback or if the callback
        // says no. Without this the wizard would stay open and runImportWizard would not return.
        if (!list || !onMapping || !onMapping(wizard, list)) {
            wizard->reject();
            return true;
        }
        wizard->button(QWizard::FinishButton)->click();
        // A refused mapping leaves the wizard visible after the click. That is noted first,
        // because the cancel that follows closes the wizard and wipes out the evidence.
        stayed = wizard->isVisible();
        if (stayed)
            wizard->reject();
        return true;
    }
};

class ImportFixture : public BookFixture {
protected:
    // Each call overwrites the same file. The stream is a temporary that closes at the end of its
    // statement, so the text is complete on disk before the wizard opens it.
    std::string writeCsv(const std::string& text) {
        const std::string path = m_dir + "contacts.csv";
        // Text files are in the system code page.
        std::ofstream(path) << fax::platform::utf8ToCodePage(text, fax::platform::systemCodePage());
        return path;
    }
};

TEST_F(ImportFixture, CsvWithNameHeaderImportsUnaidedAndShowsItsColumnsOnceAfterBack) {
    ImportRun run;
    run.file = QString::fromStdString(writeCsv("姓名,传真,Memo\n张三,8123,x\n"));
    // The preset mapping is left as it is: the import has to succeed with what the wizard worked
    // out from the headers alone.
    run.onMapping = [&run](QWizard* wizard, QTreeWidget* list) {
        for (auto which : {QWizard::LogoPixmap, QWizard::WatermarkPixmap})
            EXPECT_FALSE(wizard->pixmap(which).isNull()) << which;
        // The source column's title shows whole.
        EXPECT_GE(list->columnWidth(0), list->header()->sectionSizeHint(0));
        // Back to the type page and forward again: the columns are listed once.
        wizard->back();
        run.toMapping(wizard);
        return true;
    };
    ModalAnswerer answer([&run](QWidget* w) { return run.answer(w); });
    CFaxDialDoc* doc = getLocalAddressBook();
    EXPECT_TRUE(doc->runImportWizard());
    const QStringList expected{"姓名=姓名", "传真=传真", "Memo="};
    // One snapshot from the first visit and one after going back. Comparing both with the full
    // list catches columns that were added a second time.
    ASSERT_EQ(run.shownRows.size(), 2u);
    EXPECT_EQ(run.shownRows[0], expected);
    EXPECT_EQ(run.shownRows[1], expected);
    EXPECT_FALSE(run.stayed);
    IFaxDialLogic* book = personal();
    ASSERT_EQ(book->getContacts()->size(), 1u);
    EXPECT_EQ(book->getContacts()->front()->getName(), "张三");
    EXPECT_EQ(book->getContacts()->front()->getFax(), "8123");
}

TEST_F(ImportFixture, MappingWithoutFieldsOrWithoutNameIsRefused) {
    const struct {
        QStringList fields;
        unsigned message;
    } cases[] = {{{"", ""}, fax::strid::BOOK_IMPORT_NO_MAPPING},
                 {{"", "传真"}, fax::strid::BOOK_IMPORT_NO_NAME}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ImportRun run;
        run.file = QString::fromStdString(writeCsv("姓名,传真\n张三,8123\n"));
        // Overwrites the preset, which would have matched both headers and passed the check.
        run.onMapping = [&c](QWizard*, QTreeWidget* list) {
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                list->topLevelItem(i)->setText(1, c.fields.value(i));
            return true;
        };
        ModalAnswerer answer([&run](QWidget* w) { return run.answer(w); });
        EXPECT_FALSE(getLocalAddressBook()->runImportWizard());
        // Finish was refused with one box and the wizard stayed open, so the user can correct the
        // mapping. The whole message list is compared, so a second box would fail too.
        EXPECT_TRUE(run.stayed);
        EXPECT_EQ(answer.messages, QStringList{resString(c.message)});
        EXPECT_TRUE(personal()->getContacts()->empty());
    }
}

TEST_F(ImportFixture, XlsxWorkbookImports) {
    const std::string path = m_dir + "contacts.xlsx";
    // The workbook is built by a short Python script that receives the path as its first argument.
    // QProcess::execute returns a negative value if the program cannot start, so a machine without
    // Python skips the test just like one without the module.
    const int made = QProcess::execute(
        "/usr/bin/python3",
        {"-c",
         "import openpyxl,sys\nb=openpyxl.Workbook()\ns=b.active\ns.append(['姓名','传真'])\n"
         "s.append(['李四','8124'])\nb.save(sys.argv[1])\n",
         QString::fromStdString(path)});
    if (made != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    ImportRun run;
    run.kind = 0;
    run.file = QString::fromStdString(path);
    // Accepts the preset mapping, so the headers of a workbook must be recognised like those of a
    // text file.
    run.onMapping = [](QWizard*, QTreeWidget*) { return true; };
    ModalAnswerer answer([&run](QWidget* w) { return run.answer(w); });
    EXPECT_TRUE(getLocalAddressBook()->runImportWizard());
    ASSERT_EQ(personal()->getContacts()->size(), 1u);
    EXPECT_EQ(personal()->getContacts()->front()->getName(), "李四");
}

TEST_F(BookFixture, WindowToolbarButtonsShowIcons) {
    setupIconTheme();  // as the client starts
    CFaxDialFrame* frame = openLocalWindow();
    ASSERT_NE(frame, nullptr);
    auto* bar = frame->findChild<QToolBar*>("toolbar");
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
        QAction* command = button->defaultAction();
        if (!command || !command->data().isValid())
            continue;  // the bar's own extension button
        ++buttons;
        // An icon-only button without its icon shows its text instead.
        EXPECT_FALSE(command->icon().isNull()) << command->text().toStdString();
    }
    // Without a lower limit an empty toolbar would pass, as the loop above would have nothing to
    // check.
    EXPECT_GE(buttons, 4);
    frame->close();
}

TEST_F(BookFixture, WindowKeepsItsViewActiveAfterAPickerHadTheFocus) {
    addContact("甲", "1", "A");
    CFaxDialFrame* frame = openLocalWindow();
    ASSERT_NE(frame, nullptr);
    // Remembered before the picker opens, to be compared with the active view afterwards.
    CView* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    bool listFocused = false;
    ModalAnswerer answer([&listFocused](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || dialog != activeBookDialog())
            return false;
        auto* left = dialog->findChild<CDialListView*>("left");
        // A widget gets the keyboard focus only in the active window, so the dialog is activated
        // first. The wait handles events until the focus has arrived, for up to five seconds.
        dialog->activateWindow();
        left->tree()->setFocus();
        listFocused = QTest::qWaitFor([left] { return left->tree()->hasFocus(); }, 5000);
        dialog->reject();
        return true;
    });
    std::vector<IFaxDialData*> picked;
    getLocalAddressBook()->selectRecipients(&picked, nullptr, true, false, nullptr);
    // If the list never had the focus, the comparison below would pass without testing anything.
    ASSERT_TRUE(listFocused);
    // The picker's lists are not the window's views: its commands still reach the book's.
    EXPECT_EQ(frame->GetActiveView(), view);
    // Works out the commands' states now, so the check does not read an old one.
    frame->updateCommandUI();
    EXPECT_TRUE(frame->commandAction(fax::cmdid::BOOK_NEW_CONTACT)->isEnabled());
    frame->close();
}

TEST_F(BookFixture, EveryMenuCommandOfTheWindowIsThereForAContact) {
    addContact("甲", "1", "A");
    CFaxDialFrame* frame = openLocalWindow();
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CFaxDialView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    // The contact's row sits under its category, so the tree is opened before that row is
    // selected.
    view->expandAll();
    const auto rows = view->displayRecords();
    ASSERT_FALSE(rows.empty());
    view->tree()->selectionModel()->select(
        view->model()->indexOf(rows.front()),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The states depend on the selection and have to be refreshed after it.
    frame->updateCommandUI();
    // Goes down into submenus and checks the commands at the ends. It is a std::function because a
    // lambda has to capture a named object to call itself; the capture by reference holds, since
    // the calls are made within this test.
    std::function<void(QMenu*)> check = [&check](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                check(action->menu());
            } else if (!action->isSeparator()) {
                EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
            }
        }
    };
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu())
            check(top->menu());

    auto* bar = frame->findChild<QToolBar*>("toolbar");
    ASSERT_NE(bar, nullptr);
    // Both commands are toggles, so running each once hides a bar that was shown.
    frame->executeCommand(fax::cmdid::VIEW_TOOLBAR);
    frame->executeCommand(fax::cmdid::VIEW_STATUS_BAR);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(frame->statusBar()->isHidden());
    // Closing may delete the frame at once or later. The QPointer turns null on deletion, so
    // either a deleted or a hidden window counts as closed.
    const QPointer<CFaxDialFrame> alive(frame);
    frame->executeCommand(fax::cmdid::FILE_CLOSE);
    EXPECT_TRUE(!alive || !alive->isVisible());
}

// The bars' layout outlives the window: a hidden toolbar and a shown search bar come back so.
TEST_F(BookFixture, WindowBringsBackItsBarsLayout) {
    CFaxDialFrame* frame = openLocalWindow();
    ASSERT_NE(frame, nullptr);
    frame->executeCommand(fax::cmdid::VIEW_TOOLBAR);
    frame->executeCommand(fax::cmdid::BOOK_SEARCH_BAR);
    ASSERT_TRUE(frame->searchBar()->isVisible());
    // Watches the first window, whose plain pointer is reused for the second one below.
    const QPointer<CFaxDialFrame> first(frame);
    frame->close();
    // Waits until the first window is really deleted, so the one opened next cannot be the same
    // object shown again with its bars unchanged.
    ASSERT_TRUE(QTest::qWaitFor([&first] { return first.isNull(); }, 5000));

    frame = openLocalWindow();
    ASSERT_NE(frame, nullptr);
    auto* bar = frame->findChild<QToolBar*>("toolbar");
    ASSERT_NE(bar, nullptr);
    // Neither command has run on this window, so the state of both bars must come from the stored
    // layout.
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(frame->searchBar()->isVisible());
    frame->close();
}

TEST_F(BookFixture, PrintedReportHoldsTheRowsText) {
    // Latin text: the offscreen fonts may carry no CJK glyphs to extract.
    addContact("WangWu", "0755123", "Clients");
    CFaxDialDoc* doc = getLocalAddressBook();
    CFaxDialView view;
    view.attachDocument(doc);
    view.OnInitialUpdate();
    const std::string pdf = m_dir + "book.pdf";
    {
        // The printer is destroyed at the end of the block, before Ghostscript reads the file.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        view.print(&printer);
    }
    view.attachDocument(nullptr);
    QProcess gs;
    // The txtwrite device extracts the text and writes it to standard output, where -q keeps
    // Ghostscript's own messages out of it.
    gs.start("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite", "-sOutputFile=-",
                    QString::fromStdString(pdf)});
    // Also true when the program could not be started; then, as on a failed exit, the test is
    // skipped.
    if (!gs.waitForFinished(30000) || gs.exitCode() != 0)
        GTEST_SKIP() << "Ghostscript is not installed";
    const QString text = QString::fromUtf8(gs.readAllStandardOutput());
    // Looks for the words anywhere in the text, so the check does not depend on the layout of the
    // report.
    for (const char* word : {"WangWu", "0755123", "Clients"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << "\n" << text.toStdString();
}

// A received fax whose caller data is a name and a number.
class SenderRecord : public IFaxFile {
public:
    SenderRecord(std::string name, std::string number)
        : m_name(std::move(name)), m_number(std::move(number)) {}
    std::string getOwner() override { return {}; }
    std::string getOwnerName() override { return {}; }
    void setOwnerName(const std::string&) override {}
    std::string getServerHost() override { return {}; }
    std::string getServerDisplayName() override { return {}; }
    std::string getServerLogin() override { return {}; }
    std::string getServerIdentity() override { return {}; }
    std::string getLocalLine() override { return {}; }
    unsigned getAction() override { return IFaxFolder::FILE_OPEN; }
    int getOrigin() override { return ORIGIN_RECEIVED; }
    IFaxFolder::ENUM_TYPE getFolderType() override { return IFaxFolder::TYPE_LOCAL_INBOX; }
    bool isFolderCategory(IFaxFolder::ENUM_CATGORY) override { return false; }
    std::string getServerId() override { return {}; }
    std::string getLocalFileName() override { return {}; }
    int getStatus() override { return 0; }
    bool isServerRecord() override { return false; }
    // Makes a new object at each call and keeps no pointer to it.
    PHONE_DATA* newPhoneData() override {
        auto* data = new PHONE_DATA;
        data->name = m_name;
        data->number = m_number;
        return data;
    }

private:
    std::string m_name, m_number;
};

TEST_F(BookFixture, SendersOfSeveralRecordsAreAddedQuietlyWhenTheUserSaysSo) {
    // One sender with just a number, one with both parts and one with neither; the last must not
    // leave an entry.
    SenderRecord first("", "8123"), second("李四", "8124"), blank("", "");
    // Yes to the question; a contact sheet would be cancelled.
    QStringList asked;
    QTimer answer;
    // Fires again and again inside the modal loops that addSendersToBook runs. Each question is
    // noted before it is answered, and a contact sheet would be rejected, so its sender would be
    // missing from the names below.
    QObject::connect(&answer, &QTimer::timeout, [&asked] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            asked << box->text();
            box->button(QMessageBox::Yes)->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    });
    answer.start(20);
    addSendersToBook({&first, &second, &blank});
    std::vector<std::string> names;
    for (IFaxDialData* item : *personal()->getAllItems(0))
        names.push_back(item->getName());
    // The sender without a name is stored under the number, and the blank one adds nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"8123", "李四"}));
    // A list of one text: the question comes once for the whole batch, not once for each sender.
    EXPECT_EQ(asked, QStringList{resString(fax::strid::BOOK_ADD_SENDERS_QUESTION)});
}

TEST_F(BookFixture, PropertiesAndDeleteOnACategoryRowAloneDoNothing) {
    addContact("甲", "1", "A");
    CFaxDialDoc* doc = getLocalAddressBook();
    CFaxDialView view;
    view.attachDocument(doc);
    view.OnInitialUpdate();
    // Makes sure that row 0 is a category heading; on a contact's row the commands would have
    // something to work on.
    ASSERT_TRUE(view.model()->isGroupRow(view.model()->index(0, 0)));
    view.tree()->selectionModel()->select(
        view.model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    int sheets = 0;
    // Counts the windows it is offered but deals with none, so an unexpected one is noticed
    // without blocking the test.
    ModalAnswerer answer([&sheets](QWidget*) {
        ++sheets;
        return false;
    });
    // OnCmdMsg returns true because the command found its handler, even though the handler then
    // has nothing to do.
    for (unsigned id : {fax::cmdid::BOOK_PROPERTIES, fax::cmdid::BOOK_DELETE})
        EXPECT_TRUE(view.OnCmdMsg(id, nullptr));
    // A sheet or a question would have been shown modally inside OnCmdMsg.
    EXPECT_EQ(sheets, 0);
    EXPECT_TRUE(answer.messages.isEmpty());
    EXPECT_EQ(personal()->getAllItems(0)->size(), 1u);
    EXPECT_EQ(view.displayRecords().size(), 1u);
    view.attachDocument(nullptr);
}

TEST_F(BookFixture, ContactChosenTwiceForAGroupIsAMemberOnce) {
    addContact("甲", "1", "A");
    CFaxDialDoc* doc = getLocalAddressBook();
    // How often the member picker has been requested from the group sheet.
    int choices = 0;
    QTimer driver;
    // Each tick acts on whichever dialog is on top. The left list is what tells the picker from
    // the group sheet, and any other window is left for a later tick.
    QObject::connect(&driver, &QTimer::timeout, [&choices] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog != activeBookDialog())
            return;
        if (auto* left = dialog->findChild<CDialListView*>("left")) {
            // The picker: 甲 to the right, OK.
            left->expandAll();
            const auto rows = left->displayRecords();
            // The list may not be filled yet; the next tick tries again.
            if (rows.empty())
                return;
            left->tree()->selectionModel()->select(
                left->model()->indexOf(rows.front()),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            resControl<QPushButton>(dialog, 5083)->click();
            dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
            return;
        }
        // The group sheet: choose members twice, then name the group and confirm.
        if (choices < 2) {
            ++choices;
            // The click opens the picker modally and returns only when that closes. It is queued
            // so that this slot can return first, because the timer does not fire again while its
            // own slot is running. With `dialog` as context, the click is dropped if the sheet
            // goes away.
            QTimer::singleShot(0, dialog,
                               [dialog] { resControl<QPushButton>(dialog, 5083)->click(); });
            return;
        }
        // Reached once both rounds are over; accepting the sheet lets newItem return.
        resControl<QLineEdit>(dialog, 5376)->setText("组");
        dialog->accept();
    });
    driver.start(20);
    ASSERT_EQ(doc->newItem(IFaxDialData::KIND_GROUP, "A"), 1);
    driver.stop();
    IFaxDialLogic* book = personal();
    ASSERT_EQ(book->getGroups()->size(), 1u);
    const auto members = book->getGroups()->front()->getMembers();
    // The same contact came back from the picker twice, and the group must keep it once.
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members.front()->getName(), "甲");
}

TEST_F(BookFixture, MemberChoiceRunsOverTheGroupSheetWithTheBookFixed) {
    addContact("甲", "1", "A");
    // With the window open, sheets go over it unless a parent is given.
    CFaxDialFrame* frame = openLocalWindow();
    ASSERT_NE(frame, nullptr);
    CFaxDialDoc* doc = getLocalAddressBook();
    QWidget* sheet = nullptr;
    QWidget* pickerParent = nullptr;
    // Starts as true, so the test fails if the picker never appears.
    bool bookChoice = true;
    bool chosen = false;
    ModalAnswerer answer([&](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || dialog != activeBookDialog())
            return false;
        // The picker has opened over the sheet: note its parent and whether the book can be chosen
        // in 5195, then cancel it.
        if (dialog->findChild<CDialListView*>("left")) {
            pickerParent = dialog->parentWidget();
            bookChoice = resControl<QComboBox>(dialog, 5195)->isEnabled();
            dialog->reject();
            return true;
        }
        // First meeting with the sheet. The click that opens the picker is queued, so this handler
        // returns before the nested dialog starts.
        if (!chosen) {
            chosen = true;
            sheet = dialog;
            QTimer::singleShot(0, dialog,
                               [dialog] { resControl<QPushButton>(dialog, 5083)->click(); });
            return true;
        }
        // The sheet is met again after the picker has closed; it is cancelled, which is why
        // newItem returns 0 below.
        dialog->reject();
        return true;
    });
    EXPECT_EQ(doc->newItem(IFaxDialData::KIND_GROUP, "A"), 0);
    ASSERT_NE(sheet, nullptr);
    // The pointers are only compared, not followed, as both dialogs are closed by now.
    EXPECT_EQ(pickerParent, sheet);
    EXPECT_FALSE(bookChoice);
    frame->close();
}

}  // namespace
