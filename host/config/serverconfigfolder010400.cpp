/*
 * Reads and writes an older appliance's settings by copying its files from /custom/ into a local
 * directory of the account, changing the copies and storing them back. loadAll empties the shared
 * m_data, fetches the files and fills m_data from them; saveAll copies the dialling values into
 * the ports and lets writeFiles check, rewrite and upload. A save works on the copies that a load
 * left behind, so a load has to come first. Maintenance jobs and the announcement of a change go
 * to the newer generation's folder, which is borrowed.
 */
#include "host/config/serverconfigfolder010400.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "host/config/olderfiles.h"
#include "host/config/portconfigdata.h"
#include "host/config/serverconfigfolder010401.h"
#include "ifaxconnectconfig.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

using namespace fax::config::older;

namespace {

constexpr char kCustom[] = "/custom/";
constexpr char kPortFilePrefix[] = "config.tty";

enum Plugin {
    SECURE_FAX = 0x1,
    PRINTING = 0x10,
    SCAN_SENDING = 0x20,
    LDAP = 0x40,
    EVENTS = 0x80,
    STORAGE = 0x100,
    MFP = 0x200,
};

}  // namespace

CServerConfigFolder010400::CServerConfigFolder010400(IFaxFolder* node,
                                                     CServerConnection* connection,
                                                     CServerConfigFolder010401* newer)
    : CServerDataFolder(node, TYPE_SERVER_CONFIG, connection, "config", "config"),
      m_data(connection->getConnectConfig()),
      m_newer(newer) {
    setState(STATE_LEAF);
}

CServerConfigFolder010400::~CServerConfigFolder010400() {
    m_data.clearPlugins();
    m_data.reset();
}

bool CServerConfigFolder010400::isUtf8() const {
    IFaxConnectConfig* account = getConnectConfig();
    return account != nullptr && account->hasFeature(IFaxConnectConfig::FEATURE_UTF8);
}

bool CServerConfigFolder010400::hasHfaxd() const {
    IFaxConnectConfig* account = getConnectConfig();
    return account != nullptr &&
           account->supportsFunction(IFaxConnectConfig::FUNCTION_HFAXD_SETTINGS);
}

bool CServerConfigFolder010400::reports(int plugin) const {
    IFaxConnectConfig* account = getConnectConfig();
    return account != nullptr && account->hasPlugin(plugin);
}

// Login "a_b" on host "fax1" with port 4559 gives "config-a%5Fb@fax1_4559/". Since '@' and '_'
// inside the parts are encoded, the ones that join the parts cannot be confused with them.
std::string CServerConfigFolder010400::localDirectory() const {
    IFaxConnectConfig::ACCOUNT_DATA account;
    if (IFaxConnectConfig* config = getConnectConfig())
        config->getAccountData(account);
    // Letters, digits, '.' and '-' stand for themselves, every other byte is "%XX": two
    // accounts never share a name, and no name leaves the directory.
    const auto encode = [](const std::string& text) {
        std::string out;
        // Bytes are taken as unsigned: a negative char would be widened and print as "%FFFFFFC3",
        // of which the four-byte buffer would keep only "%FF".
        for (const unsigned char c : text) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-') {
                out += static_cast<char>(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            }
        }
        return out;
    };
    std::string name = "config-" + encode(account.login) + "@" + encode(account.host) + "_" +
                       std::to_string(account.port);
    // Within the length of a file name: a long one is cut and told apart by a hash of the whole.
    constexpr std::size_t kMaxName = 200;
    if (name.size() > kMaxName) {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (const unsigned char c : name)
            hash = (hash ^ c) * 1099511628211ull;
        char tail[24];
        // The tail is '~' and 16 digits, 17 characters, so 183 characters of the name stay and the
        // result is exactly 200. Encoded text holds no '~', so a cut name cannot equal a short
        // one.
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
        name = name.substr(0, kMaxName - std::strlen(tail)) + tail;
    }
    return CFaxAppUtils::getLocalTempDir() + name + "/";
}

std::string CServerConfigFolder010400::localPath(const std::string& name) const {
    return localDirectory() + name;
}

unsigned CServerConfigFolder010400::doGetAction() {
    IFaxConnectConfig* account = getConnectConfig();
    if (account == nullptr || !account->isLoggedIn())
        return 0;
    return account->hasRight(CONFIG_RIGHT) ? ACTION_SERVER_SETTINGS : 0;
}

int CServerConfigFolder010400::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                              void* data) {
    if (action == ACTION_SERVER_SETTINGS && subCode == LOAD && data != nullptr) {
        // The caller gets a pointer to this folder's own data, not a copy; it is null when the
        // load failed.
        auto** out = static_cast<IFaxHost::GLOBAL_PARAM**>(data);
        *out = load();
        return *out != nullptr ? 1 : 0;
    }
    if (action == ACTION_SERVER_SETTINGS && subCode == SAVE)
        return save() ? 1 : 0;
    // Older appliances keep the client-update offer in fax.conf.
    if (action == ACTION_SERVER_SETTINGS && subCode == CLIENT_UPDATE) {
        // The offer is read from the appliance only outside another exchange: the node raises
        // the update from inside its login, where a transfer would disturb the session that
        // follows; the account's offer serves there. A server without fax.conf offers nothing
        // and leaves the last error as it was.
        const auto offer = [this]() -> std::optional<std::string> {
            // No value and an empty text differ: no value means that the appliance was not asked,
            // an empty text that it was asked and offers nothing.
            if (getConnection()->getNestingCount() > 0)
                return std::nullopt;
            std::string text;
            const long code = FaxErrorHelper::getErrNum();
            const std::string message = FaxErrorHelper::getErrorMessage();
            readUpdateSource(text);
            FaxErrorHelper::setException(code, message, "");
            return text;
        };
        return m_newer->maintenance().clientUpdate(getFaxShell(), offer) ? 1 : 0;
    }
    // The line test, the address-book transfers and the other maintenance jobs are the same
    // procedures for both generations, as are the refusals (a missing argument, other actions).
    return m_newer->handleFolder(action, subCode, text, data);
}

IFaxHost::GLOBAL_PARAM* CServerConfigFolder010400::load() {
    return loadAll() ? &m_data : nullptr;
}

bool CServerConfigFolder010400::save() {
    return saveAll();
}

bool CServerConfigFolder010400::setConfigParam(std::vector<std::string>&, std::vector<std::string>&,
                                               std::vector<std::string>&) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "not support",
                                 "server version must >= 010401");
    return false;
}

bool CServerConfigFolder010400::getConfigParam(std::vector<std::string>&) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "not support",
                                 "server version must >= 010401");
    return false;
}

bool CServerConfigFolder010400::fetch(const std::string& name) {
    std::error_code ec;
    std::filesystem::create_directories(localDirectory(), ec);
    return retrieveFile(kCustom + name, localPath(name), false);
}

// The order matters: config and hfaxd.conf are fetched in the first loop, and the table readers
// further down parse those local copies without fetching again. A step that fails ends the load
// with m_data partly filled, and load() then hands out null.
bool CServerConfigFolder010400::loadAll() {
    // reset() leaves the plug-in tables alone, so both calls are needed; otherwise a second load
    // would append the same printers and stores to the first ones.
    m_data.clearPlugins();
    m_data.reset();
    const bool utf8 = isUtf8();
    const bool hfaxd = hasHfaxd();
    const std::string config = localPath(kFileNames[CONFIG]);
    const std::string hfaxdConf = localPath(kFileNames[HFAXD_CONF]);
    for (int file : {CONFIG, FAX_CONF, HFAXD_CONF}) {
        if (file == HFAXD_CONF && !hfaxd)
            continue;
        if (!fetch(kFileNames[file]))
            return false;
        m_data.loadKeyFile(file, localPath(kFileNames[file]), kSeparators[file], utf8);
    }
    readServerTime();

    std::vector<std::string> names;
    if (!listFileNames("FileFmt %f", "/custom", "", names))
        return false;
    std::vector<std::string> portFiles;
    if (!portFileNames(names, portFiles))
        return false;
    IFaxConnectConfig* account = getConnectConfig();
    const std::string directory = localDirectory();
    for (const std::string& name : portFiles) {
        if (!fetch(name))
            return false;
        // Until release() the port belongs to this function and is deleted on the error return;
        // afterwards m_data owns it.
        auto port = std::make_unique<CPortConfigData>(account);
        if (!port->load(directory, name, utf8)) {
            FaxErrorHelper::setException(
                FaxErrorHelper::FAX_FAILED,
                fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {directory + name}), "");
            return false;
        }
        m_data.ports.push_back(port.release());
    }

    if (reports(SECURE_FAX)) {
        if (!fetch("passctrls"))
            return false;
        m_data.loadPassRules(localPath("passctrls"), utf8);
    }
    if (reports(PRINTING)) {
        // The printers stand in config, which is already here, but their rules are a file of their
        // own and need a fetch.
        m_data.loadPrinters(config, utf8);
        if (!fetch("printctrls"))
            return false;
        m_data.loadPrintRules(localPath("printctrls"), utf8);
    }
    if (reports(STORAGE))
        m_data.loadStores(config, utf8);
    if (reports(MFP) && hfaxd)
        m_data.loadMfpDevices(hfaxdConf, utf8);
    if (reports(EVENTS))
        m_data.loadEventOutputs(config, utf8);
    m_data.loadSwitchTimes(config, utf8);
    if (reports(SCAN_SENDING))
        m_data.loadScanSpeedDials(config, utf8);
    if (reports(LDAP) && hfaxd)
        m_data.loadLdapMappings(hfaxdConf, utf8);
    if (!fetch("recvctrls"))
        return false;
    m_data.loadRecvRules(localPath("recvctrls"), account);
    if (!fetch("destctrls"))
        return false;
    m_data.loadDestRules(localPath("destctrls"), account);
    return true;
}

bool CServerConfigFolder010400::portFileNames(const std::vector<std::string>& listing,
                                              std::vector<std::string>& ports) {
    ports.clear();
    for (const std::string& name : listing) {
        // "config.ttyS0" is a port file; "config" and a bare "config.tty" are not.
        if (!name.starts_with(kPortFilePrefix) || name == kPortFilePrefix)
            continue;
        // The name becomes a local path: a plain name only.
        std::string path;
        // The path made here is thrown away; only the verdict counts, and one refused name fails
        // the whole load rather than leaving out a port.
        if (!CServerConnection::localTargetPath("", name, path))
            return false;
        ports.push_back(name);
    }
    return true;
}

bool CServerConfigFolder010400::saveAll() {
    // Each port has its own copy of the dialling keys, so the global values are written into the
    // ports before writeFiles saves them. One value goes by two names: PHONELEN in the global
    // texts, InternalDigit in the ports.
    for (IFaxHost::PORT_PARAM* record : m_data.ports) {
        auto* port = dynamic_cast<CPortConfigData*>(record);
        if (port == nullptr)
            continue;
        for (const char* key : {"CountryCode", "AreaCode", "LongDistancePrefix",
                                "InternationalPrefix", "AreaDistCode"})
            port->setText(key, m_data.getText(key));
        port->setText("InternalDigit", m_data.getText("PHONELEN"));
    }
    bool changed = false;
    bool restart = false;
    if (!writeFiles(m_data.getTimeChanged(), changed, restart))
        return false;
    // Only changes in the key files and the port files raise `changed`; without it the save
    // succeeds with no announcement, even though rule files were uploaded.
    return !changed || m_newer->announceChange(restart, m_data);
}

// Checks come first, then the key files, rule files, ports, table lines and last the time. Uploads
// are not undone, so a failure partway leaves the appliance with the files sent up to then.
bool CServerConfigFolder010400::writeFiles(int timeChanged, bool& changed, bool& restart) {
    const bool utf8 = isUtf8();
    const bool hfaxd = hasHfaxd();
    IFaxConnectConfig* account = getConnectConfig();

    // Nothing is written while a value could break out of its line.
    if (!m_data.checkValues())
        return false;
    for (IFaxHost::PORT_PARAM* record : m_data.ports)
        if (auto* port = dynamic_cast<CPortConfigData*>(record); port && !port->checkValues())
            return false;
    // Nor while a copy that the save rewrites cannot be read: it would go to the appliance
    // without its lines.
    std::vector<std::string> copies = {localPath(kFileNames[CONFIG]),
                                       localPath(kFileNames[FAX_CONF]), localPath("destctrls"),
                                       localPath("recvctrls")};
    if (hfaxd)
        copies.push_back(localPath(kFileNames[HFAXD_CONF]));
    if (reports(SECURE_FAX))
        copies.push_back(localPath("passctrls"));
    if (reports(PRINTING))
        copies.push_back(localPath("printctrls"));
    for (IFaxHost::PORT_PARAM* record : m_data.ports)
        if (auto* port = dynamic_cast<CPortConfigData*>(record))
            copies.push_back(port->getPath());
    std::vector<FileLine> lines;
    for (const std::string& copy : copies)
        if (!readCopy(copy, utf8, lines))
            return false;

    const std::string config = localPath(kFileNames[CONFIG]);
    const std::string hfaxdConf = localPath(kFileNames[HFAXD_CONF]);
    // saveKeyFile leaves out the table lines that this save writes afresh, so the appenders
    // further down must run after it and once each: before it their lines would be dropped, twice
    // they would be doubled.
    for (int file : {CONFIG, FAX_CONF, HFAXD_CONF}) {
        if (file == HFAXD_CONF && !hfaxd)
            continue;
        bool fileChanged = false;
        if (!m_data.saveKeyFile(file, localPath(kFileNames[file]), kSeparators[file], utf8,
                                fileChanged, restart))
            return false;
        if (fileChanged) {
            changed = true;
            if (!uploadCustomFile(kFileNames[file]))
                return false;
        }
    }

    // Both rule files are rewritten before either is sent, and they go up on every save, changed
    // or not.
    if (!m_data.saveDestRules(localPath("destctrls"), account) ||
        !m_data.saveRecvRules(localPath("recvctrls"), account) || !uploadCustomFile("destctrls") ||
        !uploadCustomFile("recvctrls"))
        return false;
    if (reports(SECURE_FAX) &&
        (!m_data.savePassRules(localPath("passctrls"), utf8) || !uploadCustomFile("passctrls")))
        return false;

    for (IFaxHost::PORT_PARAM* record : m_data.ports) {
        auto* port = dynamic_cast<CPortConfigData*>(record);
        if (port == nullptr)
            continue;
        bool portChanged = false;
        if (!port->save(utf8, portChanged, restart))
            return false;
        if (portChanged) {
            changed = true;
            if (!uploadCustomFile(port->getFileName()))
                return false;
        }
    }

    // config can go up several times: with a changed key and printing, storage, scan sending and
    // events all reported, the uploads in this function add up to six. Each sends the copy as far
    // as it has grown, and the last one is complete.
    if (reports(PRINTING) &&
        (!m_data.savePrintRules(localPath("printctrls"), utf8) || !uploadCustomFile("printctrls") ||
         !m_data.appendPrinters(config, utf8) || !uploadCustomFile(kFileNames[CONFIG])))
        return false;
    if (reports(STORAGE) &&
        (!m_data.appendStores(config, utf8) || !uploadCustomFile(kFileNames[CONFIG])))
        return false;
    // These lines have no upload of their own; the unconditional one of config a few lines below
    // carries them.
    if (!m_data.appendRecvRejectTimes(config, utf8) || !m_data.appendSendControlTimes(config, utf8))
        return false;
    if (reports(MFP) && hfaxd &&
        (!m_data.appendMfpDevices(hfaxdConf, utf8) || !uploadCustomFile(kFileNames[HFAXD_CONF])))
        return false;
    // Has to run whatever the plug-ins are: with none reported and no key changed it is the only
    // upload of config in the save.
    if (!uploadCustomFile(kFileNames[CONFIG]))
        return false;
    if (reports(LDAP) && hfaxd &&
        (!m_data.appendLdapMappings(hfaxdConf, utf8) || !uploadCustomFile(kFileNames[HFAXD_CONF])))
        return false;
    if (reports(SCAN_SENDING) &&
        (!m_data.appendScanSpeedDials(config, utf8) || !uploadCustomFile(kFileNames[CONFIG])))
        return false;
    if (reports(EVENTS) &&
        (!m_data.appendEventOutputs(config, utf8) || !uploadCustomFile(kFileNames[CONFIG])))
        return false;
    // Only the value 1 sets the appliance's clock; this comes last, so a file that fails leaves
    // the clock alone.
    return timeChanged == 1 ? writeServerTime() : true;
}

bool CServerConfigFolder010400::uploadCustomFile(const std::string& name) {
    const std::string local = localPath(name);
    std::error_code ec;
    // A copy that is not there counts as sent, so the save goes on without it.
    if (!std::filesystem::exists(local, ec))
        return true;
    std::string serverPath = kCustom + name;
    return storeFile(local, serverPath, true, nullptr);
}

void CServerConfigFolder010400::readServerTime() {
    std::string reply;
    if (!execute("SITE TIME", 200, &reply))
        return;
    reply = fax::text::trim(reply);
    // A date such as "2024.03.07 09:05:00" has its dots turned into dashes before the conversion;
    // a reply with no dot after its first character is taken as no date and leaves the date and
    // time as they are.
    if (reply.find('.', 1) == std::string::npos)
        return;
    std::replace(reply.begin(), reply.end(), '.', '-');
    COleDateTime time;
    if (!time.ParseDateTime(reply))
        return;
    // Both hold the full value; writeServerTime takes the day from one and the time of day from
    // the other, so each can be changed alone.
    m_data.setServerDate(time);
    m_data.setServerTime(time);
}

bool CServerConfigFolder010400::writeServerTime() {
    const COleDateTime date = m_data.getServerDate();
    const COleDateTime time = m_data.getServerTime();
    char command[96];
    // The numbers go out unpadded and separated by spaces: 7 March 2024, 9:05:00 becomes "SITE
    // TIME 2024 3 7 9 5 0".
    std::snprintf(command, sizeof command, "SITE TIME %d %d %d %d %d %d", date.GetYear(),
                  date.GetMonth(), date.GetDay(), time.GetHour(), time.GetMinute(),
                  time.GetSecond());
    std::string reply;
    if (execute(command, 200, &reply))
        return true;
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::SERVER_TIME_NOT_SET,
                                 reply);
    return false;
}

void CServerConfigFolder010400::readUpdateSource(std::string& text) {
    if (!fetch(kFileNames[FAX_CONF]))
        return;
    // The values pass through m_data, so the fax.conf texts held there are replaced by the
    // appliance's.
    m_data.loadKeyFile(FAX_CONF, localPath(kFileNames[FAX_CONF]), kSeparators[FAX_CONF], isUtf8());
    const std::string version = fax::text::trim(m_data.getUpdateVersion());
    const std::string server = fax::text::trim(m_data.getUpdateFtp());
    const std::string file = fax::text::trim(m_data.getUpdateFile());
    // `text` stays as it was unless all three parts hold more than white space; "2", "host" and
    // "setup" give "2-host-setup".
    if (version.empty() || server.empty() || file.empty())
        return;
    text = m_data.getUpdateVersion() + "-" + m_data.getUpdateFtp() + "-" + m_data.getUpdateFile();
}
