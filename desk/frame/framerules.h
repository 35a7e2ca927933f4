#pragma once
// What the main frame decides without a window: its stored placement, the send/receive timer's
// period and flag word, the show command it is activated with and where its floating bars start.

#include <optional>
#include <string>
#include <vector>

struct FrameRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const FrameRect&) const = default;
};

// The ten values of option "WindowPos", in their stored order.
struct WindowPlacement {
    static constexpr unsigned RESTORE_TO_MAXIMIZED = 2;
    static constexpr unsigned SHOW_NORMAL = 1;
    static constexpr unsigned SHOW_MINIMIZED = 2;
    static constexpr unsigned SHOW_MAXIMIZED = 3;
    static constexpr unsigned SHOW = 5;

    unsigned flags = 0;
    unsigned showCmd = SHOW_NORMAL;
    int minX = -1;
    int minY = -1;
    int maxX = -1;
    int maxY = -1;
    FrameRect normal;

    bool operator==(const WindowPlacement&) const = default;
};

// The placement stored in "WindowPos"; none unless all ten fields are there and the rest of the
// text is blank, or when the normal rectangle is empty or lies on none of the screens.
std::optional<WindowPlacement> parseWindowPos(const std::string& text,
                                              const std::vector<FrameRect>& screens);
// What closing stores: a minimised window as shown (5), one that would restore maximised as 3.
std::string formatWindowPos(WindowPlacement placement, bool minimized);
// The show command of an activation: -1 becomes 1 for a hidden window, 9 for a minimised one.
int activationShowCommand(int requested, bool hidden, bool minimized);
// The show command a stored placement is applied with.
unsigned restoredShowCommand(const WindowPlacement& stored, int requested);

// Period of the send/receive timer for option "AutoCheckTime" (minutes); none when the timer is
// to stay as it is (0, a negative value or one too large for a timer).
std::optional<int> sendReceivePeriodMs(double minutes);
// Flag word of a timer run; 0 when the client works offline and asks for nothing.
int timerSendReceiveFlags(bool offline, int autoArchiveTime, bool autoArchiveDelete);

// Where a floating bar first shows: the field chooser (FIELD_CHOOSER) at x 100, the find bar (FIND)
// at x 400, both a third down the screen.
struct BarPosition {
    int x;
    int y;
};
BarPosition floatingBarPosition(unsigned barId, int screenHeight);
