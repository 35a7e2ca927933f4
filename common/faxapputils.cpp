/*
 * Works out where the installation and the user's data live, and adds small helpers for waiting,
 * text lists, directory trees, IPv4 text and formatted time. Most folder getters go through
 * GetAppPath, which builds on one of two bases: the installation root or the person directory.
 * Both are computed on first use and cached in static members guarded by one mutex. The person
 * directory comes from the data directory, whose getter may first copy an older folder, and
 * getLocalPersonDirBefore151 can replace the cached value. The pump and time scale used by sleep
 * are atomics, so they can be set from another thread.
 */
#include "common/faxapputils.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <thread>

#include "common/faxerrorhelper.h"
#include "common/textmanage.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "platform/textcodec.h"
#include "resources/stringids.h"

#ifndef FAX_VERSION_MAJOR
// Zeros apply when the build gives no version. Only the major number is tested, so a build that
// defines it must define the other three too.
#define FAX_VERSION_MAJOR 0
#define FAX_VERSION_MINOR 0
#define FAX_VERSION_PATCH 0
#define FAX_VERSION_TWEAK 0
#endif

namespace fs = std::filesystem;
using fax::platform::RegRoot;

// Empty means not computed yet, for this and the person directory.
std::string CFaxAppUtils::m_localAppDir;
std::string CFaxAppUtils::m_persondir;

namespace {

constexpr const char* kInstallKey = "Software\\Ternwick\\FaxDesk";
constexpr const char* kInstallValue = "PATH";
constexpr size_t kRegBufferSize = 255;

std::mutex g_dirLock;  // guards m_localAppDir and m_persondir
std::atomic<CFaxAppUtils::SleepPump> g_pump{nullptr};
std::atomic<int> g_msPerSecond{1000};

std::string withSlash(std::string dir) {
    // An empty text becomes "/", so callers that must not end up at the file-system root check for
    // empty first.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// The machine's install-root value when it fits the 255-byte buffer the value is read into.
std::optional<std::string> installRootValue() {
    auto v = fax::platform::registry().getString(RegRoot::LocalMachine, kInstallKey, kInstallValue);
    // The extra byte is the closing NUL: 254 characters fit, 255 do not.
    if (!v || v->size() + 1 > kRegBufferSize)
        return std::nullopt;
    return v;
}

// A printf format whose conversions all take an int (flags, width and precision allowed).
bool onlyIntConversions(const std::string& format, int maxConversions) {
    int count = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        // "%%" prints a percent sign and uses no argument, so it is not counted.
        if (++i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::strchr("-+ #0", format[i]))
            ++i;
        while (i < format.size() &&
               (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '.'))
            ++i;
        if (i >= format.size() || !std::strchr("diouxXc", format[i]))
            return false;
        // More conversions than arguments would make printf read values that were never passed.
        if (++count > maxConversions)
            return false;
    }
    return true;
}

}  // namespace

CFaxAppUtils::~CFaxAppUtils() = default;

// ---- installation root ----

std::string CFaxAppUtils::GetRootPath() {
    const fs::path program(fax::platform::programPath());
    const std::string stem = program.stem().string();
    // Inside a browser host the program's own folder says nothing about the installation.
    if (fax::text::equalsNoCase(stem, "iexplore") || fax::text::equalsNoCase(stem, "maxthon") ||
        fax::text::equalsNoCase(stem, "ttraveler")) {
        // A missing, too long or empty value falls through to the platform's own root below.
        if (auto value = installRootValue(); value && !value->empty())
            return withSlash(*value);
    }
    return fax::platform::installRoot();
}

std::string CFaxAppUtils::GetRootShortPath() {
    return GetRootPath();
}

std::string CFaxAppUtils::GetAppPath(int kind) {
    std::string root;
    {
        // The lock is held only in this block. personDir takes the same non-recursive mutex, so
        // calling it from the switch with the lock still held would deadlock.
        std::lock_guard guard(g_dirLock);
        if (m_localAppDir.empty())
            m_localAppDir = GetRootPath();
        root = m_localAppDir;
    }
    switch (kind) {
        case FAX_PATH_ROOT_SHORT:
            return root;
        case FAX_PATH_BIN:
            return root + "bin/";
        case FAX_PATH_SPOOL:
            return personDir() + "spooldir/";
        case FAX_PATH_DATA_BEFORE151:
            return root + "data/";
        case FAX_PATH_DATA:
            return getLocalDataDir();
        case FAX_PATH_LOG:
            return personDir() + "log/";
        case FAX_PATH_BACKUP:
            return personDir() + "backup/";
        case FAX_PATH_LANG:
            return root + "bin/lang/";
        case FAX_PATH_GS:
            return root + "bin/gs/";
        case FAX_PATH_TEMP:
            return personDir() + "Tmp/";
        // Serves FAX_PATH_ROOT as well as unknown kinds.
        default:
            return root;
    }
}

std::string CFaxAppUtils::getLocalRootDir() {
    return GetAppPath(FAX_PATH_ROOT);
}
std::string CFaxAppUtils::getLocalRootShortDir() {
    return GetAppPath(FAX_PATH_ROOT_SHORT);
}
std::string CFaxAppUtils::getLocalBinDir() {
    return GetAppPath(FAX_PATH_BIN);
}
std::string CFaxAppUtils::getLocalSpoolDir() {
    return GetAppPath(FAX_PATH_SPOOL);
}
std::string CFaxAppUtils::getLocalDataDirBefore151() {
    return GetAppPath(FAX_PATH_DATA_BEFORE151);
}
std::string CFaxAppUtils::getLocalLogDir() {
    return GetAppPath(FAX_PATH_LOG);
}
std::string CFaxAppUtils::getLocalBackupDir() {
    return GetAppPath(FAX_PATH_BACKUP);
}
std::string CFaxAppUtils::getLocalLangDir() {
    return GetAppPath(FAX_PATH_LANG);
}
std::string CFaxAppUtils::getLocalGSDir() {
    return GetAppPath(FAX_PATH_GS);
}
std::string CFaxAppUtils::getLocalTempDir() {
    return GetAppPath(FAX_PATH_TEMP);
}

// ---- data and person directories ----

std::string CFaxAppUtils::getLocalDataDir() {
    const std::string title = fax::platform::loadString(fax::strid::APP_TITLE);
    const std::string docs = fax::platform::documentsDir();
    std::string base = "";  // where "FaxDesk" and the old title folder live
    if (docs.find('/') != std::string::npos)
        base = docs;
    const std::string oldDir = base + "/" + title + "/data";
    const std::string newDir = base + "/FaxDesk/data/";

    std::error_code ec;
    // The copy runs only while the new folder does not exist, so later calls leave the user's
    // newer data alone. An empty title is excluded because the old path would then not name an
    // application folder.
    if (!title.empty() && fs::is_directory(oldDir, ec) && !fs::exists(newDir, ec)) {
        const std::string parent = base + "/FaxDesk/";
        // The parent must exist before the copy: CopyDirectory puts the source inside an existing
        // target, so ".../data" lands at ".../FaxDesk/data". Without the parent, the contents
        // would be placed directly in "FaxDesk".
        fs::create_directories(parent, ec);
        CopyDirectory(oldDir, parent);
        // The old configuration names paths in the old folder; the new one names the new.
        CTextManage text;
        // This is the copied file under the new folder, not the one in the old folder.
        std::string oldConfig = newDir + "Person/orvex.xml";
        std::string content;
        if (text.ReadTextFile(oldConfig, content)) {
            // With a title of "Abc", "/Abc/data/x" in the text becomes "/FaxDesk/data/x".
            content = fax::text::replaceAll(content, "/" + title + "/data", "/FaxDesk/data");
            std::string newConfig = newDir + "Person/fax.xml";
            // A failed write loses nothing: the old folder stays as it was and the copy keeps
            // the old configuration under its old name; the client starts with its defaults.
            static_cast<void>(text.WriteTextFile(newConfig, content));
        }
    }
    return newDir;
}

std::string CFaxAppUtils::personDir() {
    return getLocalPersonDir(std::string());
}

std::string CFaxAppUtils::getLocalPersonDir(const std::string&) {
    {
        std::lock_guard guard(g_dirLock);
        if (!m_persondir.empty())
            return m_persondir;
    }
    // Computed without the lock, as this may copy a whole directory tree.
    const std::string dir = getLocalDataDir() + "Person/";
    std::lock_guard guard(g_dirLock);
    // Checked again because another thread may have stored a value in the meantime; the first one
    // stored wins, so all callers get the same directory.
    if (m_persondir.empty())
        m_persondir = dir;
    return m_persondir;
}

std::string CFaxAppUtils::getLocalPersonDirBefore151(const std::string& userName) {
    const std::string oldData = getLocalDataDirBefore151();
    const std::string file = oldData + "localUser.xml";
    std::error_code ec;
    if (!fs::exists(file, ec))
        return oldData + "Person/";

    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
        doc.reset();  // an unreadable list names no user
    // pugixml gives null nodes for missing elements and reading them gives defaults, so a broken
    // or empty list simply has a count of 0.
    const pugi::xml_node users = doc.document_element().child("LocalUsers");
    const int count = users.child("count").text().as_int(0);
    for (int i = 0; i < count; ++i) {
        // Entries are named config0, config1 and so on, up to count - 1.
        const pugi::xml_node config = users.child(("config" + std::to_string(i)).c_str());
        if (userName != config.child("username").text().get())
            continue;
        // Only an absolute folder is taken: an empty or relative one would put the person
        // directory at the file-system root or wherever the program happens to run.
        const std::string named = config.child("userfolder").text().get();
        if (named.empty() || named.front() != '/')
            continue;
        const std::string folder = withSlash(config.child("userfolder").text().get());
        fs::create_directories(folder, ec);
        std::lock_guard guard(g_dirLock);
        // Replaces even a value already computed, so the spool, log, backup and temp folders asked
        // for from now on lie under this one.
        m_persondir = folder;
        return folder;
    }
    // No usable entry: the number after the last listed one names the folder, for example
    // "Person3/" for a count of 3. The cached directory is left as it is.
    return oldData + "Person" + std::to_string(count) + "/";
}

std::string CFaxAppUtils::GetCurrentUserName() {
    return fax::platform::userName();
}

// ---- registry ----

void CFaxAppUtils::GetPathFormRegKey(const char*, const char*, char* output) {
    if (!output)
        return;
    // The size check in installRootValue limits this copy, NUL included, to 255 bytes, which the
    // caller's buffer must hold.
    if (auto value = installRootValue())
        std::memcpy(output, value->c_str(), value->size() + 1);
}

void CFaxAppUtils::WriteKeyRegister(RegRoot root, const std::string& subKey,
                                    const std::string& valueName, const std::string& text) {
    fax::platform::registry().setString(root, subKey, valueName, text.empty() ? " " : text);
}

// ---- version, waiting, mail ----

std::string CFaxAppUtils::GetCurrentFileVersion() {
    // The release date is the day this file was built ("Mmm dd yyyy"; reproducible builds set it
    // through SOURCE_DATE_EPOCH).
    static constexpr char kBuilt[] = __DATE__;
    static constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::string_view built(kBuilt);
    // Each name takes three letters, so the position divided by three is the month counted from 0:
    // "Mar" is at 6, giving 2 + 1 = 3.
    const int month = static_cast<int>(std::string_view(kMonths).find(built.substr(0, 3)) / 3) + 1;
    // __DATE__ pads a one-digit day with a blank, so the day is always at offset 4 and the year at
    // offset 7.
    const int day = fax::text::toInt(built.substr(4, 2));
    const int year = fax::text::toInt(built.substr(7));
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d\t(release date:%d.%d.%d)", FAX_VERSION_MAJOR,
                  FAX_VERSION_MINOR, FAX_VERSION_PATCH, FAX_VERSION_TWEAK, year, month, day);
    return buf;
}

void CFaxAppUtils::setSleepPump(SleepPump pump) {
    g_pump.store(pump);
}

void CFaxAppUtils::setSleepScale(int msPerSecond) {
    // A negative scale counts as 0, which makes each sleep end at once.
    g_msPerSecond.store(std::max(msPerSecond, 0));
}

bool CFaxAppUtils::sleep(int seconds) {
    using clock = std::chrono::steady_clock;
    // Widened to 64 bits before multiplying: 3000000 seconds at 1000 ms would overflow a 32-bit
    // int. The steady clock keeps changes of the system time from stretching or cutting the wait.
    const auto end = clock::now() + std::chrono::milliseconds(std::int64_t{std::max(seconds, 0)} *
                                                              g_msPerSecond.load());
    // Read once, so one wait uses the same pump throughout even if another is installed meanwhile.
    const SleepPump pump = g_pump.load();
    // The time is checked again on each pass because the pump may return before its slice is over.
    for (auto now = clock::now(); now < end; now = clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        // The cast drops fractions, so one is added: with 0.4 ms left the pump gets 1 rather than
        // 0 and the loop does not spin. The cap of 50 keeps slices short; 120 ms left gives 50.
        const int slice = static_cast<int>(std::min<long long>(left.count() + 1, 50));
        if (pump) {
            if (!pump(slice))
                return false;
        } else {
            std::this_thread::sleep_for(end - now);
        }
    }
    return true;
}

bool CFaxAppUtils::sendMailTo(const std::string&, const std::vector<std::string>& files) {
    if (files.empty())
        return false;
    bool noMailProgram = false;
    if (fax::platform::sendMail(files, &noMailProgram))
        return true;
    // The two causes get different messages: no mail program at all, or one that could not be run
    // with the files.
    fax::fail(noMailProgram ? fax::strid::NO_MAIL_PROGRAM : fax::strid::COMMAND_FAILED);
    return false;
}

// ---- small conversions ----

std::string CFaxAppUtils::GetIPString(std::uint32_t address) {
    char buf[16];
    // Each shift brings one byte down to the low end: 0xC0A80101 gives 192.168.1.1.
    std::snprintf(buf, sizeof buf, "%0u.%0u.%0u.%0u", (address >> 24) & 0xFFu,
                  (address >> 16) & 0xFFu, (address >> 8) & 0xFFu, address & 0xFFu);
    return buf;
}

std::uint32_t CFaxAppUtils::GetIPValue(const std::string& text) {
    return ntohl(inet_addr(text.c_str()));
}

int CFaxAppUtils::GetOSVersion() {
    return 2;
}

std::string CFaxAppUtils::UTF8ToString(const std::string& text) {
    return fax::platform::utf8ToCodePage(text, fax::platform::systemCodePage());
}

std::string CFaxAppUtils::StringToUTF8(const std::string& text) {
    return fax::platform::codePageToUtf8(text, fax::platform::systemCodePage());
}

void CFaxAppUtils::UpdateLang(const std::string&) {}
int CFaxAppUtils::GetAvailableLangs(std::vector<std::string>*) {
    return 0;
}
void CFaxAppUtils::SetLangModule(void*) {}

// ---- lists ----

bool CFaxAppUtils::convertStringToList(const std::string& text, char separator,
                                       std::vector<std::string>* list) {
    if (!list)
        return false;
    size_t start = 0;
    // "a;;b" split at ";" gives "a", "" and "b", and a separator at the end adds one more empty
    // item.
    for (;;) {
        const size_t end = text.find(separator, start);
        list->push_back(fax::text::trim(
            std::string_view(text).substr(start, end == std::string::npos ? end : end - start),
            fax::text::kSpaces));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

bool CFaxAppUtils::convertStringToList(const char* text, char separator,
                                       std::vector<std::string>* list) {
    // A null text counts as an empty one and so adds one empty item.
    return convertStringToList(std::string(text ? text : ""), separator, list);
}

bool CFaxAppUtils::convertStringToList(char* buffer, char separator,
                                       std::vector<std::string>* list) {
    // Unlike the const overload, a null buffer is refused here and the list stays unchanged.
    if (!list || !buffer)
        return false;
    char* piece = buffer;
    for (char* p = buffer;; ++p) {
        // Must be read before the NUL is written below; afterwards a separator would look like the
        // end of the text and the split would stop at the first piece.
        const bool atEnd = *p == '\0';
        if (atEnd || *p == separator) {
            *p = '\0';
            list->push_back(fax::text::trim(piece, fax::text::kSpaces));
            if (atEnd)
                break;
            piece = p + 1;
        }
    }
    return true;
}

std::string CFaxAppUtils::convertListToStr(const std::vector<std::string>* list, char separator,
                                           int maxLength) {
    std::string result;
    if (!list)
        return result;
    bool first = true;
    // Taken by value, so replacing separators does not change the caller's list.
    for (std::string item : *list) {
        std::replace(item.begin(), item.end(), separator, ' ');
        // With a limit of 8, "abc" (0+3+1) and "def" (3+3+1) fit, giving "abc,def"; a further "g"
        // makes 7+1+1 = 9 and ends the loop. Later items are not tried, even shorter ones. The
        // signed type makes a negative limit give an empty text.
        if (static_cast<long long>(result.size() + item.size()) + 1 > maxLength)
            break;
        if (!first)
            result += separator;
        result += item;
        first = false;
    }
    return result;
}

// ---- directory trees ----

bool CFaxAppUtils::RecursiveDeleteDir(const std::string& directory) {
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    if (ec)
        return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return false;
        const fs::path& path = it->path();
        // is_directory follows links, so the link test is needed to keep the recursion out of a
        // linked folder; the link itself is removed below.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            if (!RecursiveDeleteDir(path.string()))
                return false;
        }
        // Also removes the subdirectory just emptied. An entry that has vanished meanwhile makes
        // remove answer false and counts as a failure.
        if (!fs::remove(path, ec) || ec)
            return false;
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop, so the
    // error has to be reported here.
    return !ec;
}

void CFaxAppUtils::CopyDirectory(const std::string& source, const std::string& target) {
    std::error_code ec;
    fs::path from(source);
    if (!from.has_filename())
        from = from.parent_path();  // "dir/" names dir
    fs::path to(target);
    // Copying "a/data" to an existing "b" therefore writes "b/data", while a target that does not
    // exist becomes the copy itself.
    if (fs::is_directory(to, ec))
        to /= from.filename();
    if (fs::is_directory(from, ec)) {
        fs::create_directories(to, ec);
        // Links are copied as links, so nothing outside the tree is pulled in through them.
        fs::copy(from, to,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                     fs::copy_options::copy_symlinks,
                 ec);
    } else {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    }
}

// ---- time text ----

std::string CFaxAppUtils::getTime(std::int64_t time, const std::string& format) const {
    // Five is the number of values passed below. The check has to come first because the caller's
    // text is used directly as a printf format.
    if (!onlyIntConversions(format, 5))
        return std::string();
    // Since 0 stands for now, the first second of 1970 cannot be asked for.
    const std::time_t t = time ? static_cast<std::time_t>(time) : std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return std::string();
    char buf[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // tm_year counts from 1900 and tm_mon from 0. A format with fewer conversions just ignores the
    // remaining values.
    const int n = std::snprintf(buf, sizeof buf, format.c_str(), local.tm_year + 1900,
                                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
#pragma GCC diagnostic pop
    if (n < 0)
        return std::string();
    // The count leaves out the NUL, so a result of 512 or more was cut off. A wide field such as
    // "%600d" gets there and is formatted again in a buffer of the exact size.
    if (static_cast<size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out.data(), out.size(), format.c_str(), local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
#pragma GCC diagnostic pop
    // Drops the extra place that held the NUL.
    out.resize(static_cast<size_t>(n));
    return out;
}
