#pragma once
// A progress bar that paints itself: a bevelled bar in shades of one base colour, or, while a
// job whose progress is not reported runs, diagonal stripes running along the whole bar.

#include <QProgressBar>

#include "desk/controls/progresscolors.h"

class QTimer;

class CZProgressCtrl : public QProgressBar {
    Q_OBJECT
public:
    explicit CZProgressCtrl(QWidget* parent = nullptr);

    void setBarColor(COLORREF colour);
    void setAnimated(bool on);

    const ProgressShades& shades() const { return m_shades; }
    bool animated() const { return m_animated; }
    int stripeOffset() const { return m_offset; }
    bool animationTimerActive() const;
    // The bar's part of the client rectangle at the current position (the whole rectangle while
    // animated); empty when the position is at the lower bound.
    QRect barRect() const;
    // The control as it paints (for tests).
    QImage render();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawBevel(QPainter& p, const QRect& bar);
    void drawStripes(QPainter& p, const QRect& bar);
    void tick();

    ProgressShades m_shades{};
    bool m_animated = false;
    int m_offset = 0;
    QTimer* m_timer;
};
