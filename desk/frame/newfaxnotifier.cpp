/*
 * Turns each notification into tray icons, popups, alert lines and sound, as notificationEffects
 * decides. createTray and startPopups have to run before notify for icons and popups to appear;
 * without them new faxes go to the alert dialog and popups are dropped. A repeated sound is driven
 * by m_soundLooping and a one-shot timer: announceNewFax starts it, repeatSound re-arms it, and a
 * new-faxes-seen notification or close ends it.
 */
#include "desk/frame/newfaxnotifier.h"

#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <filesystem>

#include "desk/frame/newfaxalertdlg.h"
#include "desk/frame/popupnotifier.h"
#include "desk/framework/qtresources.h"
#include "desk/libraries/faxfactories.h"
#include "iconfigfactory.h"
#include "ifaxoptionconfig.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kTrayIdle = 2115;
constexpr unsigned kTrayWorking = 2067;
constexpr unsigned kTrayNewFax = 2068;

int g_trayPresence = -1;
// Keeps the message on stderr to one per process, however many notifiers are made.
bool g_noTrayTold = false;

IFaxOptionConfig* notifierOptions() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

}  // namespace

CNewFaxNotifier::CNewFaxNotifier(QWidget* frame)
    : QObject(frame), m_frame(frame), m_soundRepeat(new QTimer(this)) {
    if (IFaxOptionConfig* opts = notifierOptions())
        m_repeatSound = opts->getCycleFaxAwoke();
    // One shot per sound: repeatSound arms it again after reading the options, so a changed
    // interval counts from the next repetition.
    m_soundRepeat->setSingleShot(true);
    connect(m_soundRepeat, &QTimer::timeout, this, &CNewFaxNotifier::repeatSound);
}

CNewFaxNotifier::~CNewFaxNotifier() {
    m_soundLooping = false;
    // The frame is the dialog's parent and may have deleted it already; the QPointer is then null
    // and the delete does nothing.
    delete m_alertDialog.data();
}

void CNewFaxNotifier::setTrayPresence(int presence) {
    g_trayPresence = presence;
}

bool CNewFaxNotifier::hasSystemTray() {
    return g_trayPresence < 0 ? QSystemTrayIcon::isSystemTrayAvailable() : g_trayPresence > 0;
}

void CNewFaxNotifier::createTray(QMenu* menu, TrayActions actions) {
    if (!hasSystemTray()) {
        if (!g_noTrayTold)
            std::fprintf(stderr,
                         "FaxDesk: the desktop has no system tray: new faxes are "
                         "announced in the alert dialog\n");
        g_noTrayTold = true;
        return;
    }
    const QString tip = resString(fax::strid::CLIENT_NAME);
    m_trayWorking = new QSystemTrayIcon(resIcon(kTrayIdle), m_frame);
    m_trayWorking->setObjectName("trayWorking");
    m_trayWorking->setToolTip(tip);
    m_trayWorking->setContextMenu(menu);
    // Stays hidden until announceNewFax shows it; only the working icon is shown here.
    m_trayNewFax = new QSystemTrayIcon(resIcon(kTrayNewFax), m_frame);
    m_trayNewFax->setObjectName("trayNewFax");
    m_trayNewFax->setToolTip(tip);
    m_trayNewFax->setContextMenu(menu);
    // Wraps an action so that it runs on a single or double click and an empty one is ignored;
    // other reasons, such as the context-menu request, run nothing.
    auto clicked = [](std::function<void()> run) {
        return [run = std::move(run)](QSystemTrayIcon::ActivationReason reason) {
            if (run &&
                (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick))
                run();
        };
    };
    connect(m_trayWorking, &QSystemTrayIcon::activated, this, clicked(std::move(actions.open)));
    connect(m_trayNewFax, &QSystemTrayIcon::activated, this,
            clicked(std::move(actions.seeNewFaxes)));
    // Both icons get their own copy of messageClicked, which is why it isn't moved like the other
    // two actions.
    for (QSystemTrayIcon* icon : {m_trayWorking, m_trayNewFax})
        connect(icon, &QSystemTrayIcon::messageClicked, this, [run = actions.messageClicked] {
            if (run)
                run();
        });
    m_trayWorking->show();
}

void CNewFaxNotifier::startPopups() {
    m_popups = std::make_unique<CFaxPopupNotifier>(m_frame);
}

NotificationEffects CNewFaxNotifier::notify(int kind, const QString& text) {
    IFaxOptionConfig* opts = notifierOptions();
    // A missing new-fax icon forces the dialog even when the option is off, so announceNewFax
    // never runs with m_trayNewFax null.
    const bool byDialog = (opts && opts->getNotifyByDlg()) || !m_trayNewFax;
    const NotificationEffects e = notificationEffects(kind, byDialog);
    if (e.alertLine)
        showAlert(text);
    if (e.newFaxIcon)
        announceNewFax(kind, text);
    if (e.popup)
        showPopup(text, e.popupTitled ? resString(fax::strid::CLIENT_NAME) : QString(), 64);
    if (e.busy)
        setBusy(true);
    if (e.idle)
        setBusy(false);
    if (e.newFaxSeen) {
        if (m_trayNewFax)
            m_trayNewFax->hide();
        m_soundLooping = false;
        m_soundRepeat->stop();
    }
    return e;
}

void CNewFaxNotifier::close() {
    m_closing = true;
    m_soundLooping = false;
    m_soundRepeat->stop();
    m_popups.reset();
}

void CNewFaxNotifier::showAlert(const QString& text) {
    if (!m_alertDialog)
        m_alertDialog = new CNewFaxAlertDlg(m_frame);
    m_alertDialog->addLine(
        QString::fromStdString(alertLine(QDateTime::currentSecsSinceEpoch(), text.toStdString())));
}

void CNewFaxNotifier::showPopup(const QString& text, const QString& title, int flags) {
    if (m_popups)
        m_popups->show(text.toUtf8().constData(), title.toUtf8().constData(), flags);
}

bool CNewFaxNotifier::newFaxIconShown() const {
    return m_trayNewFax && m_trayNewFax->isVisible();
}

bool CNewFaxNotifier::soundRepeatPending() const {
    return m_soundRepeat->isActive();
}

void CNewFaxNotifier::announceNewFax(int kind, const QString& text) {
    m_newFaxKind = kind;
    m_trayNewFax->setToolTip(text);
    m_trayNewFax->show();
    if (!m_repeatSound) {
        playSound();
        return;
    }
    // A repetition already running goes on with the new text; kind 4 or closing ends it.
    if (m_soundLooping)
        return;
    // Set before the call, since repeatSound returns at once while the flag is clear.
    m_soundLooping = true;
    repeatSound();
}

void CNewFaxNotifier::playSound() {
    // The desktop's bell stands for sound 2149 of the resource library.
    QApplication::beep();
    ++m_soundsPlayed;
}

void CNewFaxNotifier::repeatSound() {
    IFaxOptionConfig* opts = notifierOptions();
    if (!m_soundLooping || m_closing || !opts)
        return;
    const std::string wav = opts->getCycleAwokeWavFile();
    std::error_code ec;
    // The error_code overload makes a failed check count as no file instead of throwing. The
    // cleared flag lets the next new-fax notification try again with the path read afresh.
    if (wav.empty() || !std::filesystem::is_regular_file(wav, ec)) {
        m_soundLooping = false;
        return;
    }
    playSound();
    // The option is taken as seconds: 5 waits 5000 ms, while 0 is raised to 1 and waits 1000 ms.
    m_soundRepeat->start(soundRepeatSeconds(opts->getCycleAwokeMinute()) * 1000);
}

void CNewFaxNotifier::setBusy(bool busy) {
    if (m_trayWorking)
        m_trayWorking->setIcon(resIcon(busy ? kTrayWorking : kTrayIdle));
}
