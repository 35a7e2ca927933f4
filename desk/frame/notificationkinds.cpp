/*
 * Decides what a notification kind shows, and shapes the alert line and the sound interval for the
 * notifier, keeping no state between calls.
 */
#include "desk/frame/notificationkinds.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "ifaxshell.h"

NotificationEffects notificationEffects(int kind, bool byDialog) {
    NotificationEffects e;
    switch (kind) {
        case IFaxShell::STATUS_NEW_FAX:
        // The conditional picks the field to set, so just one of the two becomes true.
        case IFaxShell::STATUS_NEW_FAX_ALT:
            (byDialog ? e.alertLine : e.newFaxIcon) = true;
            break;
        case IFaxShell::STATUS_POPUP:
        case IFaxShell::STATUS_POPUP_ALT:
            e.popup = e.popupTitled = true;
            break;
        case IFaxShell::STATUS_WORKING:
            e.busy = true;
            break;
        case IFaxShell::STATUS_IDLE:
            e.idle = true;
            break;
        case IFaxShell::STATUS_REMOVE_NEW_FAX:
            e.newFaxSeen = true;
            break;
        case IFaxShell::STATUS_BAR:
            e.statusText = true;
            break;
        case IFaxShell::STATUS_BAR_BALLOON:
            e.statusText = e.popup = true;
            break;
        // An unknown kind leaves all effects false, so nothing is shown for it.
        default:
            break;
    }
    return e;
}

std::string alertLine(long long unixTime, const std::string& text) {
    char stamp[32] = "";
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm local{};
    // A failed strftime leaves the buffer's contents undefined, so the stamp is emptied again by
    // hand.
    if (!localtime_r(&t, &local) ||
        !std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local))
        stamp[0] = '\0';
    return std::string(stamp) + "    " + text;
}

int soundRepeatSeconds(int option) {
    // With a 32-bit int this is 2147483, whose 2147483000 ms still fit; an option of -3 becomes 1.
    constexpr int kLongest = std::numeric_limits<int>::max() / 1000;
    return std::clamp(option, 1, kLongest);
}
