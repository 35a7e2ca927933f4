// The page windows' decisions without windows: what a feature mask builds, and what the
// page-range edit takes and refuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "desk/viewer/views/framefeatures.h"
#include "desk/viewer/views/pageedit.h"
#include "tests/desk/pageframetable.h"

namespace {

using pageframetable::MaskCase;

// Keeps the order of `all`, so the result can be compared with == against an expected list in
// table order. An id in `dropped` that `all` lacks has no effect.
std::vector<unsigned> without(const std::vector<unsigned>& all,
                              const std::vector<unsigned>& dropped) {
    std::vector<unsigned> kept;
    for (unsigned id : all)
        if (std::find(dropped.begin(), dropped.end(), id) == dropped.end())
            kept.push_back(id);
    return kept;
}

// Builds the features for each row of the shared table and turns its flags and dropped lists back
// into what stays visible, which is the form the table holds.
TEST(PageFrameFeatures, MasksChooseBarsAndItems) {
    for (const MaskCase& c : pageframetable::cases()) {
        SCOPED_TRACE(pageframetable::name(c));
        const PageFrameFeatures f(c.mask, c.saveable);
        EXPECT_EQ(f.statusBar, c.statusBar);
        EXPECT_EQ(f.menuBar, c.menuBar);
        EXPECT_EQ(f.faxMenu, c.faxMenu);
        // The names go in as File, View, Tool, Fax because vector equality depends on order and
        // the table lists them that way.
        std::vector<std::string> bars;
        if (f.fileBar)
            bars.push_back("File");
        if (f.viewBar)
            bars.push_back("View");
        if (f.toolBar)
            bars.push_back("Tool");
        if (f.faxBar)
            bars.push_back("Fax");
        EXPECT_EQ(bars, c.bars);
        // Without a menu bar the dropped list is not consulted and the row must expect no items.
        // For mask 1439, removing the dropped ids must leave Close and Save.
        EXPECT_EQ(f.menuBar ? without(pageframetable::kFileItems, f.droppedMenuItems)
                            : std::vector<unsigned>{},
                  c.fileItems);
        // Positions on the File bar, taken off the highest first.
        EXPECT_TRUE(std::is_sorted(f.droppedFileButtons.rbegin(), f.droppedFileButtons.rend()));
        // Dropped buttons are positions 0 to 3 in kFileButtons, not command ids. If only Save is
        // to stay, as for mask 1439, the dropped list has to be 3, 1, 0. Having `fileBar` in the
        // loop condition leaves the list empty when there is no File bar.
        std::vector<unsigned> buttons;
        for (int i = 0; f.fileBar && i < 4; ++i)
            if (std::find(f.droppedFileButtons.begin(), f.droppedFileButtons.end(), i) ==
                f.droppedFileButtons.end())
                buttons.push_back(pageframetable::kFileButtons[static_cast<std::size_t>(i)]);
        EXPECT_EQ(buttons, c.fileButtons);
    }
}

TEST(PageFrameFeatures, SaveableCountsOnlyWithAMenuBar) {
    // Toolbars with the File bar but no menu bar: the document is not asked.
    const PageFrameFeatures f(4 | 256, true);
    EXPECT_FALSE(f.menuBar);
    EXPECT_EQ(f.droppedFileButtons, (std::vector<int>{3, 2, 1, 0}));
    // Exit is dropped from a menu unless asked for.
    const PageFrameFeatures menuOnly(2, false);
    EXPECT_NE(std::find(menuOnly.droppedMenuItems.begin(), menuOnly.droppedMenuItems.end(),
                        fax::cmdid::APP_EXIT),
              menuOnly.droppedMenuItems.end());
    EXPECT_TRUE(PageFrameFeatures(2, false).droppedFileButtons.empty());
}

// Typed numbers count from one, while the page passed in and the result count from zero; -1 means
// no change of page. The leading number decides, so "5-7" gives 4 and "4x" gives 3. "3-7" gives -1
// because page 3 is already shown, and "8-7" because 8 exceeds the seven pages.
TEST(PageRangeEdit, TypedTextChoosesAPage) {
    // Seven pages, the third shown ("3-7").
    const struct {
        const char* text;
        int page;
    } cases[] = {
        {"5", 4},   {"5-7", 4},  {"7", 6},    {"1", 0},    {" 4", 3}, {"4x", 3},
        {"2-9", 1}, {"3", -1},   {"3-7", -1}, {"0", -1},   {"9", -1}, {"8-7", -1},
        {"-2", -1}, {"abc", -1}, {"", -1},    {"a-5", -1}, {"-", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageRangeChoice(c.text, 2, 7), c.page) << '"' << c.text << '"';
    EXPECT_EQ(pageRangeText(2, 7), "3-7");
    // Only the page is raised by one, not the count, so an empty document reads "1-0".
    EXPECT_EQ(pageRangeText(0, 0), "1-0");
}

// The keypad modifier turns digits and minus away, but Left, Home and Delete are taken with or
// without it. Up is refused either way.
TEST(PageRangeEdit, KeysTheEditTakes) {
    // Keypad keys carry the keypad modifier; its cursor keys are those of Num Lock off.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
    } cases[] = {
        {Qt::Key_0, Qt::NoModifier, true},          {Qt::Key_9, Qt::NoModifier, true},
        {Qt::Key_5, Qt::KeypadModifier, false},     {Qt::Key_Minus, Qt::NoModifier, true},
        {Qt::Key_Minus, Qt::KeypadModifier, false}, {Qt::Key_Backspace, Qt::NoModifier, true},
        {Qt::Key_Delete, Qt::NoModifier, true},     {Qt::Key_Home, Qt::NoModifier, true},
        {Qt::Key_End, Qt::NoModifier, true},        {Qt::Key_Left, Qt::NoModifier, true},
        {Qt::Key_Right, Qt::ShiftModifier, true},   {Qt::Key_A, Qt::NoModifier, false},
        {Qt::Key_Up, Qt::NoModifier, false},        {Qt::Key_Return, Qt::NoModifier, false},
        {Qt::Key_Space, Qt::NoModifier, false},     {Qt::Key_Period, Qt::NoModifier, false},
        {Qt::Key_Plus, Qt::NoModifier, false},      {Qt::Key_Left, Qt::KeypadModifier, true},
        {Qt::Key_Home, Qt::KeypadModifier, true},   {Qt::Key_Delete, Qt::KeypadModifier, true},
        {Qt::Key_Up, Qt::KeypadModifier, false},
    };
    // The loop sets no trace, so the message prints key and modifiers as numbers to identify the
    // failing row.
    for (const auto& c : cases)
        EXPECT_EQ(pageEditTakesKey(c.key, c.modifiers), c.taken)
            << "key " << c.key << " modifiers " << c.modifiers.toInt();
}

}  // namespace
