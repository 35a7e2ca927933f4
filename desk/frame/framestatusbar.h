#pragma once
// The main frame's status bar: the logo text, the status text, the busy animation and the
// connection pane, whose click is the offline toggle.

#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QStatusBar;
class QTimer;

class CFrameStatusBar : public QObject {
    Q_OBJECT
public:
    // Fills bar; connectionClicked runs on a left click on the connection pane.
    CFrameStatusBar(QStatusBar* bar, std::function<void()> connectionClicked);

    void setText(const QString& text);
    QString text() const;
    // Busy, the working icon turns; idle, it goes.
    void setBusy(bool busy);
    bool isBusy() const;
    // The connection pane's text and icon for the offline option.
    void showConnection(bool offline);
    QString connectionText() const;

private:
    QLabel* m_text = nullptr;
    QLabel* m_busy = nullptr;
    QLabel* m_connectionIcon = nullptr;
    QLabel* m_connectionText = nullptr;
    QTimer* m_busyAnimation;
    int m_busyFrame = 0;
};
