#pragma once
// The client's main window: menu bar and toolbars from OrvexRes, four docking panes (local
// folders, servers, contacts, fax preview), a caption bar over the view of the current folder,
// and the status bar. It shows the notifications the libraries send, runs the automatic
// send/receive timer and takes what a second instance hands over.

#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desk/frame/autofolder.h"
#include "desk/frame/finddialogbar.h"
#include "desk/frame/shellframe.h"
#include "desk/framework/docview.h"
#include "desk/framework/viewframe.h"
#include "desk/trees/foldertreerules.h"
#include "ifaxpress.h"

class IFrameDocument;
class CFaxFolderTreeView;
class CFaxLFTreeView;
class CFaxPopupNotifier;
class ISendSheet;
class CPaneDock;
class CFaxSFTreeView;
class CADToolbarDlg;
class CNewFaxAlertDlg;
class QDockWidget;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;

// The logo at the right end of the menu bar: a 42 x 18 picture; a click sends clicked().
class CControlLogo : public QWidget {
    Q_OBJECT
public:
    CControlLogo(const QPixmap& picture, QWidget* parent);
    const QPixmap& picture() const { return m_picture; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
};

class CMainFrame : public CFrameWnd,
                   public IShellFrame,
                   public IViewFrame,
                   public IFaxPress::IPrinterListener {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Whether the desktop has a system tray, for the windows made from now on: 1 yes, 0 no, -1
    // (the default) as the desktop says.
    static void setTrayPresence(int presence);
    static bool hasSystemTray();
    // The look of the windows made from now on: 1 the alternative look, 0 the normal one, -1
    // (the default) as string WINDOW_LOOK says.
    static void setAlternativeLook(int look);

    // IShellFrame
    void showNotification(int kind, const std::string& text) override;
    int updateViewsForEvent(int code, IFaxFolder* folder) override;
    // A page file this frame put in the spool folder goes to the sheet; any other file of the
    // record stays where it is.
    int openSendSheet(IFaxShell* shell, IFaxFile* record, void* destination,
                      IFaxFolder** server) override;
    void onSendSheetDone() override;

    // Shows the window with show command n (-1: as it is), restoring the placement of option
    // "WindowPos" when n is not -1 and the option holds a valid one.
    void ActivateFrame(int n);
    // A time-stamped line in the new-fax alert dialog, made on first use.
    void showNewFaxAlert(const QString& text);
    // A desktop popup; the flags are always 64.
    void showPopup(const QString& text, const QString& title, int flags);
    CFaxPopupNotifier* popupNotifier() const { return m_popups.get(); }
    CNewFaxAlertDlg* alertDialog() const;
    // The tray icons; null where the desktop has no tray.
    QSystemTrayIcon* workingTrayIcon() const { return m_trayWorking; }
    QSystemTrayIcon* newFaxTrayIcon() const { return m_trayNewFax; }
    bool newFaxIconShown() const;
    bool soundLooping() const { return m_soundLooping; }
    // Whether the next repetition of the new-fax sound is waiting.
    bool soundRepeatPending() const;
    bool isBusy() const;
    bool hasAlternativeLook() const { return m_alternativeLook; }
    // The page of the "AD" bar; null until its page has answered.
    CADToolbarDlg* advertBarPage() const { return m_advertPage; }
    // IViewFrame
    // The find bar and the field chooser are made when first asked for: they start hidden, and
    // their forms need not be loaded before the window is on screen.
    CFindDialogBar* findBar() const override;
    CFindDialogBar* fieldChooser() const override;
    QLineEdit* findEdit() const override;
    QListWidget* fieldChooserList() const override;
    void activateTreeView(CView* tree, bool activate) override;
    IViewFrame* viewFrame() override { return this; }

    // Begins a new fax in a new send sheet (the open one goes), with the stored draft when
    // there is one.
    void newSendSheet(IFaxFile* draftRecord, const QString& draftFile);
    // A file for the open send sheet, or for a new one.
    void attachFileToSendSheet(const QString& file);
    // The one open send sheet; null when none.
    ISendSheet* sendSheet() const { return m_sendSheet; }

    // Runs once when the frame closes, before the libraries are cleared: the application
    // closes its windows of other kinds (the drafts).
    void setClosingStep(std::function<void()> step) { m_closingStep = std::move(step); }

    // Re-arms the send/receive timer from option "AutoCheckTime" (minutes); 0 leaves it as it
    // is.
    void restartSendReceiveTimer();
    bool sendReceiveTimerActive() const;
    // The timer's period in milliseconds; 0 when it is not running.
    int sendReceivePeriod() const;
    // A timer tick: timer 20 runs an automatic send/receive. Returns the flag word asked for
    // (0 when nothing was asked).
    int OnTimer(int id);
    // Watches the folder of option "AutoFolder" (none when empty) for files added to it; a
    // watch that cannot start is reported in a message box.
    void startAutoFolderWatch();
    // A file added to the auto-send folder: with option "AutoFolderSend" it goes to a new send
    // job through the spool directory, otherwise the outside image viewer shows it.
    void onAutoFolderFile(const QString& path);
    QString watchedAutoFolder() const;
    // A file handed over by a second instance: selector 0 attach to a send sheet, 1 a printed
    // job (given to the fax printer object's current listener).
    void OnCopyData(int selector, const QString& path);
    // IFaxPress::IPrinterListener: a printed job's page file (kind 0) is moved into the spool
    // folder as NAME.oif and begins a new fax; 1 for a handled job, 0 for other kinds.
    int onPrinterEvent(int kind, const std::string& file) override;
    // Called by the folder trees when their selection changes or they are activated: the
    // caption and the right-hand view follow the folder's type.
    void setCurrentFolder(IFaxFolder* folder, const QIcon& icon = {}) override;
    void folderCaptionChanged(IFaxFolder* folder) override;
    IFaxFolder* currentFolder() const { return m_currentFolder; }
    CView* folderView() const override { return m_folderView; }

    CFaxSFTreeView* serverTree() const { return m_serverTree; }
    CFaxLFTreeView* localTree() const { return m_localTree; }
    // The tree becomes the active view and the other tree inactive. With activate, the tree is
    // told (it then announces its selection).
    void activateTree(CFaxFolderTreeView* tree, bool activate = true);
    // Docking panes by id: 2125 local folders, 2126 contacts, 2127 preview, 2128 servers.
    QDockWidget* pane(unsigned id) const;
    // A pane switched to auto-hide stands as a button on the side bar instead of in its dock.
    bool paneAutoHidden(unsigned id) const;
    // Shows the pane and puts it in front; an auto-hidden one slides out over the view.
    void revealPane(unsigned id);
    QString statusText() const;
    QString connectionText() const;
    // The caption above the fax list: the current folder's.
    QString captionText() const;
    // The document the frame shows: that of its creation context.
    CDocument* document() const { return m_doc; }
    void updateCommandUI() override;

signals:
    // A second instance's hand-over, as it arrived.
    void copyDataReceived(int selector, const QString& path);
    // A file of the auto-send folder was handled.
    void autoFolderFileHandled(const QString& path);
    // A printed job, once its page file is in the spool folder.
    void printedJobReceived(const QString& pageFile);

protected:
    bool OnCreate() override;
    bool OnCreateClient(CCreateContext& context) override;
    bool addSpecialItem(QMenu* menu, const MenuEntry& entry) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool createTrayIcons();
    void createDialogBars() const;
    void showSplashOrAdvert();
    void startAdvertBar();
    void createAdvertBar(const QString& address, const QString& html);
    void newFaxAnnouncement(int kind, const QString& text);
    void playNewFaxSound();
    void repeatNewFaxSound();
    void setBusy(bool busy);
    void openFromTray();
    void showNewFaxFolder();
    void bringSheetToFront();
    bool sendSheetShown() const;
    void deleteSendSheet();
    void OnClose();
    void createStatusBar();
    void createPanes(CDocument* document);
    // A pane the user closed: the layout is kept in the options.
    void onPaneClosed(unsigned id);
    void showPane(unsigned id, bool show);
    CFaxFolderTreeView* treeOfPane(unsigned id) const;
    // The layout sheet; on OK the panes follow the stored flags.
    void editLayout();
    // Whether the pane has something to show; the others stay hidden.
    static bool paneHasContent(unsigned id);
    void storePaneFlags(bool serverList, bool phoneList, bool preview);
    void replaceFolderView(FolderView kind);
    // The per-server send/receive items that stand in a menu at the "[SERVER]" placeholder.
    void fillServerItems(QMenu* menu, QAction* placeholder);

    CDocument* m_doc = nullptr;
    IFrameDocument* m_document = nullptr;
    QTimer* m_sendReceiveTimer;
    CFaxSFTreeView* m_serverTree = nullptr;
    CFaxLFTreeView* m_localTree = nullptr;
    // The docking panes and their auto-hide; made with the panes.
    CPaneDock* m_paneDock = nullptr;
    // Borrowed, only compared: it may be deleted before the trees tell us.
    IFaxFolder* m_currentFolder = nullptr;
    int m_currentType = -1;
    QPointer<CView> m_folderView;
    // Views replaced but not deleted yet (they may be running the handler that replaced them).
    std::vector<QPointer<CView>> m_retiredViews;
    QWidget* m_client = nullptr;
    QLabel* m_captionIcon = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_busy = nullptr;
    QLabel* m_connectionIcon = nullptr;
    QLabel* m_connectionText = nullptr;
    QFileSystemWatcher* m_autoFolderWatcher = nullptr;
    QTimer* m_autoFolderSettle = nullptr;
    CAutoFolderFiles m_autoFolderFiles;
    // Page files this frame moved into the spool folder while it asks for a sheet for them.
    std::set<std::string> m_spooledPages;
    std::unique_ptr<CFaxPopupNotifier> m_popups;
    QSystemTrayIcon* m_trayWorking = nullptr;
    QSystemTrayIcon* m_trayNewFax = nullptr;
    QMenu* m_trayMenu = nullptr;
    QPointer<CNewFaxAlertDlg> m_alertDialog;
    mutable CFindDialogBar* m_findBar = nullptr;
    CADToolbarDlg* m_advertPage = nullptr;
    mutable CFindDialogBar* m_fieldChooser = nullptr;
    mutable bool m_dialogBarsMade = false;
    ISendSheet* m_sendSheet = nullptr;
    QTimer* m_busyAnimation = nullptr;
    QTimer* m_soundRepeat = nullptr;
    int m_busyFrame = 0;
    int m_newFaxKind = 0;
    bool m_alternativeLook = false;
    bool m_repeatSound = false;
    bool m_soundLooping = false;
    bool m_closing = false;
    std::function<void()> m_closingStep;
};
