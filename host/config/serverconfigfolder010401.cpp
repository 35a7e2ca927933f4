/*
 * Reads an appliance's settings as text lines, spreads them over one general data object and one
 * object for each port, and sends them back key by key, closed by a submission. load() keeps the
 * lines in m_lines and routes each through m_targets; setConfigParam() fills the same objects from
 * raw keys and ends in save(). m_targets points at m_data and its ports, so both are reset and
 * rebuilt together. When the submission asks for a reboot, announceChange() may lead to
 * rebootServer(), which restarts and logs on again. doHandleFolder() dispatches these, the line
 * test, the address book transfers and the longer jobs.
 */
#include "host/config/serverconfigfolder010401.h"

#include <cstdio>
#include <filesystem>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxlibutils.h"
#include "common/textmanage.h"
#include "host/config/portconfigdata010401.h"
#include "ifaxconnectconfig.h"
#include "ifaxshell.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr int kRestartWaitSeconds = 6;
// Counts logons including the first: one after the first wait and 15 reopenings. With the wait
// that precedes the verdict this makes 17 waits of 6 seconds, about 102 seconds, before a restart
// counts as failed.
constexpr int kRestartAttempts = 16;
constexpr int kTestPollSeconds = 5;
// 59 polls of 5 seconds give a line test about 295 seconds, plus the time its transfers take.
constexpr int kTestPolls = 59;
// The line test log runs to a few hundred lines; one of many more is refused unread.
constexpr std::size_t kTestLogLines = 100000;

constexpr char kCommonBook[] = "FaxDialCommon.fad";
constexpr char kServerCommonBook[] = "/custom/FaxDialCommon.fad";
// The listing needs directory and name apart, the retrieval and the deletion need the whole path;
// the three constants must stay in agreement.
constexpr char kTestLogDirectory[] = "/tmp/";
constexpr char kTestLog[] = "test.log";
constexpr char kServerTestLog[] = "/tmp/test.log";

// Serves only to compare two clock settings as text, for example "2024.03.05 9:07:00". The hour
// has no leading zero, which does not matter as both sides are built here.
std::string timeText(const COleDateTime& date, const COleDateTime& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%4d.%02d.%02d %0d:%02d:%02d", date.GetYear(), date.GetMonth(),
                  date.GetDay(), time.GetHour(), time.GetMinute(), time.GetSecond());
    return text;
}

// A null target drops the report, so callers need no check when there is neither a progress window
// nor a shell.
void reportProgress(IFaxProgressUI* target, int current, const std::string& caption,
                    const std::string& text, int keepShown) {
    if (target != nullptr)
        target->onProgress(current, 0, caption, text, keepShown);
}

// The owner may write the file again (a read-only copy can be replaced).
void makeWritable(const std::filesystem::path& file) {
    // The error is dropped on purpose: a missing file, such as the backup before the first fetch,
    // is no failure here, and the file operation that needs the access reports its own result.
    std::error_code ec;
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::add, ec);
}

}  // namespace

// m_wait is shared by the restart, the line test and m_jobs; where it returns false in this class,
// the running operation stops and fails.
CServerConfigFolder010401::CServerConfigFolder010401(IFaxFolder* node,
                                                     CServerConnection* connection)
    : CServerDataFolder(node, TYPE_SERVER_CONFIG, connection, "config", "config"),
      m_data("g", connection->getConnectConfig()),
      m_wait([](int seconds) { return CFaxAppUtils::sleep(seconds); }),
      m_jobs(connection, m_wait) {
    setState(STATE_LEAF);
}

CServerConfigFolder010401::~CServerConfigFolder010401() {
    // The table holds bare pointers to m_data and its ports, so it is emptied before the data is
    // reset.
    m_targets.clear();
    m_data.reset(true);
}

// Without an account, a login or the configuration right the result is 0, so the settings action
// is not offered.
unsigned CServerConfigFolder010401::doGetAction() {
    IFaxConnectConfig* account = getConnectConfig();
    if (account == nullptr || !account->isLoggedIn())
        return 0;
    return account->hasRight(CONFIG_RIGHT) ? ACTION_SERVER_SETTINGS : 0;
}

int CServerConfigFolder010401::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                              void* data) {
    // The range test relies on LOAD and ABORT being the first and last of the sub-codes. A new one
    // outside that range would go to the base class unnoticed.
    if (action != ACTION_SERVER_SETTINGS || subCode < LOAD || subCode > ABORT)
        return CServerDataFolder::doHandleFolder(action, subCode, text, data);
    // The load gives its result through the data pointer as well.
    const bool needsData =
        subCode == LOAD || subCode == LINE_TEST || subCode == BACKUP || subCode == UPGRADE;
    // These cases cast and use the pointer, so null is refused once here, before any of them
    // reaches the connection.
    if (needsData && data == nullptr) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FOLDER_ARGUMENT,
                                     "");
        return 0;
    }
    switch (subCode) {
        case LOAD: {
            // The caller receives a pointer to m_data itself, not a copy: the next load or
            // setConfigParam() changes what it points to.
            auto** out = static_cast<IFaxHost::GLOBAL_PARAM**>(data);
            *out = load();
            return *out != nullptr ? 1 : 0;
        }
        case SAVE:
            return save() ? 1 : 0;
        case LINE_TEST:
            return runLineTest(static_cast<const std::string*>(data)) ? 1 : 0;
        case FETCH_BOOK:
            return getCommonBook() ? 1 : 0;
        case STORE_BOOK:
            return putCommonBook() ? 1 : 0;
        case BACKUP:
            return m_jobs.backup(*static_cast<IFaxHost::BACKUP_PARAM*>(data)) ? 1 : 0;
        case UPGRADE:
            return m_jobs.upgrade(*static_cast<IFaxHost::UPGRADE_PARAM*>(data)) ? 1 : 0;
        case CLIENT_UPDATE:
            // This generation keeps no offer of its own: the account's is used.
            return m_jobs.clientUpdate(getFaxShell(), [] { return std::optional<std::string>(); })
                       ? 1
                       : 0;
        case ABORT:
            return m_jobs.abort(text) ? 1 : 0;
        default:
            return CServerDataFolder::doHandleFolder(action, subCode, text, data);
    }
}

// With two fax ports and one IP port the table holds "g", "M0", "M1" and "x0". Ports are appended
// to m_data, so callers reset it first; otherwise the old ports would stay in the list and be
// saved as well.
void CServerConfigFolder010401::rebuildTargets() {
    m_targets.clear();
    m_targets["g"] = &m_data;
    IFaxConnectConfig* account = getConnectConfig();
    int faxPorts = 0;
    int ipPorts = 0;
    if (account != nullptr)
        account->getLineCounts(faxPorts, ipPorts);
    for (const auto& [letter, count] : {std::pair{"M", faxPorts}, std::pair{"x", ipPorts}}) {
        for (int i = 0; i < count; ++i) {
            const std::string prefix = letter + std::to_string(i);
            auto* port = new CPortConfigData010401(prefix, account);
            m_data.ports.push_back(port);
            m_targets[prefix] = port;
        }
    }
}

// The former settings are dropped before the appliance is asked, so after a null result m_data may
// be empty or partly filled.
IFaxHost::GLOBAL_PARAM* CServerConfigFolder010401::load() {
    m_targets.clear();
    m_data.reset(false);
    m_lines.clear();
    std::string text;
    {
        // The scope ends with this block: parsing works on the received text and does not hold the
        // logon.
        auto scope = logon(CServerConnection::LOGON_MAY_ASK);
        if (!scope->isOpen() || !sendCommandLines("SITE CONFIG", 200, 200, text, false))
            return nullptr;
    }
    // Lines lose CR at both ends; a line after one that ends with "\" continues that one.
    bool continued = false;
    std::size_t start = 0;
    // A text that ends in a line feed yields one more, empty line: for "a\n" start becomes 2,
    // equal to the size, and the loop runs once more. Such lines stay in m_lines and are skipped
    // when parsed.
    while (!text.empty() && start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && line.front() == '\r')
            line.erase(0, 1);
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (continued && !m_lines.empty())
            m_lines.back() += " " + line;
        else
            m_lines.push_back(line);
        // Taken from the newly read piece, so a chain of several continued lines joins into one.
        // The backslash itself stays in the joined text.
        continued = !line.empty() && line.back() == '\\';
    }

    rebuildTargets();
    for (const std::string& line : m_lines) {
        if (line.empty())
            continue;
        // The part before the first underscore names the target, the rest is key and value split
        // at a colon: "M0_Name:abc" sets key "Name" of port M0. Later underscores belong to the
        // key or value.
        const std::size_t underscore = line.find('_');
        std::string key;
        std::string value;
        if (underscore == std::string::npos ||
            !CFaxLibUtils::parseConfig(line.substr(underscore + 1), key, value, ':')) {
            // One malformed line fails the whole load, so that a partly understood configuration
            // is not handed out and saved back.
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, "invalid config", line);
            return nullptr;
        }
        const auto target = m_targets.find(line.substr(0, underscore));
        // A line for a target outside the table, such as "M4" when the account counts two fax
        // ports, is passed over without an error.
        if (target != m_targets.end())
            target->second->setKey(key, value);
    }
    // Tables are parsed only after every line was routed, as their keys may arrive in any order.
    if (!m_data.parseTables())
        return nullptr;
    for (IFaxHost::PORT_PARAM* port : m_data.ports)
        if (auto* data = dynamic_cast<IConfigData010401*>(port); data && !data->parseTables())
            return nullptr;
    return &m_data;
}

bool CServerConfigFolder010401::save() {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    // Tables are formatted back into keys before the keys are collected; in the other order edits
    // made to the tables would not be sent.
    if (!m_data.formatTables() || !m_data.collectKeys(keys, values))
        return false;
    for (IFaxHost::PORT_PARAM* port : m_data.ports) {
        auto* data = dynamic_cast<IConfigData010401*>(port);
        if (data && (!data->formatTables() || !data->collectKeys(keys, values)))
            return false;
    }
    // Every value is checked before anything is sent: a line break would end the command.
    std::vector<std::string> commands;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string quoted;
        if (!CServerConnection::quoteArgument(values[i], quoted)) {
            // The quoting error is set again with the key added, so that the message names the
            // setting at fault.
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                         FaxErrorHelper::getErrorMessage(), keys[i]);
            return false;
        }
        commands.push_back("SITE CONFIG " + keys[i] + " " + quoted);
    }
    std::string reply;
    {
        auto scope = logon(CServerConnection::LOGON_MAY_ASK);
        if (!scope->isOpen())
            return false;
        // A refused key does not stop the others: the submission decides.
        for (const std::string& command : commands)
            sendCommand(command, 200);
        if (!sendCommand("SITE CSUBMIT", 200, &reply))
            return false;
    }
    // Reached after the logon scope has closed, since a restart logs on for itself.
    return announceChange(reply.find("(require reboot)") != std::string::npos, m_data);
}

// True also when the user declines the restart or there is no shell to ask: the settings are
// already submitted by then. Only a restart that was begun can make the result false.
bool CServerConfigFolder010401::announceChange(bool restart, IFaxHost::GLOBAL_PARAM& settings) {
    IFaxShell* shell = getFaxShell();
    if (!restart) {
        if (shell != nullptr)
            shell->showMessage(
                fax::platform::loadString(fax::strid::SERVER_SETTINGS_CHANGED).c_str(), 0, MB_OK,
                -1);
        return true;
    }
    if (shell == nullptr ||
        shell->showMessage(fax::platform::loadString(fax::strid::RESTART_QUESTION).c_str(), 0,
                           MB_YESNO | MB_ICONQUESTION, -1) != IDYES)
        return true;
    const std::string host = settings.getEthIP();
    const int port = fax::text::toInt(settings.getControlPort());
    IFaxConnectConfig::ACCOUNT_DATA account;
    if (IFaxConnectConfig* config = getConnectConfig())
        config->getAccountData(account);
    // A save may have moved the appliance to another address or port. The account must then
    // follow, or the logon after the restart would look for it at the old place; an empty host and
    // port 0 leave the account alone.
    if (account.host != host || account.port != port)
        return rebootServer(nullptr, host, port);
    return rebootServer(nullptr, "", 0);
}

bool CServerConfigFolder010401::setConfigParam(std::vector<std::string>& targets,
                                               std::vector<std::string>& keys,
                                               std::vector<std::string>& values) {
    // Taken before the reset, which would lose the clock values to compare with.
    const std::string before = timeText(m_data.getServerDate(), m_data.getServerTime());
    m_targets.clear();
    m_data.reset(false);
    rebuildTargets();
    // The shortest of the three lists decides how many entries are used; entries with an unknown
    // target are skipped.
    for (std::size_t k = 0; k < targets.size() && k < keys.size() && k < values.size(); ++k) {
        const auto target = m_targets.find(targets[k]);
        if (target != m_targets.end())
            target->second->setKey(keys[k], values[k]);
    }
    if (!m_data.parseTables())
        return false;
    for (IFaxHost::PORT_PARAM* port : m_data.ports)
        if (auto* data = dynamic_cast<IConfigData010401*>(port); data && !data->parseTables())
            return false;
    if (timeText(m_data.getServerDate(), m_data.getServerTime()) != before)
        m_data.setTimeChanged(1);
    return save();
}

bool CServerConfigFolder010401::getConfigParam(std::vector<std::string>& lines) {
    // Appends the joined lines of the latest load and leaves what the caller's list already holds.
    lines.insert(lines.end(), m_lines.begin(), m_lines.end());
    return true;
}

bool CServerConfigFolder010401::rebootServer(IFaxProgressUI* progress, const std::string& newHost,
                                             int newPort) {
    // The account is changed only after the appliance accepted the command, so a refused restart
    // leaves the old address in force.
    if (!execute("SITE REBOOT SERVER", 200))
        return false;
    IFaxProgressUI* target = progress != nullptr ? progress : getFaxShell();
    std::string waitText = fax::platform::loadString(fax::strid::RESTARTING_SERVER);
    reportProgress(target, -1, fax::platform::loadString(fax::strid::RESTART_SERVER_CAPTION),
                   waitText, 0);

    IFaxConnectConfig* config = getConnectConfig();
    if (config != nullptr && (!newHost.empty() || newPort != 0)) {
        IFaxConnectConfig::ACCOUNT_DATA account;
        config->getAccountData(account);
        if (!newHost.empty())
            account.host = newHost;
        if (newPort != 0)
            account.port = newPort;
        config->setAccountData(account);
    }

    // The first wait comes before any logon, as one made at once could still reach the server that
    // is about to go down.
    if (!m_wait(kRestartWaitSeconds))
        return false;
    auto scope = logon(0);
    for (int failed = 0; !scope->isOpen();) {
        if (!m_wait(kRestartWaitSeconds))
            return false;
        if (++failed >= kRestartAttempts) {
            reportProgress(target, 0, "", fax::platform::loadString(fax::strid::RESTART_FAILED), 1);
            return false;
        }
        // Only a progress target given by the caller gets a growing row of dots; the shell sees
        // just the start and the outcome.
        if (progress != nullptr) {
            waitText += ".";
            reportProgress(progress, -1, "", waitText, 0);
        }
        scope->reopen();
    }
    reportProgress(target, 0, "", fax::platform::loadString(fax::strid::RESTART_DONE), 0);
    return true;
}

bool CServerConfigFolder010401::runLineTest(const std::string* localPath) {
    if (localPath == nullptr) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FOLDER_ARGUMENT,
                                     "");
        return false;
    }
    if (!execute("SITE TEST", 200))
        return false;
    for (int poll = 0; poll < kTestPolls; ++poll) {
        if (!m_wait(kTestPollSeconds))
            return false;
        // A log not there yet uses up a poll like an unfinished one does.
        if (!findFile(kTestLogDirectory, kTestLog))
            continue;
        if (!retrieveFile(kServerTestLog, *localPath, false,
                          CServerConnection::TEXT_DOWNLOAD_BYTES))
            return false;
        std::string path = *localPath;
        std::vector<std::string> lines;
        CTextManage text;
        if (!text.ReadTextFile(path, lines, kTestLogLines)) {
            // The mail password in a log refused unread is not left behind.
            std::error_code ec;
            std::filesystem::remove(path, ec);
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_REPLYERROR,
                                         fax::strid::SERVER_ERROR,
                                         "the line test log: " + text.GetErrorMessage());
            return false;
        }
        // An empty log ends the test as failed instead of waiting on; it also keeps lines.back()
        // below valid.
        if (lines.empty())
            return false;
        // The log lists the settings; the mail password stays on the appliance.
        for (std::string& line : lines)
            if (line.find("SMTPPASSWORD") != std::string::npos)
                line = "SMTPPASSWORD==**********";
        // Written before the end mark is looked for, so that the local copy of an unfinished log
        // is masked too. The next poll fetches the whole log again.
        if (!text.WriteTextFile(path, lines)) {
            // Nor is a log whose password could not be masked.
            std::error_code ec;
            std::filesystem::remove(path, ec);
            FaxErrorHelper::setException(
                FaxErrorHelper::FAX_FAILED,
                fax::platform::formatString(fax::strid::CANNOT_WRITE_FILE, {path}),
                text.GetErrorMessage());
            return false;
        }
        // Without one of these marks in its last line the log is still growing, and polling goes
        // on.
        if (lines.back() == "===fax test end" || lines.back().find("===GE[") != std::string::npos) {
            // Removed only once complete, so that the next test does not find this log and take it
            // for its own.
            deleteFile(kServerTestLog);
            return true;
        }
    }
    return false;
}

bool CServerConfigFolder010401::getCommonBook() {
    namespace fs = std::filesystem;
    const fs::path book = CFaxAppUtils::getLocalPersonDir("") + kCommonBook;
    // Only one earlier state is kept: each fetch that finds a local book overwrites
    // "FaxDialCommon.fad.bak".
    const fs::path kept = book.string() + ".bak";
    std::error_code ec;
    const bool hadBook = fs::exists(book, ec);
    if (hadBook) {
        // The copy of an earlier fetch may be read-only. Without a copy of this book the book
        // is not given up for the appliance's.
        makeWritable(kept);
        if (!fs::copy_file(book, kept, fs::copy_options::overwrite_existing, ec)) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::CANNOT_COPY_FILE,
                                         kept.string() + ": " + ec.message());
            return false;
        }
    }
    // The download replaces the book only once it arrived whole: a failed fetch leaves the
    // local book as it was.
    const bool fetched = retrieveFile(kServerCommonBook, book.string(), false);
    // Done after a failed fetch as well, where it touches the old book or, if there is none,
    // nothing.
    makeWritable(book);
    return fetched;
}

bool CServerConfigFolder010401::putCommonBook() {
    const std::string book = CFaxAppUtils::getLocalPersonDir("") + kCommonBook;
    // Opened and closed at once, just to learn whether the book can be read before the transfer
    // starts.
    if (std::FILE* file = std::fopen(book.c_str(), "rb")) {
        std::fclose(file);
    } else {
        FaxErrorHelper::setSystemException();
        return false;
    }
    std::string serverPath = kServerCommonBook;
    return storeFile(book, serverPath, true, nullptr);
}
