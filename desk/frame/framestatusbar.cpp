/*
 * Fills a status bar with labels and keeps pointers to those that change later. The labels belong
 * to the bar through Qt's parent links, and so does this object, so nothing is deleted by hand.
 * The busy state is kept nowhere but in the animation timer: setBusy starts or stops it, each tick
 * draws the next turn of the icon, and isBusy asks whether it runs.
 */
#include "desk/frame/framestatusbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QTransform>

#include "desk/framework/qtresources.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kConnectionOffline = 2062;
constexpr unsigned kConnectionOnline = 2054;
constexpr unsigned kBusyIcon = 2067;
constexpr int kBusyFrameMs = 120;

// Takes a callback instead of declaring a signal, so this local class needs no Q_OBJECT.
class ConnectionPane : public QWidget {
public:
    ConnectionPane(std::function<void()> clicked, QWidget* parent)
        : QWidget(parent), m_clicked(std::move(clicked)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release and only inside the pane, so dragging off before letting go cancels the
        // click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_clicked)
            m_clicked();
    }

private:
    std::function<void()> m_clicked;
};

}  // namespace

CFrameStatusBar::CFrameStatusBar(QStatusBar* bar, std::function<void()> connectionClicked)
    : QObject(bar), m_busyAnimation(new QTimer(this)) {
    auto* logo = new QLabel(resString(fax::strid::STATUS_LOGO), bar);
    m_text = new QLabel(bar);
    m_busy = new QLabel(bar);
    m_text->setObjectName("statusText");
    // A fixed width, so the neighbouring panes do not shift when the 16 pixel icon comes and goes.
    m_busy->setFixedWidth(18);
    auto* connection = new ConnectionPane(std::move(connectionClicked), bar);
    connection->setObjectName("connectionPane");
    auto* row = new QHBoxLayout(connection);
    row->setContentsMargins(0, 0, 0, 0);
    m_connectionIcon = new QLabel(connection);
    m_connectionText = new QLabel(connection);
    m_connectionText->setObjectName("connectionText");
    QFont small = m_connectionText->font();
    small.setPointSize(8);
    m_connectionText->setFont(small);
    row->addWidget(m_connectionIcon);
    row->addWidget(m_connectionText);
    connection->setMinimumWidth(80);
    bar->addWidget(logo);
    // Stretch 1 gives the status text the width that the other items leave.
    bar->addWidget(m_text, 1);
    bar->addPermanentWidget(m_busy);
    bar->addPermanentWidget(connection);

    m_busyAnimation->setInterval(kBusyFrameMs);
    connect(m_busyAnimation, &QTimer::timeout, this, [this] {
        // Eight steps of 45 degrees make a full turn in 960 ms; after step 7 (315 degrees) the
        // icon is upright again.
        m_busyFrame = (m_busyFrame + 1) % 8;
        QTransform turn;
        turn.rotate(45.0 * m_busyFrame);
        m_busy->setPixmap(resIcon(kBusyIcon).pixmap(16, 16).transformed(turn));
    });
}

void CFrameStatusBar::setText(const QString& text) {
    m_text->setText(text);
}

QString CFrameStatusBar::text() const {
    return m_text->text();
}

void CFrameStatusBar::setBusy(bool busy) {
    if (busy) {
        // Shows the upright icon at once rather than after the first 120 ms; a second call while
        // busy starts the turn afresh.
        m_busyFrame = 0;
        m_busy->setPixmap(resIcon(kBusyIcon).pixmap(16, 16));
        m_busyAnimation->start();
    } else {
        m_busyAnimation->stop();
        m_busy->clear();
    }
}

bool CFrameStatusBar::isBusy() const {
    return m_busyAnimation->isActive();
}

void CFrameStatusBar::showConnection(bool offline) {
    m_connectionText->setText(
        resString(offline ? fax::strid::WORK_OFFLINE : fax::strid::WORK_ONLINE));
    m_connectionIcon->setPixmap(
        resIcon(offline ? kConnectionOffline : kConnectionOnline).pixmap(16, 16));
}

QString CFrameStatusBar::connectionText() const {
    return m_connectionText->text();
}
