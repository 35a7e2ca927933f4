#include "desk/frame/finddialogbar.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>

#include "desk/frame/framerules.h"
#include "desk/framework/docview.h"
#include "desk/framework/qtresources.h"

CFindDialogBar::CFindDialogBar(CFrameWnd* parent) : QDockWidget(parent), m_frame(parent) {}

bool CFindDialogBar::Create(unsigned templateId, unsigned barId, unsigned titleId) {
    QWidget* form = resDialogForm(templateId, this);
    if (!form)
        return false;
    m_barId = barId;
    // Hidden before it is docked and floated, so that it is never mapped until asked for.
    hide();
    setObjectName(QString("bar%1").arg(barId));
    setWindowTitle(resString(titleId));
    setAllowedAreas(Qt::NoDockWidgetArea);
    // Floating with no close command of its own: the list's commands show and hide it.
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setWidget(form);
    // Buttons of the form are commands by their id, as a dialog bar's are.
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        bool ok = false;
        const unsigned id = button->objectName().mid(1).toUInt(&ok);
        if (ok)
            connect(button, &QAbstractButton::clicked, this,
                    [this, id] { m_frame->executeCommand(id); });
    }
    m_frame->addDockWidget(Qt::TopDockWidgetArea, this);
    setFloating(true);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const BarPosition at = floatingBarPosition(barId, screen ? screen->geometry().height() : 600);
    adjustSize();
    move(at.x, at.y);
    hide();
    return true;
}
