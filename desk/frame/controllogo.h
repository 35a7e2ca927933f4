#pragma once
// The logo at the right end of the main frame's menu bar: a 42 x 18 picture; a click sends
// clicked().

#include <QPixmap>
#include <QWidget>

class CControlLogo : public QWidget {
    Q_OBJECT
public:
    CControlLogo(const QPixmap& picture, QWidget* parent);
    const QPixmap& picture() const { return m_picture; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
};
