#pragma once
// The main frame's docking panes by id, and their auto-hide, emulated: a pane switched to
// auto-hide stands as a button on a side bar at the left; its content moves from its dock into
// a panel that slides out over the frame's view when the button is pressed, and back when the
// button is pressed again or the focus leaves it. Pinned, it is docked again. The decisions are
// CAutoHidePanes'; the frame is told when a pane's view becomes active or not.

#include <QObject>

#include <functional>
#include <map>

#include "desk/frame/autohidepanes.h"

class QAction;
class QDockWidget;
class QFrame;
class QMainWindow;
class QToolBar;
class QToolButton;
class QWidget;

class CPaneDock : public QObject {
public:
    struct Hooks {
        // The pane's view becomes the active view; with focus it takes the keyboard focus.
        std::function<void(unsigned id, bool focus)> activate;
        // The pane's view is no longer the active view (if it was).
        std::function<void(unsigned id)> deactivate;
        // The user closed the auto-hidden pane with its panel's close button.
        std::function<void(unsigned id)> closed;
    };

    // widePane's panel is 250 pixels wide, the others' 200.
    CPaneDock(QMainWindow* frame, unsigned widePane, Hooks hooks);
    ~CPaneDock() override;

    void add(unsigned id, QDockWidget* pane);
    QDockWidget* pane(unsigned id) const;
    const std::map<unsigned, QDockWidget*>& panes() const { return m_panes; }

    bool isAutoHidden(unsigned id) const { return m_autoHide.isAutoHidden(id); }
    void autoHide(unsigned id);
    void pin(unsigned id);
    // An auto-hidden pane opened or closed: its button shows or goes (a closed one slides
    // back first). False, and nothing done, for a docked pane.
    bool setShown(unsigned id, bool show);
    // The auto-hidden pane slides out unless it is out already.
    void slideOut(unsigned id);
    // The panel slid out follows the frame's view (after a resize).
    void placeShown();

private:
    void closeAutoHidden(unsigned id);
    void apply(CAutoHidePanes::Change change);
    void placeFlyout(unsigned id);

    struct AutoHidden {
        QFrame* flyout = nullptr;
        QWidget* content = nullptr;
        QToolButton* button = nullptr;
        QAction* buttonAction = nullptr;
    };

    QMainWindow* m_frame;
    unsigned m_widePane;
    Hooks m_hooks;
    std::map<unsigned, QDockWidget*> m_panes;
    CAutoHidePanes m_autoHide;
    QToolBar* m_autoHideBar = nullptr;
    std::map<unsigned, AutoHidden> m_autoHidden;
    bool m_movingFlyouts = false;
    QMetaObject::Connection m_focusWatch;
};
