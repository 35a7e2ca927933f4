// The draft editor's record of undo steps: what each step is called and how it follows the
// document's undo stack.

#include <gtest/gtest.h>

#include <vector>

#include "desk/compose/draftundosteps.h"

namespace {

using Kind = DraftUndoSteps::Kind;
using Source = DraftUndoSteps::Source;

// A step as the document reports it: added, its change, the stack after. A step made in one block
// of several commands raises the document's undo count by more than one.
void step(DraftUndoSteps& steps, int undoSteps, Source source, int removed, int added) {
    steps.added(undoSteps);
    steps.changed(source, removed, added);
    steps.synced(undoSteps, false);
}

}  // namespace

TEST(DraftUndoSteps, NamesAStepByWhatItChanged) {
    struct Row {
        const char* what;
        Source source;
        int removed;
        int added;
        Kind kind;
    };
    const Row rows[] = {
        {"a key", Source::Input, 0, 1, Kind::Typing},
        {"a word from the input method", Source::Input, 0, 2, Kind::Typing},
        {"a key over a selection of the same length", Source::Input, 1, 1, Kind::Typing},
        {"backspace", Source::Input, 1, 0, Kind::Deleting},
        {"cut", Source::Command, 5, 0, Kind::Deleting},
        {"bold on a selection", Source::Command, 5, 5, Kind::Formatting},
        {"alignment of an empty line", Source::Command, 0, 0, Kind::Formatting},
        {"a replace that lengthens", Source::Command, 3, 6, Kind::Typing},
        {"ctrl+v", Source::Paste, 0, 12, Kind::Pasting},
        {"paste over a selection", Source::Paste, 4, 4, Kind::Pasting},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(DraftUndoSteps::classify(row.source, row.removed, row.added), row.kind);
    }
}

TEST(DraftUndoSteps, ListsTheUndoableStepsNewestFirstAndAtMostSix) {
    DraftUndoSteps steps;
    step(steps, 1, Source::Input, 0, 1);
    // Typing merged into the same step changes nothing.
    steps.changed(Source::Input, 0, 1);
    steps.synced(1, false);
    step(steps, 4, Source::Command, 4, 4);  // a block of three commands
    step(steps, 5, Source::Input, 1, 0);
    EXPECT_EQ(steps.lines(), (std::vector<Kind>{Kind::Deleting, Kind::Formatting, Kind::Typing}));
    EXPECT_EQ(steps.undoTarget(0), 4);
    EXPECT_EQ(steps.undoTarget(1), 1);
    EXPECT_EQ(steps.undoTarget(2), 0);

    for (int n = 6; n <= 10; ++n)
        step(steps, n, n % 2 ? Source::Input : Source::Paste, 0, 3);
    EXPECT_EQ(steps.undoable(), 8);
    EXPECT_EQ(steps.lines(), (std::vector<Kind>{Kind::Pasting, Kind::Typing, Kind::Pasting,
                                                Kind::Typing, Kind::Pasting, Kind::Deleting}));
    EXPECT_EQ(steps.undoTarget(5), 4);
}

TEST(DraftUndoSteps, FollowsUndoRedoAndTheStackBeingEmptied) {
    DraftUndoSteps steps;
    step(steps, 1, Source::Input, 0, 1);
    step(steps, 3, Source::Command, 2, 2);
    step(steps, 4, Source::Input, 1, 0);

    // Undone steps leave the list and come back with redo; the change an undo makes names nothing.
    steps.synced(1, true);
    steps.changed(Source::Command, 0, 1);
    EXPECT_EQ(steps.lines(), std::vector<Kind>{Kind::Typing});
    steps.synced(3, true);
    EXPECT_EQ(steps.lines(), (std::vector<Kind>{Kind::Formatting, Kind::Typing}));

    // A new step drops what could have been redone.
    step(steps, 4, Source::Paste, 0, 4);
    EXPECT_EQ(steps.lines(), (std::vector<Kind>{Kind::Pasting, Kind::Formatting, Kind::Typing}));
    steps.synced(5, false);  // never more than it knows
    EXPECT_EQ(steps.undoable(), 3);

    // Emptied stack (a new draft, a load): an empty list, also with steps undone before.
    steps.synced(1, true);
    steps.synced(0, false);
    EXPECT_TRUE(steps.lines().empty());
    steps.synced(2, true);
    EXPECT_TRUE(steps.lines().empty());
    step(steps, 1, Source::Input, 0, 1);
    EXPECT_EQ(steps.lines(), std::vector<Kind>{Kind::Typing});
}
