/*
 * Moves a window's placement between the screen and its stored text, leaving the text format and
 * the show-command rules to framerules. Both directions use rectangles whose right and bottom
 * edges lie just outside the window, so they must convert from QRect alike.
 */
#include "desk/frame/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <optional>
#include <vector>

#include "desk/frame/framerules.h"

void showWithPlacement(QWidget* window, int n, const std::string& storedText) {
    // If this gives -1, size and state are left alone and the window only comes to the front.
    n = activationShowCommand(n, window->isHidden(), window->isMinimized());
    if (n != -1) {
        std::vector<FrameRect> screens;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect g = screen->geometry();
            // QRect's right() is the last pixel inside: left 0 and width 1920 give 1919, so adding
            // 1 makes right minus left the width again.
            screens.push_back({g.left(), g.top(), g.right() + 1, g.bottom() + 1});
        }
        const std::optional<WindowPlacement> stored = parseWindowPos(storedText, screens);
        unsigned show = static_cast<unsigned>(n);
        if (stored) {
            const FrameRect& r = stored->normal;
            // Set before the show state, so a maximized window has this rectangle to return to.
            window->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
            show = restoredShowCommand(*stored, n);
        }
        switch (show) {
            case 0:
                window->hide();
                break;
            case 2:
            case 6:
            case 7:
                window->showMinimized();
                break;
            case 3:
                window->showMaximized();
                break;
            default:
                window->showNormal();
                break;
        }
    }
    window->raise();
    window->activateWindow();
}

std::string placementOf(const QWidget* window) {
    // For a maximized window this is still the rectangle it returns to, not the full screen.
    const QRect normal = window->normalGeometry();
    const bool maximized = window->isMaximized();
    WindowPlacement p;
    p.flags = maximized ? WindowPlacement::RESTORE_TO_MAXIMIZED : 0;
    p.showCmd = maximized ? WindowPlacement::SHOW_MAXIMIZED : WindowPlacement::SHOW_NORMAL;
    p.normal = {normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
    return formatWindowPos(p, window->isMinimized());
}
