/*
 * Carries out what m_autoHide decides: button presses, focus moves and calls from outside ask it
 * for a Change, and apply() turns that into hidden and shown panels, checked buttons and hook
 * calls. autoHide() takes the content widget out of its dock and builds a panel and a bar button
 * for it; pin() undoes this and drops the entry. m_autoHidden holds a pane's widgets only between
 * these two calls, so it and m_autoHide must change together.
 */
#include "desk/frame/panedock.h"

#include <QApplication>
#include <QDockWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

CPaneDock::CPaneDock(QMainWindow* frame, unsigned widePane, Hooks hooks)
    : QObject(frame), m_frame(frame), m_widePane(widePane), m_hooks(std::move(hooks)) {}

CPaneDock::~CPaneDock() {
    // Focus moves while the frame's children go; the panels are gone by then.
    QObject::disconnect(m_focusWatch);
}

void CPaneDock::add(unsigned id, QDockWidget* pane) {
    // An id added twice keeps the later dock. The map does not own the docks; nothing here deletes
    // one.
    m_panes[id] = pane;
}

QDockWidget* CPaneDock::pane(unsigned id) const {
    auto it = m_panes.find(id);
    return it == m_panes.end() ? nullptr : it->second;
}

bool CPaneDock::setShown(unsigned id, bool show) {
    if (!m_autoHide.isAutoHidden(id))
        return false;
    // A panel that is out slides back through apply() first, so its button is unchecked and the
    // deactivate hook runs before the button disappears. Showing only brings the button back and
    // slides nothing out.
    if (!show && m_autoHide.shown() == id)
        apply(m_autoHide.focusLeft());
    m_autoHide.setOpen(id, show);
    // The action is switched, not the button, because a toolbar shows and hides an added widget
    // through its action.
    m_autoHidden[id].buttonAction->setVisible(show);
    return true;
}

void CPaneDock::slideOut(unsigned id) {
    // A click for the panel that is already out would slide it back, hence the test.
    if (m_autoHide.shown() != id)
        apply(m_autoHide.buttonClicked(id));
}

void CPaneDock::placeShown() {
    // Id 0 means that no panel is out, so no pane may use it as its id.
    if (m_autoHide.shown())
        placeFlyout(m_autoHide.shown());
}

void CPaneDock::autoHide(unsigned id) {
    QDockWidget* dock = pane(id);
    // A second run would find the dock already without its content and overwrite the pointers to
    // the first panel and button.
    if (!dock || m_autoHide.isAutoHidden(id))
        return;
    // Made with the first pane that needs it, together with the focus connection, so that
    // connection exists once however many panes follow.
    if (!m_autoHideBar) {
        m_autoHideBar = new QToolBar(m_frame);
        m_autoHideBar->setObjectName("autoHideBar");
        m_autoHideBar->setMovable(false);
        m_autoHideBar->setFloatable(false);
        m_autoHideBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // An invisible toggle action keeps the bar out of the frame's toolbar menu, where the user
        // could switch it off.
        m_autoHideBar->toggleViewAction()->setVisible(false);
        m_frame->addToolBar(Qt::LeftToolBarArea, m_autoHideBar);
        // The panel shown goes back once the focus moves elsewhere in this window; a menu or a
        // dialog opened from it leaves it out.
        m_focusWatch = QObject::connect(
            qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
                const unsigned shown = m_autoHide.shown();
                // A null now, as when the application loses the focus, leaves the panel out.
                if (!shown || !now || now->window() != m_frame || m_movingFlyouts)
                    return;
                QFrame* flyout = m_autoHidden[shown].flyout;
                // Focus moving among the panel's own widgets does not count as leaving it.
                if (flyout && (flyout == now || flyout->isAncestorOf(now)))
                    return;
                apply(m_autoHide.focusLeft());
            });
    }
    AutoHidden& hidden = m_autoHidden[id];
    // Read before dock->hide() below, after which any dock would look closed.
    const bool open = !dock->isHidden();
    hidden.content = dock->widget();
    dock->setWidget(nullptr);
    dock->hide();
    // The dock is empty while its content is in the panel, so it must not be opened from a menu;
    // pin() enables the action again.
    dock->toggleViewAction()->setEnabled(false);

    // A child of the frame but in none of its layouts, so it can lie over the view; placeFlyout()
    // sets its geometry by hand.
    hidden.flyout = new QFrame(m_frame);
    hidden.flyout->setObjectName(QString("flyout%1").arg(id));
    hidden.flyout->setFrameShape(QFrame::StyledPanel);
    hidden.flyout->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(hidden.flyout);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    auto* title = new QHBoxLayout;
    auto* icon = new QLabel(hidden.flyout);
    icon->setPixmap(dock->windowIcon().pixmap(16, 16));
    title->addWidget(icon);
    title->addWidget(new QLabel(dock->windowTitle(), hidden.flyout), 1);
    auto* pin = new QToolButton(hidden.flyout);
    pin->setObjectName(QString("pin%1").arg(id));
    pin->setIcon(m_frame->style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    pin->setAutoRaise(true);
    connect(pin, &QToolButton::clicked, this, [this, id] { this->pin(id); });
    title->addWidget(pin);
    if (dock->features() & QDockWidget::DockWidgetClosable) {
        auto* close = new QToolButton(hidden.flyout);
        close->setObjectName(QString("close%1").arg(id));
        close->setIcon(m_frame->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this, id] { closeAutoHidden(id); });
        title->addWidget(close);
    }
    column->addLayout(title);
    // A dock without a widget still gets a panel, with the title row alone.
    if (hidden.content) {
        column->addWidget(hidden.content, 1);
        hidden.content->show();
    }
    hidden.flyout->hide();

    hidden.button = new QToolButton(m_autoHideBar);
    hidden.button->setObjectName(QString("autoHide%1").arg(id));
    hidden.button->setIcon(dock->windowIcon());
    hidden.button->setText(dock->windowTitle());
    hidden.button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    hidden.button->setCheckable(true);
    // The button takes no focus: pressing it must not count as the panel losing it.
    hidden.button->setFocusPolicy(Qt::NoFocus);
    // The click has already flipped the checkable button; apply() then sets it to match whether
    // its panel is out.
    connect(hidden.button, &QToolButton::clicked, this,
            [this, id] { apply(m_autoHide.buttonClicked(id)); });
    hidden.buttonAction = m_autoHideBar->addWidget(hidden.button);

    // A closed pane keeps no button until it is shown again.
    m_autoHide.autoHide(id);
    m_autoHide.setOpen(id, open);
    hidden.buttonAction->setVisible(open);
}

void CPaneDock::pin(unsigned id) {
    QDockWidget* dock = pane(id);
    auto it = m_autoHidden.find(id);
    // m_autoHide.pin() is tested last, so its state changes only when both the dock and the entry
    // exist.
    if (!dock || it == m_autoHidden.end() || !m_autoHide.pin(id))
        return;
    // Copied because the erase below ends the entry's life while its widgets are still needed.
    AutoHidden hidden = it->second;
    m_autoHidden.erase(it);
    if (hidden.content) {
        // The content must leave the panel before the panel is deleted, or it would go with it.
        dock->setWidget(hidden.content);
        hidden.content->show();
    }
    dock->toggleViewAction()->setEnabled(true);
    // Docked, its title bar offers the side bar again.
    if (!dock->titleBarWidget()) {
        // Built on the first pin only; later pins reuse it, with the title the dock had then.
        auto* bar = new QWidget(dock);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(4, 2, 2, 2);
        row->addWidget(new QLabel(dock->windowTitle(), bar), 1);
        auto* hide = new QToolButton(bar);
        hide->setObjectName(QString("unpin%1").arg(id));
        hide->setIcon(m_frame->style()->standardIcon(QStyle::SP_TitleBarShadeButton));
        hide->setAutoRaise(true);
        connect(hide, &QToolButton::clicked, this, [this, id] {
            autoHide(id);
            // Back on its button, its view is no longer the active one.
            m_hooks.deactivate(id);
        });
        row->addWidget(hide);
        if (dock->features() & QDockWidget::DockWidgetClosable) {
            auto* close = new QToolButton(bar);
            close->setIcon(m_frame->style()->standardIcon(QStyle::SP_TitleBarCloseButton));
            close->setAutoRaise(true);
            connect(close, &QToolButton::clicked, dock, &QDockWidget::close);
            row->addWidget(close);
        }
        dock->setTitleBarWidget(bar);
    }
    m_autoHideBar->removeAction(hidden.buttonAction);
    // The pin button pressed is inside the panel.
    hidden.flyout->hide();
    // Deletion waits for the event loop, as this may run inside the clicked signal of the pin
    // button, a child of the panel.
    hidden.flyout->deleteLater();
    hidden.button->deleteLater();
    dock->show();
    dock->raise();
    m_hooks.activate(id, false);
}

void CPaneDock::closeAutoHidden(unsigned id) {
    // The pane is closed first, so the closed hook finds its panel in and its button gone.
    setShown(id, false);
    m_hooks.closed(id);
}

void CPaneDock::apply(CAutoHidePanes::Change change) {
    // A panel hidden with the focus in it moves the focus: that is no focus leaving the next.
    const QScopedValueRollback moving(m_movingFlyouts, true);
    // Sliding in comes first: for slideIn 3 and slideOut 5, deactivate(3) runs before activate(5,
    // true).
    if (change.slideIn) {
        AutoHidden& hidden = m_autoHidden[change.slideIn];
        if (hidden.flyout)
            hidden.flyout->hide();
        if (hidden.button)
            hidden.button->setChecked(false);
        // Back on its button, its view is no longer the active one.
        m_hooks.deactivate(change.slideIn);
    }
    if (change.slideOut) {
        AutoHidden& hidden = m_autoHidden[change.slideOut];
        if (!hidden.flyout)
            return;
        // Placed at each showing, since placeShown() follows only the panel that is out and the
        // view may have been resized meanwhile.
        placeFlyout(change.slideOut);
        hidden.flyout->show();
        hidden.flyout->raise();
        hidden.button->setChecked(true);
        m_hooks.activate(change.slideOut, true);
    }
}

void CPaneDock::placeFlyout(unsigned id) {
    QFrame* flyout = m_autoHidden[id].flyout;
    QWidget* view = m_frame->centralWidget();
    if (!flyout || !view)
        return;
    const QRect area = view->geometry();
    const int wanted = id == m_widePane ? 250 : 200;
    // The panel never gets wider than the view: a view 180 wide gives min(200, 180) = 180, one
    // 1000 wide gives the wide pane 250.
    flyout->setGeometry(area.left(), area.top(), std::min(wanted, area.width()), area.height());
}
