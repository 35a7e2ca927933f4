#include "desk/frame/advertwindows.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include "desk/framework/qtresources.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kSplashBitmap = 2014;
// Dialog 2497 is 291 x 159 dialog units, dialog 2498 444 x 54.
constexpr QSize kSplashSize(437, 258);
constexpr QSize kBarPageSize(666, 88);

std::optional<AdvertAddresses>& overridden() {
    static std::optional<AdvertAddresses> addresses;
    return addresses;
}

QPointer<CSplash_AD_Dlg> g_advertSplash;

// The page at the bottom of its window: 50 pixels high there, the scroll bar's strip cut off.
void placeAtBottom(QTextBrowser* browser, const QSize& client) {
    browser->setGeometry(0, client.height() - 50, client.width() - 15, 60);
}

// A page from the network reads nothing on this machine: no pictures or style sheets it names.
// An empty answer, not a null one, which the document would take as leave to read the file.
class PageBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int, const QUrl&) override { return QByteArray(); }
};

QTextBrowser* makeBrowser(QWidget* parent) {
    auto* browser = new PageBrowser(parent);
    browser->setObjectName("c5671");
    browser->setFrameShape(QFrame::NoFrame);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Web links open in the desktop's browser; other kinds of address are not followed.
    browser->setOpenLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [](const QUrl& url) {
        if (url.scheme() == "http" || url.scheme() == "https")
            QDesktopServices::openUrl(url);
    });
    return browser;
}

}  // namespace

AdvertAddresses advertAddresses() {
    if (overridden())
        return *overridden();
    return {resString(fax::strid::ADVERT_PAGE_ADDRESS).trimmed().toStdString(),
            resString(fax::strid::ADVERT_BAR_ADDRESS).trimmed().toStdString()};
}

void setAdvertAddresses(const std::optional<AdvertAddresses>& addresses) {
    overridden() = addresses;
}

void runOffUiThread(QObject* context, std::function<std::optional<std::string>()> work,
                    std::function<void(const std::optional<std::string>&)> done) {
    QPointer<QObject> target(context);
    QThread* thread = QThread::create([target, work = std::move(work), done = std::move(done)] {
        std::optional<std::string> result = work();
        if (target)
            QMetaObject::invokeMethod(
                target, [done, result] { done(result); }, Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

CSplash_AD_Dlg::CSplash_AD_Dlg(const QString& address, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_browser(makeBrowser(this)),
      m_address(address),
      m_background(resBitmap(kSplashBitmap)) {
    setObjectName("advertSplash");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(kSplashSize);
    placeAtBottom(m_browser, size());
}

CSplash_AD_Dlg::~CSplash_AD_Dlg() = default;

CSplash_AD_Dlg* CSplash_AD_Dlg::current() {
    return g_advertSplash.data();
}

void CSplash_AD_Dlg::run(const QString& html) {
    g_advertSplash = this;
    // Precise: the page is on screen for its full time.
    auto* tick = new QTimer(this);
    tick->setTimerType(Qt::PreciseTimer);
    tick->setInterval(TICK_MS);
    connect(tick, &QTimer::timeout, this, [this, tick] {
        if (!m_loaded)
            return;
        tick->stop();
        QTimer::singleShot(SHOWN_MS, Qt::PreciseTimer, this, &QDialog::reject);
    });
    tick->start();
    // A page that never shows does not keep the dialog open.
    QTimer::singleShot(LIMIT_MS, Qt::PreciseTimer, this, [this] {
        if (!m_loaded)
            reject();
    });
    m_browser->setHtml(html);
    documentComplete();
}

void CSplash_AD_Dlg::documentComplete() {
    placeAtBottom(m_browser, size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    m_loaded = true;
}

void CSplash_AD_Dlg::paintEvent(QPaintEvent*) {
    QPainter(this).drawPixmap(0, 0, m_background);
}

CADToolbarDlg::CADToolbarDlg(QWidget* parent) : QWidget(parent), m_browser(makeBrowser(this)) {
    setObjectName("advertBarPage");
    resize(kBarPageSize);
    placeBrowser();
    hide();
}

void CADToolbarDlg::showPage(const QString& address, const QString& html) {
    m_address = address;
    m_browser->setHtml(html);
    placeBrowser();
    show();
    m_loaded = true;
}

void CADToolbarDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBrowser();
}

void CADToolbarDlg::placeBrowser() {
    placeAtBottom(m_browser, size());
}
