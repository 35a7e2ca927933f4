/*
 * Puts up a single start-up picture window that closes and deletes itself by timer, while a
 * guarded pointer tells showSplash and current whether it still exists.
 */
#include "desk/frame/splashwnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "desk/framework/qtresources.h"

namespace {
constexpr unsigned kSplashWndBitmap = 2014;
// Turns null by itself when the window is deleted, so no caller gets a dangling pointer after the
// timed close.
QPointer<CSplashWnd> g_splash;
}  // namespace

bool CSplashWnd::showSplash(QWidget* frame) {
    if (!isSplashEnabled() || g_splash)
        return false;
    const QPixmap picture = resBitmap(kSplashWndBitmap);
    if (picture.isNull())
        return false;
    g_splash = new CSplashWnd(picture, frame);
    g_splash->show();
    // Paints at once instead of waiting for the event loop to deliver the paint event.
    g_splash->repaint();
    return true;
}

CSplashWnd* CSplashWnd::current() {
    return g_splash.data();
}

CSplashWnd::CSplashWnd(const QPixmap& picture, QWidget* frame)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(picture),
      m_frame(frame) {
    setObjectName("splash");
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(picture.deviceIndependentSize().toSize());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // The first tick after 750 ms, then one more second on screen.
    QTimer::singleShot(FIRST_TICK_MS + LINGER_MS, this, [this] {
        // WA_DeleteOnClose defers the deletion, so m_frame can still be read afterwards; it is
        // null if the frame went first.
        close();
        if (m_frame)
            m_frame->update();
    });
}

CSplashWnd::~CSplashWnd() = default;

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter(this).drawPixmap(0, 0, m_picture);
}
