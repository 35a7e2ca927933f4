/*
 * Decodes a frame's feature mask once, in the constructor, into flags and drop lists. The keep
 * bits work in reverse: an absent bit puts its command or button on a list.
 */
#include "desk/viewer/views/framefeatures.h"

#include "resources/commandids.h"

namespace {
constexpr int kStatusBar = 1;
constexpr int kMenuBar = 2;
constexpr int kToolbars = 4;
constexpr int kViewBar = 8;
constexpr int kKeepClose = 16;
constexpr int kKeepExit = 32;
constexpr int kFax = 64;
constexpr int kToolBar = 128;
constexpr int kFileBar = 256;
constexpr int kKeepNew = 512;
constexpr int kKeepSave = 1024;
constexpr int kKeepOpen = 2048;
constexpr int kKeepSaveAs = 4096;
}  // namespace

PageFrameFeatures::PageFrameFeatures(int mask, bool saveable) {
    // A zero mask leaves every flag false and both lists empty.
    if (mask == 0)
        return;
    using namespace fax::cmdid;
    statusBar = (mask & kStatusBar) != 0;
    menuBar = (mask & kMenuBar) != 0;
    // Worked out before the menu and File bar parts because both use it: Save must stay or go in
    // both places alike.
    const bool keepSave = (mask & kKeepSave) || (menuBar && saveable);
    if (menuBar) {
        faxMenu = (mask & kFax) != 0;
        const struct {
            int bit;
            unsigned id;
        } items[] = {{kKeepNew, FILE_NEW},
                     {kKeepOpen, FILE_OPEN},
                     {kKeepSaveAs, FILE_SAVE_AS},
                     {kKeepClose, FILE_CLOSE},
                     {kKeepExit, APP_EXIT}};
        for (const auto& item : items)
            if (!(mask & item.bit))
                droppedMenuItems.push_back(item.id);
        if (!keepSave)
            droppedMenuItems.push_back(FILE_SAVE);
    }
    // Without this bit no toolbar is built, even when the bits of single bars are set.
    if (!(mask & kToolbars))
        return;
    fileBar = (mask & kFileBar) != 0;
    viewBar = (mask & kViewBar) != 0;
    toolBar = (mask & kToolBar) != 0;
    faxBar = (mask & kFax) != 0;
    // The order 3, 2, 1, 0 matters: removing a button by position shifts those after it, so going
    // downwards keeps the remaining positions valid.
    if (fileBar) {
        if (!(mask & kKeepSaveAs))
            droppedFileButtons.push_back(3);
        if (!keepSave)
            droppedFileButtons.push_back(2);
        if (!(mask & kKeepOpen))
            droppedFileButtons.push_back(1);
        if (!(mask & kKeepNew))
            droppedFileButtons.push_back(0);
    }
}
