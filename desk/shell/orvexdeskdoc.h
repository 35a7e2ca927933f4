#pragma once
// The main document: its construction is the client session's start-up (shell object, the
// account of the command line, library roots, the local inbox), its destruction the session's
// end. It receives the libraries' folder events and the trees' selection changes, and every
// send/receive run goes through it.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desk/shell/docview.h"
#include "desk/shell/shellstatuslistener.h"
#include "ifaxshell.h"

class CFaxLibUI;

// Send/receive flag words.
inline constexpr int SENDRECV_STATUS = 0x1000;
inline constexpr int SENDRECV_SEND = 0x2000;
inline constexpr int SENDRECV_RECEIVE = 0x4000;
inline constexpr int SENDRECV_ARCHIVE = 0x8000;
inline constexpr int SENDRECV_ARCHIVE_DELETE = 0x10000;
inline constexpr int SENDRECV_INTERNAL = 0x20000;
inline constexpr int SENDRECV_OWN_SENT = 0x80000;
inline constexpr int SENDRECV_DELETE_RECEIVED = 0x100000;
inline constexpr int SENDRECV_ALL = 0x27000;
inline constexpr int SENDRECV_TIMER = 0x26000;

class COrvexDeskDoc : public CDocument,
                      public IFaxShell::IFaxStatusListener,
                      public IFaxShellStatusListener {
public:
    // Runs the session start-up with the program's command line (arguments joined by blanks).
    explicit COrvexDeskDoc(const std::string& commandLine);
    ~COrvexDeskDoc() override;

    int onFolderEvent(int code, IFaxFolder* folder) override;
    void updateViews(int hint, CObject* object) override;
    void onFileReady(IFaxFile* file, const std::string& text) override;
    void onSelectionChanged(CView* sender, const HintObject& object, bool force) override;

    // One send/receive run (server 0: all, n: the n-th); false when one is being handed over.
    int sendAndReceive(int server, int flags);
    // The flags of a receive run or a timer run: the archive check as the options ask.
    static int withArchiveFlags(int flags);
    // A null folder is asked for with the folder chooser first.
    int showFolder(IFaxFolder* folder);
    // The folder chooser over the main window; null when cancelled.
    IFaxFolder* selectFolder(int folderType);
    void showNewFaxFolder(int kind);
    void previewFile(IFaxFile* record);
    int runAccountSetup(int mode);

    // Expands the folder on a worker (a server node's log-on may take long or ask the user);
    // the selection listener is told once it is done. Nothing else runs for the folder.
    void expandInBackground(IFaxFolder* folder);
    // Waits (the window answering) until no expansion runs, e.g. before a node is deleted.
    void finishExpansions();

    CFaxLibUI* shell() const { return m_shell.get(); }
    IFaxFolder* lastSelected() const { return m_lastSelected; }

private:
    void initClientSession(const std::string& commandLine);
    void addCommandLineAccount(const std::string& commandLine);

    struct Expansion {
        std::thread thread;
        IFaxFolder* folder;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Joins the finished expansions, or all of them.
    void joinExpansions(bool all);

    IFaxFolder* m_lastSelected = nullptr;
    std::vector<Expansion> m_expansions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<CFaxLibUI> m_shell;
    bool m_sendReceiveBusy = false;
};
