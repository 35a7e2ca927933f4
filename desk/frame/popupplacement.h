#pragma once
// Where a new desktop popup goes: popups are kept by their bottom right corner; a new one starts
// at the start position (where the user last dragged one) or the default corner and moves up
// above every open popup it would overlap, until it overlaps none.

#include <vector>

struct PopupBox {
    int x = 0;  // bottom right corner
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PopupBox&) const = default;
};

struct PopupCorner {
    int x = 0;
    int y = 0;

    bool operator==(const PopupCorner&) const = default;
};

// start: the dragged-to corner, or none (x and y -1) for the default corner.
PopupCorner placePopup(PopupCorner start, PopupCorner defaultCorner, int width, int height,
                       const std::vector<PopupBox>& open);
