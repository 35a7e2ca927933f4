// The user administration window against the scripted appliance: what each kind of
// administrator sees and may do, what the forms send, the files of the import and export, the
// picker reached from a worker, and the opening commands of the main window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desk/addressbook/users/userdoc.h"
#include "desk/addressbook/users/usereditforms.h"
#include "desk/addressbook/users/userframe.h"
#include "desk/addressbook/users/userouter.h"
#include "desk/addressbook/users/usertreectrl.h"
#include "desk/frame/mainframe.h"
#include "desk/framework/qtresources.h"
#include "desk/libraries/faxfactories.h"
#include "desk/trees/servertreeview.h"
#include "host/faxhosthelper.h"
#include "ifaxshell.h"
#include "platform/resourcechain.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/desk/deskclient.h"
#include "tests/desk/userdirectory.h"

namespace fs = std::filesystem;
using fax::test::ApplianceClient;
using fax::test::chooseInFileDialog;
using fax::test::ModalAnswerer;
using Entry = IFaxUser::USER_DATA;

namespace {

// Units, departments, users, a wide and a narrow role and a group; "admin" manages the whole
// unit, "li" only the sales department.
std::string scenario(const std::string& version = "010402", const std::string& extra = "") {
    // Builds the appliance's JSON around a directory of colon-separated entries: name, kind
    // letter, id, parent id and a fifth field that depends on the kind. For a user that is a role,
    // so li carries 4, the role clerk; for a role it is the rights. The rights of the accounts
    // match those of the roles: admin has what role 3 grants, li what role 4 grants. The text of
    // extra goes in behind the directory object, so a non-empty one has to begin with a comma.
    return R"({"srvver": ")" + version + R"(", "accounts": {
        "admin": {"password": "pw", "rights": ",4-10,8-11,"},
        "li": {"password": "pw", "rights": ",2-10,1-30,"}},
      "directory": {"users": [
        "hq:c:500:0::总部:::",
        "sales:d:700:500::销售:::",
        "it:d:703:500::技术:::",
        "admin:u:501:500:3:管理员:::",
        "li:u:701:700:4:李四:::",
        "wang:u:704:703:4:王五:w@example.com:8123:",
        "all:r:3:0:8-11,4-10:全部:::",
        "clerk:r:4:0:1-30,2-10:文员:::",
        "team:g:702:0:701:小组:::"]})" +
           extra + "}";
}

QString q(const char* text) {
    return QString::fromUtf8(text);
}

// Holds one logged-on client with its user window, and reads that window the way the tests need
// it: tree labels, command states, form controls and the commands the appliance received. The
// pointers stay null until open() has run, and the other members use frame unchecked, so open()
// comes first.
struct AdminWindow {
    ApplianceClient s;
    CUserFrame* frame = nullptr;
    CUserDoc* doc = nullptr;

    // Logs on, opens the window by its menu command and waits until the tree has items. The
    // assertions leave only this method, not the test that called it, which is why callers go
    // through OPEN_OR_RETURN. A log-on that yields no server returns without a failure of its own.
    void open(const std::string& login, const std::string& config = scenario()) {
        s.logOn(config.c_str(), login);
        if (!s.server)
            return;
        s.client.frame()->executeCommand(fax::cmdid::USER_ADMIN);
        // The predicate also stores what it finds, so frame is set by the same poll that ends the
        // wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (frame = findFrame()) != nullptr; }, 10000));
        doc = dynamic_cast<CUserDoc*>(frame->treeView()->GetDocument());
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tree()->topLevelItemCount() > 0; }, 10000));
    }
    // Counts a user window only while it is visible; one that was closed but still exists is
    // passed over. Static, so that tests can look for a window without having gone through open().
    static CUserFrame* findFrame() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<CUserFrame*>(w); f && f->isVisible())
                return f;
        return nullptr;
    }
    CUserTreeCtrl* tree() const { return frame->treeView()->tree(); }
    // The labels of the tree, depth-first, each indented by its depth.
    QStringList labels() const {
        QStringList out;
        // The iterator walks parents before their children and siblings in order; the number of
        // ancestors gives the dashes. 李四 below 销售 below 总部 has two ancestors and comes out as
        // "--李四", a top-level item has no dash.
        for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
            int depth = 0;
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                ++depth;
            out << QString(depth, '-') + (*it)->text(0);
        }
        return out;
    }
    QTreeWidgetItem* item(const char* label) const {
        // Without MatchRecursive only top-level items would be searched. With several items of one
        // label the first is taken; with none the result is null.
        const auto found = tree()->findItems(q(label), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // A missing label fails the test but returns only from here; the caller then goes on with the
    // selection it had before.
    void select(const char* label) {
        QTreeWidgetItem* it = item(label);
        ASSERT_NE(it, nullptr) << label;
        tree()->setCurrentItem(it);
    }
    bool enabled(unsigned id) {
        // The state of the action is refreshed first, since it depends on the current selection
        // and would otherwise be that of an earlier one.
        frame->updateCommandUI();
        return frame->commandAction(id)->isEnabled();
    }
    template <class T>
    T* control(unsigned id) const {
        // Looks the control up in the form the frame has at this moment, so the same id can be
        // asked for again after a selection or a command has switched the form. The form in view
        // must be one of the edit forms.
        return resControl<T>(dynamic_cast<CUserEditFormBase*>(frame->formView())->form(), id);
    }
    void save() { control<QPushButton>(1)->click(); }
    // What the client sent so far, in order, with events left out. The prefix is compared without
    // regard to case, but the lines come back as they were sent, so a test that compares a whole
    // line has to allow for its case. The list grows over the whole test; nothing resets it
    // between steps.
    std::vector<std::string> commands(const char* prefix) const {
        std::vector<std::string> out;
        for (const auto& line : s.appliance.transcript())
            if (!line.isEvent &&
                QString::fromStdString(line.text).startsWith(q(prefix), Qt::CaseInsensitive))
                out.push_back(line.text);
        return out;
    }
    QString currentLabel() const {
        return tree()->currentItem() ? tree()->currentItem()->text(0) : QString();
    }
};

// Answers the import's question with Yes, its file dialog with path, and keeps the texts of
// the other boxes, closing them.
class ImportAnswerer {
public:
    // Polls for the active modal widget every 20 ms. The import blocks in its dialogs, whose own
    // event loops still deliver the timer, so the answers arrive while the command is running. The
    // object must therefore exist before the command is executed.
    explicit ImportAnswerer(const fs::path& path) : m_path(QString::fromStdString(path.string())) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A file dialog that was already given its path can still be open at the next tick; it
            // must not be answered a second time.
            if (!modal || modal == m_busy)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // Having a Yes button is what tells the question from a plain message. Only the
                // others are recorded, so the question never shows up in messages.
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    yes->click();
                    return;
                }
                messages << box->text();
                box->done(QMessageBox::Ok);
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                m_busy = dialog;
                chooseInFileDialog(dialog, m_path);
            }
        });
        m_timer.start(20);
    }
    QStringList messages;

private:
    QString m_path;
    // Becomes null when the dialog is destroyed, so a later widget at the same address is not
    // mistaken for one already answered.
    QPointer<QWidget> m_busy;
    // Declared last and so destroyed first: no tick can reach the path or the messages after they
    // are gone.
    QTimer m_timer;
};

// A macro and not a function, because its return has to leave the test body. It ends the test when
// there is no server to work with or no window was found.
#define OPEN_OR_RETURN(window, ...)        \
    window.open(__VA_ARGS__);              \
    if (!window.s.server || !window.frame) \
        return;

}  // namespace

TEST(UserAdmin, UnitAdministratorMakesARoleWithScopedRights) {
    AdminWindow w;
    OPEN_OR_RETURN(w, "admin");
    EXPECT_EQ(w.frame->windowTitle(), q("用户管理"));
    // Departments come before the users of the same parent: 管理员 hangs directly below the unit and
    // still follows both departments with their users.
    EXPECT_EQ(w.labels(), QStringList({q("总部"), q("-销售"), q("--李四"), q("-技术"), q("--王五"),
                                       q("-管理员")}));
    // Show roles twice gives back the same tree; once shows the roles after the organisation.
    w.frame->executeCommand(fax::cmdid::USER_SHOW_ROLES);
    EXPECT_TRUE(w.labels().contains(q("角色")));
    EXPECT_TRUE(w.labels().contains(q("-文员")));
    w.select("角色");
    ASSERT_TRUE(w.enabled(fax::cmdid::USER_NEW_ROLE));
    EXPECT_FALSE(w.enabled(fax::cmdid::USER_DELETE));  // a node with children
    w.frame->executeCommand(fax::cmdid::USER_NEW_ROLE);
    ASSERT_NE(dynamic_cast<CUserEditFormRole*>(w.frame->formView()), nullptr);
    // The button that save() clicks reads 创建 while the entry is new.
    EXPECT_EQ(w.control<QPushButton>(1)->text(), q("创建"));
    w.control<QLineEdit>(5279)->setText("mgr");
    w.control<QLineEdit>(5235)->setText(q("经理"));
    auto* scope = w.control<QComboBox>(5192);
    auto* offered = w.control<QListWidget>(5397);
    // Takes one right at one scope: the scope is set first because it decides what the list
    // offers, then the right is marked and moved over with button 5077. Exactly one match is
    // required, so a right that is not offered at that scope fails here and not later in the
    // command.
    auto pick = [&](int scopeIndex, const char* right) {
        scope->setCurrentIndex(scopeIndex);
        const auto found = offered->findItems(q(right), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << right;
        found.first()->setSelected(true);
        w.control<QPushButton>(5077)->click();
    };
    pick(1, "管理用户");
    pick(2, "查看接收传真");
    // A right taken at one scope is offered at none.
    for (int i = 0; i < 4; ++i) {
        scope->setCurrentIndex(i);
        EXPECT_TRUE(offered->findItems(q("管理用户"), Qt::MatchExactly).isEmpty()) << i;
    }
    w.save();
    // The command is waited for, as saving need not have reached the appliance when the click
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.commands("SITE UADD").empty(); }, 5000));
    // One line in the entry format of the scenario: name mgr, kind r, id and parent 0, then the
    // two rights picked above as 2-10,4-40 and the display name. Comparing the whole list also
    // proves that nothing was sent twice.
    EXPECT_EQ(w.commands("SITE UADD"),
              std::vector<std::string>{"SITE UADD \"mgr:r:0:0:2-10,4-40:经理:::\""});
    // The tree selects what was added.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.currentLabel() == q("经理"); }, 5000));
    w.frame->executeCommand(fax::cmdid::USER_SHOW_ROLES);
    EXPECT_FALSE(w.labels().contains(q("角色")));
}

TEST(UserAdmin, SearchBoxFindsEntriesBelowTheFirstItemAndWraps) {
    AdminWindow w;
    OPEN_OR_RETURN(w, "admin");
    w.frame->executeCommand(fax::cmdid::USER_SHOW_ROLES);
    // There is no next match before a first search has been made.
    EXPECT_FALSE(w.enabled(fax::cmdid::USER_NEXT_MATCH));
    auto search = [&](const char* text) {
        w.frame->searchBox()->setText(q(text));
        w.frame->executeCommand(fax::cmdid::USER_SEARCH);
    };
    search("example.com");  // 王五's mailbox
    EXPECT_EQ(w.currentLabel(), q("王五"));
    search("i");  // li, it and admin, depth-first; not the roles
    EXPECT_EQ(w.currentLabel(), q("李四"));
    ASSERT_TRUE(w.enabled(fax::cmdid::USER_NEXT_MATCH));
    // The labels do not contain the "i" that was searched: it is in the names it and admin, whose
    // items read 技术 and 管理员. There are three matches, so the third step comes round to 李四 again.
    for (const char* next : {"技术", "管理员", "李四"}) {
        w.frame->executeCommand(fax::cmdid::USER_NEXT_MATCH);
        EXPECT_EQ(w.currentLabel(), q(next));
    }
    // Only the unit itself and a role hold these: nothing found, the selection stays.
    search("总部");
    search("文员");
    EXPECT_EQ(w.currentLabel(), q("李四"));
    // The earlier matches went with that search.
    EXPECT_FALSE(w.enabled(fax::cmdid::USER_NEXT_MATCH));
}

TEST(UserAdmin, UserFormRefusesAShortPasswordAndSendsNothing) {
    AdminWindow w;
    OPEN_OR_RETURN(w, "admin");
    w.select("销售");
    ASSERT_TRUE(w.enabled(fax::cmdid::USER_NEW_USER));
    w.frame->executeCommand(fax::cmdid::USER_NEW_USER);
    ASSERT_NE(dynamic_cast<CUserEditFormUser*>(w.frame->formView()), nullptr);
    // Entered once for all rows: a refused save leaves the form open with its contents, so the
    // good password further down is still sent with this name.
    w.control<QLineEdit>(5279)->setText("zhao");
    ModalAnswerer answers;
    struct Row {
        const char* password;
        const char* confirm;
        unsigned message;
    };
    // The three rows pin which message wins. "abc" twice agrees but is too short; the second pair
    // is long enough but differs; two empty fields get the message for a mismatch and not the one
    // for a short password.
    for (const Row& r : {Row{"abc", "abc", fax::strid::PASSWORD_TOO_SHORT},
                         Row{"secret1", "secret2", fax::strid::PASSWORD_EMPTY_OR_MISMATCH},
                         Row{"", "", fax::strid::PASSWORD_EMPTY_OR_MISMATCH}}) {
        SCOPED_TRACE(r.password);
        // Clears the message of the row before, which would otherwise end the wait below at once
        // and be compared with the wrong text.
        answers.messages.clear();
        w.control<QLineEdit>(5292)->setText(r.password);
        w.control<QLineEdit>(5293)->setText(r.confirm);
        w.save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.messages.isEmpty(); }, 5000));
        EXPECT_EQ(answers.messages.first().toStdString(), fax::platform::loadString(r.message));
    }
    EXPECT_TRUE(w.commands("SITE UADD").empty());
    // A good one is added under the chosen department with the chosen role.
    w.control<QLineEdit>(5292)->setText("secret1");
    w.control<QLineEdit>(5293)->setText("secret1");
    w.control<QComboBox>(5191)->setCurrentText(q("文员"));
    w.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.commands("SITE UADD").empty(); }, 5000));
    // For a user the second field is the password. Then come id 0 for a new entry, parent 700 from
    // the selected 销售, and role 4 for 文员; the display name was left empty.
    EXPECT_EQ(w.commands("SITE UADD").front(), "SITE UADD \"zhao:secret1:0:700:4::::\"");
    // Without a display name the tree shows the login name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.currentLabel() == "zhao"; }, 5000));
}

TEST(UserAdmin, DeleteKeepsBuiltInEntriesAndSelectsTheFirstEntryAfterwards) {
    AdminWindow w;
    OPEN_OR_RETURN(w, "admin");
    for (const char* kept : {"总部", "销售", "管理员"}) {
        SCOPED_TRACE(kept);
        w.select(kept);
        EXPECT_FALSE(w.enabled(fax::cmdid::USER_DELETE));  // built in, or with children
    }
    // A modification keeps the entry selected.
    w.select("王五");
    ASSERT_NE(dynamic_cast<CUserEditFormUser*>(w.frame->formView()), nullptr);
    EXPECT_FALSE(w.control<QLineEdit>(5279)->isEnabled());  // names stay
    // The password field shows a fixed placeholder, not the user's password. The save below leaves
    // it alone, and the check on SITE UMOD proves that it is not sent as if it were a new
    // password.
    EXPECT_EQ(w.control<QLineEdit>(5292)->text(), userrules::kPasswordPlaceholder);
    w.control<QLineEdit>(5235)->setText(q("王五五"));
    w.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.commands("SITE UMOD").empty(); }, 5000));
    // The entry is found again under its new label, so the selection follows the entry and not the
    // text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.currentLabel() == q("王五五"); }, 5000));
    // Unchanged password fields send none.
    EXPECT_EQ(w.commands("SITE UMOD").front().find("()*&&*()"), std::string::npos);
    ASSERT_TRUE(w.enabled(fax::cmdid::USER_DELETE));
    w.frame->executeCommand(fax::cmdid::USER_DELETE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.commands("SITE UDEL").empty(); }, 5000));
    // Raised to upper case because commands() ignores the case of the prefix but returns the line
    // as sent. 704 is the id of 王五 in the scenario; renaming did not change it.
    EXPECT_EQ(QString::fromStdString(w.commands("SITE UDEL").front()).toUpper(), "SITE UDEL 704");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.currentLabel() == q("总部"); }, 5000));
    EXPECT_EQ(w.item("王五五"), nullptr);
}

TEST(UserAdmin, DepartmentAdministratorSeesAndGivesOnlyWhatTheDepartmentMay) {
    AdminWindow w;
    OPEN_OR_RETURN(w, "li");
    // The tree starts at the department, without the unit above it and without 技术 beside it.
    EXPECT_EQ(w.labels(), QStringList({q("销售"), q("-李四")}));
    w.select("销售");
    EXPECT_TRUE(w.enabled(fax::cmdid::USER_NEW_USER));
    for (unsigned id :
         {fax::cmdid::USER_NEW_DEPARTMENT, fax::cmdid::USER_NEW_ROLE, fax::cmdid::USER_NEW_GROUP,
          fax::cmdid::USER_SHOW_ROLES, fax::cmdid::USER_SHOW_GROUPS})
        EXPECT_FALSE(w.enabled(id)) << id;
    w.frame->executeCommand(fax::cmdid::USER_NEW_USER);
    auto* roles = w.control<QComboBox>(5191);
    ASSERT_NE(roles, nullptr);
    QStringList offered;
    for (int i = 0; i < roles->count(); ++i)
        offered << roles->itemText(i);
    // Of the two roles only 文员 is offered. Its rights 1-30 and 2-10 are the ones li holds, while
    // 全部 carries 8-11 and 4-10, which li lacks.
    EXPECT_EQ(offered, QStringList({q("文员")}));
    EXPECT_TRUE(roles->isEnabled());
    EXPECT_FALSE(w.control<QComboBox>(5173)->isEnabled());
    // An import line with the wide role is refused, the next one goes on. Selecting another
    // node drops the new entry.
    w.select("李四");
    w.select("销售");
    const fs::path file = fs::current_path() / "department import.csv";
    // Six columns a line: name, display name and password first, the role's id last. The line to
    // be refused stands first, so that the second one proves the import went on. The stream is a
    // temporary and closes at the end of this statement, so the file is complete before the import
    // reads it.
    std::ofstream(file) << "zhao,赵,secret1,,,3\nqian,钱,secret2,,,4\n";
    ImportAnswerer answers(file);
    w.frame->executeCommand(fax::cmdid::USER_IMPORT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.commands("SITE UADD").empty(); }, 10000));
    // The file names no department; 700 comes from the selected 销售.
    EXPECT_EQ(w.commands("SITE UADD"),
              std::vector<std::string>{"SITE UADD \"qian:secret2:0:700:4:钱:::\""});
    ASSERT_EQ(answers.messages.size(), 1);  // the refusal
    EXPECT_TRUE(answers.messages.filter("zhao").size() == 1)
        << answers.messages.join('|').toStdString();
}

TEST(UserAdmin, ExportAndImportFiles) {
    AdminWindow w;
    OPEN_OR_RETURN(w, "admin");
    w.select("销售");
    const fs::path out = fs::current_path() / "exported users.csv";
    // Removes what an earlier run may have left, so that the file found below is the one written
    // now.
    fs::remove(out);
    {
        // Returns true only for the file dialog it has dealt with; other modal windows are left to
        // the answerer.
        ModalAnswerer answers([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog)
                chooseInFileDialog(dialog, QString::fromStdString(out.string()));
            return dialog != nullptr;
        });
        w.frame->executeCommand(fax::cmdid::USER_EXPORT);
    }
    ASSERT_TRUE(fs::exists(out));
    // Read back by an independent reader: rows of six, the password column empty, no final
    // line break.
    QProcess python;
    python.start(
        "/usr/bin/python3",
        {"-c",
         "import csv,sys\n"
         "data=open(sys.argv[1],newline='',encoding='utf-8').read()\n"
         "rows=list(csv.reader(data.splitlines()))\n"
         "print(len(rows), all(len(r)==6 and r[2]=='' for r in rows), data.endswith('\\n'),"
         " rows[-1][0], rows[-1][5])",
         QString::fromStdString(out.string())});
    ASSERT_TRUE(python.waitForFinished(10000));
    // Three rows are the directory's three users, although 销售 with only 李四 in it was selected: the
    // export is not limited to the selected department. The last row is wang, with the id 704 in
    // the sixth column.
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(), "3 True False wang 704");

    // A write that fails is reported: the folder typed does not exist.
    const fs::path blocked = fs::current_path() / "no such folder" / "users.csv";
    {
        ModalAnswerer answers([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog) {
                // Types the path into the name field of Qt's own file dialog, since a folder that
                // does not exist cannot be picked.
                if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                    name->setText(QString::fromStdString(blocked.string()));
                // QFileDialog declares accept as protected, so it is called by its name as a slot.
                QMetaObject::invokeMethod(dialog, "accept");
            }
            return dialog != nullptr;
        });
        w.frame->executeCommand(fax::cmdid::USER_EXPORT);
        // The box that reports the failed write is not a file dialog, so the handler returns false
        // for it and its text is found in messages.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.messages.isEmpty(); }, 5000));
    }
    EXPECT_FALSE(fs::exists(blocked));

    // Lines of five or seven fields are skipped, six empty fields refused.
    const fs::path in = fs::current_path() / "import.csv";
    // The last line is the only good one and has no line break after it, so this also covers
    // reading a final line that simply ends.
    std::ofstream(in) << "a,b,c,d,e\na,b,c,d,e,f,g\n,,,,,\nsun,孙,secret3,,,4";
    w.select("销售");
    ImportAnswerer answers(in);
    w.frame->executeCommand(fax::cmdid::USER_IMPORT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.commands("SITE UADD").empty(); }, 10000));
    EXPECT_EQ(w.commands("SITE UADD"),
              std::vector<std::string>{"SITE UADD \"sun:secret3:0:700:4:孙:::\""});
    // Just one box says that the name is missing, the one for the six empty fields. The lines of
    // five and seven fields do not get as far as that check.
    EXPECT_EQ(answers.messages
                  .filter(QString::fromStdString(
                      fax::platform::loadString(fax::strid::NAME_MUST_NOT_BE_EMPTY)))
                  .size(),
              1);
}

TEST(UserAdmin, NoUsersNoExportFile) {
    AdminWindow w;
    const std::string config = R"({"srvver": "010402", "accounts": {
        "admin": {"password": "pw", "rights": ",4-10,"}},
      "directory": {"users": ["hq:c:500:0::总部:::", "admin:u:501:500:3:管理员:::"]}})";
    OPEN_OR_RETURN(w, "admin", config);
    // Only the logged-on built-in user: take it away from the list the export sees.
    const fs::path out = fs::current_path() / "nobody.csv";
    fs::remove(out);
    // The view parameter only borrows the directory's list. Changing that very vector is what
    // makes the export see no users, hence the cast.
    auto* list = const_cast<std::vector<Entry*>*>(w.doc->viewParam().directory);
    ASSERT_NE(list, nullptr);
    // A copy of the pointers, put back after the export so that the client finds its list complete
    // again. Erasing removes plain pointers and frees no entry.
    std::vector<Entry*> kept = *list;
    list->erase(std::remove_if(list->begin(), list->end(),
                               [](const Entry* e) { return e->kind == Entry::KIND_USER; }),
                list->end());
    w.select("总部");
    {
        ModalAnswerer answers([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog)
                chooseInFileDialog(dialog, QString::fromStdString(out.string()));
            return dialog != nullptr;
        });
        w.frame->executeCommand(fax::cmdid::USER_EXPORT);
    }
    *list = kept;
    // With no user to write there must be no file at all, not an empty one. The answerer has a
    // path ready, so a dialog would not have been cancelled and a file written would be found
    // here.
    EXPECT_FALSE(fs::exists(out));
}

TEST(UserAdmin, OlderApplianceUsesTheOlderUserForm) {
    AdminWindow w;
    const std::string config = R"({"srvver": "010212", "accounts": {
        "admin": {"password": "pw", "rights": ",4-10,"}},
      "directory": {"users": ["admin:u:501:0:1:管理员:::", "zhou:u:705:0:0:周:::"]}})";
    // Does not go through open(), which would also wait for items in the tree.
    w.s.logOn(config.c_str(), "admin");
    if (!w.s.server)
        return;
    // The older appliance keeps no directory listing of its own here: the window shows what
    // the link reads; the form for users is the older one.
    CUserFrame* frame = nullptr;
    w.s.client.frame()->executeCommand(fax::cmdid::USER_ADMIN);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (frame = AdminWindow::findFrame()) != nullptr; }, 10000));
    // Asks for the form by the kind of entry, so no item has to be selected. Which form class
    // results then depends on the version the appliance reported.
    frame->showForm(Entry::KIND_USER);
    EXPECT_NE(dynamic_cast<CUserEditFormUser0102*>(frame->formView()), nullptr);
}

TEST(UserAdmin, PickerServesTheLibrariesFromAWorker) {
    AdminWindow w;
    OPEN_OR_RETURN(w, "admin");
    IFaxUser* users = FaxHostHelper::getUserAccess(w.s.server);
    ASSERT_NE(users, nullptr);
    std::vector<Entry*>* list = users->getUserList(false);
    ASSERT_NE(list, nullptr);
    struct Row {
        const char* name;
        int mode;
        std::vector<const char*> marks;
        std::vector<std::string> chosen;
    };
    // Bit 1 in the mode asks for check boxes, and several entries can then be taken; without it
    // the current item is the choice. The middle row marks a department where a user is wanted, so
    // nothing may be returned.
    const Row rows[] = {
        {"Single", Entry::KIND_USER, {"王五"}, {"wang"}},
        {"SingleOnAUnitDoesNotClose", Entry::KIND_USER, {"技术"}, {}},
        {"Checked", Entry::KIND_USER | 1, {"李四", "王五"}, {"li", "wang"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Entry*> chosen;
        IFaxUser::SELECT_PARAM param(list);
        param.chosen = &chosen;
        param.mode = row.mode;
        // Written by the worker and polled by this thread, hence atomic. The plain result is read
        // only after the join.
        std::atomic<bool> done{false};
        int result = -1;
        // Acts as the user in the picker: marks the row's entries, by check box or as current item
        // according to the mode, and presses OK. If the picker stays open it is cancelled, since
        // selectUsers would otherwise never return.
        ModalAnswerer answers([&](QWidget* modal) {
            if (modal->objectName() != "userPicker")
                return false;
            auto* tree = modal->findChild<CUserTreeCtrl*>("c5551");
            for (const char* mark : row.marks) {
                QTreeWidgetItem* it =
                    tree->findItems(q(mark), Qt::MatchExactly | Qt::MatchRecursive).value(0);
                if (!it)
                    continue;
                if (row.mode & 1)
                    it->setCheckState(0, Qt::Checked);
                else
                    tree->setCurrentItem(it);
            }
            resControl<QPushButton>(modal, 1)->click();
            if (modal->isVisible())  // nothing of the kind chosen: OK did not close it
                resControl<QPushButton>(modal, 2)->click();
            return true;
        });
        // selectUsers blocks its caller until the picker is answered, while the picker itself
        // needs the GUI thread. So the call is made from a worker and this thread keeps handling
        // events in the wait below; joining at once would leave both waiting for each other.
        std::thread worker([&] {
            result = GetFaxShell()->selectUsers(&param, nullptr);
            done = true;
        });
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
        // Joined before the assertion, which may leave the test: destroying a thread that is still
        // joinable ends the process.
        worker.join();
        ASSERT_TRUE(finished);
        EXPECT_EQ(result, row.chosen.empty() ? 0 : 1);
        std::vector<std::string> names;
        for (const Entry* e : chosen)
            names.push_back(e->name);
        // The order counts too: li comes before wang, as in the directory.
        EXPECT_EQ(names, row.chosen);
    }
}

TEST(UserAdmin, OutsideUserWindowIsLoadedOnlyByFullPath) {
    AdminWindow w;
    w.s.logOn(scenario().c_str(), "admin");
    if (!w.s.server)
        return;
    using Counts = void (*)(int*, int*, int*);
    // Held here too, so that its counts outlive the window's hold.
    void* stub = dlopen(FAX_LODGE_STUB, RTLD_NOW);
    ASSERT_NE(stub, nullptr) << dlerror();
    {
        // Lives in its own block because its destructor is part of the test: the count of closed
        // frames is read after the block has ended.
        CUserOuterOne outer(reinterpret_cast<std::intptr_t>(w.s.server), FAX_LODGE_STUB);
        ASSERT_TRUE(outer.loaded());
        outer.showUserFrame();
        // The module's callback reached the appliance.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.commands("SITE UADD").empty(); }, 5000));
        EXPECT_EQ(w.commands("SITE UADD").front(), "SITE UADD \"outer:secret9:0:500:4::::\"");
    }
    int shown = 0, closed = 0, added = 0;
    // The counters are inside the module. Opening the same file twice gives the same loaded
    // library, so this handle reads what the window's calls have counted.
    reinterpret_cast<Counts>(dlsym(stub, "StubCounts"))(&shown, &closed, &added);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(closed, 1);  // the window's end closed the module's frame
    EXPECT_EQ(added, 1);
    dlclose(stub);
    // A module of that name in the working directory is never taken; nothing opens.
    const fs::path here = fs::current_path() / "libFaxLodgeSuite.so";
    fs::copy_file(FAX_LODGE_STUB, here, fs::copy_options::overwrite_existing);
    for (const std::string& path :
         {std::string("libFaxLodgeSuite.so"), CUserOuterOne::modulePath()}) {
        SCOPED_TRACE(path);
        // Capturing starts before the constructor, so the exact comparison covers loading and
        // showing together: the message appears once, and showUserFrame() on an unloaded module
        // adds nothing.
        testing::internal::CaptureStdout();
        CUserOuterOne outer(reinterpret_cast<std::intptr_t>(w.s.server), path);
        EXPECT_FALSE(outer.loaded());
        outer.showUserFrame();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "loadLibrary failed.\n");
    }
    fs::remove(here);
    openUserAdmin(w.s.client.app().getUserAdminTemplate(), w.s.server, 1);
    // Still the single command from the module's callback above; the refused modules have sent
    // none. With the check below it shows that the client's own window is not opened in their
    // place either.
    EXPECT_EQ(w.commands("SITE UADD").size(), 1u);
    EXPECT_EQ(AdminWindow::findFrame(), nullptr);
}

TEST(UserAdmin, OutsideUserWindowIsClosedWhenTheClientEnds) {
    AdminWindow w;
    w.s.logOn(scenario().c_str(), "admin");
    if (!w.s.server)
        return;
    using Counts = void (*)(int*, int*, int*);
    void* stub = dlopen(FAX_LODGE_STUB, RTLD_NOW);
    ASSERT_NE(stub, nullptr) << dlerror();
    // Reads the module's counters for shown and closed frames. The test compares them with the
    // values taken before it opened anything, so frames counted earlier in the same process do not
    // matter.
    const auto counts = [stub] {
        int shown = 0, closed = 0, added = 0;
        reinterpret_cast<Counts>(dlsym(stub, "StubCounts"))(&shown, &closed, &added);
        return std::pair{shown, closed};
    };
    const auto before = counts();
    openUserAdmin(w.s.client.app().getUserAdminTemplate(), w.s.server, 1, FAX_LODGE_STUB);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.commands("SITE UADD").empty(); }, 5000));
    // Shown once more, but not closed yet. This makes sure that the close counted after quit()
    // comes from the shut-down.
    EXPECT_EQ(counts(), std::pair(before.first + 1, before.second));
    // Closed by the client's shut-down, not left to the end of the process.
    w.s.client.quit();
    // The test's own hold on the module keeps its counters readable after the client has let go of
    // it.
    EXPECT_EQ(counts(), std::pair(before.first + 1, before.second + 1));
    dlclose(stub);
}

TEST(UserAdmin, MenuCommandAndNodeCommandShareOneWindow) {
    AdminWindow w;
    OPEN_OR_RETURN(w, "admin");
    CMainFrame* main = w.s.client.frame();
    main->pane(fax::paneid::SERVERS)->show();
    CFaxSFTreeView* servers = main->serverTree();
    QTreeWidgetItem* node = servers->findItem(w.s.server);
    ASSERT_NE(node, nullptr);
    // The node command works on the current item of the server tree, so the server is selected and
    // the command states are refreshed before the action is checked.
    servers->tree()->setCurrentItem(node);
    main->updateCommandUI();
    ASSERT_TRUE(main->commandAction(fax::cmdid::SERVER_USERS)->isEnabled());
    main->executeCommand(fax::cmdid::SERVER_USERS);
    // Counts the visible windows instead of using findFrame(), which stops at the first one and
    // could not show a second.
    int frames = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        frames += qobject_cast<CUserFrame*>(top) && top->isVisible() ? 1 : 0;
    EXPECT_EQ(frames, 1);
    // One document as well as one window: the second command reused what open() had created.
    EXPECT_EQ(w.s.client.app().getUserAdminTemplate()->GetDocuments().size(), 1u);
    EXPECT_EQ(w.doc->getFolder(), w.s.server);
}

namespace {

// A directory of one unit with two departments, enough users in one to need scrolling, a
// built-in user, a role and a group; the lists the view parameter borrows.
struct TreeDirectory : fax::test::UserDirectory {
    TreeDirectory() {
        add(Entry::KIND_UNIT, 500, 0, "hq", "总部");
        add(Entry::KIND_DEPARTMENT, 700, 500, "sales", "销售");
        add(Entry::KIND_DEPARTMENT, 703, 500, "it", "");
        add(Entry::KIND_USER, 501, 500, "admin", "管理员");
        // Ids 1000 to 1039, all in department 700. At the 160 pixels of height used below they
        // cannot all be visible, so an entry such as 1038 is in view only if the tree has scrolled
        // to it.
        for (int u = 0; u < 40; ++u)
            add(Entry::KIND_USER, 1000 + u, 700, "user" + std::to_string(u),
                "用户" + std::to_string(u));
        add(Entry::KIND_USER, 704, 703, "wang", "王五");
        add(Entry::KIND_ROLE, 4, 0, "clerk", "文员");
        add(Entry::KIND_GROUP, 702, 0, "team", "小组");
    }
};

// Walks the items beside the nodes they carry: one item a node, in the nodes' order, with the
// node's label and image, expanded exactly where the node has children.
void expectItemsMirrorNodes(QTreeWidgetItem* parent, const CTreeUserData& node,
                            const QStringList& images) {
    // Compared before the loop, which uses the item's index for the node's children and would
    // otherwise run past their end.
    ASSERT_EQ(parent->childCount(), static_cast<int>(node.children.size()))
        << node.label << " " << parent->text(0).toStdString();
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* item = parent->child(i);
        const CTreeUserData& child = *node.children[static_cast<std::size_t>(i)];
        SCOPED_TRACE(child.label);
        // The same object is required, not an equal one: an item has to point into the node tree
        // it was made from.
        EXPECT_EQ(CUserTreeCtrl::node(item), &child);
        EXPECT_EQ(item->text(0).toStdString(), child.label);
        EXPECT_EQ(item->icon(0).name(), images.value(child.image));
        EXPECT_EQ(item->isExpanded(), !child.children.empty());
        expectItemsMirrorNodes(item, child, images);
    }
}

// The node tree the items were made from.
const CTreeUserData& rootOf(const CUserTreeCtrl& tree) {
    // The root node has no item of its own, so it is reached as the parent of the first top-level
    // node. The tree must have at least one item.
    return *CUserTreeCtrl::node(tree.topLevelItem(0))->parent;
}

bool inView(const CUserTreeCtrl& tree, QTreeWidgetItem* item) {
    // The rectangle is empty for an item that is not shown, for example below a collapsed parent.
    // Otherwise the whole row has to lie in the viewport; one cut off at the edge does not count.
    const QRect rect = tree.visualItemRect(item);
    return !rect.isEmpty() && tree.viewport()->rect().contains(rect);
}

}  // namespace

TEST(UserTree, ItemsShowTheNodesAndKeepTheChosenEntryInView) {
    setupIconTheme();  // as the client starts
    const QStringList images = resImageList(2011);
    ASSERT_EQ(images.size(), 8);
    // All names differ, so comparing an item's icon name with the list really proves the node's
    // image index.
    ASSERT_EQ(QSet<QString>(images.begin(), images.end()).size(), images.size());
    TreeDirectory d;
    IFaxUser::SELECT_PARAM param(&d.list);
    param.mode = userview::kUnits | userview::kDepartments | userview::kUsers | userview::kRoles |
                 userview::kGroups;
    CUserTreeCtrl tree;
    tree.resize(240, 160);
    tree.show();
    // The positions that inView() measures are meaningful only once the window is laid out and on
    // the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));

    // The administration window: the entry to select is far down in a department.
    tree.buildTree(&param, 0, true, 1038);
    expectItemsMirrorNodes(tree.invisibleRootItem(), rootOf(tree), images);
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(CUserTreeCtrl::node(tree.currentItem())->id, 1038);
    EXPECT_TRUE(inView(tree, tree.currentItem()));
    // Without kCheckBoxes the items carry no check state at all, which is different from being
    // unchecked: Qt draws a box as soon as there is a value.
    EXPECT_FALSE(tree.currentItem()->data(0, Qt::CheckStateRole).isValid());

    // Built again after a save: new items, the same entry current and in view.
    tree.scrollToTop();
    // With -1 no entry is asked for, and the one that was current, 1038, has to be found again
    // among the new items.
    tree.buildTree(&param, 0, true, -1);
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(CUserTreeCtrl::node(tree.currentItem())->id, 1038);
    EXPECT_TRUE(inView(tree, tree.currentItem()));

    // The picker: check boxes on entries only, the preselected ones checked, the last of them
    // in view; nothing current.
    const std::vector<Entry*> preselected{d.byId(1003), d.byId(1036)};
    IFaxUser::SELECT_PARAM pick(&d.list);
    pick.mode = param.mode | userview::kCheckBoxes;
    pick.preselected = &preselected;
    CUserTreeCtrl picker;
    picker.resize(240, 160);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    picker.buildTree(&pick, 0, false, -1);
    expectItemsMirrorNodes(picker.invisibleRootItem(), rootOf(picker), images);
    EXPECT_EQ(picker.currentItem(), nullptr);
    QTreeWidgetItem* last = nullptr;
    // The walk is depth-first, so last ends up as the lowest preselected item in the tree, 1036.
    for (QTreeWidgetItemIterator it(&picker); *it; ++it) {
        const CTreeUserData* node = CUserTreeCtrl::node(*it);
        SCOPED_TRACE(node->label);
        const QVariant check = (*it)->data(0, Qt::CheckStateRole);
        // Nodes that only group others must have no check state, so they cannot be ticked in place
        // of an entry.
        if (!node->isEntry()) {
            EXPECT_FALSE(check.isValid());
            continue;
        }
        const bool chosen = node->id == 1003 || node->id == 1036;
        EXPECT_EQ((*it)->checkState(0), chosen ? Qt::Checked : Qt::Unchecked);
        EXPECT_TRUE((*it)->flags() & Qt::ItemIsUserCheckable);
        if (chosen)
            last = *it;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(inView(picker, last));
}
