#pragma once
// The advert windows: the advert splash, a borderless modal dialog showing an advert page over
// the splash picture that closes by itself, and the page of the "AD" bar. The pages are fetched
// off the user-interface thread (urlprobe.h) and shown as rich text.

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QTextBrowser;

// The advert server's base address and the "AD" bar's page address: strings 2496 and 2498
// unless set otherwise.
struct AdvertAddresses {
    std::string base;
    std::string barPage;
};
AdvertAddresses advertAddresses();
// Replaces the addresses for the windows made from now on; nothing restores the strings.
void setAdvertAddresses(const std::optional<AdvertAddresses>& addresses);

// Runs work on a thread of its own and hands its result to done on context's thread; nothing
// when context is gone by then.
void runOffUiThread(QObject* context, std::function<std::optional<std::string>()> work,
                    std::function<void(const std::optional<std::string>&)> done);

class CSplash_AD_Dlg : public QDialog {
    Q_OBJECT
public:
    // Ticks after 750 ms; the first one after the page is shown leaves it 6 seconds more.
    static constexpr int TICK_MS = 750;
    static constexpr int SHOWN_MS = 6000;
    // Closed at the latest this long after it was run, loaded or not.
    static constexpr int LIMIT_MS = TICK_MS + SHOWN_MS;

    CSplash_AD_Dlg(const QString& address, QWidget* parent = nullptr);
    ~CSplash_AD_Dlg() override;
    // Runs it application-modal with the page's text; it deletes itself when it closes.
    void run(const QString& html);
    const QString& address() const { return m_address; }
    bool isLoaded() const { return m_loaded; }
    QTextBrowser* browser() const { return m_browser; }
    // The advert splash shown now; null when none.
    static CSplash_AD_Dlg* current();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void documentComplete();

    QTextBrowser* m_browser;
    QString m_address;
    QPixmap m_background;
    bool m_loaded = false;
};

class CADToolbarDlg : public QWidget {
    Q_OBJECT
public:
    explicit CADToolbarDlg(QWidget* parent);
    // Shows the page of address with its text.
    void showPage(const QString& address, const QString& html);
    const QString& address() const { return m_address; }
    bool isLoaded() const { return m_loaded; }
    QTextBrowser* browser() const { return m_browser; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBrowser();

    QTextBrowser* m_browser;
    QString m_address;
    bool m_loaded = false;
};
