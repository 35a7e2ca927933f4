#pragma once
// The splash shown while the main window is being made: the splash picture centred on the
// screen for about 1.75 seconds, then it goes by itself. The application allows it at start-up;
// the main frame shows it unless option "bDisableSplash" is set. Timers only: the user-interface
// thread never sleeps for it.

#include <QPointer>
#include <QWidget>

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int FIRST_TICK_MS = 750;
    static constexpr int LINGER_MS = 1000;

    static void enableSplash(bool on) { enabledFlag() = on; }
    static bool isSplashEnabled() { return enabledFlag(); }
    // Shows the splash over frame when it is enabled and none is shown; false otherwise or when
    // the picture is missing.
    static bool showSplash(QWidget* frame);
    // The splash shown now; null when none.
    static CSplashWnd* current();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CSplashWnd(const QPixmap& picture, QWidget* frame);
    ~CSplashWnd() override;
    static bool& enabledFlag() {
        static bool enabled = false;
        return enabled;
    }

    QPixmap m_picture;
    QPointer<QWidget> m_frame;
};
