#pragma once
// The client's main window: menu bar and toolbars from OrvexRes, four docking panes (local
// folders, servers, contacts, fax preview), a caption bar over the view of the current folder,
// and the status bar. It shows the notifications the libraries send, runs the automatic
// send/receive timer and takes what a second instance hands over.

#include <QIcon>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/frame/controllogo.h"
#include "desk/frame/finddialogbar.h"
#include "desk/frame/shellframe.h"
#include "desk/framework/docview.h"
#include "desk/framework/viewframe.h"
#include "desk/trees/foldertreerules.h"
#include "ifaxpress.h"
#include "resources/commandids.h"

class CADToolbarDlg;
class CAutoFolderWatch;
class CFaxFolderTreeView;
class CFaxLFTreeView;
class CFaxSFTreeView;
class CFolderViewHost;
class CFramePanes;
class CFrameStatusBar;
class CNewFaxNotifier;
class CSendSheetHost;
class IFrameDocument;
class ISendSheet;
class QDockWidget;
class QLineEdit;
class QListWidget;
class QMenu;
class QTimer;

class CMainFrame : public CFrameWnd,
                   public IShellFrame,
                   public IViewFrame,
                   public IFaxPress::IPrinterListener {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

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
    // The tray icons, popups, alert dialog and new-fax sound.
    CNewFaxNotifier* notifier() const { return m_notifier; }
    bool isBusy() const;
    bool hasAlternativeLook() const { return m_alternativeLook; }
    // The page of the "AD" bar; null until its page has answered.
    CADToolbarDlg* advertBarPage() const { return m_advertPage; }
    // Whether the look-up of that page has ended, found or not.
    bool advertBarAnswered() const { return m_advertBarAnswered; }
    // IViewFrame
    // The find bar and the field chooser are made when first asked for: they start hidden, and
    // their forms need not be loaded before the window is on screen.
    CFindDialogBar* findBar() const override;
    CFindDialogBar* fieldChooser() const override;
    QLineEdit* findEdit() const override;
    QListWidget* fieldChooserList() const override;
    void activateTreeView(CView* tree, bool activate) override;
    IViewFrame* viewFrame() override { return this; }

    // The one open send sheet; null when none.
    ISendSheet* sendSheet() const;
    // A new send sheet on a send draft of the local store and its local file.
    void newSendSheet(IFaxFile* draft, const std::string& file);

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
    CView* folderView() const override;

    CFaxSFTreeView* serverTree() const;
    CFaxLFTreeView* localTree() const;
    // The tree becomes the active view and the other tree inactive. With activate, the tree is
    // told (it then announces its selection).
    void activateTree(CFaxFolderTreeView* tree, bool activate = true);
    // Docking panes by id (fax::paneid).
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
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void createTray();
    void createDialogBars() const;
    void openFromTray();
    void showNewFaxFolder();
    void OnClose();
    // The per-server send/receive items that stand in a menu at the "[SERVER]" placeholder.
    void fillServerItems(QMenu* menu, QAction* placeholder);

    CDocument* m_doc = nullptr;
    IFrameDocument* m_document = nullptr;
    QTimer* m_sendReceiveTimer;
    CNewFaxNotifier* m_notifier = nullptr;
    CFramePanes* m_panes = nullptr;
    CFrameStatusBar* m_status = nullptr;
    std::unique_ptr<CSendSheetHost> m_sheets;
    CAutoFolderWatch* m_autoFolder = nullptr;
    // Borrowed, only compared: it may be deleted before the trees tell us.
    IFaxFolder* m_currentFolder = nullptr;
    int m_currentType = -1;
    CFolderViewHost* m_client = nullptr;
    mutable CFindDialogBar* m_findBar = nullptr;
    CADToolbarDlg* m_advertPage = nullptr;
    mutable CFindDialogBar* m_fieldChooser = nullptr;
    mutable bool m_dialogBarsMade = false;
    bool m_advertBarAnswered = false;
    bool m_alternativeLook = false;
    bool m_closing = false;
    std::function<void()> m_closingStep;
};
