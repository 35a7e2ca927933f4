#pragma once
// Menus and toolbars of OrvexRes, read from their text form (resources/menus/*.menu,
// resources/toolbars/*.toolbar): one entry a line, a popup's entries indented two blanks deeper,
// "#" lines are comments.
//   POPUP "text"             ITEM id "text"            SEPARATOR
//   BUTTON id "text"         SPLIT id "text" menu-id   (toolbars)
// In texts, \" is a quote, \t a tab (before an accelerator) and \\ a backslash.

#include <string>
#include <vector>

struct MenuEntry {
    enum Kind { ITEM, POPUP, SEPARATOR };
    Kind kind = ITEM;
    unsigned id = 0;
    std::string text;
    std::vector<MenuEntry> children;  // entries of a popup

    bool operator==(const MenuEntry&) const = default;
};

struct ToolbarEntry {
    enum Kind { BUTTON, SPLIT, SEPARATOR };
    Kind kind = BUTTON;
    unsigned id = 0;
    std::string text;
    unsigned menuId = 0;  // the drop-down menu of a split button

    bool operator==(const ToolbarEntry&) const = default;
};

// False with "line N: reason" in error when a line cannot be read; nothing is returned then.
bool parseMenu(const std::string& data, std::vector<MenuEntry>& entries, std::string& error);
bool parseToolbar(const std::string& data, std::vector<ToolbarEntry>& entries, std::string& error);
