#pragma once
// The splash window shown while the main window is being made. The application allows it at
// start-up; the main frame shows it unless option "bDisableSplash" is set.

class CSplashWnd {
public:
    static void enableSplash(bool on) { enabledFlag() = on; }
    static bool isSplashEnabled() { return enabledFlag(); }

private:
    static bool& enabledFlag() {
        static bool enabled = false;
        return enabled;
    }
};
