#pragma once
// What a notification of each kind (IFaxShell::showStatusText) shows: the new-fax alert line or
// tray icon and sound, a desktop popup, the status-bar text, the busy state.

#include <string>

struct NotificationEffects {
    bool alertLine = false;    // a line in the new-fax alert dialog
    bool newFaxIcon = false;   // the new-fax tray icon with the text as its tip, and a sound
    bool popup = false;        // a desktop popup with the text
    bool popupTitled = false;  // ... titled with the client's name
    bool statusText = false;   // the text in the status bar
    bool busy = false;         // working icon and busy animation
    bool idle = false;         // idle icon, animation stopped
    bool newFaxSeen = false;   // the new-fax icon goes, a repeating sound stops

    bool operator==(const NotificationEffects&) const = default;
};

// byDialog: option "NotifyByDlg" is set, or the desktop has no tray to show an icon in.
NotificationEffects notificationEffects(int kind, bool byDialog);

// A line of the new-fax alert dialog: the local time ("%Y-%m-%d %H:%M:%S", empty when it cannot
// be had), four blanks, the text.
std::string alertLine(long long unixTime, const std::string& text);

// Seconds between two new-fax sounds for option "CycleAwokeMinute": at least one, so the
// repetition never spins, and few enough that their milliseconds fit an int.
int soundRepeatSeconds(int option);
