#pragma once
// The first-run installer: prepares an installation, run as root from the install root's bin
// folder. Without switches it installs the CUPS backend of the fax printers, creates the two fax
// queues (named by string 2332), the desktop entry that sends documents to the client, the
// user's data folder (as root: the invoking user's, with that user's rights), and records the
// install root in the path file and the machine registry.
// "-S mode ext" adds (1) or removes (0) the document type of `ext` on the desktop entry;
// "-R uninstall" removes the queues, their policy, the backend and the desktop entry. The exit
// code is 1 when the queues could not be added or removed (the print server not running).

#include <pwd.h>

#include <string>
#include <vector>

class CFaxFirstRunApp {
public:
    // Reads the command line and runs its mode; returns 0 (the program's exit code).
    int InitInstance(int argc, const char* const* argv);

    // True once the steps ran; whether the printers are ready tells the exit code of
    // InitInstance (1 when they are not).
    bool RunInstall();
    // False when the printers or their policy could not be removed (the rest is removed still).
    bool RunUninstall();
    // Puts the fax queues' policy into the print server's configuration and adds the queues
    // under it; false, with the reason on stderr, when the server cannot be reached or a queue
    // could not be added.
    bool InstallPrinters();
    // Mode 1 adds the MIME type of `extension` (from /etc/mime.types) to the desktop entry, 0
    // removes it, any other mode changes nothing; an unknown extension changes nothing.
    void RegisterShellVerb(int mode, const std::string& extension);
    // There is no run-as-administrator flag on a desktop shortcut: always -1.
    int SetShortcutRunAs(const std::string& folder, const std::string& name);
    // Grants nothing: every user keeps a private spool folder of their own. True.
    bool GrantUsersFullControl(const std::string& folder);
    void CopyStampFiles(const std::string& dataFolder);
    // The data folder "FaxDesk" in `documents`: the bin folder's "data" copied in (an existing
    // client configuration kept) and the stamp texts. False when it cannot be made.
    bool SetUpDataFolder(const std::string& documents);
    // The same for `user`, in a child process with the user's rights and the documents folder
    // of the user's home. False for root or when the child fails.
    bool SetUpUserData(const passwd& user);
    void WriteInstallRoot(const std::string& valueName, const std::string& installRoot);
    [[nodiscard]] bool WriteTextToFile(const std::string& path, const std::string& text);
    // The bin folder's parent and the program's own folder, both ending in "/".
    std::string GetInstallRoot();
    std::string GetProgramFolder();

    // Where things go: "windir" (path file; default /etc), "sysdir" (CUPS's program folder, whose
    // backend/ gets the backend), the first folder of XDG_DATA_DIRS (default /usr/local/share)
    // with applications/ for the desktop entry.
    static std::string windowsDir();
    static std::string systemDir();
    static std::string desktopEntryPath();
    // The two fax queue names of string 2332.
    static std::vector<std::string> printerNames();
    // The MIME type of an extension such as ".pdf"; empty when unknown.
    static std::string mimeTypeOf(const std::string& extension);
    // The fax queues' CUPS policy "faxdesk", and a server configuration with it (once, at the
    // end) or without it.
    static std::string cupsPolicy();
    static std::string withCupsPolicy(const std::string& conf);
    static std::string withoutCupsPolicy(const std::string& conf);

private:
    bool m_printersReady = false;
    bool runLpadmin(const std::vector<std::string>& args, bool quiet = false);
    // Adds or removes the policy through the server's administration interface.
    bool changeCupsPolicy(bool add);
    [[nodiscard]] bool writeDesktopEntry(const std::vector<std::string>& mimeTypes);
    std::vector<std::string> desktopEntryMimeTypes();
};
