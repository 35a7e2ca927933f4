#include "desk/frame/popupplacement.h"

#include <cstddef>

namespace {

bool overlaps(const PopupBox& a, const PopupBox& b) {
    return a.x - a.width < b.x && b.x - b.width < a.x && a.y - a.height < b.y &&
           b.y - b.height < a.y;
}

}  // namespace

PopupCorner placePopup(PopupCorner start, PopupCorner defaultCorner, int width, int height,
                       const std::vector<PopupBox>& open) {
    PopupCorner p = (start.x == -1 && start.y == -1) ? defaultCorner : start;
    PopupBox box{p.x, p.y, width, height};
    // Each move goes up by at least one row of an open popup, so this ends within as many
    // scans as there are popups.
    for (std::size_t scan = 0; scan <= open.size(); ++scan) {
        bool moved = false;
        for (const PopupBox& other : open) {
            if (other.width <= 0 || other.height <= 0 || !overlaps(box, other))
                continue;
            box.y = other.y - other.height;
            moved = true;
        }
        if (!moved)
            break;
    }
    return {box.x, box.y};
}
