#pragma once
// What a page frame shows for each feature mask the windows use, with and without a saveable
// document: the page-frame tests check the plain decision and the built frame against it.

#include <string>
#include <vector>

#include "resources/commandids.h"

namespace pageframetable {

struct MaskCase {
    int mask;
    bool saveable;
    bool statusBar;
    bool menuBar;
    bool faxMenu;
    // The toolbars by name: "File", "View", "Tool", "Fax".
    std::vector<std::string> bars;
    // Of New, Open, Close, Save and Save As: those the menu bar keeps.
    std::vector<unsigned> fileItems;
    // Of New, Open, Save and Save As: those the File bar keeps.
    std::vector<unsigned> fileButtons;
};

// The commands the masks choose among.
inline const std::vector<unsigned> kFileItems = {fax::cmdid::FILE_NEW, fax::cmdid::FILE_OPEN,
                                                 fax::cmdid::FILE_CLOSE, fax::cmdid::FILE_SAVE,
                                                 fax::cmdid::FILE_SAVE_AS};
inline const std::vector<unsigned> kFileButtons = {fax::cmdid::FILE_NEW, fax::cmdid::FILE_OPEN,
                                                   fax::cmdid::FILE_SAVE, fax::cmdid::FILE_SAVE_AS};

inline std::vector<MaskCase> cases() {
    using namespace fax::cmdid;
    const std::vector<std::string> all = {"File", "View", "Tool"};
    const std::vector<std::string> withFax = {"File", "View", "Tool", "Fax"};
    return {
        {0, false, false, false, false, {}, {}, {}},
        {0, true, false, false, false, {}, {}, {}},
        {12, false, false, false, false, {"View"}, {}, {}},
        {12, true, false, false, false, {"View"}, {}, {}},
        {1439, false, true, true, false, all, {FILE_CLOSE, FILE_SAVE}, {FILE_SAVE}},
        {1439, true, true, true, false, all, {FILE_CLOSE, FILE_SAVE}, {FILE_SAVE}},
        {4575, false, true, true, true, withFax, {FILE_CLOSE, FILE_SAVE_AS}, {FILE_SAVE_AS}},
        {4575,
         true,
         true,
         true,
         true,
         withFax,
         {FILE_CLOSE, FILE_SAVE, FILE_SAVE_AS},
         {FILE_SAVE, FILE_SAVE_AS}},
        {5535,
         false,
         true,
         true,
         false,
         all,
         {FILE_CLOSE, FILE_SAVE, FILE_SAVE_AS},
         {FILE_SAVE, FILE_SAVE_AS}},
        {5535,
         true,
         true,
         true,
         false,
         all,
         {FILE_CLOSE, FILE_SAVE, FILE_SAVE_AS},
         {FILE_SAVE, FILE_SAVE_AS}},
    };
}

inline std::string name(const MaskCase& c) {
    return "mask " + std::to_string(c.mask) + (c.saveable ? " saveable" : " not saveable");
}

}  // namespace pageframetable
