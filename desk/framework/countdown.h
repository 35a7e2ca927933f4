#pragma once
// The countdown of the client's message box: once a second it counts down and, at zero, names
// the button to press; during the last ten seconds the caption shows the seconds left. No
// window here: CMessageBoxX drives it from its timer.

#include <string>

class CMessageBoxCountdown {
public:
    // seconds 0 switches the countdown off.
    void setAutoClose(int seconds, int buttonId, bool showCountdown, bool restartOnInput);
    bool isRunning() const { return m_running; }
    int secondsLeft() const { return m_left; }

    // One timer tick: the button to press when the countdown has run out (then it stops),
    // else 0.
    int tick();
    // Caption to show now: string 2284 "%1(%2秒后关闭窗口)" with the plain caption and the seconds
    // left while counting the last ten, else the plain caption.
    std::string caption(const std::string& plainCaption) const;
    // Mouse or key input on the box: restarts the countdown when asked to; true when it did
    // (the caption goes back to the plain one).
    bool userInput();

    // The style with the exclamation icon added when it has no icon and its buttons are OK,
    // OK/Cancel, Yes/No/Cancel or Yes/No.
    static unsigned withDefaultIcon(unsigned style);

private:
    int m_seconds = 0;
    int m_left = 0;
    int m_button = 0;
    bool m_show = false;
    bool m_restart = false;
    bool m_running = false;
};
