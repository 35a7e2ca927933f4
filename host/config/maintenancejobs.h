#pragma once
// The appliance's maintenance jobs, the same for both server generations: backup, upgrade (with
// the voice-prompt package), the client update offered by the appliance, and aborting a
// running command. Runs on the caller's thread; every exchange holds a logon scope on the
// node's connection, and the polls wait through the folder's wait.

#include <functional>
#include <optional>
#include <string>

#include "host/link/serveraccess.h"
#include "ifaxhost.h"

class IFaxShell;

class CMaintenanceJobs : public CServerAccess {
public:
    // Waits the seconds while the user interface goes on; false when the application quits.
    using Wait = std::function<bool(int seconds)>;
    // Starts the verified installer; true when it runs.
    using Launch = std::function<bool(const std::string& installer)>;

    // The connection is borrowed; wait is the owner's and is called at each wait.
    CMaintenanceJobs(CServerConnection* connection, const Wait& wait);

    // "site backup <kind>", then polls "/tmp/" for the archive and fetches archive and log.
    bool backup(const IFaxHost::BACKUP_PARAM& job);
    // Stores the package (built from the voice files when no path is given), "site upgrade",
    // then polls for the upgrade log.
    bool upgrade(IFaxHost::UPGRADE_PARAM& job);
    // Packs the voice files into "waveupgrade.zip" of the temporary directory, whose path goes
    // into the job.
    bool buildVoicePackage(IFaxHost::UPGRADE_PARAM& job);
    // Offers the newer client the account knows of (serverOffer reads the offer from the
    // appliance where the appliance keeps it; none leaves the account's offer as it is),
    // downloads it over TFTP, checks its signature and starts it. True when it was started or
    // the user declined.
    bool clientUpdate(IFaxShell* shell,
                      const std::function<std::optional<std::string>()>& serverOffer);
    // "ABOR <what>".
    bool abort(const std::string& what);

    // The TFTP client program ("tftp" by default).
    void setTftpProgram(std::string program) { m_tftp = std::move(program); }
    // The public keys a downloaded client must be signed with (by default "update-keyring.gpg"
    // beside the running program).
    void setUpdateKeyring(std::string keyring) { m_keyring = std::move(keyring); }
    // How the installer is started (by default as a program of its own).
    void setLaunch(Launch launch) { m_launch = std::move(launch); }
    // Called after the installer started, to end the client.
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

    // The last line of the log that holds more than blanks; empty when there is none. False
    // (with the reason in the last error) when the log cannot be read.
    static bool lastLogLine(const std::string& path, std::string& line);

private:
    // Fetches the log, deletes it on the appliance and judges its last line.
    bool fetchLog(const std::string& serverPath, const std::string& localPath);
    // Downloads the offered file into download; false when the wait was interrupted.
    bool download(const std::string& server, const std::string& file,
                  const std::string& downloadPath, bool& started);
    // gpgv over the signed download; the signed content goes to target.
    bool verify(const std::string& downloadPath, const std::string& target);

    const Wait& m_wait;
    std::string m_tftp;
    std::string m_keyring;
    Launch m_launch;
    std::function<void()> m_quit;
};
