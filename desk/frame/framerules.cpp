/*
 * Plain calculations on option values and window state that hand the frame numbers to act on.
 * parseWindowPos reads what formatWindowPos writes, so their two format strings must keep the same
 * field order. An empty optional tells the caller that there is nothing to apply.
 */
#include "desk/frame/framerules.h"
#include "resources/commandids.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace {

// Strict comparisons: rectangles that only share an edge do not meet, so a window starting at x
// 1920 is off a screen that ends there.
bool intersects(const FrameRect& a, const FrameRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

std::optional<WindowPlacement> parseWindowPos(const std::string& text,
                                              const std::vector<FrameRect>& screens) {
    WindowPlacement p;
    int used = 0;
    const int fields = std::sscanf(text.c_str(), "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d%n", &p.flags,
                                   &p.showCmd, &p.minX, &p.minY, &p.maxX, &p.maxY, &p.normal.left,
                                   &p.normal.top, &p.normal.right, &p.normal.bottom, &used);
    // %n is not counted in the result, so a full match gives 10; used is set only then, and the
    // first test keeps it from being relied on earlier.
    if (fields != 10 ||
        text.find_first_not_of(" \t\r\n", static_cast<size_t>(used)) != std::string::npos)
        return std::nullopt;
    if (p.normal.right <= p.normal.left || p.normal.bottom <= p.normal.top)
        return std::nullopt;
    for (const FrameRect& screen : screens)
        if (intersects(p.normal, screen))
            return p;
    return std::nullopt;
}

std::string formatWindowPos(WindowPlacement p, bool minimized) {
    if (minimized)
        p.showCmd = WindowPlacement::SHOW;
    // Comes second so that it wins: a minimised window with flag 2 set is stored as 3, not 5.
    if (p.flags & WindowPlacement::RESTORE_TO_MAXIMIZED)
        p.showCmd = WindowPlacement::SHOW_MAXIMIZED;
    char text[160];
    std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", p.flags, p.showCmd, p.minX,
                  p.minY, p.maxX, p.maxY, p.normal.left, p.normal.top, p.normal.right,
                  p.normal.bottom);
    return text;
}

int activationShowCommand(int requested, bool hidden, bool minimized) {
    if (requested != -1)
        return requested;
    if (hidden)
        return 1;
    if (minimized)
        return 9;
    return -1;
}

unsigned restoredShowCommand(const WindowPlacement& stored, int requested) {
    return requested == 1 ? stored.showCmd : static_cast<unsigned>(requested);
}

std::optional<int> sendReceivePeriodMs(double minutes) {
    // Negated so that NaN is turned away too.
    if (!(minutes > 0))
        return std::nullopt;
    const double ms = std::trunc(60.0 * minutes * 1000.0);
    // 0.5 minutes gives 30000 ms; 35792 minutes gives 2147520000, which is above INT_MAX, so no
    // period.
    if (ms < 1 || ms > INT_MAX)
        return std::nullopt;
    return static_cast<int>(ms);
}

int timerSendReceiveFlags(bool offline, int autoArchiveTime, bool autoArchiveDelete) {
    if (offline)
        return 0;
    int flags = 0x26000;
    if (autoArchiveTime != 0) {
        // The word becomes 0x2E000 with archiving and 0x3E000 with deletion as well; the delete
        // option without an archive time changes nothing.
        flags |= 0x8000;
        if (autoArchiveDelete)
            flags |= 0x10000;
    }
    return flags;
}

BarPosition floatingBarPosition(unsigned barId, int screenHeight) {
    return {barId == fax::cmdid::FIND ? 400 : 100, screenHeight / 3};
}
