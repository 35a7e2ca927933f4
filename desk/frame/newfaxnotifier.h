#pragma once
// The main frame's new-fax notifier: the working and new-fax tray icons, the desktop popups, the
// new-fax alert dialog, and the new-fax sound with its repetition (option "CycleFaxAwoke").

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "desk/frame/notificationkinds.h"

class CFaxPopupNotifier;
class CNewFaxAlertDlg;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

class CNewFaxNotifier : public QObject {
    Q_OBJECT
public:
    // The frame is the parent of the icons, the popups and the alert dialog. The repetition of
    // the sound follows the options the notifier is made with.
    explicit CNewFaxNotifier(QWidget* frame);
    ~CNewFaxNotifier() override;

    // Whether the desktop has a system tray, for the notifiers made from now on: 1 yes, 0 no,
    // -1 (the default) as the desktop says.
    static void setTrayPresence(int presence);
    static bool hasSystemTray();

    // What the tray icons run: a click on the working icon, on the new-fax icon, on a message.
    struct TrayActions {
        std::function<void()> open;
        std::function<void()> seeNewFaxes;
        std::function<void()> messageClicked;
    };
    // The tray icons with menu as their context menu; nothing where the desktop has no tray.
    void createTray(QMenu* menu, TrayActions actions);
    // Popups can be shown from now on.
    void startPopups();
    // Shows the parts of a notification that are the notifier's (alert line, tray icon and
    // sound, popup, working icon, new faxes seen); the effects say what is left to the frame.
    NotificationEffects notify(int kind, const QString& text);
    // The frame closes: the sound stops and the popups go.
    void close();

    // A time-stamped line in the new-fax alert dialog, made on first use.
    void showAlert(const QString& text);
    // A desktop popup; the flags are always 64.
    void showPopup(const QString& text, const QString& title, int flags);

    CFaxPopupNotifier* popupNotifier() const { return m_popups.get(); }
    CNewFaxAlertDlg* alertDialog() const { return m_alertDialog.data(); }
    // The tray icons; null where the desktop has no tray.
    QSystemTrayIcon* workingTrayIcon() const { return m_trayWorking; }
    QSystemTrayIcon* newFaxTrayIcon() const { return m_trayNewFax; }
    bool newFaxIconShown() const;
    // The kind of the last new-fax announcement.
    int newFaxKind() const { return m_newFaxKind; }
    bool soundLooping() const { return m_soundLooping; }
    // Whether the next repetition of the new-fax sound is waiting.
    bool soundRepeatPending() const;
    // How often the new-fax sound has played.
    int soundsPlayed() const { return m_soundsPlayed; }

private:
    void announceNewFax(int kind, const QString& text);
    void playSound();
    void repeatSound();
    void setBusy(bool busy);

    QWidget* m_frame;
    std::unique_ptr<CFaxPopupNotifier> m_popups;
    QSystemTrayIcon* m_trayWorking = nullptr;
    QSystemTrayIcon* m_trayNewFax = nullptr;
    QPointer<CNewFaxAlertDlg> m_alertDialog;
    QTimer* m_soundRepeat;
    int m_newFaxKind = 0;
    int m_soundsPlayed = 0;
    bool m_repeatSound = false;
    bool m_soundLooping = false;
    bool m_closing = false;
};
