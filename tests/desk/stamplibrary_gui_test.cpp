// The stamp library window on an offscreen display over a temporary stamp folder: the tree and
// its order, new categories and blank stamps, import, rename, delete into the trash, the
// password command, the editing tools read back with PIL, switching away from a changed stamp
// and scanning a stamp with SANE's test backend.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "desk/framework/qtresources.h"
#include "desk/viewer/pages/ecstamp.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/stamps/stampmanagedoc.h"
#include "desk/viewer/stamps/stampmanageframe.h"
#include "desk/viewer/stamps/stampmanageview.h"
#include "framework.h"
#include "resources/commandids.h"
#include "resources/stringids.h"
#include "tests/desk/modalscript.h"
#include "tests/desk/pagesfixture.h"
#include "tests/desk/sanetestbackend.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::test::readFile;
using fax::test::writeFile;
using pagesfixture::ModalScript;

namespace {

using Entry = CStampManageDoc::STAMP_ITEM_DATA;

// A 40 x 30 stamp of eight bits: white (index 0, transparent), a red 10 x 10 block at the
// top-left corner (index 1) and a black row at the bottom (index 2).
std::unique_ptr<CxImage> paletteStamp() {
    // The palette is filled before anything is drawn, because the drawing below names colours and
    // not indexes. flipRow turns a row counted from the top into the image's own row number, so y
    // 0 to 9 is the upper block and 29 the last of the 30 rows.
    auto image = std::make_unique<CxImage>(40, 30, 8, CXIMAGE_FORMAT_GIF);
    image->SetPaletteColor(0, qRgb(255, 255, 255));
    image->SetPaletteColor(1, qRgb(255, 0, 0));
    image->SetPaletteColor(2, qRgb(0, 0, 0));
    image->Clear(0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image->SetPixelColor(x, image->flipRow(y), qRgb(255, 0, 0));
    for (int x = 0; x < 40; ++x)
        image->SetPixelColor(x, image->flipRow(29), qRgb(0, 0, 0));
    // Tests rely on this index: PIL must read it back as the first 0 in "40 30 P 0 0", and picking
    // the red block must turn it into 1.
    image->SetTransIndex(0);
    return image;
}

// The default argument is evaluated at each call, so every stamp gets an image of its own to move
// into the page set. ASSERT_TRUE leaves only this helper: a failed save is reported, but the
// calling test runs on.
void writeStamp(const fs::path& path, std::unique_ptr<CxImage> image = paletteStamp()) {
    fs::create_directories(path.parent_path());
    CDocument holder;
    CTIFFPageSet pages(&holder);
    pages.replaceWithImage(std::move(image));
    ASSERT_TRUE(pages.saveFile(path.string(), CXIMAGE_FORMAT_GIF)) << path;
}

// Returns an empty string when the import works and otherwise the reason, the form
// SKIP_WITHOUT_PEER is given in the fixtures below.
std::string missingPil() {
    return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0
               ? std::string()
               : std::string("python3-pil is not installed");
}

// What PIL reads of a GIF: "width height mode transparency bw", bw 1 when every pixel is pure
// black or white; the reason when it cannot.
std::string pilReads(const fs::path& file) {
    // Script and output land beside the GIF, inside the library's own folder. They don't disturb
    // the tree, which lists no files such as notes.txt.
    const fs::path script = file.parent_path() / "read.py";
    const fs::path out = file.parent_path() / "read.txt";
    // load() forces the pixels to be decoded, so a GIF with a good header and broken data fails
    // here too. getcolors gives None above its limit, but a 40 x 30 stamp has at most 1200
    // colours.
    writeFile(script, R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
bw = all(c in ((0, 0, 0), (255, 255, 255)) for _, c in im.convert('RGB').getcolors(1 << 20))
print(im.size[0], im.size[1], im.mode, im.info.get('transparency', 'none'), int(bw))
)");
    // The single quotes keep spaces in a path together; a path holding a single quote itself would
    // break the command. stderr goes into the same file, so a Python traceback ends up in the
    // "failed: " text.
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() +
                                "' > '" + out.string() + "' 2>&1";
    const int rc = std::system(command.c_str());
    std::string text = readFile(out);
    // print ends its line with a newline; it is cut off so tests can compare the whole string
    // exactly.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return rc == 0 ? text : "failed: " + text;
}

// The library window over its own stamp root; questions are answered by the test.
struct Library : pagesfixture::WithApp, ::testing::Test {
    // Must stay above root, which is built from it: members are initialised in the order they are
    // declared.
    fax::test::TestDirectory dir;
    fs::path root = dir / "person/Stamp";
    CStampManageDoc* doc = nullptr;
    CStampManageFrame* frame = nullptr;
    // Becomes null by itself when the frame is destroyed, which the raw frame pointer can't show.
    // It is null before open() as well.
    QPointer<CStampManageFrame> guard;
    // The ids of the questions and messages in the order they came. Tests compare the whole list,
    // so an extra question fails them as surely as a missing one.
    std::vector<unsigned> asked;
    // Read when a question comes, not when open() installs the callback, so a test can change it
    // between two commands. It starts as a refusal.
    int answer = IDNO;

    // Builds document, frame and views in the order they need each other. Tests put their files
    // below root first, since the tree shows what it finds when the window opens; later changes
    // made directly on disk are not expected to appear in it.
    void open() {
        doc = new CStampManageDoc;
        // The root and both callbacks are in place before the frame gets the document, so the
        // views start on the temporary folder and questions go to the test.
        doc->stampRoot = root.string() + "/";
        doc->setAsk([this](unsigned id, unsigned, const std::string&) {
            asked.push_back(id);
            return answer;
        });
        doc->getPageSet()->setConfirm([](unsigned) { return true; });
        frame = new CStampManageFrame;
        CCreateContext context{doc, nullptr, {}};
        ASSERT_TRUE(frame->LoadFrame(context));
        frame->resize(800, 600);
        frame->show();
        // The initial updates are called by hand, the tree's before the editing view's, because
        // the test builds the frame directly.
        frame->treeView()->OnInitialUpdate();
        frame->stampView()->OnInitialUpdate();
        // Set last on purpose: when LoadFrame fails, ASSERT_TRUE returns from open() above, the
        // guard stays null and TearDown has nothing to close.
        guard = frame;
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");  // a test that deletes sets it
        // Null when the test was skipped before open() or when the frame has already gone; closing
        // through the raw pointer would then be an error.
        if (!guard)
            return;
        answer = IDNO;  // closing never saves what a test changed
        // The frame is destroyed only once events run, so the wait keeps the loop turning for up
        // to five seconds. The document's question callback captures this fixture and must not be
        // called after it is gone.
        frame->close();
        if (!QTest::qWaitFor([this] { return guard.isNull(); }, 5000))
            ADD_FAILURE() << "the frame did not close";
    }

    QTreeWidget* tree() { return frame->treeView()->tree(); }
    CTIFFPageSet& pages() { return *doc->getPageSet(); }
    // Direct children only, top to bottom as displayed, so comparing the result checks the order
    // as well as the names.
    static std::vector<std::string> labels(const QTreeWidgetItem* parent) {
        std::vector<std::string> result;
        for (int i = 0; i < parent->childCount(); ++i)
            result.push_back(parent->child(i)->text(0).toStdString());
        return result;
    }
    std::vector<std::string> topLabels() { return labels(tree()->invisibleRootItem()); }
    QTreeWidgetItem* category(int index) { return tree()->topLevelItem(index); }
    // The item whose entry has that path (a folder's with its "/"), null when none has.
    QTreeWidgetItem* find(const fs::path& path, QTreeWidgetItem* from = nullptr) {
        // Searches depth first and stops at the first match. lexically_normal removes doubled
        // slashes but keeps a trailing one, so "image/sub" does not find the folder entry
        // "image/sub/". Items without an entry are passed over, but their children are still
        // searched.
        if (!from)
            from = tree()->invisibleRootItem();
        for (int i = 0; i < from->childCount(); ++i) {
            QTreeWidgetItem* item = from->child(i);
            const Entry* entry = frame->treeView()->entryOf(item);
            if (entry && fs::path(entry->path).lexically_normal() == path.lexically_normal())
                return item;
            if (QTreeWidgetItem* below = find(path, item))
                return below;
        }
        return nullptr;
    }
    // Changing the current item is what loads a stamp or asks about the one being left. It all
    // happens inside this call, so tests check the page set and the asked list straight
    // afterwards.
    void select(QTreeWidgetItem* item) { tree()->setCurrentItem(item); }
    // False in two cases: nobody handles the command, or its handler disables it. The command
    // itself isn't run.
    bool enabled(unsigned id) {
        CCmdUI ui(id);
        return frame->OnCmdMsg(id, &ui) && ui.m_enabled;
    }
    // A left-button drag over the editing view between two image pixels.
    void dragOnImage(QPoint from, QPoint to) {
        // Positions are given in image pixels and converted by the view, so tests need not know
        // its zoom or scroll offset. The current image must not be null.
        CxImage* image = pages().getCurrentImage();
        CStampManageView* view = frame->stampView();
        auto client = [&](QPoint at) {
            CPoint point{at.x(), at.y()};
            view->imageToClient(image, point);
            return QPoint(point.x, point.y);
        };
        // The events go to the viewport, the widget that receives the mouse in a scroll area, and
        // sendEvent delivers each one before returning.
        QWidget* port = view->viewport();
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                        Qt::MouseButtons held) {
            QMouseEvent event(type, at, port->mapToGlobal(at), button, held, Qt::NoModifier);
            QApplication::sendEvent(port, &event);
        };
        // The button states follow Qt's rules: a move has no button of its own but reports the
        // left one as held, and the release no longer counts it as held. The halfway move makes
        // this a real drag; with from equal to to it is a click in place.
        send(QEvent::MouseButtonPress, client(from), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, client((from + to) / 2), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, client(to), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, client(to), Qt::LeftButton, Qt::NoButton);
    }
};

// ---- the tree

TEST_F(Library, AFreshFolderGetsTheThreeCategoriesInTreeOrder) {
    // root doesn't exist yet, so opening the window has to create it along with the three folders.
    open();
    // This order fixes the indexes other tests use: category(0) is the image folder, category(1)
    // is text and category(2) is hand.
    EXPECT_EQ(topLabels(), (std::vector<std::string>{"签章", "文本戳", "手写签名"}));
    for (const char* folder : {"image", "text", "hand"}) {
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(category(i)->childCount(), 0);
        EXPECT_FALSE(category(i)->flags() & Qt::ItemIsEditable);
    }
}

TEST_F(Library, FoldersStandAboveStampsAndNamesKeepTheirCapitals) {
    writeStamp(root / "image/Seal.GIF");
    writeStamp(root / "image/b.gif");
    writeFile(root / "image/notes.txt", "not a stamp");
    writeStamp(root / "image/m/inner.gif");
    fs::create_directories(root / "image/z");
    open();
    // Folders stand in reverse name order, z above m. Stamps ascend without regard to case: by
    // byte values "Seal" (S is 83) would come before "b" (98). notes.txt is missing because it is
    // no stamp, and child 1 below is therefore the folder m.
    EXPECT_EQ(labels(category(0)), (std::vector<std::string>{"z", "m", "b", "Seal"}));
    EXPECT_EQ(labels(category(0)->child(1)), (std::vector<std::string>{"inner"}));
    // The stamp is read by its real path, capitals and all.
    QTreeWidgetItem* seal = find(root / "image/Seal.GIF");
    ASSERT_NE(seal, nullptr);
    select(seal);
    ASSERT_NE(pages().getCurrentImage(), nullptr);
    EXPECT_EQ(pages().getCurrentImage()->GetWidth(), 40);
    EXPECT_EQ(pages().getLoadedPath(), (root / "image/Seal.GIF").string());
}

// ---- new categories and stamps

TEST_F(Library, NewCategoriesAndBlankStampsTakeTheFirstFreeNumber) {
    // Numbers 1 and 3 are taken, so the next stamp must fill the gap at 2 and not continue with 4.
    // Categories have their own name and count separately from 1.
    writeStamp(root / "text/签章0001.gif");
    writeStamp(root / "text/签章0003.gif");
    open();
    QTreeWidgetItem* text = category(1);
    select(text);
    frame->executeCommand(fax::cmdid::NEW_STAMP_CATEGORY);
    frame->executeCommand(fax::cmdid::NEW_STAMP_CATEGORY);
    EXPECT_TRUE(fs::is_directory(root / "text/签章分类0001"));
    EXPECT_TRUE(fs::is_directory(root / "text/签章分类0002"));
    // Each new category goes to the top, so 0002 stands above 0001, and the stamps below keep
    // their places.
    EXPECT_EQ(labels(text),
              (std::vector<std::string>{"签章分类0002", "签章分类0001", "签章0001", "签章0003"}));

    ASSERT_TRUE(enabled(fax::cmdid::NEW_BLANK_STAMP));
    frame->executeCommand(fax::cmdid::NEW_BLANK_STAMP);
    // The page set already carries the path the stamp will have, though no such file exists until
    // the save.
    EXPECT_EQ(pages().getLoadedPath(), (root / "text/签章0002.gif").string());
    ASSERT_NE(pages().getCurrentImage(), nullptr);
    EXPECT_EQ(pages().getCurrentImage()->GetWidth(), 300);
    EXPECT_FALSE(fs::exists(root / "text/签章0002.gif"));  // nothing is written before a save
    // Saved twice, listed once.
    frame->executeCommand(fax::cmdid::SAVE_STAMP);
    frame->executeCommand(fax::cmdid::SAVE_STAMP);
    EXPECT_TRUE(fs::exists(root / "text/签章0002.gif"));
    // The item appears with the first save and is appended behind 签章0003, not sorted in between
    // 0001 and 0003.
    EXPECT_EQ(labels(text), (std::vector<std::string>{"签章分类0002", "签章分类0001", "签章0001",
                                                      "签章0003", "签章0002"}));
    // Inside a text category's own folder the stamp goes there.
    select(find(root / "text/签章分类0001/"));
    ASSERT_TRUE(enabled(fax::cmdid::NEW_BLANK_STAMP));
    frame->executeCommand(fax::cmdid::NEW_BLANK_STAMP);
    EXPECT_EQ(pages().getLoadedPath(), (root / "text/签章分类0001/签章0001.gif").string());
    // The first blank stamp was saved before the selection moved to the new folder, so leaving it
    // raised no question.
    EXPECT_TRUE(asked.empty());
}

TEST_F(Library, BlankStampsOnlyInTextCategories) {
    open();
    EXPECT_FALSE(enabled(fax::cmdid::NEW_BLANK_STAMP));  // nothing selected
    // Indexed like the categories: image, text, hand.
    const bool expected[] = {false, true, false};
    for (int i = 0; i < 3; ++i) {
        select(category(i));
        EXPECT_EQ(enabled(fax::cmdid::NEW_BLANK_STAMP), expected[i]) << i;
    }
}

TEST_F(Library, NoFreeNumberMakesNothing) {
    // Occupies 签章分类0001 to 签章分类0999, which is every number the command tries. One gap in the loop
    // would let it succeed.
    for (int n = 1; n <= 999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d", n);
        fs::create_directories(root / "hand" / ("签章分类" + std::string(name)));
    }
    open();
    select(category(2));
    // Taken after the window has listed the folders, so the comparison at the end shows that no
    // item was added for a folder that was never made.
    const int before = category(2)->childCount();
    frame->executeCommand(fax::cmdid::NEW_STAMP_CATEGORY);
    EXPECT_EQ(asked, (std::vector<unsigned>{fax::strid::STAMP_NO_FREE_NUMBER}));
    EXPECT_EQ(category(2)->childCount(), before);
}

// ---- import

TEST_F(Library, ImportSkipsExistingNamesAndMakesCopiesWritable) {
    const fs::path source = dir / "source";
    writeStamp(source / "a.gif");
    writeStamp(source / "b.gif");
    // Leaves the source readable by its owner only. A copy that took over this mode would be
    // read-only in the library, which the permission check below rules out.
    fs::permissions(source / "a.gif", fs::perms::owner_read, fs::perm_options::replace);
    // Plain text instead of a GIF, so an import that overwrote the file would show in its content
    // at once. It is listed all the same.
    writeFile(root / "image/b.gif", "the stamp that was there");
    open();
    // Stands in for the file dialog. The lambda refers to the local source path, so it may run
    // only while this test body does.
    doc->setChooseImports([&] {
        return std::vector<std::string>{(source / "a.gif").string(), (source / "b.gif").string()};
    });
    select(category(0));
    frame->executeCommand(fax::cmdid::IMPORT_STAMPS);
    // Only b.gif, whose name is taken, raises the message; a.gif is copied without one, and the
    // clash doesn't stop the import.
    EXPECT_EQ(asked, (std::vector<unsigned>{fax::strid::STAMP_FILE_EXISTS}));
    EXPECT_EQ(readFile(root / "image/b.gif"), "the stamp that was there");
    EXPECT_EQ(readFile(root / "image/a.gif"), readFile(source / "a.gif"));
    EXPECT_NE(fs::status(root / "image/a.gif").permissions() & fs::perms::owner_write,
              fs::perms::none);
    // b was there when the window opened and a is appended after it, so an import doesn't sort the
    // list again.
    EXPECT_EQ(labels(category(0)), (std::vector<std::string>{"b", "a"}));
}

// ---- rename and delete

TEST_F(Library, RenameKeepsTheExtensionAndRefusesLabelsLeavingTheFolder) {
    writeStamp(root / "image/a.gif");
    writeStamp(root / "image/c.gif");
    open();
    QTreeWidgetItem* a = find(root / "image/a.gif");
    ASSERT_NE(a, nullptr);
    select(a);
    ASSERT_TRUE(enabled(fax::cmdid::RENAME_STAMP));
    // Typed as the tree's editor ends.
    a->setText(0, "b");
    // setText makes the tree report a changed item, and the view renames the file within that
    // call, so the disk can be checked without waiting. The label has no extension; ".gif" is
    // carried over from the old path.
    EXPECT_FALSE(fs::exists(root / "image/a.gif"));
    EXPECT_TRUE(fs::exists(root / "image/b.gif"));
    EXPECT_EQ(a->text(0), "b");
    // The entry must follow the file, otherwise the next rename or delete would look for a.gif.
    EXPECT_EQ(frame->treeView()->entryOf(a)->path, (root / "image/b.gif").string());

    const struct {
        const char* label;
        unsigned message;
    } refused[] = {
        {"../x", fax::strid::STAMP_LABEL_INVALID},
        {"x/y", fax::strid::STAMP_LABEL_INVALID},
        {"", fax::strid::STAMP_LABEL_INVALID},
        {"c", fax::strid::STAMP_NAME_TAKEN},  // never over another stamp
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.label);
        // All cases work on the same item. Each relies on the one before having put the label back
        // to "b" and left b.gif alone.
        asked.clear();
        a->setText(0, r.label);
        EXPECT_EQ(asked, (std::vector<unsigned>{r.message}));
        EXPECT_EQ(a->text(0), "b");
        EXPECT_TRUE(fs::exists(root / "image/b.gif"));
    }
    EXPECT_EQ(readFile(root / "image/c.gif").substr(0, 4), "GIF8");
    EXPECT_FALSE(fs::exists(root / "x"));
    EXPECT_FALSE(fs::exists(root / "image/x"));
}

TEST_F(Library, RootCategoriesCannotBeRenamedOrDeleted) {
    open();
    // With nothing selected they are offered and do nothing.
    answer = IDYES;
    for (unsigned id :
         {fax::cmdid::RENAME_STAMP, fax::cmdid::DELETE_STAMP, fax::cmdid::STAMP_PASSWORD}) {
        // These commands are enabled with no selection, so their handlers have to cope with a
        // missing item themselves. The answer is yes here, so a question asked by mistake would
        // not be what stops them.
        EXPECT_TRUE(enabled(id)) << id;
        frame->executeCommand(id);
    }
    for (int i = 0; i < 3; ++i) {
        select(category(i));
        for (unsigned id :
             {fax::cmdid::RENAME_STAMP, fax::cmdid::DELETE_STAMP, fax::cmdid::STAMP_PASSWORD})
            EXPECT_FALSE(enabled(id)) << id;
        // Called directly, past the disabled menu command: the view has to refuse by itself, since
        // an item's label can change without a command.
        EXPECT_FALSE(frame->treeView()->renameEntry(category(i), "other"));
        answer = IDYES;
        // The answer is yes, so only the view's own refusal keeps the folder. The empty asked list
        // below shows it refuses before it asks.
        frame->treeView()->deleteSelected();
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(topLabels(), (std::vector<std::string>{"签章", "文本戳", "手写签名"}));
    EXPECT_TRUE(fs::is_directory(root / "image"));
}

TEST_F(Library, DeleteMovesTheStampIntoTheTrash) {
    const fs::path data = dir / "xdg-data";
    fs::create_directories(data);
    // Under the desktop trash convention the user's trash is $XDG_DATA_HOME/Trash, so this keeps
    // deleted stamps inside the test's directory. It must be set before the first delete.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    writeStamp(root / "image/a.gif");
    writeStamp(root / "image/b.gif");
    open();
    select(find(root / "image/a.gif"));
    // The first round answers no and must change nothing; the second answers yes on the same
    // selection. Hence two questions in the list at the end.
    answer = IDNO;
    frame->executeCommand(fax::cmdid::DELETE_STAMP);
    EXPECT_TRUE(fs::exists(root / "image/a.gif"));  // asked first
    answer = IDYES;
    frame->executeCommand(fax::cmdid::DELETE_STAMP);
    EXPECT_FALSE(fs::exists(root / "image/a.gif"));
    EXPECT_TRUE(fs::exists(data / "Trash/files/a.gif"));
    // The item leaves the tree together with the file.
    EXPECT_EQ(find(root / "image/a.gif"), nullptr);
    EXPECT_EQ(asked, (std::vector<unsigned>{fax::strid::STAMP_DELETE_QUESTION,
                                            fax::strid::STAMP_DELETE_QUESTION}));
}

// A stamp or folder taken away behind the window's back: renaming, deleting or making a
// category there fails, says so with the reason in the last error, and the tree stays.
TEST_F(Library, FailedFileOperationsAreToldAndKeepTheTree) {
    const fs::path data = dir / "xdg-data";
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    writeStamp(root / "image/a.gif");
    writeStamp(root / "image/c.gif");
    fs::create_directories(root / "image/sub");
    open();
    const struct {
        // The path that is taken away, without a trailing slash even for a folder, because
        // fs::remove and writeFile need it that way.
        fs::path entry;
        bool folder;  // replaced by a file, so nothing can be made below it
        // Does one operation on the stale item, which is already selected when this runs.
        std::function<void(QTreeWidgetItem*)> run;
        // What the operation must ask or tell, in order. Deleting puts its question first and can
        // fail only after a yes.
        std::vector<unsigned> asked;
    } cases[] = {
        {root / "image/a.gif",
         false,
         [](QTreeWidgetItem* item) { item->setText(0, "b"); },
         {fax::strid::FILE_FAILED}},
        {root / "image/c.gif",
         false,
         [this](QTreeWidgetItem*) {
             // Set here and not before the loop, because the loop resets the answer to no for each
             // case.
             answer = IDYES;
             frame->executeCommand(fax::cmdid::DELETE_STAMP);
         },
         {fax::strid::STAMP_DELETE_QUESTION, fax::strid::FILE_FAILED}},
        {root / "image/sub",
         true,
         [this](QTreeWidgetItem*) { frame->executeCommand(fax::cmdid::NEW_STAMP_CATEGORY); },
         {fax::strid::FILE_FAILED}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.string());
        // Dividing by "" appends the slash that a folder's entry carries: "image/sub" becomes
        // "image/sub/".
        QTreeWidgetItem* item = find(c.folder ? c.entry / "" : c.entry);
        ASSERT_NE(item, nullptr);
        select(item);
        const QString label = item->text(0);
        const int siblings = item->parent()->childCount();
        // Removed only after the item was selected, so the tree and the loaded stamp still
        // describe something that is gone. sub is empty, which fs::remove requires of a folder.
        fs::remove(c.entry);
        if (c.folder)
            writeFile(c.entry, "not a folder");
        // Clears the last error, so the path found in the message below must come from this
        // operation and not from the case before.
        FaxErrorHelper::setException(FaxErrorHelper::FAX_OK, "", "");
        asked.clear();
        answer = IDNO;
        c.run(item);
        EXPECT_EQ(asked, c.asked);
        EXPECT_NE(FaxErrorHelper::getErrorMessage().find(c.entry.string()), std::string::npos)
            << FaxErrorHelper::getErrorMessage();
        // The very same item has to be found, not an equal one: a tree that was rebuilt after the
        // failure would not pass.
        EXPECT_EQ(find(c.folder ? c.entry / "" : c.entry), item);
        EXPECT_EQ(item->text(0), label);
        EXPECT_EQ(item->parent()->childCount(), siblings);
        // For the folder case this shows that the category which could not be made was not listed
        // either.
        EXPECT_EQ(item->childCount(), 0);
    }
}

// With the focus in the tree the editing view still takes its commands, and the tree its own.
TEST_F(Library, EditingCommandsWorkWhileTheTreeHasTheFocus) {
    writeStamp(root / "image/a.gif");
    open();
    frame->activateWindow();
    // Keyboard focus is only given inside an active window, so without this wait setFocus might
    // not take effect in time.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    select(find(root / "image/a.gif"));
    tree()->setFocus();
    // The active view follows the focus through events. The checks below mean something only once
    // the tree is the active view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetActiveView() == frame->treeView(); }, 5000));
    using namespace fax::cmdid;
    for (unsigned id : {STAMP_CROP_TOOL, STAMP_PICK_TRANSPARENT, STAMP_NO_TRANSPARENT,
                        STAMP_BLACK_WHITE, RENAME_STAMP, DELETE_STAMP, SAVE_STAMP})
        EXPECT_TRUE(enabled(id)) << id;
    ASSERT_NE(pages().getCurrentImage(), nullptr);
    frame->executeCommand(STAMP_NO_TRANSPARENT);
    // -1 stands for no transparent colour. The stamp was written with index 0, so the command did
    // reach the editing view.
    EXPECT_EQ(pages().getCurrentImage()->GetTransIndex(), -1);
    EXPECT_EQ(doc->stampChanged(), 1);
}

// A toolbar button's tooltip and any item's status text are the strings of the command's id.
TEST_F(Library, BarsShowTheCommandStrings) {
    open();
    QToolBar* bar = frame->findChild<QToolBar*>("toolbar");
    ASSERT_NE(bar, nullptr);
    std::map<unsigned, QAction*> buttons;
    // Each action carries its command id as data; separators have none and would all fall on id 0.
    for (QAction* action : bar->actions())
        if (!action->isSeparator())
            buttons[action->data().toUInt()] = action;
    const struct {
        unsigned id;
        const char* status;
        const char* tip;
    } expected[] = {
        {fax::cmdid::SAVE_STAMP, "保存", "保存"},
        {fax::cmdid::STAMP_PICK_TRANSPARENT, "选择需设置为透明的颜色，单击左键", "设置透明"},
        {fax::cmdid::TEXT_TOOL, "输入文字", "输入文字"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_TRUE(buttons.count(e.id));
        EXPECT_EQ(buttons[e.id]->statusTip().toStdString(), e.status);
        // The tooltip is read from the button itself, since that is what the user sees; the status
        // text belongs to the action.
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(buttons[e.id]));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip().toStdString(), e.tip);
    }
}

// The tree's menu shows its own texts for the commands the menu bar also offers, and its items
// run the commands.
TEST_F(Library, ContextMenuHasItsOwnTexts) {
    const fs::path data = dir / "xdg-data";
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    writeStamp(root / "image/a.gif");
    open();
    select(find(root / "image/a.gif"));
    // Returns with the menu still open, which is why the menu can be looked up by its object name
    // afterwards.
    frame->treeView()->showContextMenu(frame->mapToGlobal(QPoint(20, 20)));
    auto* menu = frame->treeView()->findChild<QMenu*>("stampContextMenu");
    ASSERT_NE(menu, nullptr);
    std::map<unsigned, QAction*> items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            items[action->data().toUInt()] = action;
    // Qt shows what follows the tab in the shortcut column. The selected stamp lies in the image
    // folder, so a blank stamp is the one command not offered.
    const struct {
        unsigned id;
        const char* text;
        bool enabled;
    } expected[] = {
        {fax::cmdid::NEW_STAMP_CATEGORY, "新建签章类别(&N)\tCtrl+N", true},
        {fax::cmdid::NEW_BLANK_STAMP, "新建空白签章(&B)\tCtrl+B", false},  // kind 1
        {fax::cmdid::SCAN_STAMP, "扫描签章图片(&S)\tCtrl+S", true},
        {fax::cmdid::IMPORT_STAMPS, "导入签章图片(&I)\tCtrl+I", true},
        {fax::cmdid::RENAME_STAMP, "重命名签章(&R)\tCtrl+R", true},
        {fax::cmdid::DELETE_STAMP, "删除签章(&D)\tCtrl+D", true},
        {fax::cmdid::STAMP_PASSWORD, "设置签章密码(&P)\tCtrl+P", true},
    };
    // Equal size together with finding each expected id proves that the menu has no further
    // commands.
    ASSERT_EQ(items.size(), std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_TRUE(items.count(e.id));
        EXPECT_EQ(items[e.id]->text().toStdString(), e.text);
        EXPECT_EQ(items[e.id]->isEnabled(), e.enabled);
    }
    // The menu bar keeps its own texts and keys.
    const auto barTexts = [this] {
        // Collects the texts of all first-level menus by command id, so the same commands can be
        // compared with the tree's menu.
        std::map<unsigned, std::string> texts;
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu())
                for (QAction* action : top->menu()->actions())
                    texts[action->data().toUInt()] = action->text().toStdString();
        return texts;
    }();
    EXPECT_EQ(barTexts.at(fax::cmdid::SCAN_STAMP), "扫描导入(&C)");
    EXPECT_EQ(barTexts.at(fax::cmdid::IMPORT_STAMPS), "文件导入(&F)");
    EXPECT_EQ(barTexts.at(fax::cmdid::DELETE_STAMP), "删除(&D)");

    // Closing destroys the menu only once events run. Without the wait the search below could find
    // the old menu again by the same object name.
    QPointer<QMenu> closed = menu;
    menu->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 5000));

    // From the keyboard it opens at the tree's top-left corner, moved by five.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(60, 40),
                          tree()->mapToGlobal(QPoint(60, 40)));
    // The event carries the position (60, 40), but its reason is the keyboard, so the menu must
    // ignore that point and use the corner.
    QApplication::sendEvent(tree(), &key);
    menu = frame->treeView()->findChild<QMenu*>("stampContextMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->pos(), tree()->viewport()->mapToGlobal(QPoint(5, 5)));
    // The old pointers belong to the destroyed menu and must not be used again.
    items.clear();
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            items[action->data().toUInt()] = action;
    answer = IDYES;
    items[fax::cmdid::DELETE_STAMP]->trigger();
    EXPECT_FALSE(fs::exists(root / "image/a.gif"));
    EXPECT_EQ(asked, (std::vector<unsigned>{fax::strid::STAMP_DELETE_QUESTION}));
    menu->close();
}

// A changed stamp that was renamed is saved under its new name; one that went into the trash is
// not written back when the library moves on.
TEST_F(Library, ChangedStampsFollowRenameAndStayDeleted) {
    const fs::path data = dir / "xdg-data";
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    writeStamp(root / "image/a.gif");
    writeStamp(root / "image/b.gif");
    open();
    QTreeWidgetItem* a = find(root / "image/a.gif");
    select(a);
    frame->executeCommand(fax::cmdid::STAMP_NO_TRANSPARENT);
    // The stamp has an unsaved change at this point, so the rename has to update the path the page
    // set will save to as well as the file.
    a->setText(0, "renamed");
    frame->executeCommand(fax::cmdid::SAVE_STAMP);
    EXPECT_FALSE(fs::exists(root / "image/a.gif"));
    EXPECT_TRUE(fs::exists(root / "image/renamed.gif"));

    // Makes the stamp changed once more, so there is something that could wrongly be written back
    // after the delete.
    frame->executeCommand(fax::cmdid::STAMP_NO_TRANSPARENT);
    answer = IDYES;  // delete, and any question after it
    frame->executeCommand(fax::cmdid::DELETE_STAMP);
    // From here a save concerns b.gif. If the deleted stamp's change were still pending, the yes
    // above would bring renamed.gif back.
    select(find(root / "image/b.gif"));
    frame->executeCommand(fax::cmdid::SAVE_STAMP);
    EXPECT_FALSE(fs::exists(root / "image/renamed.gif"));
    EXPECT_TRUE(fs::exists(data / "Trash/files/renamed.gif"));
}

// ---- password

std::string hashlibCheck(const fs::path& dir, const fs::path& file, const std::string& password) {
    // Checks the trailer with Python's hashlib, independently of the code that wrote it. The last
    // 102 bytes are a 3-byte mark, 32 hex digits of salt (16 bytes), 64 hex digits of the derived
    // key (32 bytes) and another 3-byte mark: 3 + 32 + 64 + 3 = 102.
    const fs::path script = dir / "check.py";
    writeFile(script, R"(import hashlib, sys
b = open(sys.argv[1], 'rb').read()[-102:]
ok = (b[:3] == b'qvm' and b[99:] == b'zqd'
      and hashlib.pbkdf2_hmac('sha256', sys.argv[2].encode('gbk'),
                              bytes.fromhex(b[3:35].decode()), 10000, 32).hex()
      == b[35:99].decode())
print('ok' if ok else 'bad')
)");
    const fs::path out = dir / "check.txt";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() +
                                "' '" + password + "' > '" + out.string() + "' 2>&1";
    (void)std::system(command.c_str());
    // Two characters are enough: "ok" stays whole and "bad" becomes "ba". The exit code is not
    // needed, as an error text in the file doesn't equal "ok" either.
    return readFile(out).substr(0, 2);
}

// The ASSERT leaves only this helper. When a field is missing the failure is reported with its id
// and the dialog script goes on.
void typeInto(QWidget* dialog, unsigned id, const QString& text) {
    auto* edit = resControl<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(text);
}

TEST_F(Library, PasswordCommandWritesATrailerAndCancelOnAProtectedStampFails) {
    SKIP_WITHOUT_PEER(fs::exists("/usr/bin/python3")
                          ? std::string()
                          : std::string("Debian's /usr/bin/python3 is not installed"));
    const fs::path stamp = root / "hand/sign.gif";
    writeStamp(stamp);
    // Kept from before the command, to show below that the password is appended and the picture's
    // bytes stay as they were.
    const std::string image = readFile(stamp);
    open();
    select(find(stamp));
    {
        // The script has to be alive while the command runs. The click is queued with a zero
        // timer, so this step returns before the dialog is closed under it.
        ModalScript script({[](QWidget* w) {
            typeInto(w, 5281, "abc123");
            typeInto(w, 5283, "abc123");
            QTimer::singleShot(0, w, [w] {
                w->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
            });
        }});
        frame->executeCommand(fax::cmdid::STAMP_PASSWORD);
        EXPECT_TRUE(script.messages.empty());
    }
    EXPECT_EQ(hashlibCheck(dir.path(), stamp, "abc123"), "ok");
    EXPECT_EQ(readFile(stamp).substr(0, image.size()), image);
    // The file with its trailer; the cancelled attempt below must leave exactly these bytes.
    const std::string protectedBytes = readFile(stamp);
    {
        // Two windows are expected: the password dialog, which is rejected, and then the message
        // box telling of the failure, which is closed.
        ModalScript script({
            [](QWidget* w) {
                QTimer::singleShot(0, w, [w] { qobject_cast<QDialog*>(w)->reject(); });
            },
            [](QWidget* w) { QTimer::singleShot(0, w, [w] { w->close(); }); },
        });
        frame->executeCommand(fax::cmdid::STAMP_PASSWORD);
        EXPECT_EQ(script.messages, (std::vector<std::string>{"图章密码失败"}));
    }
    EXPECT_EQ(readFile(stamp), protectedBytes);
}

// An edited protected stamp keeps its password when saved.
TEST_F(Library, SavingAProtectedStampKeepsItsPassword) {
    const fs::path stamp = root / "image/seal.gif";
    writeStamp(stamp);
    // The callback supplies the password, and returning true lets the call go on, so the stamp is
    // protected without a dialog.
    ASSERT_TRUE(CEcStamp::setPassword(stamp.string(), [](const auto&, std::string* password) {
        *password = "abc123";
        return true;
    }));
    open();
    select(find(stamp));
    // A real change to the picture, so that the save has to write the image anew and put the
    // trailer back behind it.
    frame->executeCommand(fax::cmdid::STAMP_NO_TRANSPARENT);
    frame->executeCommand(fax::cmdid::SAVE_STAMP);
    CEcStamp::TRAILER_DATA trailer;
    ASSERT_TRUE(CEcStamp::readTrailer(stamp.string(), trailer));
    EXPECT_EQ(trailer.form, CEcStamp::FORM_SALTED);
    // The stored password must still match and a neighbouring one must not, so a trailer that
    // accepted anything would fail here.
    EXPECT_TRUE(CEcStamp::checkPassword(stamp.string(), "abc123"));
    EXPECT_FALSE(CEcStamp::checkPassword(stamp.string(), "abc124"));
}

// ---- editing, saved and read back by PIL

class LibraryEditing : public Library {
protected:
    // Leaves the first stamp selected and loaded for every test. If the peer is missing SetUp ends
    // before open(), and TearDown then finds a null guard.
    void SetUp() override {
        SKIP_WITHOUT_PEER(missingPil());
        writeStamp(stamp);
        writeStamp(other);
        open();
        select(find(stamp));
        ASSERT_NE(pages().getCurrentImage(), nullptr);
    }
    // Initialised from the base class's root, which is complete by then; SetUp writes both files.
    fs::path stamp = root / "image/seal.gif";
    fs::path other = root / "image/other.gif";
};

TEST_F(LibraryEditing, StampAsWrittenHasItsSizeAndTransparency) {
    // Palette mode, transparent index 0, and a last 0 because the red block is neither black nor
    // white.
    EXPECT_EQ(pilReads(stamp), "40 30 P 0 0");
}

TEST_F(LibraryEditing, CropCutsTheStamp) {
    frame->executeCommand(fax::cmdid::STAMP_CROP_TOOL);
    EXPECT_EQ(pages().getTool(), 14);
    EXPECT_EQ(doc->stampChanged(), 1);  // the tool alone counts as a change
    EXPECT_TRUE(doc->IsModified());
    // Spans 20 x 15 image pixels. Converting to window positions and back may round, so the test
    // only bounds the width and takes the exact size from the image.
    dragOnImage({2, 2}, {22, 17});
    const int width = pages().getCurrentImage()->GetWidth();
    const int height = pages().getCurrentImage()->GetHeight();
    EXPECT_LT(width, 40);
    EXPECT_GT(width, 10);
    frame->executeCommand(fax::cmdid::SAVE_STAMP);
    // Passes as soon as the save has cleared at least one of the two flags.
    EXPECT_FALSE(doc->IsModified() && doc->stampChanged());
    // The last 0 shows that the crop took the right corner: from (2, 2) on, part of the red block
    // is still inside.
    EXPECT_EQ(pilReads(stamp), std::to_string(width) + " " + std::to_string(height) + " P 0 0");
}

TEST_F(LibraryEditing, TransparencyIsPickedAndRemoved) {
    frame->executeCommand(fax::cmdid::STAMP_PICK_TRANSPARENT);
    EXPECT_EQ(doc->stampChanged(), 1);
    dragOnImage({3, 3}, {3, 3});  // a click on the red block
    // Red is palette index 1 in paletteStamp, so the picked colour replaces index 0.
    EXPECT_EQ(pages().getCurrentImage()->GetTransIndex(), 1);
    frame->executeCommand(fax::cmdid::SAVE_STAMP);
    EXPECT_EQ(pilReads(stamp), "40 30 P 1 0");
    frame->executeCommand(fax::cmdid::STAMP_NO_TRANSPARENT);
    frame->executeCommand(fax::cmdid::SAVE_STAMP);
    EXPECT_EQ(pilReads(stamp), "40 30 P none 0");
}

TEST_F(LibraryEditing, BlackAndWhiteMakesOneBit) {
    ASSERT_TRUE(enabled(fax::cmdid::STAMP_BLACK_WHITE));
    frame->executeCommand(fax::cmdid::STAMP_BLACK_WHITE);
    // The conversion goes on after the command returns. The image is examined only when the page
    // set is no longer busy and the events still queued have been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pages().isBusy(); }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(pages().getCurrentImage()->GetBpp(), 1);
    frame->executeCommand(fax::cmdid::SAVE_STAMP);
    const std::string read = pilReads(stamp);
    // Only the size and the final black-or-white digit are checked; mode and transparency are left
    // open.
    EXPECT_EQ(read.substr(0, 6), "40 30 ") << read;
    EXPECT_EQ(read.back(), '1') << read;
}

TEST_F(LibraryEditing, LeavingAChangedStampSavesOnYesAndNotOnCancel) {
    const std::string before = readFile(stamp);
    frame->executeCommand(fax::cmdid::STAMP_NO_TRANSPARENT);
    // Cancel does not hold the selection back: the other stamp is loaded, the change is dropped
    // and the file keeps its bytes.
    answer = IDCANCEL;
    select(find(other));
    EXPECT_EQ(asked, (std::vector<unsigned>{fax::strid::ASK_TO_SAVE}));
    EXPECT_EQ(readFile(stamp), before);
    EXPECT_EQ(pages().getLoadedPath(), other.string());

    select(find(stamp));
    // Selecting the stamp again loaded it from disk with its transparency, so the change has to be
    // made anew before yes can save it.
    frame->executeCommand(fax::cmdid::STAMP_NO_TRANSPARENT);
    answer = IDYES;
    select(find(other));
    EXPECT_EQ(pilReads(stamp), "40 30 P none 0");
    EXPECT_EQ(pages().getLoadedPath(), other.string());
}

// A new blank stamp that was changed is not dropped without the question either.
TEST_F(Library, LeavingAChangedNewStampAsksFirst) {
    open();
    select(category(1));
    // The stamp has a path but no file yet, so the change below exists only in memory.
    frame->executeCommand(fax::cmdid::NEW_BLANK_STAMP);
    frame->executeCommand(fax::cmdid::STAMP_NO_TRANSPARENT);
    answer = IDYES;
    select(category(0));
    EXPECT_EQ(asked, (std::vector<unsigned>{fax::strid::ASK_TO_SAVE}));
    // The stamp goes into the text folder it was made for, although the selection has already been
    // moved to the image category.
    EXPECT_TRUE(fs::exists(root / "text/签章0001.gif"));
    EXPECT_NE(find(root / "text/签章0001.gif"), nullptr);
}

// ---- scanning

class LibraryScan : public Library {
protected:
    void SetUp() override {
        // The tools are checked first, because setting up the backend depends on them.
        SKIP_WITHOUT_PEER(sanetest::missingTools());
        ASSERT_TRUE(sanetest::useTestBackend());
    }
};

TEST_F(LibraryScan, AScanBecomesANewStampAt96DpiAcross) {
    open();
    // Without a selected entry a scan is ignored.
    frame->onScannedImage(QImage(20, 20, QImage::Format_Grayscale8), 50);
    EXPECT_EQ(pages().getPageCount(), 0);
    select(category(2));
    frame->executeCommand(fax::cmdid::SCAN_STAMP);
    ASSERT_NE(frame->scanDialog(), nullptr);
    // The device and its options are set on the source directly before the button is pressed. 30
    // differs from 96, so the two resolutions can be told apart below.
    frame->scanSource()->setDevice("test:0");
    frame->scanSource()->setOptions({{"resolution", "30"}});
    QPushButton* scan = resControl<QPushButton>(frame->scanDialog()->window(), 5079);
    ASSERT_NE(scan, nullptr);
    scan->click();
    // The scan runs while events are handled. First the page has to arrive as a new stamp, then
    // the source has to come to rest, so the test doesn't go on in the middle of a scan.
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->isNewStamp(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->scanSource()->isScanning(); }, 10000));
    ASSERT_NE(pages().getCurrentImage(), nullptr);
    // The resolution across is set to 96 while the one down stays at the 30 the scan was made
    // with.
    EXPECT_EQ(pages().getCurrentImage()->GetXDPI(), 96);
    EXPECT_EQ(pages().getCurrentImage()->GetYDPI(), 30);
    // Named like a blank stamp, with the first free number in the selected category, and likewise
    // absent from the disk until it is saved.
    EXPECT_EQ(pages().getLoadedPath(), (root / "hand/签章0001.gif").string());
    frame->executeCommand(fax::cmdid::SAVE_STAMP);
    EXPECT_TRUE(fs::exists(root / "hand/签章0001.gif"));
    EXPECT_NE(find(root / "hand/签章0001.gif"), nullptr);
}

}  // namespace
