#pragma once
// The steps of EndDocEntry, for the backend and the tests.

#include <string>
#include <vector>

namespace vek {

// The user's spool folder: the private runtime folder of the user the process runs as.
std::string spoolFolder();

// Creates the job's spool file "FAX<timeText>_<n>.spl" in `folder` with exclusive create,
// taking the first free n from `firstNumber` on, so no other file (or link) is ever opened or
// replaced. The open descriptor (mode 0600), or -1 with errno set; `path` gets the name.
int MakeFaxSpoolName(const std::string& folder, const std::string& timeText, int firstNumber,
                     std::string& path);

// Copies what is left of `dataFd` into `spoolFd` and flushes it to disk. False on a read or
// write error.
[[nodiscard]] bool MoveJobSpoolFile(int dataFd, int spoolFd);

// The folder that holds the path file: the environment variable "windir" when set, else /etc.
std::string windowsDir();

// The install root written in the path file (its lines joined, a "/" added when missing); empty
// when the file cannot be read.
std::string ReadInstallRoot(const std::string& pathFile);

// The user's desktop session, as the notifier is started in it: HOME, USER, LOGNAME and PATH
// of the user the process runs as, the CUPS server and path-file folder the process was given,
// and the display and session-bus variables of a running process of that user that has a
// display (`found`), whose runtime folder is `runtimeDir`.
struct UserSession {
    std::vector<std::string> env;
    bool found = false;
    std::string runtimeDir;
};
UserSession findUserSession();

// Starts the program with an argument vector in the user's session (its own session id, output
// to /dev/null), not waited for. False when no session was found or the start failed.
bool StartProcessInUserSession(const std::string& program, const std::vector<std::string>& args,
                               const UserSession& session);
// Starts it with the session's environment and waits for it to end.
bool StartProcessHidden(const std::string& program, const std::vector<std::string>& args,
                        const UserSession& session);

// Starts the notifier of the install root named by the path file for the spool file; false
// when the path file is missing or the notifier could not be started.
bool StartJobNotifier(const std::string& spoolPath, const std::string& printer,
                      const UserSession& session);

// Whether the last EndDocEntry wrote the job's spool file and started the notifier for it.
bool LastJobHandedOver();

// What EndDocEntry calls to start the notifier; null puts StartJobNotifier back.
using JobNotifierStarter = bool (*)(const std::string& spoolPath, const std::string& printer,
                                    const UserSession& session);
void SetJobNotifierStarter(JobNotifierStarter starter);

}  // namespace vek
