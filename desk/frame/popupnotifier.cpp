/*
 * Builds the popups, runs their fades and keeps the list of those open. show() makes a popup,
 * places it against those in m_popups and only then adds it to them. The timer and both buttons
 * end in fadeOut(), which reuses the fade-in's animation and reports code 2 when it is done;
 * onPopupEvent() then drops the popup from the list and has it deleted.
 */
#include "desk/frame/popupnotifier.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "desk/frame/popupplacement.h"
#include "desk/framework/qtresources.h"

namespace {

constexpr unsigned kIconProgram = 2115;
constexpr unsigned kIconClose = 2078;
constexpr unsigned kIconSecond = 2097;
// 220 / 255 is about 0.86, the opacity at which the fade-in ends.
constexpr double kOpacity = CFaxPopupWnd::TRANSPARENCY / 255.0;

// Displays without window opacity (offscreen, minimal) show the popup as it is.
bool canFade() {
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

QToolButton* popupButton(QWidget* parent, unsigned icon, const QRect& rect) {
    auto* button = new QToolButton(parent);
    button->setIcon(resIcon(icon));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setGeometry(rect);
    return button;
}

}  // namespace

// The window has no parent widget, so its deletion is left to the notifier.
CFaxPopupWnd::CFaxPopupWnd(CFaxPopupNotifier& notifier, const QString& text, const QString& title)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_notifier(notifier),
      m_title(new QLabel(title, this)),
      m_text(new QLabel(text, this)),
      m_fade(new QPropertyAnimation(this, canFade() ? "windowOpacity" : "fadeLevel", this)) {
    setObjectName("faxPopup");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(WIDTH, HEIGHT);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setObjectName("popupTitle");
    m_title->setGeometry(46, 10, 224, 18);
    m_text->setObjectName("popupText");
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Without a title the text starts at 16 instead of 29. Its height is capped at 74 - 16 = 58 or
    // 74 - 29 = 45, so long text is cut off inside the popup.
    const int textTop = title.isEmpty() ? 16 : 29;
    m_text->setGeometry(46, textTop, 224, std::min(m_text->heightForWidth(224), HEIGHT - textTop));
    auto* icon = new QLabel(this);
    icon->setPixmap(resIcon(kIconProgram).pixmap(32, 32));
    icon->setGeometry(5, 12, 32, 32);
    QToolButton* close = popupButton(this, kIconClose, QRect(308, 14, 16, 16));
    close->setObjectName("popupClose");
    connect(close, &QToolButton::clicked, this, &CFaxPopupWnd::fadeOut);
    QToolButton* second = popupButton(this, kIconSecond, QRect(4, 49, 16, 16));
    second->setObjectName("popupSecond");
    // Takes the way through the notifier, which answers code 1 by calling fadeOut() on this popup.
    connect(second, &QToolButton::clicked, this, [this] { m_notifier.onPopupEvent(1, this); });

    // Starts invisible, or the window would flash at full opacity before the fade-in begins.
    if (canFade())
        setWindowOpacity(0);
    m_fade->setDuration(ANIMATION_MS);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(kOpacity);
    // Counted from construction: 200 + 6000 = 6200 ms. If the popup was closed earlier, fadeOut()
    // returns at once; if it is deleted, the timer does not fire on it.
    QTimer::singleShot(ANIMATION_MS + SHOWN_MS, this, &CFaxPopupWnd::fadeOut);
}

void CFaxPopupWnd::moveCorner(QPoint corner) {
    // The inverse of corner(): the corner (1920, 1040) puts the top left at (1591, 966).
    move(corner - QPoint(WIDTH, HEIGHT));
}

QString CFaxPopupWnd::title() const {
    return m_title->text();
}

QString CFaxPopupWnd::text() const {
    return m_text->text();
}

void CFaxPopupWnd::fadeOut() {
    // The timer can fire after a button was pressed; a second pass would connect the end of the
    // fade twice and restart it.
    if (m_closing)
        return;
    m_closing = true;
    m_fade->stop();
    // A popup closed during its fade-in fades from the level it has reached, say 0.4, without a
    // jump to 0.86.
    m_fade->setStartValue(m_fade->currentValue().isValid() ? m_fade->currentValue()
                                                           : QVariant(kOpacity));
    m_fade->setEndValue(0.0);
    // Connected only now, so the end of the fade-in reports nothing.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        m_notifier.onPopupEvent(2, this);
    });
    m_fade->start();
}

void CFaxPopupWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, palette().color(QPalette::Base));
    fill.setColorAt(1, palette().color(QPalette::AlternateBase));
    painter.fillRect(rect(), fill);
    painter.setPen(palette().color(QPalette::Mid));
    // drawRect() draws one pixel beyond the width and height it is given, so both are reduced to
    // keep the right and bottom lines visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CFaxPopupWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragFrom = event->globalPosition().toPoint() - pos();
}

void CFaxPopupWnd::mouseMoveEvent(QMouseEvent* event) {
    // A negative x means no drag; a press inside the popup stores an x from 0 to 328.
    if (m_dragFrom.x() >= 0)
        move(event->globalPosition().toPoint() - m_dragFrom);
}

void CFaxPopupWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragFrom.x() >= 0 && event->button() == Qt::LeftButton) {
        m_dragFrom = {-1, -1};
        m_notifier.onPopupEvent(3, this);
    }
}

// The fade-in starts once the popup is placed and shown.
void CFaxPopupNotifier::show(const char* text, const char* title, int) {
    auto* popup = new CFaxPopupWnd(*this, QString::fromUtf8(text ? text : ""),
                                   QString::fromUtf8(title ? title : ""));
    m_current = popup;
    // Placed before it joins m_popups, or it would be stacked above itself.
    placePopup(popup);
    popup->show();
    popup->findChild<QPropertyAnimation*>()->start();
    m_popups.push_back(popup);
}

CFaxPopupNotifier::~CFaxPopupNotifier() {
    // Popups that have faded out have left the list already, so one waiting for deleteLater() is
    // not deleted twice.
    for (CFaxPopupWnd* popup : m_popups)
        delete popup;
}

void CFaxPopupNotifier::placePopup(CFaxPopupWnd* popup) {
    QScreen* screen =
        m_owner && m_owner->screen() ? m_owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // bottomRight() is the last pixel inside, while corners lie one past it: for the 800 by 600
    // area, (799, 599) becomes (800, 600).
    const QPoint fallback = area.bottomRight() + QPoint(1, 1);
    std::vector<PopupBox> open;
    for (CFaxPopupWnd* other : m_popups)
        open.push_back({other->corner().x(), other->corner().y(), other->width(), other->height()});
    // With a popup open at corner y 600, a new one starting there moves up to 600 - 74 = 526.
    const PopupCorner at =
        ::placePopup(PopupCorner{m_start.x(), m_start.y()}, PopupCorner{fallback.x(), fallback.y()},
                     CFaxPopupWnd::WIDTH, CFaxPopupWnd::HEIGHT, open);
    popup->moveCorner(QPoint(at.x, at.y));
}

int CFaxPopupNotifier::onPopupEvent(int code, CFaxPopupWnd* popup) {
    auto it = std::find(m_popups.begin(), m_popups.end(), popup);
    // The pointer is only compared until it is found, so an event for a popup no longer listed
    // does nothing.
    if (it == m_popups.end())
        return 1;
    switch (code) {
        case 1:
            popup->fadeOut();
            break;
        case 2:
            m_popups.erase(it);
            if (m_current == popup)
                m_current = nullptr;
            // This call comes from the popup's own animation signal, so the deletion must wait for
            // the event loop.
            popup->deleteLater();
            break;
        case 3:
            m_start = popup->corner();
            break;
        default:
            break;
    }
    return 1;
}
