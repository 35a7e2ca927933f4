/*
 * Paints a fixed-size picture and emits clicked() when the left button is released over it, so
 * moving off the widget before letting go cancels the click.
 */
#include "desk/frame/controllogo.h"

#include <QMouseEvent>
#include <QPainter>

CControlLogo::CControlLogo(const QPixmap& picture, QWidget* parent)
    : QWidget(parent), m_picture(picture) {
    setObjectName("logo");
    setFixedSize(42, 18);
    setCursor(Qt::PointingHandCursor);
}

void CControlLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void CControlLogo::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
