/*
 * Holds the client's general options and prepares the machine for them when the object is made.
 * The constructor first sets up registry values and folders and then loads the options; tables of
 * member pointers, keys and defaults drive both load and save. Getters and setters work on the
 * shared record under the settings lock, and a setter changes memory only, so save must follow to
 * write it out. Autostart is the exception: it is kept through CFaxAutoRun and not in the record.
 */
#include "settings/faxoptionconfig.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "faxsettingshelper.h"
#include "platform/registry.h"
#include "settings/faxautorun.h"
#include "settings/passwordscrambler.h"

namespace {

using Data = CFaxOptionConfig::FAX_CONFIG_OPTION_DATA;

using OptionTextKey = CFaxSettingsBaseClass::TextKey<Data>;
using OptionIntKey = CFaxSettingsBaseClass::IntKey<Data>;

// In the order they are read and written (and a new file gets them).
const OptionTextKey kOptionTextKeys[] = {
    {&Data::email, "EMail", ""},
    {&Data::coverSheetVersion, "CoverSheetVersion", "4.1"},
    {&Data::name, "Name", ""},
    {&Data::fCover, "FCover", ""},
    {&Data::fromVoiceNr, "FromVoiceNr", ""},
    {&Data::fromCompany, "FromCompany", ""},
    {&Data::fromFaxNr, "FromFaxNr", ""},
    {&Data::fromLocation, "FromLocation", ""},
    {&Data::separator, "Separator", ";"},
    {&Data::subFax, "SubFax", ""},
    {&Data::addrSplitSign, "AddrSplitSign", ",,,,,,,,,"},
    {&Data::validDialChars, "ValidDialChars", "#+-,*"},
    {&Data::lang, "Lang", "Default"},
    {&Data::windowPos, "WindowPos", ""},
    {&Data::lastSendServer, "LastSendServer", ""},
    {&Data::autoCheckTime, "AutoCheckTime", "5"},
    {&Data::cycleAwokeWavFile, "CycleAwokeWavFile", ""},
    {&Data::autoFolder, "AutoFolder", ""},
    {&Data::setupAdmin, "SetupAdmin", "admin"},
    {&Data::setupAdminStored, "SetupAdminPassword", ""},
};
// Numbers that are written back unchanged. A value of which only zero or nonzero matters belongs
// in kFlagKeys, because save reduces those to 0 or 1.
const OptionIntKey kOptionIntKeys[] = {
    {&Data::maxDial, "MaxDial", 2},
    {&Data::maxTries, "MaxTries", 3},
    {&Data::fine, "Fine", 0},
    {&Data::notify, "notify", 2},
    {&Data::pageChop, "pagechop", 0},
    {&Data::killTime, "KillTime", 5},
    {&Data::maxRecvNums, "MaxRecvNums", 50},
    {&Data::sendTimeSpace, "SENDTIMESPACE", 10},
    {&Data::moveToSubFolderFileCount, "MoveToSubFolderFileCount", 500},
    {&Data::autoArchiveTime, "AutoArchiveTime", 0},
    {&Data::cycleAwokeMinute, "CycleAwokeMinute", 0},
};
// Flags, kept apart from the other integers so that save can normalise them. The last column
// applies when the key is missing, so the preview pane and the server list, for example, are shown
// by default.
const OptionIntKey kFlagKeys[] = {
    {&Data::faxCover, "FaxCover", 0},
    {&Data::isOffline, "IsOffline", 0},
    {&Data::gotoInbox, "GotoInbox", 0},
    {&Data::showPhoneList, "ShowPhoneList", 0},
    {&Data::showPreviewPane, "ShowPreviewPane", 1},
    {&Data::showServerList, "ShowServerList", 1},
    {&Data::autoArchiveDel, "AutoArchiveDel", 1},
    {&Data::showArchiveFolder, "ShowArchiveFolder", 0},
    {&Data::autoSaveReceiveRotatle, "AutoSaveReceiveRotatle", 0},
    {&Data::autoForwardToFlo, "AutoForwardToFlo", 1},
    {&Data::cancelVersionAlert, "CancelVersionAlert", 0},
    {&Data::miniToTray, "MiniToTray", 0},
    {&Data::disableSplash, "bDisableSplash", 0},
    {&Data::resentDelSourceFile, "ResentDelSourceFile", 0},
    {&Data::forceSentRecv, "ForceSentRecv", 0},
    {&Data::delRecvFile, "DelRecvFile", 0},
    {&Data::cycleFaxAwoke, "CycleFaxAwoke", 0},
    {&Data::notifyByDlg, "NotifyByDlg", 0},
    {&Data::autoFolderSend, "AutoFolderSend", 0},
};

// Lies under the local machine root, where an ordinary user may lack the right to write;
// prepareInstallRoot therefore compares before it writes.
constexpr const char* kGhostscriptKey = "SOFTWARE\\AFPL Ghostscript\\8.53";
// The user's note of an install root already reported as not writable.
constexpr const char* kFaxDeskKey = "Software\\Ternwick\\FaxDesk";
constexpr const char* kReportedRootValue = "UnwritableInstallRoot";

// Makes the folders that are missing; what could not be made inside the install root is added
// to `failed`. Folders elsewhere that cannot be made are left to the code that uses them.
void makeFolders(const std::vector<std::string>& dirs, const std::string& root,
                 std::string& failed) {
    for (const std::string& dir : dirs) {
        std::error_code ec;
        // The error_code overload does not throw on a file system error; a folder that cannot be
        // examined counts as missing and goes on to the attempt below.
        if (std::filesystem::is_directory(dir, ec))
            continue;
        // Creates missing parent folders as well, so the list need not name them.
        std::filesystem::create_directories(dir, ec);
        // The root test is a plain text prefix, so both paths must be written in the same way. An
        // empty root is excluded first because every string starts with the empty string. Two
        // failures are joined as "dir1: reason; dir2: reason".
        if (ec && !root.empty() && dir.starts_with(root))
            failed += (failed.empty() ? "" : "; ") + dir + ": " + ec.message();
    }
}

// The client's folders and the install root's own part (see FaxSettingsHelper::prepareInstallRoot).
// What could not be done inside the install root (an installed system run by a user whose
// installer did not prepare it) is reported once per install root, as the last error and on
// stderr, and start-up goes on.
void prepareMachine() {
    using fax::platform::RegRoot;
    fax::platform::Registry& registry = fax::platform::registry();
    const std::string root = CFaxAppUtils::getLocalRootDir();
    // Failures of the install root come first, and makeFolders then appends to the same text, so
    // one message covers both.
    std::string failed = FaxSettingsHelper::prepareInstallRoot();
    makeFolders({CFaxAppUtils::getLocalDataDir(), CFaxAppUtils::getLocalLogDir(),
                 CFaxAppUtils::getLocalBackupDir(), CFaxAppUtils::getLocalTempDir()},
                root, failed);

    // The note lies under the current user, so each user of the machine gets the report
    // separately. It is empty when nothing was noted.
    const auto reported = registry.getString(RegRoot::CurrentUser, kFaxDeskKey, kReportedRootValue);
    if (failed.empty()) {
        if (reported)  // a later failure is news again
            registry.deleteValue(RegRoot::CurrentUser, kFaxDeskKey, kReportedRootValue);
        return;
    }
    // A missing note equals no root, so the first failure is reported. A note with another root
    // does not match either, which makes a moved installation report again.
    if (reported == root)
        return;
    const std::string message = "the install root " + root +
                                " is not writable; its settings stay as they are (" + failed + ")";
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, message, "");
    std::fprintf(stderr, "%s\n", message.c_str());
    // Written last, after the message has gone out. If this write fails, the only effect is that
    // the same report appears at the next start.
    registry.setString(RegRoot::CurrentUser, kFaxDeskKey, kReportedRootValue, root);
}

}  // namespace

// Sets the Ghostscript values and makes the root and language folders. Returns an empty string
// when nothing failed, otherwise the failures joined by "; ". It carries on after a failure, so
// the text names all that went wrong and not just the first.
std::string FaxSettingsHelper::prepareInstallRoot() {
    using fax::platform::RegRoot;
    fax::platform::Registry& registry = fax::platform::registry();
    const std::string root = CFaxAppUtils::getLocalRootDir();
    const std::string gs = CFaxAppUtils::getLocalGSDir();
    // File and folder names are appended directly, so the Ghostscript folder must end with a
    // separator. With "C:\gs\" the library value becomes "C:\gs\;C:\gs\fonts;C:\gs\Resource".
    const std::pair<const char*, std::string> values[] = {
        {"GS_DLL", gs + "gsdll32.dll"},
        {"GS_LIB", gs + ";" + gs + "fonts;" + gs + "Resource"},
    };
    std::string failed;
    for (const auto& [name, text] : values) {
        // Skips values that are already right, so a user without write access to the machine key
        // gets no failure once an installer has set them.
        if (registry.getString(RegRoot::LocalMachine, kGhostscriptKey, name) == text)
            continue;
        if (!registry.setString(RegRoot::LocalMachine, kGhostscriptKey, name, text))
            failed += std::string(failed.empty() ? "" : "; ") + "machine value " + name;
    }
    // The root stands first in the list and is its own prefix, so a failure to create it is
    // reported too.
    makeFolders({root, CFaxAppUtils::getLocalLangDir()}, root, failed);
    return failed;
}

CFaxOptionConfig::CFaxOptionConfig(CXmlNodePtr element, IFaxSettingsHelper* helper)
    : CFaxSettingsBaseClass(std::move(element)),
      m_data(std::make_unique<FAX_CONFIG_OPTION_DATA>()),
      m_helper(helper) {
    CFaxAppUtils::UpdateLang(m_data->lang);
    // Does not stop construction when a folder or registry value cannot be written; the options
    // are loaded either way.
    prepareMachine();
    load();
}

CFaxOptionConfig::~CFaxOptionConfig() = default;

// Takes the lock itself, so the whole record is replaced in one step as seen by the other locked
// methods. Missing keys fall back to the defaults in the tables.
void CFaxOptionConfig::load() {
    auto lock = lockSettings();
    Data& d = *m_data;
    loadKeys(d, kOptionTextKeys, kOptionIntKeys);
    // k.member is a pointer to a member of Data, so d.*k.member is the field that belongs to the
    // key. A new flag needs its field and one table row, and no change here.
    for (const auto& k : kFlagKeys)
        d.*k.member = readInt(k.key, k.def);
    // Only one character is used as separator: ";," becomes ";". An empty text stays empty, which
    // getSeparator handles.
    if (d.separator.size() > 1)
        d.separator.resize(1);
}

void CFaxOptionConfig::save() {
    auto lock = lockSettings();
    const Data& d = *m_data;
    saveKeys(d, kOptionTextKeys, kOptionIntKeys);
    // Any nonzero flag is written as 1, so a 7 found in the file comes back as 1 after the next
    // save.
    for (const auto& k : kFlagKeys)
        writeInt(k.key, d.*k.member != 0 ? 1 : 0);
}

// Defines the getter and setter of one flag. Any nonzero value reads as true, and the setter
// changes the record without saving. No comment may follow a backslash inside these macros, as it
// would end the definition there.
#define FAX_OPTION_FLAG(getter, setter, field) \
    bool CFaxOptionConfig::getter() {          \
        auto lock = lockSettings();            \
        return m_data->field != 0;             \
    }                                          \
    void CFaxOptionConfig::setter(bool on) {   \
        auto lock = lockSettings();            \
        m_data->field = on ? 1 : 0;            \
    }
// Same pattern for a number, which is stored without a range check, so callers have to pass a
// sensible value.
#define FAX_OPTION_INT(getter, setter, field)  \
    int CFaxOptionConfig::getter() {           \
        auto lock = lockSettings();            \
        return m_data->field;                  \
    }                                          \
    void CFaxOptionConfig::setter(int value) { \
        auto lock = lockSettings();            \
        m_data->field = value;                 \
    }
// Same pattern for a text. The getter returns a copy made under the lock, so the result stays
// valid when another thread sets the field afterwards.
#define FAX_OPTION_TEXT(getter, setter, field)                \
    std::string CFaxOptionConfig::getter() {                  \
        auto lock = lockSettings();                           \
        return m_data->field;                                 \
    }                                                         \
    void CFaxOptionConfig::setter(const std::string& value) { \
        auto lock = lockSettings();                           \
        m_data->field = value;                                \
    }

// Each line expands to two method definitions, whose names must match the declarations in the
// class. The pane flags are not in this list, since setPanes sets them together. Options with a
// conversion or a side effect are written out below.
FAX_OPTION_FLAG(getAutoArchiveDel, setAutoArchiveDel, autoArchiveDel)
FAX_OPTION_FLAG(getShowArchiveFolder, setShowArchiveFolder, showArchiveFolder)
FAX_OPTION_FLAG(getMiniToTray, setMiniToTray, miniToTray)
FAX_OPTION_FLAG(getDisableSplash, setDisableSplash, disableSplash)
FAX_OPTION_FLAG(getResentDelSourceFile, setResentDelSourceFile, resentDelSourceFile)
FAX_OPTION_FLAG(getIsOffline, setIsOffline, isOffline)
FAX_OPTION_FLAG(getAutoSaveReceiveRotatle, setAutoSaveReceiveRotatle, autoSaveReceiveRotatle)
FAX_OPTION_FLAG(getAutoForwardToFlo, setAutoForwardToFlo, autoForwardToFlo)
FAX_OPTION_FLAG(getCancelVersionAlert, setCancelVersionAlert, cancelVersionAlert)
FAX_OPTION_FLAG(getForceSentRecv, setForceSentRecv, forceSentRecv)
FAX_OPTION_FLAG(getDelRecvFile, setDelRecvFile, delRecvFile)
FAX_OPTION_FLAG(getCycleFaxAwoke, setCycleFaxAwoke, cycleFaxAwoke)
FAX_OPTION_FLAG(getNotifyByDlg, setNotifyByDlg, notifyByDlg)
FAX_OPTION_FLAG(getAutoFolderSend, setAutoFolderSend, autoFolderSend)
FAX_OPTION_FLAG(getGotoInbox, setGotoInbox, gotoInbox)
FAX_OPTION_INT(getMoveToSubFolderFileCount, setMoveToSubFolderFileCount, moveToSubFolderFileCount)
FAX_OPTION_INT(getCycleAwokeMinute, setCycleAwokeMinute, cycleAwokeMinute)
FAX_OPTION_TEXT(getLastSendServer, setLastSendServer, lastSendServer)
FAX_OPTION_TEXT(getAddrSplitSign, setAddrSplitSign, addrSplitSign)
FAX_OPTION_TEXT(getCycleAwokeWavFile, setCycleAwokeWavFile, cycleAwokeWavFile)
FAX_OPTION_TEXT(getAutoFolder, setAutoFolder, autoFolder)
FAX_OPTION_TEXT(getWindowPos, setWindowPos, windowPos)
FAX_OPTION_TEXT(getSetupAdmin, setSetupAdmin, setupAdmin)

std::string CFaxOptionConfig::getSetupAdminPassword() {
    auto lock = lockSettings();
    // An empty stored text means that no password is set, so there is nothing to unscramble.
    if (m_data->setupAdminStored.empty())
        return {};
    return fax::settings::unscramblePassword(m_data->setupAdminStored,
                                             fax::settings::passwordKey());
}

void CFaxOptionConfig::setSetupAdminPassword(const std::string& password) {
    auto lock = lockSettings();
    // The record and the file hold the scrambled form only. An empty password is stored as empty
    // text and not scrambled, which is what the test in the getter relies on. Both directions must
    // use the same key, or the text read back would differ.
    m_data->setupAdminStored =
        password.empty() ? std::string()
                         : fax::settings::scramblePassword(password, fax::settings::passwordKey());
}

double CFaxOptionConfig::getAutoCheckTime() {
    auto lock = lockSettings();
    // The interval is kept as text: "5" gives 5.0, and text that does not begin with a number
    // gives 0.
    return std::strtod(m_data->autoCheckTime.c_str(), nullptr);
}

void CFaxOptionConfig::setAutoCheckTime(double minutes) {
    auto lock = lockSettings();
    char text[64];
    // Writes six decimals, so 2.5 becomes "2.500000". snprintf cuts off what exceeds the buffer.
    // It uses the decimal sign of the current C locale, as strtod does in the getter.
    std::snprintf(text, sizeof text, "%f", minutes);
    m_data->autoCheckTime = text;
}

int CFaxOptionConfig::getAutoArchiveTime() {
    auto lock = lockSettings();
    return m_data->autoArchiveTime;
}

void CFaxOptionConfig::setAutoArchiveTime(int time) {
    auto lock = lockSettings();
    m_data->autoArchiveTime = time;
    // Switching archiving on also makes the archive folder visible. Setting 0 later does not hide
    // it again: after 30 and then 0, showArchiveFolder is still 1.
    if (time != 0)
        m_data->showArchiveFolder = 1;
}

std::string CFaxOptionConfig::getLanguage() {
    return "default";
}

// Asks for the actual autostart entry on each call, so neither load nor save affects the answer.
bool CFaxOptionConfig::isAutoRun() {
    return CFaxAutoRun::query();
}

bool CFaxOptionConfig::getReservedFlag1() {
    return m_reserved1 != 0;
}

bool CFaxOptionConfig::getReservedFlag2() {
    return m_reserved2 != 0;
}

void CFaxOptionConfig::setAutoRun(const std::string& programPath, bool on) {
    std::error_code ec;
    // The check comes before both branches, so switching autostart off also needs the path of an
    // existing file; otherwise the call does nothing. A folder does not pass.
    if (programPath.empty() || !std::filesystem::is_regular_file(programPath, ec))
        return;
    if (on)
        CFaxAutoRun::set(programPath, "/MINI");
    else
        CFaxAutoRun::remove();
}

void CFaxOptionConfig::setLanguage(const std::string& language) {
    {
        // The inner block releases the lock before UpdateLang is called, so the language switch
        // does not run while this method holds the settings.
        auto lock = lockSettings();
        m_data->lang = language;
    }
    CFaxAppUtils::UpdateLang(language);
}

bool CFaxOptionConfig::getShowServerList() {
    auto lock = lockSettings();
    return m_data->showServerList != 0;
}

bool CFaxOptionConfig::getShowPhoneList() {
    return false;
}

bool CFaxOptionConfig::getShowPreviewPane() {
    auto lock = lockSettings();
    return m_data->showPreviewPane != 0;
}

// Sets the three flags under one lock, so no other locked method sees a half-changed layout.
void CFaxOptionConfig::setPanes(bool serverList, bool phoneList, bool previewPane) {
    auto lock = lockSettings();
    m_data->showServerList = serverList;
    m_data->showPhoneList = phoneList;
    m_data->showPreviewPane = previewPane;
}

bool CFaxOptionConfig::isXferdPresent() {
    std::error_code ec;
    // The bin folder has to end with a separator, as the name is appended directly. If the path
    // cannot be examined, the answer is false and nothing is thrown.
    return std::filesystem::exists(CFaxAppUtils::getLocalBinDir() + "FaxXferd", ec);
}

// Copies the send defaults out under one lock, so they belong together even if another thread
// changes them meanwhile. Fields of s that are not assigned here keep their values.
void CFaxOptionConfig::getSendOptionData(CFaxSendOptionData& s) {
    auto lock = lockSettings();
    const Data& d = *m_data;
    // The record has no send time, so each request starts with 0, and setSendOptionData takes none
    // back.
    s.sendTime = 0;
    s.killTime = d.killTime;
    s.maxDials = d.maxDial;
    s.maxTries = d.maxTries;
    s.notify = d.notify;
    s.pageChop = d.pageChop;
    s.fine = d.fine;
    s.notifyAddress = d.email;
    s.sender = d.name;
    s.senderFaxNumber = d.fromFaxNr;
    s.coverPage = d.fCover;
    s.senderCompany = d.fromCompany;
    s.senderLocation = d.fromLocation;
    s.senderVoiceNumber = d.fromVoiceNr;
    s.optionWord = d.optionWord;
    s.coverWanted = d.faxCover;
    s.receiveCount = d.maxRecvNums;
    s.sendInterval = d.sendTimeSpace;
}

// Counterpart of getSendOptionData. It overwrites all the options below, so to change one, fill s
// with the getter first: get, set maxTries to 5, then pass s back.
void CFaxOptionConfig::setSendOptionData(const CFaxSendOptionData& s) {
    auto lock = lockSettings();
    Data& d = *m_data;
    d.killTime = s.killTime;
    d.maxDial = s.maxDials;
    d.maxTries = s.maxTries;
    d.notify = s.notify;
    d.pageChop = s.pageChop;
    d.fine = s.fine;
    d.email = s.notifyAddress;
    d.name = s.sender;
    d.fromFaxNr = s.senderFaxNumber;
    d.fCover = s.coverPage;
    d.fromCompany = s.senderCompany;
    d.fromLocation = s.senderLocation;
    d.fromVoiceNr = s.senderVoiceNumber;
    // optionWord has no row in the key tables, so it lives in the record only.
    d.optionWord = s.optionWord;
    d.faxCover = s.coverWanted;
    d.maxRecvNums = s.receiveCount;
    d.sendTimeSpace = s.sendInterval;
}

char CFaxOptionConfig::getSeparator() {
    auto lock = lockSettings();
    // '\0' stands for no separator, so callers must test for it before splitting or joining with
    // the result.
    return m_data->separator.empty() ? '\0' : m_data->separator[0];
}

std::string CFaxOptionConfig::getValidDialChars() {
    auto lock = lockSettings();
    // No method here changes this text; it comes from the file or from the table's default,
    // "#+-,*".
    return m_data->validDialChars;
}
