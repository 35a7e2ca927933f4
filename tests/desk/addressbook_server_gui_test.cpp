// The address books of an appliance against the scripted appliance: the common book of an
// older appliance, fetched before it is shown and offered back when changed, and the shared
// contacts of a newer one with their owners, in the window and in the recipient picker.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/internal/faxnormalfiledata.h"
#include "desk/addressbook/faxdialdoc.h"
#include "desk/addressbook/faxdialframe.h"
#include "desk/addressbook/phonebooksheets.h"
#include "desk/framework/qtresources.h"
#include "dial/faxdialfactory.h"
#include "dial/faxdiallogic.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/desk/deskclient.h"
#include "tests/support/listingline.h"

namespace fs = std::filesystem;
using fax::test::ApplianceClient;

namespace {

// Presses a button of every message box that opens while it lives; keeps their texts.
class BoxAnswer {
public:
    // The call under test does not return while its box is open, so the press has to come from a
    // timer that the box's own event loop runs. It polls every 20 ms; the object must exist before
    // the call that may ask.
    explicit BoxAnswer(QMessageBox::StandardButton button) : m_button(button) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box without the wanted button is neither recorded nor closed, so it stays open and
            // the next tick looks again.
            if (!box || !box->button(m_button))
                return;
            // The text is taken before the click, because the click ends the box and may destroy
            // it.
            texts << box->text();
            box->button(m_button)->click();
        });
        m_timer.start(20);
    }
    // One entry for each press, in order. An empty list means no box with that button was met.
    QStringList texts;

private:
    QMessageBox::StandardButton m_button;
    // Being a member, the timer stops with the object, so the lambda's captured this cannot be
    // used after its end.
    QTimer m_timer;
};

// Reads the records in the order the view shows them; a test that does not care about that order
// sorts the result itself.
std::vector<std::string> names(CFaxDialView* view) {
    std::vector<std::string> out;
    for (CFaxDialRecord* r : view->displayRecords())
        out.push_back(r->getItem()->getName());
    return out;
}

// Gives the first matching view of the document, or null when no window or pane shows the book.
CFaxDialView* viewOf(CFaxDialDoc* doc) {
    for (CView* v : doc->GetViews())
        if (auto* view = dynamic_cast<CFaxDialView*>(v))
            return view;
    return nullptr;
}

// A common book file holding one contact, as an appliance keeps it.
void writeCommonBook(const fs::path& target) {
    const std::string person = CFaxAppUtils::getLocalPersonDir(std::string());
    fs::create_directories(person);
    // The local file goes first and the factory's data after it, so that the book asked for next
    // starts without contacts from an earlier test and the file ends up with exactly one.
    fs::remove(fs::path(person) / "FaxDialCommon.fad");
    CFaxDialFactory::ClearLogicData();
    IFaxDialLogic* common = CFaxDialFactory::GetFaxDialLogic(nullptr, 1, 0);
    IFaxDialPersonalData* form = common->newContact("", 1);
    form->setName("公共联系人");
    form->setFax("5551");
    // A failing ASSERT leaves only this helper and not the test that called it. ASSERT also needs
    // a void function, which is why the target path comes in as a parameter.
    ASSERT_TRUE(common->addContact(form));
    ASSERT_TRUE(common->save());
    CFaxDialFactory::ClearLogicData();
    fs::create_directories(target.parent_path());
    fs::copy_file(fs::path(person) / "FaxDialCommon.fad", target,
                  fs::copy_options::overwrite_existing);
    // With the local copy gone, a client that shows this contact later can only have got it from
    // the appliance's file.
    fs::remove(fs::path(person) / "FaxDialCommon.fad");
}

std::string olderAppliance(const char* rights) {
    // The rights are pasted into the JSON as they are, so they must hold no quote or backslash.
    // Version 010308 leads to the common book, while 010402 in newerAppliance leads to the shared
    // contacts.
    return std::string(
               R"({"srvver": "010308", "accounts": {"admin": {"password": "pw", "rights": ")") +
           rights + R"("}}})";
}

std::vector<std::string> stores(const ApplianceClient& s) {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the start of the line, so a STOR
    // further inside a line does not count. Events are skipped.
    for (const auto& line : s.appliance.transcript())
        if (!line.isEvent && line.text.rfind("STOR", 0) == 0)
            out.push_back(line.text);
    return out;
}

TEST(ServerAddressBook, ChangedCommonBookIsStoredBackWhenTheUserAgrees) {
    ApplianceClient s;
    s.logOn(olderAppliance(",8-11,8-40,8-31,").c_str(), "admin",
            [](const fs::path& root) { writeCommonBook(root / "custom/FaxDialCommon.fad"); });
    // Without a server the lines below would use a null pointer, so the test ends here.
    if (!s.server)
        return;
    // This action is the precondition for the question at closing;
    // NodeWithoutConfigurationActionsIsNotAsked runs the same change without it.
    ASSERT_TRUE(s.server->getAction() & IFaxFolder::ACTION_SERVER_SETTINGS);
    faxWindowLinks().openServerAddressBook(s.server);
    CFaxDialDoc* doc = getServerAddressBook();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->getBookKind(), CFaxDialDoc::KIND_COMMON);
    CFaxDialView* view = viewOf(doc);
    ASSERT_NE(view, nullptr);
    // The appliance's copy was fetched before the book was read.
    EXPECT_EQ(names(view), (std::vector<std::string>{"公共联系人"}));

    IFaxFile::PHONE_DATA sender;
    sender.name = "新同事";
    sender.number = "5552";
    // The added contact is what makes the book differ from the fetched copy, and so gives the
    // closing something to offer back.
    ASSERT_EQ(doc->newContact(&sender, "", 1), 1);
    EXPECT_EQ(names(view).size(), 2u);
    // Made before the closing, since OnCloseDocument returns only once the question has been
    // answered.
    BoxAnswer yes(QMessageBox::Yes);
    doc->OnCloseDocument();
    // Comparing the whole list also proves that the question came just once.
    EXPECT_EQ(yes.texts, QStringList{resString(fax::strid::BOOK_UPLOAD_QUESTION)});
    const auto stored = stores(s);
    // One STOR in the whole session: the fetch and the change sent nothing back by themselves,
    // only the agreed closing did.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored.front().find("/custom/FaxDialCommon.fad"), std::string::npos);
}

TEST(ServerAddressBook, NodeWithoutConfigurationActionsIsNotAsked) {
    ApplianceClient s;
    s.logOn(olderAppliance(",1-30,").c_str(), "admin",
            [](const fs::path& root) { writeCommonBook(root / "custom/FaxDialCommon.fad"); });
    if (!s.server)
        return;
    // The rights ",1-30," do not give the action that ",8-11,8-40,8-31," gave in the test before,
    // and this is the one difference that matters here.
    ASSERT_FALSE(s.server->getAction() & IFaxFolder::ACTION_SERVER_SETTINGS);
    CFaxDialDoc* doc = getServerAddressBook();
    ASSERT_NE(doc, nullptr);
    // The book is opened on the document directly, so the outcome at closing depends on the node's
    // actions and not on the window command.
    doc->openBook(CFaxDialDoc::KIND_COMMON, s.server, 0);
    IFaxFile::PHONE_DATA sender;
    sender.number = "5553";
    ASSERT_EQ(doc->newContact(&sender, "", 1), 1);
    // No box is expected. If one did open, it would be answered and noted in texts, and the test
    // would fail instead of hanging.
    BoxAnswer yes(QMessageBox::Yes);
    doc->OnCloseDocument();
    EXPECT_TRUE(yes.texts.isEmpty());
    EXPECT_TRUE(stores(s).empty());
}

// The contact lists read from the appliance, in order.
std::vector<std::string> contactReads(const ApplianceClient& s) {
    // Repeats are kept, so comparing with a list of one entry proves both which owner was read and
    // that nothing was read twice.
    std::vector<std::string> out;
    for (const auto& line : s.appliance.transcript())
        if (!line.isEvent && line.text.rfind("SITE CLIST", 0) == 0)
            out.push_back(line.text);
    return out;
}

// "admin" (501) and "li" (701) keep contacts on the appliance; 501 also has a group. The
// contacts folder lists one file per owner.
std::string newerAppliance() {
    std::string listing;
    // Both files carry "admin" in the 'o' field, and their names are the user ids. A test that
    // sees "admin" and "li" as owners thus shows that 501 and 701 were looked up in the directory
    // and the 'o' field was not used.
    for (const char* owner : {"501", "701"})
        listing += fax::test::listingLine(CFaxNormalFileData::getListFormat(),
                                          {{'f', owner}, {'o', "admin"}, {'s', "10"}}) +
                   "\n";
    // The raw string is closed in the middle to insert the listing. That goes through jsonText
    // because its line breaks may not stand unescaped inside a JSON string.
    return R"({"srvver": "010402", "accounts": {
        "admin": {"password": "pw", "rights": ",8-11,8-30,8-40,8-31,"}},
      "directory": {"users": [
        "hq:c:500:0::总部:::",
        "admin:u:501:500:3:管理员:::",
        "li:u:701:500:4:李四:::"],
        "contacts": {"501": ["2:小组:1::", "1:同事甲:8001::::::"],
                     "701": ["3:客户乙:8002::::::"]}},
      "listings": {"/contacts/": ")" +
           fax::test::jsonText(listing) + R"("}})";
}

TEST(ServerAddressBook, SharedContactsListTheirOwnersAndOfferNoImport) {
    ApplianceClient s;
    s.logOn(newerAppliance().c_str(), "admin");
    if (!s.server)
        return;
    faxWindowLinks().openServerAddressBook(s.server);
    CFaxDialDoc* doc = getServerAddressBook();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->getBookKind(), CFaxDialDoc::KIND_SERVER);
    CFaxDialView* view = viewOf(doc);
    ASSERT_NE(view, nullptr);
    auto* frame = dynamic_cast<CFaxDialFrame*>(view->window());
    ASSERT_NE(frame, nullptr);
    std::vector<std::string> shown = names(view);
    std::sort(shown.begin(), shown.end());
    // Membership is checked and not the whole list, because user 501 also has a group that may be
    // among the rows.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "同事甲"), shown.end());
    // The appliance holds this contact too, but under 701, so it must stay out until that owner is
    // chosen.
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "客户乙"), shown.end());
    // One read, of the logged-on user's contacts.
    EXPECT_EQ(contactReads(s), std::vector<std::string>{"SITE CLIST 501"});

    // The owners come from the appliance's directory, the logged-on user chosen.
    QComboBox* owners = frame->ownerCombo();
    ASSERT_NE(owners, nullptr);
    QStringList listed;
    for (int i = 0; i < owners->count(); ++i)
        listed << owners->itemText(i);
    EXPECT_EQ(listed, (QStringList{"admin", "li"}));
    EXPECT_EQ(owners->currentText(), "admin");
    // The enabled states are refreshed first; read without this, the actions could still show the
    // state from before the book was opened.
    frame->updateCommandUI();
    EXPECT_TRUE(frame->commandAction(fax::cmdid::BOOK_OWNER)->isEnabled());
    for (unsigned id : {fax::cmdid::BOOK_IMPORT_DATA, fax::cmdid::BOOK_EXPORT_FAX_DATA,
                        fax::cmdid::BOOK_IMPORT_FILE, fax::cmdid::BOOK_EXPORT_FILE})
        EXPECT_FALSE(frame->commandAction(id)->isEnabled()) << id;

    // Choosing the other owner lists that owner's contacts.
    owners->setCurrentIndex(1);
    // Setting the index from code does not send activated, which Qt keeps for a choice by the
    // user, so the test sends it by hand.
    emit owners->activated(1);
    EXPECT_EQ(names(view), (std::vector<std::string>{"客户乙"}));
    // The transcript covers the whole session, so the first read stays in front and the change of
    // owner adds exactly one more.
    EXPECT_EQ(contactReads(s), (std::vector<std::string>{"SITE CLIST 501", "SITE CLIST 701"}));
    // The server's document is shared by the tests and bookFrames counts visible windows, so a
    // window left open would reach into later tests.
    frame->close();
}

// Opens the picker over a window that already lists contacts, cancels it, and checks that neither
// the appliance was asked again nor the items replaced.
TEST(ServerAddressBook, MemberChoiceKeepsTheListedContacts) {
    ApplianceClient s;
    s.logOn(newerAppliance().c_str(), "admin");
    if (!s.server)
        return;
    faxWindowLinks().openServerAddressBook(s.server);
    CFaxDialDoc* doc = getServerAddressBook();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->getBookKind(), CFaxDialDoc::KIND_SERVER);
    ASSERT_NE(doc->getAllItems(), nullptr);
    // The items an open group sheet and the window hold (compared only).
    const std::vector<IFaxDialData*> held = *doc->getAllItems();
    ASSERT_FALSE(held.empty());
    {
        fax::test::ModalAnswerer answer;  // the picker is cancelled
        std::vector<IFaxDialData*> picked;
        // False is the answer for a cancelled picker. The block ends the answerer's life right
        // after it, before the window is closed.
        EXPECT_FALSE(doc->selectRecipients(&picked, doc->getOwnerServer(), false, true, nullptr));
    }
    // Read once: the picker showed the contacts already listed.
    EXPECT_EQ(contactReads(s), std::vector<std::string>{"SITE CLIST 501"});
    ASSERT_NE(doc->getAllItems(), nullptr);
    EXPECT_EQ(*doc->getAllItems(), held);
    if (CFaxDialView* view = viewOf(doc))
        view->window()->close();
}

TEST(ServerAddressBook, OwnerChosenInThePickerRefreshesTheOpenWindow) {
    ApplianceClient s;
    s.logOn(newerAppliance().c_str(), "admin");
    if (!s.server)
        return;
    faxWindowLinks().openServerAddressBook(s.server);
    CFaxDialDoc* doc = getServerAddressBook();
    ASSERT_NE(doc, nullptr);
    CFaxDialView* view = viewOf(doc);
    ASSERT_NE(view, nullptr);
    // Guards against an empty success: if the picker never offered a second owner, the flag stays
    // false and the test fails instead of checking an unchanged window.
    bool ownerChosen = false;
    fax::test::ModalAnswerer answer([&](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        // Returning false passes over a modal widget that is not the book dialog, so the handler
        // acts on the picker alone.
        if (!dialog || dialog != activeBookDialog())
            return false;
        // Entry 1 is the server; it is chosen before the owners are counted, since the owner list
        // belongs to the chosen book.
        resControl<QComboBox>(dialog, 5195)->setCurrentIndex(1);
        auto* owners = resControl<QComboBox>(dialog, 5196);
        if (owners->count() > 1) {
            owners->setCurrentIndex(1);
            emit owners->activated(1);
            ownerChosen = true;
        }
        // The picker is cancelled after the owner changed. The new read has happened all the same,
        // and the open window has to follow it.
        dialog->reject();
        return true;
    });
    std::vector<BookRecipient> picked;
    EXPECT_FALSE(faxWindowLinks().pickRecipients(nullptr, &picked));
    ASSERT_TRUE(ownerChosen);
    // The window shows the items read last, not those the new read freed (compared only).
    ASSERT_NE(doc->getAllItems(), nullptr);
    const std::vector<IFaxDialData*> listed = *doc->getAllItems();
    std::vector<IFaxDialData*> shown;
    for (CFaxDialRecord* r : view->displayRecords())
        shown.push_back(r->getItem());
    ASSERT_FALSE(shown.empty());
    // The order matters: the pointers are checked before names() reads through them. If the window
    // still held freed items, the ASSERT would stop the test before they are touched.
    for (IFaxDialData* item : shown)
        ASSERT_NE(std::find(listed.begin(), listed.end(), item), listed.end());
    EXPECT_EQ(names(view), (std::vector<std::string>{"客户乙"}));
    view->window()->close();
}

// Picks from the picker: chooses the server's entry, lets `check` look at the dialog, moves
// the first contact row named `name` and confirms.
struct ServerPick {
    std::string name;
    // Filled by answer(), which appends; use one object for one dialog, or the owners of two would
    // run together.
    QStringList owners;
    // Taken relative to the dialog, so it tells whether the owner choice itself is hidden,
    // whatever the state of the dialog on the screen.
    bool ownersShown = false;

    bool answer(QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || dialog != activeBookDialog())
            return false;
        auto* books = resControl<QComboBox>(dialog, 5195);
        // Must come before the owners and rows are read, because the picker starts with the local
        // book and fills both from the chosen entry.
        books->setCurrentIndex(1);
        auto* ownerChoice = resControl<QComboBox>(dialog, 5196);
        ownersShown = ownerChoice->isVisibleTo(dialog);
        for (int i = 0; i < ownerChoice->count(); ++i)
            owners << ownerChoice->itemText(i);
        auto* left = dialog->findChild<CDialListView*>("left");
        left->expandAll();
        for (CFaxDialRecord* r : left->displayRecords())
            if (r->getItem()->getName() == name) {
                // ClearAndSelect drops any earlier selection, so just this one contact moves, and
                // Rows selects it across all columns.
                left->tree()->selectionModel()->select(
                    left->model()->indexOf(r),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                break;
            }
        // Moves the selection to the recipients. If the name was not found, nothing was selected
        // here, and the caller notices it by the number of picked recipients.
        resControl<QPushButton>(dialog, 5083)->click();
        dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
        return true;
    }
};

TEST(ServerAddressBook, PickerListsAServersContactsWithTheirOwners) {
    ApplianceClient s;
    s.logOn(newerAppliance().c_str(), "admin");
    if (!s.server)
        return;
    ServerPick pick;
    pick.name = "同事甲";
    // The handler works on pick by reference, so what it saw in the dialog can be checked after
    // the dialog has closed.
    fax::test::ModalAnswerer answer([&pick](QWidget* w) { return pick.answer(w); });
    std::vector<BookRecipient> picked;
    ASSERT_TRUE(faxWindowLinks().pickRecipients(nullptr, &picked));
    EXPECT_TRUE(pick.ownersShown);
    EXPECT_EQ(pick.owners, (QStringList{"admin", "li"}));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].receiver, "同事甲");
    EXPECT_EQ(picked[0].number, "8001");
    // Owner 701 was offered but not chosen, so its contacts were not read.
    EXPECT_EQ(contactReads(s), std::vector<std::string>{"SITE CLIST 501"});
}

// Checks that the picker can return contacts of the local book while the shared document is
// showing the server's.
TEST(ServerAddressBook, LocalContactsPickedWhileAServersWindowIsOpenAreKept) {
    ApplianceClient s;
    s.logOn(newerAppliance().c_str(), "admin");
    if (!s.server)
        return;
    IFaxDialLogic* personal = CFaxDialFactory::GetFaxDialLogic(nullptr, 0, 0);
    IFaxDialPersonalData* form = personal->newContact("", 0);
    form->setName("本地");
    // The part after # is the subaddress: "123#4" has to come back from the picker as number "123"
    // and subaddress "4".
    form->setFax("123#4");
    ASSERT_TRUE(personal->addContact(form));
    faxWindowLinks().openServerAddressBook(s.server);
    CFaxDialDoc* doc = getServerAddressBook();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->getBookKind(), CFaxDialDoc::KIND_SERVER);
    fax::test::ModalAnswerer answer([](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || dialog != activeBookDialog())
            return false;
        // The local book, as the picker starts.
        auto* left = dialog->findChild<CDialListView*>("left");
        left->expandAll();
        for (CFaxDialRecord* r : left->displayRecords())
            if (r->getItem()->getName() == "本地")
                left->tree()->selectionModel()->select(
                    left->model()->indexOf(r),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        resControl<QPushButton>(dialog, 5083)->click();
        dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
        return true;
    });
    std::vector<BookRecipient> picked;
    ASSERT_TRUE(faxWindowLinks().pickRecipients(nullptr, &picked));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].receiver, "本地");
    EXPECT_EQ(picked[0].number, "123");
    EXPECT_EQ(picked[0].subaddress, "4");
    if (CFaxDialView* view = viewOf(doc))
        view->window()->close();
    // A copy of the list, since deleting changes the one the book holds. Everything in it is
    // removed, so the personal book is left empty for other tests.
    std::vector<IFaxDialData*> added = *personal->getAllItems(0);
    EXPECT_TRUE(personal->deleteItems(&added, 1));
}

TEST(ServerAddressBook, PickerOffersAnOlderServersCommonBook) {
    ApplianceClient s;
    s.logOn(olderAppliance(",8-11,8-30,").c_str(), "admin",
            [](const fs::path& root) { writeCommonBook(root / "custom/FaxDialCommon.fad"); });
    if (!s.server)
        return;
    ServerPick pick;
    pick.name = "公共联系人";
    fax::test::ModalAnswerer answer([&pick](QWidget* w) { return pick.answer(w); });
    std::vector<BookRecipient> picked;
    ASSERT_TRUE(faxWindowLinks().pickRecipients(nullptr, &picked));
    // A common book has no owners, so the picker must hide that choice. The contact is the one
    // written by writeCommonBook, with number 5551.
    EXPECT_FALSE(pick.ownersShown);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].number, "5551");
}

// ---- the main window's commands and pane

std::vector<std::string> paneNames(CMainFrame* frame) {
    QDockWidget* pane = frame->pane(fax::paneid::CONTACTS);
    // A missing pane or a different widget in it gives an empty list and no failure, which lets a
    // test poll this while the window is still changing.
    auto* view = pane ? dynamic_cast<CClientFaxDialView*>(pane->widget()) : nullptr;
    return view ? names(view) : std::vector<std::string>{};
}

int bookFrames() {
    int n = 0;
    // Hidden frames are left out because a closed window can remain among the top-level widgets
    // until it is deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<CFaxDialFrame*>(w) && w->isVisible() ? 1 : 0;
    return n;
}

TEST(AddressBookCommands, PaneListsThePersonalBookAndCommandsOpenTheirWindows) {
    // Removed before the client starts, so the book begins empty and the lists below can be
    // compared exactly.
    fs::remove(CFaxAppUtils::getLocalPersonDir(std::string()) + CFaxDialLogic::PERSONAL_FILE_NAME);
    fax::test::Client client({});
    {
        fax::test::ModalAnswerer answerer;  // the wizard of a start without servers
        ASSERT_TRUE(client.start());
    }
    CMainFrame* frame = client.frame();
    IFaxFile::PHONE_DATA sender;
    sender.name = "王五";
    sender.number = "8125";
    // No book window is open yet, so the next check shows that the pane follows the document by
    // itself.
    ASSERT_EQ(getLocalAddressBook()->newContact(&sender, "", 1), 1);
    EXPECT_EQ(paneNames(frame), (std::vector<std::string>{"王五"}));

    // The menu command and the toolbar button open one window over the personal book.
    for (unsigned id : {fax::cmdid::LOCAL_ADDRESS_BOOK, fax::cmdid::ADDRESS_BOOK_BUTTON,
                        fax::cmdid::LOCAL_ADDRESS_BOOK})
        frame->executeCommand(id);
    // Waiting runs the event loop, so the window may also appear after the commands have returned.
    ASSERT_TRUE(QTest::qWaitFor([] { return bookFrames() == 1; }, 5000));
    CFaxDialDoc* doc = getLocalAddressBook();
    ASSERT_EQ(doc->getBookKind(), CFaxDialDoc::KIND_PERSONAL);
    ASSERT_NE(viewOf(doc), nullptr);
    EXPECT_EQ(names(viewOf(doc)), (std::vector<std::string>{"王五"}));

    // New contact: the sheet, filled and confirmed, adds to the book, the window and the pane.
    fax::test::ModalAnswerer answer([](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || dialog != activeBookDialog())
            return false;
        resControl<QLineEdit>(dialog, 5376)->setText(QString::fromUtf8("赵六"));
        resControl<QLineEdit>(dialog, 5025)->setText("8126");
        dialog->accept();
        return true;
    });
    frame->updateCommandUI();
    // The state is refreshed just before, and the command is run only if a user could have chosen
    // it too.
    ASSERT_TRUE(frame->commandAction(fax::cmdid::NEW_CONTACT)->isEnabled());
    frame->executeCommand(fax::cmdid::NEW_CONTACT);
    // The sheet may open and be confirmed only once events run, so the test waits for the second
    // name, at most five seconds, before it looks at the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paneNames(frame).size() == 2; }, 5000));
    std::vector<std::string> shown = names(viewOf(doc));
    // Sorting goes by UTF-8 bytes, which puts 王五 before 赵六 whatever order the window uses.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"王五", "赵六"}));
}

}  // namespace
