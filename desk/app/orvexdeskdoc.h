#pragma once
// The main document: its construction is the client session's start-up (shell object, the
// account of the command line, library roots, the local inbox), its destruction the session's
// end. It receives the libraries' folder events and the trees' selection changes, and every
// send/receive run goes through it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/frame/framedocument.h"
#include "desk/framework/docview.h"
#include "ifaxshell.h"

class CWorkTask;

class COrvexDeskDoc : public CDocument,
                      public IFaxShell::IFaxStatusListener,
                      public IFrameDocument {
public:
    // Runs the session start-up with the program's command line (arguments joined by blanks).
    explicit COrvexDeskDoc(const std::string& commandLine);
    ~COrvexDeskDoc() override;

    int onFolderEvent(int code, IFaxFolder* folder) override;
    void updateViews(int hint, CObject* object) override;
    void onFileReady(IFaxFile* file, const std::string& text) override;
    void onSelectionChanged(CView* sender, const HintObject& object, bool force) override;

    // One send/receive run (server 0: all, n: the n-th); false when one is being handed over.
    int sendAndReceive(int server, int flags) override;
    // The flags of a receive run or a timer run: the archive check as the options ask.
    static int withArchiveFlags(int flags);
    // A null folder is asked for with the folder chooser first.
    int showFolder(IFaxFolder* folder) override;
    // The folder chooser over the main window; null when cancelled.
    IFaxFolder* selectFolder(int folderType) override;
    void showNewFaxFolder(int kind) override;
    void previewFile(IFaxFile* record) override;
    // Opens the record by its folder's type: the fax editor (Save only for the internal
    // forwards), a send draft in the send sheet, an archive file in the archive browser; a local
    // inbox list then shows it read.
    void openFile(IFaxFolder* folder, IFaxFile* record, INavigatorView* navigator) override;
    int runAccountSetup(int mode) override;

    // All views get hint 8 (reload the list) with the object.
    void reloadViews(CObject* object);

    // The logged-on user's own details and password on the appliance of that server node.
    void editAccountInfo(IFaxFolder* server);
    // The appliance's web administration in the desktop's browser.
    void openServerWebAdmin(IFaxFolder* server);
    // The server's transfer log as a workbook the user names.
    void exportLogToExcel(IFaxFolder* logFolder);
    // A store file: import a chosen file into it, export it, move it to a chosen path.
    void importStoreFile(IFaxFolder* storeFile);
    void exportStoreFile(IFaxFolder* storeFile);
    void moveStoreFile(IFaxFolder* storeFile);

    // The stored entry of the local access password; empty when none is set.
    std::string getLocalPassword();
    // Asks for the local access password; empty after Cancel.
    std::string askLocalPassword();
    // The password entered in this session (memory only).
    std::string getEnteredPassword() const { return m_enteredPassword; }
    // Sets a new local access password after checking the old one. The store file is not used:
    // the password lives in the drafts of the person's own store.
    void changeLocalPassword(IFaxFolder* storeFile);

    // The state facts of the document's commands now.
    static bool commandEnabled(unsigned id);

    // Opens a server node that must log on first: the log-on runs on a worker (it may take long
    // or ask the user), then the node is expanded and the selection listener told. The
    // user-interface thread never waits for it.
    void expandInBackground(IFaxFolder* node) override;
    // Whether the node's log-on is still running.
    bool isExpanding(IFaxFolder* node) const;
    // A node being opened is deleted once its log-on is over (true); false when none runs.
    bool deleteAfterExpansion(IFaxFolder* node) override;
    // A refresh asked while the node's log-on runs is that log-on: a failure is shown when it
    // ends (true), in a message box, or kept for the node's status page when that page asked;
    // false when none runs.
    bool refreshAfterExpansion(IFaxFolder* node, bool byStatusPage = false) override;
    // The failure kept for the node's status page, once; empty when there is none.
    std::string takeRefreshFailure(IFaxFolder* node) override;

    CFaxLibUI* shell() const override { return m_shell.get(); }
    IFaxFolder* lastSelected() const { return m_lastSelected; }

private:
    void initClientSession(const std::string& commandLine);
    void addCommandLineAccount(const std::string& commandLine);
    void forceMoveInbox();
    // A command of the folder trees, enabled and run while the folder selected last has the
    // action bit.
    void addFolderCommand(unsigned id, unsigned bit, std::function<void(IFaxFolder*)> run);
    // False when the drafts cannot be listed; entry is empty when no password is set.
    bool readLocalPassword(std::string& entry);
    // localPasswordMatches, remembering the last pair that matched.
    bool localPasswordMatchesOnce(const std::string& typed, const std::string& entry);
    void startBinProgram(const char* program);
    // The path chosen in a file dialog of a store file; empty after Cancel.
    std::string chooseStoreFile(bool open);

    struct Expansion {
        std::unique_ptr<CWorkTask> task;
        IFaxFolder* node;
        bool deleteAfter;
        // The document's selection when the node began to open.
        IFaxFolder* selectedBefore;
        // The count of selection changes then.
        unsigned selectionsBefore;
        enum class Refresh { None, Tree, StatusPage } refresh = Refresh::None;
    };
    struct LogonResult {
        bool ok = false;
        std::string error;
    };
    static constexpr int kLogonAskAndStatus = 6;
    void onLoggedOn(IFaxFolder* node, const LogonResult& result);
    // After the shell is closed (no worker then waits on the user-interface thread).
    void joinExpansions();

    IFaxFolder* m_lastSelected = nullptr;
    unsigned m_selections = 0;
    IFaxFolder* m_failedNode = nullptr;
    std::string m_failedRefresh;
    std::vector<Expansion> m_expansions;
    // Gone with the document: the log-ons' answers reach it only while it exists.
    std::shared_ptr<COrvexDeskDoc*> m_self = std::make_shared<COrvexDeskDoc*>(this);
    std::unique_ptr<CFaxLibUI> m_shell;
    bool m_sendReceiveBusy = false;
    std::string m_enteredPassword;
    std::string m_matchedPassword;
    std::string m_matchedEntry;
};
