#pragma once
// The application object of FaxDesk: one instance per user, the resource library, the document
// templates of every window the client can open, start-up in order and shut-down after the
// event loop. The heavy start-up work is the main document's.

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "desk/frame/mainframe.h"
#include "desk/framework/docview.h"

class CMainFrame;
class QLocalServer;
class QLocalSocket;
class QPrinter;

class COrvexDeskApp : public QObject, public CWinAppTarget {
    Q_OBJECT
public:
    COrvexDeskApp();
    ~COrvexDeskApp() override;

    // Start-up; false ends the process before the event loop (a second instance always ends
    // here, after handing its command line to the first). The password of an account on the
    // command line is removed from argv here.
    bool InitInstance(int argc, char** argv, const std::string& workingDirectory);
    // Whether InitInstance ended because the client cannot run (the reason is the last error,
    // was said on stderr and, on a screen, in a message box), rather than after handing over to
    // the running instance.
    bool startFailed() const { return m_startFailed; }
    // Shows why the client cannot start in a plain message box and waits until it is closed. The
    // text is fixed English with the reason after it: no resource texts exist at that point.
    static void showStartFailure(const std::string& reason);
    // Whether the windows of this process reach a user's screen (not the offscreen or minimal
    // platform, where nobody could close a box).
    static bool hasScreen();
    // Shut-down after the event loop; returns the exit code.
    int ExitInstance(int exitCode);

    CDocTemplate* getPreviewTemplate() const { return m_preview.get(); }
    CDocTemplate* getStampTemplate() const { return m_stamp.get(); }
    CDocTemplate* getFaxEditTemplate() const { return m_faxEdit.get(); }
    CDocTemplate* getFaxScanTemplate() const { return m_faxScan.get(); }
    CDocTemplate* getDraftTemplate() const { return m_draft.get(); }
    CDocTemplate* getArchiveBrowserTemplate() const { return m_archiveBrowser.get(); }
    CDocTemplate* getLocalAddressBookTemplate() const { return m_localBook.get(); }
    CDocTemplate* getServerAddressBookTemplate() const { return m_serverBook.get(); }
    // Made on first use.
    CDocTemplate* getUserAdminTemplate();
    // The main frame closes the draft template with itself.
    void releaseDraftTemplate() { m_draft.reset(); }

    // The printer set-up dialog (command FILE_PRINT_SETUP); the choice is the session's printer.
    void OnFilePrintSetup();
    QPrinter* printer() const { return m_printer.get(); }

    CMainFrame* mainFrame() const;
    // The command line's arguments after the program, joined by blanks (the password of an
    // account form included: the copy is kept in memory only).
    const std::string& commandLine() const { return m_commandLine; }
    // Where the single-instance socket lives for this user; empty when there is no directory
    // that only this user can reach (the last error says why).
    static QString instanceSocketPath();

private:
    bool makeTemplates();
    enum class InstanceLock { TAKEN, HELD_ELSEWHERE, FAILED };
    // FAILED: the lock file cannot be used at all (the last error says why).
    InstanceLock takeInstanceLock(const QString& socketPath);
    void releaseInstanceLock();
    static void showStartError(const std::string& text);
    bool forwardToRunningInstance(const QString& socketPath, const std::vector<std::string>& lines);
    static bool instanceAnswers(const QString& socketPath);
    void startInstanceServer(const QString& socketPath);
    void serveInstance(QLocalSocket* socket);
    void applyForwardedLine(const std::string& line);

    std::string m_commandLine;
    std::unique_ptr<CDocTemplate> m_main;
    std::unique_ptr<CDocTemplate> m_preview;
    std::unique_ptr<CDocTemplate> m_stamp;
    std::unique_ptr<CDocTemplate> m_faxEdit;
    std::unique_ptr<CDocTemplate> m_faxScan;
    std::unique_ptr<CDocTemplate> m_draft;
    QPointer<CMainFrame> m_mainFrame;
    std::unique_ptr<CDocTemplate> m_archiveBrowser;
    std::unique_ptr<CDocTemplate> m_localBook;
    std::unique_ptr<CDocTemplate> m_serverBook;
    std::unique_ptr<CDocTemplate> m_userAdmin;
    std::unique_ptr<QPrinter> m_printer;
    QLocalServer* m_instanceServer = nullptr;
    int m_instanceLock = -1;  // held while this process runs as the user's instance
    bool m_startFailed = false;
};
