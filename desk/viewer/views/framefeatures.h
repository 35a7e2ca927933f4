#pragma once
// What a page frame builds for its feature mask: bars, status bar, and the menu items and
// File-bar buttons it drops.

#include <vector>

struct PageFrameFeatures {
    // saveable: the frame's document may be saved; it counts only while a menu bar is built.
    PageFrameFeatures(int mask, bool saveable);

    bool statusBar = false;
    bool menuBar = false;
    bool fileBar = false;
    bool viewBar = false;
    bool toolBar = false;  // with the hidden stamp-command bar
    bool faxBar = false;
    // The menu bar's sixth popup.
    bool faxMenu = false;
    // Commands taken out of the menu bar.
    std::vector<unsigned> droppedMenuItems;
    // Buttons taken off the File bar, by position, the highest first.
    std::vector<int> droppedFileButtons;
};
