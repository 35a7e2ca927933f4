#pragma once
// Desktop popups over the tray corner: each fades in, stays six seconds and fades out; new ones
// stack above those still shown, starting where the user last dragged one. The notifier owns
// its popups; the main frame owns the notifier.

#include <QPoint>
#include <QWidget>

#include <vector>

class QLabel;
class QPropertyAnimation;
class CFaxPopupNotifier;

class CFaxPopupWnd : public QWidget {
    Q_OBJECT
    // Where the display cannot fade a window, the fade runs on this level alone.
    Q_PROPERTY(double fadeLevel MEMBER m_fadeLevel)
public:
    static constexpr int WIDTH = 329;
    static constexpr int HEIGHT = 74;
    static constexpr int ANIMATION_MS = 200;
    static constexpr int SHOWN_MS = 6000;
    static constexpr int TRANSPARENCY = 220;

    CFaxPopupWnd(CFaxPopupNotifier& notifier, const QString& text, const QString& title);
    // The bottom right corner the popup is kept by.
    QPoint corner() const { return geometry().bottomRight() + QPoint(1, 1); }
    void moveCorner(QPoint corner);
    QString title() const;
    QString text() const;
    // Fades out, then tells the notifier it has closed.
    void fadeOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CFaxPopupNotifier& m_notifier;
    QLabel* m_title;
    QLabel* m_text;
    QPropertyAnimation* m_fade;
    QPoint m_dragFrom{-1, -1};
    bool m_closing = false;
    double m_fadeLevel = 0;
};

class CFaxPopupNotifier {
public:
    explicit CFaxPopupNotifier(QWidget* owner) : m_owner(owner) {}
    ~CFaxPopupNotifier();
    CFaxPopupNotifier(const CFaxPopupNotifier&) = delete;
    CFaxPopupNotifier& operator=(const CFaxPopupNotifier&) = delete;

    // Shows one popup; the flags are not used.
    void show(const char* text, const char* title, int flags);
    // Popup events: 1 an item of the popup was clicked (it closes), 2 the popup has closed (it
    // goes), 3 it was moved (later popups start there). Always 1.
    int onPopupEvent(int code, CFaxPopupWnd* popup);
    const std::vector<CFaxPopupWnd*>& openPopups() const { return m_popups; }
    CFaxPopupWnd* currentPopup() const { return m_current; }

private:
    void placePopup(CFaxPopupWnd* popup);

    QWidget* m_owner;
    QPoint m_start{-1, -1};
    std::vector<CFaxPopupWnd*> m_popups;
    CFaxPopupWnd* m_current = nullptr;
};
