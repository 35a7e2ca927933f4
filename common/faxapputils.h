#pragma once
// Static utilities shared by every library: where the installation and the user's data are,
// the logged-on user, registry writing, code-page conversion, display lists, directory trees,
// IPv4 address text, mail, and a wait that keeps the user interface alive.
//
// File-system directories end with "/". The directory getters only compute paths and create
// nothing (the one-time data migration of getLocalDataDir creates what it copies).

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/registry.h"

class CFaxAppUtilsTestAccess;

class CFaxAppUtils {
public:
    virtual ~CFaxAppUtils();

    enum FAX_PATH_TYPE_ENUM {
        FAX_PATH_ROOT = 0,
        FAX_PATH_ROOT_SHORT = 1,
        FAX_PATH_BIN = 2,
        FAX_PATH_SPOOL = 3,
        FAX_PATH_DATA_BEFORE151 = 4,
        FAX_PATH_DATA = 5,
        FAX_PATH_LOG = 6,
        FAX_PATH_BACKUP = 7,
        FAX_PATH_LANG = 8,
        FAX_PATH_GS = 9,
        FAX_PATH_TEMP = 10,
    };

    // Installation root and the folders under it.
    static std::string getLocalRootDir();
    static std::string getLocalRootShortDir();  // same as the root: there is no short form
    static std::string getLocalBinDir();
    static std::string getLocalLangDir();
    static std::string getLocalGSDir();
    static std::string getLocalDataDirBefore151();  // root + "data/"

    // "<documents>/FaxDesk/data/"; copies the data directory of older versions over the first
    // time it is asked for (see the source for the rules).
    static std::string getLocalDataDir();

    // Data directory + "Person/", computed once per process; the user name does not change it.
    static std::string getLocalPersonDir(const std::string& userName);
    // The person directory that versions before 1.5.1 used for that user (from
    // "localUser.xml" in the old data directory); a match becomes the person directory.
    static std::string getLocalPersonDirBefore151(const std::string& userName);
    static std::string getLocalSpoolDir();
    static std::string getLocalLogDir();
    static std::string getLocalBackupDir();
    static std::string getLocalTempDir();

    // Copies the machine value "PATH" of "Software\Ternwick\FaxDesk" into output (a buffer of
    // 255 bytes); output is untouched when the value is missing or does not fit. key and name
    // are not used.
    static void GetPathFormRegKey(const char* key, const char* name, char* output);

    // "%d.%d.%d.%d\t(release date:%d.%d.%d)": the build's version, then the year, month and day
    // it was built.
    static std::string GetCurrentFileVersion();

    // Waits the given seconds, letting the installed pump handle the user interface meanwhile.
    // False when the pump reports that the application is quitting, true after the time (at
    // once for 0 or less). User-interface thread, or any thread when no pump is installed.
    static bool sleep(int seconds);

    // The pump handles pending user-interface events, waiting at most waitMs for one, and
    // answers false when the application is quitting. Installed once by the client at start-up;
    // nullptr (the default) makes sleep a plain wait.
    using SleepPump = bool (*)(int waitMs);
    static void setSleepPump(SleepPump pump);
    // How many milliseconds each second of sleep lasts (1000 by default; tests shorten it).
    static void setSleepScale(int msPerSecond);

    // Opens a new message in the user's mail program with the files attached. False for no
    // files or when the mail program could not take them. The recipients text is not used.
    static bool sendMailTo(const std::string& recipients, const std::vector<std::string>& files);

    // Sets a text value (created with its key as needed); an empty text is stored as one blank.
    // Failures are silent.
    static void WriteKeyRegister(fax::platform::RegRoot root, const std::string& subKey,
                                 const std::string& valueName, const std::string& text);

    // Dotted IPv4 text of an address in host byte order, most significant byte first.
    static std::string GetIPString(std::uint32_t address);
    // The address of a dotted text in host byte order; 0xFFFFFFFF for an invalid text.
    static std::uint32_t GetIPValue(const std::string& text);

    // The platform family id callers test against: 2 (the current family) on this system.
    static int GetOSVersion();

    // Deletes everything inside the directory (not the directory itself; symbolic links are
    // removed, never followed). False at the first failure, or when it cannot be read.
    static bool RecursiveDeleteDir(const std::string& directory);
    // Copies a file or a directory tree: into target when target is an existing directory,
    // else as target. Existing files are overwritten; failures are silent.
    static void CopyDirectory(const std::string& source, const std::string& target);

    // Splits at every separator; each piece is trimmed and appended, empty pieces included (an
    // empty text gives one empty item). False only for a null list.
    static bool convertStringToList(const std::string& text, char separator,
                                    std::vector<std::string>* list);
    static bool convertStringToList(const char* text, char separator,
                                    std::vector<std::string>* list);
    // Same on a NUL-terminated buffer, writing NUL characters into it at the separators.
    static bool convertStringToList(char* buffer, char separator, std::vector<std::string>* list);
    // Joins the items with the separator (separators inside items become blanks); stops before
    // an item when the text's length plus the item's length plus one would exceed maxLength.
    static std::string convertListToStr(const std::vector<std::string>* list, char separator,
                                        int maxLength);

    // UTF-8 -> the system code page (GBK, or Big5 on Taiwan and Hong Kong locales) and back.
    static std::string UTF8ToString(const std::string& text);
    static std::string StringToUTF8(const std::string& text);

    // One language only: these keep their place and do nothing.
    static void UpdateLang(const std::string& language);
    static int GetAvailableLangs(std::vector<std::string>* languages);
    static void SetLangModule(void* module);

    // The format filled with year, month, day, hour and minute of the local time (now for 0).
    // The format may hold only integer conversions; any other gives an empty text.
    std::string getTime(std::int64_t time, const std::string& format) const;

private:
    friend class CFaxAppUtilsTestAccess;

    static std::string GetAppPath(int kind);
    static std::string GetRootPath();
    static std::string GetRootShortPath();
    static std::string GetCurrentUserName();
    static std::string personDir();

    static std::string m_localAppDir;
    static std::string m_persondir;
};
