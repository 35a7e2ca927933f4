/*
 * Runs the countdown after which a message box answers itself: setAutoClose arms it, tick takes
 * off one unit per call and finally names the button, and userInput can start it afresh. It has no
 * timer of its own, so tick must be called once a second.
 */
#include "desk/framework/countdown.h"

#include "framework.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {
constexpr unsigned kIconMask = 0xF0;
constexpr unsigned kButtonMask = 0x0F;
}  // namespace

void CMessageBoxCountdown::setAutoClose(int seconds, int buttonId, bool showCountdown,
                                        bool restartOnInput) {
    m_seconds = m_left = seconds;
    m_button = buttonId;
    m_show = showCountdown;
    m_restart = restartOnInput;
    m_running = seconds > 0;
}

int CMessageBoxCountdown::tick() {
    if (!m_running)
        return 0;
    // Armed with 3, two ticks return 0 and the third returns the button; after that it is stopped,
    // and input no longer restarts it.
    if (--m_left > 0)
        return 0;
    m_running = false;
    return m_button;
}

std::string CMessageBoxCountdown::caption(const std::string& plainCaption) const {
    if (!m_running || !m_show || m_left > 10)
        return plainCaption;
    std::string text = fax::platform::loadString(fax::strid::COUNTDOWN_CAPTION);
    if (auto at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, plainCaption);
    if (auto at = text.find("%2"); at != std::string::npos)
        text.replace(at, 2, std::to_string(m_left));
    return text;
}

bool CMessageBoxCountdown::userInput() {
    if (!m_running || !m_restart)
        return false;
    m_left = m_seconds;
    return true;
}

unsigned CMessageBoxCountdown::withDefaultIcon(unsigned style) {
    const unsigned buttons = style & kButtonMask;
    // MB_YESNO without icon bits gains MB_ICONWARNING; MB_RETRYCANCEL, or a style that already has
    // an icon, is returned unchanged.
    if ((style & kIconMask) == 0 && (buttons == MB_OK || buttons == MB_OKCANCEL ||
                                     buttons == MB_YESNOCANCEL || buttons == MB_YESNO))
        return style | MB_ICONWARNING;
    return style;
}
