/*
 * Paints a progress bar into an off-screen image and copies that to the widget. render() fills the
 * part that barRect() reports and then lays stripes or a bevel over it, depending on m_animated.
 * While animated, a single-shot timer calls tick(), which moves m_offset, repaints and starts the
 * timer again. The colours come from m_shades, computed in the constructor and in setBarColor(),
 * not while painting.
 */
#include "desk/controls/progressctrl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTimer>

namespace {

constexpr int kTimerMs = 25;
// Pixels after which the stripes repeat. At one pixel a tick, a full cycle takes at least 20 * 25
// = 500 ms.
constexpr int kPatternLength = 20;

QColor qcolor(COLORREF c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The reverse of qcolor(), red in the lowest byte; the alpha value is dropped.
COLORREF colorref(const QColor& c) {
    return static_cast<COLORREF>(c.red()) | (static_cast<COLORREF>(c.green()) << 8) |
           (static_cast<COLORREF>(c.blue()) << 16);
}

COLORREF darkShadow() {
    return colorref(QApplication::palette().color(QPalette::Shadow));
}

COLORREF buttonShadow() {
    return colorref(QApplication::palette().color(QPalette::Dark));
}

}  // namespace

CZProgressCtrl::CZProgressCtrl(QWidget* parent) : QProgressBar(parent), m_timer(new QTimer(this)) {
    m_timer->setObjectName("timer100");
    // tick() starts the timer again after its repaint, so the pause counts from the finished
    // picture.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CZProgressCtrl::tick);
    setTextVisible(false);
    m_shades = progressShades(colorref(QApplication::palette().color(QPalette::Highlight)),
                              darkShadow(), buttonShadow());
}

void CZProgressCtrl::setBarColor(COLORREF colour) {
    m_shades = progressShades(colour, darkShadow(), buttonShadow());
    repaint();
}

void CZProgressCtrl::setAnimated(bool on) {
    m_animated = on;
    if (on) {
        // Switching on again while already running also restarts the stripes from the beginning.
        m_offset = 0;
        repaint();
        m_timer->start(kTimerMs);
    } else {
        m_timer->stop();
        repaint();
    }
}

bool CZProgressCtrl::animationTimerActive() const {
    return m_timer->isActive();
}

void CZProgressCtrl::tick() {
    // Going from 19 back to 0 does not show, as the pattern repeats after 20 pixels.
    m_offset = (m_offset + 1) % kPatternLength;
    repaint();
    if (m_animated)
        m_timer->start(kTimerMs);
}

QRect CZProgressCtrl::barRect() const {
    const QRect client = rect();
    if (m_animated)
        return client;
    // Converting before subtracting keeps a very wide range from overflowing int.
    const double range = static_cast<double>(maximum()) - minimum();
    // An empty range counts as nothing done. A bar without a value yet reports one below its
    // minimum: -1 in 0..100 on 200 pixels gives width -2, which render() treats as empty.
    const double done = range > 0 ? (static_cast<double>(value()) - minimum()) / range : 0.0;
    if (orientation() == Qt::Horizontal) {
        const int width = static_cast<int>(done * client.width());
        return QRect(client.left(), client.top(), width, client.height());
    }
    const int height = static_cast<int>(done * client.height());
    // The bar grows upwards. QRect's bottom() is the last row inside, hence the + 1: a quarter of
    // 100 rows gives height 25 from row 75 to 99.
    return QRect(client.left(), client.bottom() + 1 - height, client.width(), height);
}

QImage CZProgressCtrl::render() {
    QImage image(size(), QImage::Format_RGB32);
    QPainter p(&image);
    // A new QImage holds undefined pixels, so the whole area must be filled first.
    p.fillRect(rect(), QApplication::palette().color(QPalette::Button));
    const QRect bar = barRect();
    if (!bar.isEmpty()) {
        // The lightest shade lies underneath; stripes and bevel leave it visible wherever they
        // draw nothing.
        p.fillRect(bar, qcolor(m_shades.light3));
        if (m_animated)
            drawStripes(p, bar);
        else
            drawBevel(p, bar);
    }
    return image;
}

void CZProgressCtrl::paintEvent(QPaintEvent*) {
    // One block copy of a finished picture: the animation's redraws do not flicker.
    const QImage image = render();
    QPainter(this).drawImage(0, 0, image);
}

void CZProgressCtrl::drawStripes(QPainter& p, const QRect& bar) {
    auto penOf = [this](int a) -> const COLORREF* {
        switch (a) {
            case 1:
                return &m_shades.dark2;
            case 2:
            case 10:
                return &m_shades.dark1;
            case 3:
            case 9:
                return &m_shades.base;
            case 4:
            case 8:
                return &m_shades.light1;
            case 5:
            case 7:
                return &m_shades.light2;
            default:
                return nullptr;
        }
    };
    p.save();
    // The slanted lines run past the bar's edges, so they are clipped; restore() lifts the clip
    // again.
    p.setClipRect(bar);
    if (orientation() == Qt::Horizontal) {
        const int h = bar.height();
        for (int i = 0; i <= bar.width() / kPatternLength + 1; ++i) {
            // The first band starts up to one pattern left of the bar, so a stripe moves in from
            // there as m_offset grows.
            const int x0 = bar.left() + m_offset - kPatternLength + kPatternLength * i;
            for (int a = 1; a <= kPatternLength; ++a)
                if (const COLORREF* c = penOf(a)) {
                    p.setPen(qcolor(*c));
                    p.drawLine(x0 + a, bar.top(), x0 + a + h, bar.bottom() + 1);
                }
        }
    } else {
        const int w = bar.width();
        for (int i = 0; i <= bar.height() / kPatternLength + 1; ++i) {
            // Bands are counted from the bottom, and a growing m_offset moves them up, the way the
            // vertical bar fills.
            const int y0 = bar.bottom() + 1 - m_offset - kPatternLength * i;
            for (int a = 1; a <= kPatternLength; ++a)
                if (const COLORREF* c = penOf(a)) {
                    p.setPen(qcolor(*c));
                    p.drawLine(bar.left(), y0 + a - 1, bar.right() + 1, y0 + a - 1 + w);
                }
        }
    }
    p.restore();
}

// The order of the lines matters, as later ones overwrite shared pixels: the corner at R, T is
// first dark1 and ends as mid.
void CZProgressCtrl::drawBevel(QPainter& p, const QRect& bar) {
    auto line = [&p](COLORREF c, int x1, int y1, int x2, int y2) {
        p.setPen(qcolor(c));
        p.drawLine(x1, y1, x2, y2);
    };
    auto dot = [&p](COLORREF c, int x, int y) {
        p.setPen(qcolor(c));
        p.drawPoint(x, y);
    };
    const ProgressShades& s = m_shades;
    const COLORREF shadow = buttonShadow();
    if (orientation() == Qt::Horizontal) {
        // B is one past the last row while R is the last column; the vertical part below has it
        // the other way round.
        const int L = bar.left(), R = bar.right(), T = bar.top(), B = bar.bottom() + 1;
        line(s.light1, L + 2, B - 4, R - 2, B - 4);
        line(s.light1, L + 2, T + 2, R - 2, T + 2);
        line(s.light2, L + 2, B - 5, R - 3, B - 5);
        line(s.light2, R - 3, B - 5, R - 3, T + 3);
        line(s.light2, R - 3, T + 3, L + 1, T + 3);
        line(s.base, L, B - 1, L, T);
        line(s.base, L, T, L + 2, T);
        line(s.base, L + 2, T + 1, R - 1, T + 1);
        line(s.base, L + 2, B - 3, R - 2, B - 3);
        line(s.dark1, L + 2, B - 2, R - 2, B - 2);
        line(s.dark1, R - 2, B - 2, R - 2, T + 1);
        line(s.dark1, L + 2, T, R, T);
        line(s.dark2, L + 2, B - 1, R - 1, B - 1);
        line(s.dark2, R - 1, B - 1, R - 1, T);
        line(s.mid, R, T, R, B);
        // This column lies just outside the bar, on the background, and falls off the image when
        // the bar is full.
        line(shadow, R + 1, T, R + 1, B);
        dot(s.light1, L + 1, T + 1);
        dot(s.light1, L + 1, B - 3);
        dot(s.light2, L + 1, T + 2);
        dot(s.light2, L + 1, B - 4);
        dot(s.base, L + 1, B - 2);
        dot(s.dark1, L + 1, B - 1);
        return;
    }
    // Vertical: the same shading turned on its side, lighter towards the left.
    const int L = bar.left(), R = bar.right() + 1, T = bar.top(), B = bar.bottom();
    // A bevel needs at least four columns, as its lines reach R - 4. Narrower bars get a plain
    // frame; drawRect's outline is one pixel larger than its rectangle, hence the adjustment.
    if (bar.width() < 4) {
        p.setPen(qcolor(s.dark1));
        p.setBrush(qcolor(s.base));
        p.drawRect(bar.adjusted(0, 0, -1, -1));
        p.setBrush(Qt::NoBrush);
        return;
    }
    line(s.light1, L + 2, B - 2, L + 2, T + 2);
    line(s.light1, R - 4, B - 2, R - 4, T + 2);
    line(s.light2, L + 3, B - 3, L + 3, T + 3);
    line(s.base, L + 1, B - 1, L + 1, T + 1);
    line(s.base, R - 3, B - 2, R - 3, T + 2);
    line(s.dark1, R - 2, B - 1, R - 2, T + 1);
    line(s.dark2, R - 1, B, R - 1, T);
    line(s.base, L, B, R - 1, B);
    line(s.mid, L, T, R - 1, T);
    line(shadow, L, T - 1, R - 1, T - 1);
}
