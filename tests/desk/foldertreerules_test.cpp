// What the folder trees, the folder chooser, the data-files dialog and the right-hand view decide
// from a folder's type, state and action mask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desk/trees/foldertreerules.h"
#include "ifaxfolder.h"
#include "resources/commandids.h"

namespace {

using F = IFaxFolder;

// The expected pictures are bare index numbers, so a change to the order of the pictures has to be
// carried into this table as well. The row for 99, a number given without a type name, pins the
// fallback: it gets picture 3, the folder stack, rather than an index of its own.
TEST(FolderImages, EachTypeHasItsPictureAndAServerNodeFollowsItsSession) {
    const struct {
        int type;
        int image;
    } rows[] = {
        {F::TYPE_LOCAL_ROOT, 0},
        {F::TYPE_ARCHIVE_STORE, 1},
        {F::TYPE_PERSONAL_STORE, 2},
        {F::TYPE_LOCAL_INBOX, 4},
        {F::TYPE_SERVER_INBOX, 4},
        {F::TYPE_LOCAL_OUTBOX, 5},
        {F::TYPE_SERVER_OUTBOX, 5},
        {F::TYPE_LOCAL_SENT, 6},
        {F::TYPE_SERVER_SENT, 6},
        {F::TYPE_LOCAL_FAILED, 7},
        {F::TYPE_LOCAL_TRASH, 8},
        {F::TYPE_LOCAL_DRAFT, 9},
        {F::TYPE_LOCAL_ARCHIVE, 10},
        {F::TYPE_SERVER_ARCHIVE, 10},
        {F::TYPE_SERVER_LIST, 11},
        {F::TYPE_SERVER, 12},
        {F::TYPE_SERVER_LOG, 15},
        // Flow folders, contacts and the archive browser's kinds share the folder stack.
        {F::TYPE_LOCAL_FLOW, 3},
        {F::TYPE_SERVER_FLOW, 3},
        {F::TYPE_SERVER_CONTACTS, 3},
        {F::TYPE_ARCHIVE_RECEIVED, 3},
        {99, 3},
    };
    // A failed EXPECT_EQ lets the loop go on, so one run reports every wrong row; the trace says
    // which type each failure belongs to.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(folderImageIndex(row.type), row.image);
    }
    // The picture is not 12 plus the state: state 1 gives 14 and state 2 gives 13. State 0 gives
    // the same 12 that folderImageIndex returns for TYPE_SERVER, so both functions agree on a node
    // that is not connected.
    EXPECT_EQ(serverNodeImage(0), 12);  // not connected
    EXPECT_EQ(serverNodeImage(1), 14);  // refused or unreachable
    EXPECT_EQ(serverNodeImage(2), 13);  // logged in
}

// The count and the bold face go together: both appear only for a counting type with more than
// zero unread. An inbox with 3 becomes "收件箱(3)" in bold, while 0 and -1 leave the name bare and
// plain.
TEST(FolderLabels, OnlyInboxFlowAndTrashShowTheirUnreadCountInBold) {
    const struct {
        const char* name;
        int type;
        int unread;
        std::string text;
        bool bold;
    } rows[] = {
        {"inbox with 3 unread", F::TYPE_LOCAL_INBOX, 3, "收件箱(3)", true},
        {"inbox all read", F::TYPE_LOCAL_INBOX, 0, "收件箱", false},
        {"flow folder", F::TYPE_LOCAL_FLOW, 1, "收件箱(1)", true},
        {"trash", F::TYPE_LOCAL_TRASH, 12, "收件箱(12)", true},
        {"server inbox never counts", F::TYPE_SERVER_INBOX, 5, "收件箱", false},
        {"sent never counts", F::TYPE_LOCAL_SENT, 5, "收件箱", false},
        {"a negative count is no count", F::TYPE_LOCAL_INBOX, -1, "收件箱", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row passes the same name, so differences in the label can come only from the type
        // and the count.
        const TreeLabel label = treeLabel(row.type, "收件箱", row.unread);
        EXPECT_EQ(label.text, row.text);
        EXPECT_EQ(label.bold, row.bold);
    }
}

TEST(FolderLabels, UsersAndConfigurationAreHiddenAndExpandersFollowTheState) {
    // The sweep also covers numbers in 0 to 30 that have no type name, and these must count as
    // shown. Hiding a further type in this range means extending the condition.
    for (int type = 0; type <= 30; ++type)
        EXPECT_EQ(shownInTree(type), type != F::TYPE_SERVER_USERS && type != F::TYPE_SERVER_CONFIG)
            << type;
    EXPECT_FALSE(hasExpandButton(F::STATE_LEAF));
    EXPECT_TRUE(hasExpandButton(F::STATE_NOT_EXPANDED));
    EXPECT_FALSE(hasExpandButton(F::STATE_EMPTY));
    EXPECT_TRUE(hasExpandButton(F::STATE_HAS_CHILDREN));
}

// The vectors are compared whole, so a surplus command or a changed order fails too. Order comes
// from the table, not from the bit values: 0x2 is the lowest bit of the first mask, yet DELETE
// comes third. In the small table at the end, mask 2 drops {1, 10}, keeps {2, 20}, and the {-1, 0}
// row stays as command 0.
TEST(FolderMenus, CommandsFollowTheActionMaskInTableOrder) {
    using V = std::vector<unsigned>;
    // A store file: move, rename, delete and the store-file commands.
    EXPECT_EQ(folderMenuCommands(kLocalTreeMenu, 0x20 | 0x40 | 0x2 | 0x100),
              (V{fax::cmdid::MOVE_FOLDER, fax::cmdid::RENAME_FOLDER, fax::cmdid::DELETE,
                 fax::cmdid::IMPORT_STORE, fax::cmdid::EXPORT_STORE, fax::cmdid::LOCAL_PASSWORD}));
    EXPECT_EQ(folderMenuCommands(kLocalTreeMenu, F::ACTION_EMPTY_TRASH),
              V{fax::cmdid::EMPTY_TRASH});
    // An empty mask shows no menu.
    EXPECT_TRUE(folderMenuCommands(kLocalTreeMenu, 0).empty());
    // A server node without the settings bit offers none of backup, upgrade, test, settings.
    EXPECT_EQ(folderMenuCommands(kServerTreeMenu, 0x2 | 0x2000 | 0x4000 | 0x200 | 0x400),
              (V{fax::cmdid::DELETE, fax::cmdid::ACCOUNT_INFO, fax::cmdid::SERVER_USERS,
                 fax::cmdid::REFRESH_SERVER, fax::cmdid::EXPORT_LOG}));
    // One bit may bring several rows: 0x800 alone yields all four commands that the mask before it
    // left out.
    EXPECT_EQ(folderMenuCommands(kServerTreeMenu, 0x800),
              (V{fax::cmdid::BACKUP_WIZARD, fax::cmdid::UPGRADE_WIZARD,
                 fax::cmdid::LINE_TEST_WIZARD, fax::cmdid::SERVER_SETTINGS}));
    // A separator row stays where it is, whatever the mask.
    EXPECT_EQ(folderMenuCommands({{1, 10}, {-1, 0}, {2, 20}}, 2), (V{0, 20}));
}

// A required type of 0 accepts any folder. Adding a subfolder asks for more than acceptance: the
// mask must hold ACTION_ADD, and the local root is refused even with that bit.
TEST(FolderChooser, OkAndNewFolderFollowTheRequiredType) {
    const unsigned add = F::ACTION_ADD;
    const struct {
        const char* name;
        int required;
        int type;
        unsigned mask;
        bool ok;
        bool newFolder;
    } rows[] = {
        {"inbox wanted, sent folder", F::TYPE_LOCAL_INBOX, F::TYPE_LOCAL_SENT, add, false, false},
        {"inbox wanted, inbox subfolder", F::TYPE_LOCAL_INBOX, F::TYPE_LOCAL_INBOX, add, true,
         true},
        {"inbox wanted, inbox that takes no subfolder", F::TYPE_LOCAL_INBOX, F::TYPE_LOCAL_INBOX, 0,
         true, false},
        {"any, local root", 0, F::TYPE_LOCAL_ROOT, add, true, false},
        {"any, store file", 0, F::TYPE_PERSONAL_STORE, add, true, true},
        {"any, trash without add", 0, F::TYPE_LOCAL_TRASH, F::ACTION_EMPTY_TRASH, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(chooserAccepts(row.required, row.type), row.ok);
        // The trash row has a nonzero mask without ACTION_ADD, so testing the mask merely for
        // being nonzero would fail here.
        EXPECT_EQ(chooserCanAddFolder(row.required, row.type, row.mask), row.newFolder);
    }
}

TEST(FolderDrag, StoreFilesAndFixedFoldersStayAndDropsNeedAnotherParentOfTheSameType) {
    // The second argument overrules the mask: with the same move bit, a store file still cannot be
    // dragged.
    EXPECT_TRUE(canDragFolder(F::ACTION_MOVE, false));
    EXPECT_FALSE(canDragFolder(F::ACTION_MOVE, true));  // a store file
    EXPECT_FALSE(canDragFolder(F::ACTION_RENAME, false));

    // Ints can serve as folders because canDropFolder gets the types as separate arguments; only
    // the distinct addresses matter here.
    int parent = 0, otherInbox = 0, sent = 0;
    EXPECT_TRUE(canDropFolder(&otherInbox, F::TYPE_LOCAL_INBOX, &parent, F::TYPE_LOCAL_INBOX));
    EXPECT_FALSE(canDropFolder(&sent, F::TYPE_LOCAL_SENT, &parent, F::TYPE_LOCAL_INBOX));
    // The types match in this call and the next, so the refusals come from the target being the
    // present parent and from the null target.
    EXPECT_FALSE(canDropFolder(&parent, F::TYPE_LOCAL_INBOX, &parent, F::TYPE_LOCAL_INBOX));
    EXPECT_FALSE(canDropFolder(nullptr, F::TYPE_LOCAL_INBOX, &parent, F::TYPE_LOCAL_INBOX));
}

// The numbers are zero-based row indexes of the selection. The pair {1, 2} leaves out row 0 on
// purpose: its refusal can come only from the number of rows, not from the first-row rule.
TEST(DataFilesButtons, DeleteNeverOnTheFirstRowAndBothNeedOneRow) {
    const struct {
        const char* name;
        std::vector<int> rows;
        bool remove;
        bool compact;
    } rows[] = {
        {"first row", {0}, false, true},
        {"another row", {2}, true, true},
        {"no row", {}, false, false},
        {"two rows", {1, 2}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const StorageButtons buttons = storageButtons(row.rows);
        EXPECT_EQ(buttons.remove, row.remove);
        EXPECT_EQ(buttons.compact, row.compact);
    }
}

// The preview rule cannot be derived from the view: inbox and trash both get FaxList, but only the
// inbox leaves the preview to the option. Where the view is Unchanged, the preview is too.
TEST(FolderViews, EachTypeGetsItsViewAndPreviewRule) {
    using V = FolderView;
    using P = PreviewPane;
    const struct {
        int type;
        V view;
        P preview;
    } rows[] = {
        {F::TYPE_LOCAL_ROOT, V::LocalStart, P::Closed},
        {F::TYPE_ARCHIVE_STORE, V::FolderList, P::Closed},
        {F::TYPE_PERSONAL_STORE, V::FolderList, P::Closed},
        {F::TYPE_LOCAL_INBOX, V::FaxList, P::ShownByOption},
        {F::TYPE_LOCAL_FLOW, V::FaxList, P::ShownByOption},
        {F::TYPE_LOCAL_FAILED, V::FaxList, P::ShownByOption},
        {8, V::Unchanged, P::Unchanged},
        {F::TYPE_LOCAL_TRASH, V::FaxList, P::Closed},
        {F::TYPE_LOCAL_ARCHIVE, V::FaxList, P::Closed},
        {F::TYPE_SERVER_INBOX, V::FaxList, P::Closed},
        {F::TYPE_SERVER_ARCHIVE, V::FaxList, P::Closed},
        {F::TYPE_SERVER_LIST, V::ServerStart, P::Closed},
        {F::TYPE_SERVER, V::ServerStatus, P::Closed},
        {F::TYPE_SERVER_LOG, V::Log, P::Closed},
        {F::TYPE_SERVER_USERS, V::Unchanged, P::Unchanged},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        // Both answers come from one call, so a type added to the table needs its view and its
        // preview rule together.
        const FolderViewChoice choice = folderViewFor(row.type);
        EXPECT_EQ(choice.view, row.view);
        EXPECT_EQ(choice.preview, row.preview);
    }
    // Leaving these stores the pane layout; the flow folder does not.
    for (int type = 0; type <= 30; ++type)
        EXPECT_EQ(keepsPaneLayout(type), type == 4 || type == 5 || type == 6 || type == 9) << type;
}

}  // namespace
