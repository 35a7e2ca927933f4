// What the main frame decides without a window: the stored placement, the send/receive timer,
// the notification kinds, the popups' placement, the floating bars, the URL probe's helpers and
// the auto-hidden panes.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "desk/frame/autohidepanes.h"
#include "desk/frame/framerules.h"
#include "desk/frame/notificationkinds.h"
#include "desk/frame/popupplacement.h"
#include "desk/frame/urlprobe.h"
#include "ifaxshell.h"
#include "resources/commandids.h"

namespace {

const std::vector<FrameRect> kOneScreen = {{0, 0, 1280, 800}};

struct WindowPosCase {
    const char* name;
    const char* text;
    bool valid;
};

const WindowPosCase kWindowPosCases[] = {
    {"TenFields", "0,1,-1,-1,-1,-1,100,80,900,700", true},
    {"NineFields", "0,1,-1,-1,-1,-1,100,80,900", false},
    {"Empty", "", false},
    {"TrailingGarbage", "0,1,-1,-1,-1,-1,100,80,900,700,5", false},
    {"NotNumbers", "a,b,c,d,e,f,g,h,i,j", false},
    {"EmptyRectangle", "0,1,-1,-1,-1,-1,100,80,100,700", false},
    {"OffEveryScreen", "0,1,-1,-1,-1,-1,3000,3000,3800,3600", false},
    {"PartlyOnScreen", "0,3,-1,-1,-1,-1,-200,-100,300,400", true},
};

class WindowPosTest : public ::testing::TestWithParam<WindowPosCase> {};

TEST_P(WindowPosTest, OnlyTenFieldsOnAScreenAreRestored) {
    EXPECT_EQ(parseWindowPos(GetParam().text, kOneScreen).has_value(), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(FrameRules, WindowPosTest, ::testing::ValuesIn(kWindowPosCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameRules, WindowPosRoundTripsAndStoresHowTheWindowComesBack) {
    const auto stored = parseWindowPos("2,1,-1,-1,-8,-8,100,80,900,700", kOneScreen);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->normal, (FrameRect{100, 80, 900, 700}));
    // Restore-to-maximised wins over the minimised state: the window comes back maximised.
    EXPECT_EQ(formatWindowPos(*stored, true), "2,3,-1,-1,-8,-8,100,80,900,700");
    WindowPlacement plain = *stored;
    plain.flags = 0;
    EXPECT_EQ(formatWindowPos(plain, true), "0,5,-1,-1,-8,-8,100,80,900,700");
    EXPECT_EQ(formatWindowPos(plain, false), "0,1,-1,-1,-8,-8,100,80,900,700");
    EXPECT_EQ(parseWindowPos(formatWindowPos(plain, false), kOneScreen), plain);

    // Start-up asks with 1: the stored show command is used; any other request replaces it.
    WindowPlacement maximised = plain;
    maximised.showCmd = 3;
    EXPECT_EQ(restoredShowCommand(maximised, 1), 3u);
    EXPECT_EQ(restoredShowCommand(maximised, 9), 9u);
    EXPECT_EQ(activationShowCommand(-1, true, false), 1);
    EXPECT_EQ(activationShowCommand(-1, false, true), 9);
    EXPECT_EQ(activationShowCommand(-1, false, false), -1);
    EXPECT_EQ(activationShowCommand(5, true, true), 5);
}

TEST(FrameRules, SendReceivePeriodFromMinutes) {
    struct Row {
        double minutes;
        std::optional<int> ms;
    };
    const Row rows[] = {
        {5, 300000},       {0.5, 30000},       {0.1, 6000},         {1.0 / 7, 8571},
        {0, std::nullopt}, {-2, std::nullopt}, {1e9, std::nullopt}, {0.000001, std::nullopt}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.minutes);
        EXPECT_EQ(sendReceivePeriodMs(row.minutes), row.ms);
    }
}

TEST(FrameRules, TimerTickAsksForTheArchiveOnlyWhenItIsOn) {
    EXPECT_EQ(timerSendReceiveFlags(false, 500, true), 0x3E000);
    EXPECT_EQ(timerSendReceiveFlags(false, 500, false), 0x2E000);
    EXPECT_EQ(timerSendReceiveFlags(false, 0, true), 0x26000);
    EXPECT_EQ(timerSendReceiveFlags(false, 0, false), 0x26000);
    EXPECT_EQ(timerSendReceiveFlags(true, 500, true), 0);
}

TEST(FrameRules, FloatingBarsStartAThirdDownTheScreen) {
    EXPECT_EQ(floatingBarPosition(fax::cmdid::FIELD_CHOOSER, 900).x, 100);
    EXPECT_EQ(floatingBarPosition(fax::cmdid::FIND, 900).x, 400);
    EXPECT_EQ(floatingBarPosition(fax::cmdid::FIND, 900).y, 300);
}

TEST(NotificationKinds, EachKindHasItsEffects) {
    struct Row {
        const char* name;
        int kind;
        bool byDialog;
        NotificationEffects effects;
    };
    NotificationEffects icon, line, titled, balloon, bar, busy, idle, seen, none;
    icon.newFaxIcon = true;
    line.alertLine = true;
    titled.popup = titled.popupTitled = true;
    balloon.popup = balloon.statusText = true;
    bar.statusText = true;
    busy.busy = true;
    idle.idle = true;
    seen.newFaxSeen = true;
    const Row rows[] = {
        {"NewFaxInTray", IFaxShell::STATUS_NEW_FAX, false, icon},
        {"InternalFaxInTray", IFaxShell::STATUS_NEW_FAX_ALT, false, icon},
        {"NewFaxByDialog", IFaxShell::STATUS_NEW_FAX, true, line},
        {"InternalFaxByDialog", IFaxShell::STATUS_NEW_FAX_ALT, true, line},
        {"SendResults", IFaxShell::STATUS_POPUP, false, titled},
        {"OwnSentReceived", IFaxShell::STATUS_POPUP_ALT, true, titled},
        {"Alert", IFaxShell::STATUS_BAR_BALLOON, false, balloon},
        {"Progress", IFaxShell::STATUS_BAR, false, bar},
        {"Working", IFaxShell::STATUS_WORKING, false, busy},
        {"Idle", IFaxShell::STATUS_IDLE, false, idle},
        {"Seen", IFaxShell::STATUS_REMOVE_NEW_FAX, true, seen},
        {"Seven", 7, false, none},
        {"Negative", -1, false, none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(notificationEffects(row.kind, row.byDialog), row.effects);
    }
}

TEST(NotificationKinds, AlertLinesAndSoundWaits) {
    const std::string line = alertLine(0, "收到1封新传真");
    // The local time of the epoch, four blanks, the text.
    ASSERT_EQ(line.size(), 19 + 4 + std::string("收到1封新传真").size());
    EXPECT_EQ(line.substr(19), "    收到1封新传真");
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[13], ':');
    // A wait of 0 (the option's default) or less would spin.
    EXPECT_EQ(soundRepeatSeconds(0), 1);
    EXPECT_EQ(soundRepeatSeconds(-5), 1);
    EXPECT_EQ(soundRepeatSeconds(7), 7);
    // The timer takes milliseconds in an int: a long wait is cut where they still fit.
    EXPECT_EQ(soundRepeatSeconds(2'000'000), 2'000'000);
    for (const int option : {2'147'484, 3'000'000, std::numeric_limits<int>::max()})
        EXPECT_EQ(soundRepeatSeconds(option), std::numeric_limits<int>::max() / 1000) << option;
}

TEST(PopupPlacement, NewPopupsStackUpwardsWithoutOverlap) {
    const PopupCorner corner{640, 480};
    std::vector<PopupBox> open;
    for (int i = 0; i < 3; ++i) {
        const PopupCorner at = placePopup({-1, -1}, corner, 329, 74, open);
        EXPECT_EQ(at, (PopupCorner{640, 480 - 74 * i})) << i;
        open.push_back({at.x, at.y, 329, 74});
    }
    // The gap a closed popup left is taken again; the others stay where they are.
    open.erase(open.begin() + 1);
    EXPECT_EQ(placePopup({-1, -1}, corner, 329, 74, open), (PopupCorner{640, 480 - 74}));
    // A taller one does not fit into it and goes above them all.
    EXPECT_EQ(placePopup({-1, -1}, corner, 329, 80, open), (PopupCorner{640, 480 - 74 * 3}));
    // A popup that fits below the others stays where it starts.
    EXPECT_EQ(placePopup({-1, -1}, {640, 600}, 329, 100, {{640, 480, 329, 74}}),
              (PopupCorner{640, 600}));
}

TEST(PopupPlacement, AfterADragPopupsStartFromTheDraggedCorner) {
    const std::vector<PopupBox> open = {{640, 480, 329, 74}, {300, 200, 329, 74}};
    // Starting on the dragged popup's corner, the new one goes right above it.
    EXPECT_EQ(placePopup({300, 200}, {640, 480}, 329, 74, open), (PopupCorner{300, 126}));
    // An order in which a later popup pushes the new one back onto an earlier one: a second
    // scan is needed.
    const std::vector<PopupBox> scattered = {{640, 406, 329, 74}, {640, 480, 329, 74}};
    EXPECT_EQ(placePopup({-1, -1}, {640, 480}, 329, 74, scattered), (PopupCorner{640, 332}));
}

TEST(UrlProbe, AdvertAddresses) {
    EXPECT_EQ(advertPageAddress("http://ads.example", 7), "http://ads.example/ad/ad7.html");
    EXPECT_EQ(addressHost("http://ads.example:8080/base/x"), "ads.example:8080");
    EXPECT_EQ(addressHost("ads.example"), "ads.example");
    EXPECT_EQ(addressHost(""), "");
}

TEST(AutoHidePanes, OneButtonSlidesItsPaneOutAndTheOtherOneBack) {
    CAutoHidePanes panes;
    panes.autoHide(fax::paneid::LOCAL_FOLDERS);
    panes.autoHide(fax::paneid::SERVERS);
    EXPECT_EQ(panes.shown(), 0u);
    EXPECT_TRUE(panes.buttonShown(fax::paneid::SERVERS));
    // Not auto-hidden: its "button" does nothing.
    EXPECT_EQ(panes.buttonClicked(fax::paneid::CONTACTS).slideOut, 0u);

    auto change = panes.buttonClicked(fax::paneid::LOCAL_FOLDERS);
    EXPECT_EQ(change.slideIn, 0u);
    EXPECT_EQ(change.slideOut, fax::paneid::LOCAL_FOLDERS);
    change = panes.buttonClicked(fax::paneid::SERVERS);
    EXPECT_EQ(change.slideIn, fax::paneid::LOCAL_FOLDERS);
    EXPECT_EQ(change.slideOut, fax::paneid::SERVERS);
    change = panes.buttonClicked(fax::paneid::SERVERS);
    EXPECT_EQ(change.slideIn, fax::paneid::SERVERS);
    EXPECT_EQ(change.slideOut, 0u);
    EXPECT_EQ(panes.shown(), 0u);

    panes.buttonClicked(fax::paneid::LOCAL_FOLDERS);
    EXPECT_EQ(panes.focusLeft().slideIn, fax::paneid::LOCAL_FOLDERS);
    EXPECT_EQ(panes.focusLeft().slideIn, 0u);
}

TEST(AutoHidePanes, AClosedOrPinnedPaneHasNoButton) {
    CAutoHidePanes panes;
    panes.autoHide(fax::paneid::SERVERS);
    panes.buttonClicked(fax::paneid::SERVERS);
    // Closed while out: it is no longer shown, and its button does nothing until it is opened.
    panes.setOpen(fax::paneid::SERVERS, false);
    EXPECT_EQ(panes.shown(), 0u);
    EXPECT_FALSE(panes.buttonShown(fax::paneid::SERVERS));
    EXPECT_EQ(panes.buttonClicked(fax::paneid::SERVERS).slideOut, 0u);
    panes.setOpen(fax::paneid::SERVERS, true);
    EXPECT_EQ(panes.buttonClicked(fax::paneid::SERVERS).slideOut, fax::paneid::SERVERS);
    // Pinned while out: docked, nothing left shown; a second pin changes nothing.
    EXPECT_TRUE(panes.pin(fax::paneid::SERVERS));
    EXPECT_EQ(panes.shown(), 0u);
    EXPECT_FALSE(panes.isAutoHidden(fax::paneid::SERVERS));
    EXPECT_FALSE(panes.buttonShown(fax::paneid::SERVERS));
    EXPECT_FALSE(panes.pin(fax::paneid::SERVERS));
}

}  // namespace
