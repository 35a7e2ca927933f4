/*
 * Keeps one account on a fax server together with what the client has learned about that server
 * and the user's rights. The record comes from an XML element or from the caller; onServerReply
 * then updates it and the status object from the server's answers, and the feature, right and
 * version queries read both. Public methods that touch changing data take the settings lock, while
 * helpers such as rightIn and storeRights rely on the caller for it. Listeners and message boxes
 * are called after the lock is released, so they cannot block other threads that need the
 * settings.
 */
#include "settings/faxconnectconfig.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/faxapputils.h"
#include "framework.h"
#include "platform/text.h"
#include "resources/stringids.h"
#include "settings/passwordscrambler.h"
#include "settings/settingsenv.h"

using namespace fax::settings;
using namespace fax::text;

namespace {

using Record = CFaxConnectConfig::ACCOUNT_RECORD;

using AccountTextKey = CFaxSettingsBaseClass::TextKey<Record>;
using AccountIntKey = CFaxSettingsBaseClass::IntKey<Record>;

// load and save share these tables, so a field missing here is not kept between runs. The plain
// password and the remember flag are left out on purpose of the format: applyPassword derives both
// from "PassWord".
const AccountTextKey kAccountTextKeys[] = {
    {&Record::host, "Hostname", ""},
    {&Record::hostDisplayName, "HostDisplayName", ""},
    {&Record::login, "Login", ""},
    {&Record::displayName, "DisplayName", ""},
    {&Record::mailAddress, "MailAddr", ""},
    {&Record::extension, "Extension", ""},
    {&Record::storedPassword, "PassWord", ""},
    {&Record::serverName, "ServerName", ""},
    {&Record::serverMac, "ServerMac", ""},
    {&Record::compatibility, "SrvCompatibility", ""},
    {&Record::rights, "user_roles", ""},
    {&Record::groups, "user_groups", ""},
    {&Record::departmentIds, "user_samedepartids", ""},
    {&Record::departmentNames, "user_samedepartnames", ""},
};
const AccountIntKey kAccountIntKeys[] = {
    {&Record::port, "Port", 4559},           {&Record::userId, "user_uid", 60002},
    {&Record::companyId, "user_cid", 60002}, {&Record::groupId, "user_gid", 60002},
    {&Record::roleId, "user_rid", 60002},
};

// User, department and unit: every scope below global.
constexpr int kBelowGlobal = IFaxConnectConfig::SCOPE_USER | IFaxConnectConfig::SCOPE_DEPARTMENT |
                             IFaxConnectConfig::SCOPE_UNIT;

// The commas on both sides make the search exact: scope 1 and right 5 give ",1-5,", which is not
// found in ",1-52," or ",11-5,". The rights text therefore has to begin and end with a comma.
std::string token(int scope, int right) {
    return "," + std::to_string(scope) + "-" + std::to_string(right) + ",";
}

}  // namespace

CFaxConnectConfig::CFaxConnectConfig(CXmlNodePtr element, IFaxShell* shell,
                                     IFaxSettingsHelper* helper, const ACCOUNT_DATA* data)
    : CFaxSettingsBaseClass(std::move(element)),
      m_shell(shell),
      m_helper(helper),
      m_data(std::make_unique<ACCOUNT_RECORD>()),
      m_status(std::make_unique<CServerStatusInfo>()) {
    // With data the record is filled from the caller and the element is not read. Without it the
    // record comes from the element, and only then can there be a compatibility text to parse
    // below.
    if (data) {
        m_data->login = data->login;
        m_data->password = data->password;
        m_data->host = data->host;
        m_data->hostDisplayName = data->hostDisplayName;
        m_data->port = data->port;
        m_data->remember = data->remember ? 1 : 0;
    } else {
        load();
    }
    // Zero is replaced by the same port that the key table uses as its default.
    if (m_data->port == 0)
        m_data->port = 4559;
    applyPassword();
    if (!data)
        parseCompatibility();
}

CFaxConnectConfig::~CFaxConnectConfig() = default;

// A stored password implies remember and is turned back into the plain one. A plain password with
// remember set is scrambled for storage. In the remaining cases remember becomes 0: an empty
// password cannot be remembered, and one given without the flag stays in memory only.
void CFaxConnectConfig::applyPassword() {
    if (!m_data->storedPassword.empty()) {
        m_data->remember = 1;
        m_data->password = unscramblePassword(m_data->storedPassword, passwordKey());
    } else if (!m_data->password.empty() && m_data->remember) {
        m_data->storedPassword = scramblePassword(m_data->password, passwordKey());
    } else {
        m_data->remember = 0;
    }
}

void CFaxConnectConfig::load() {
    loadKeys(*m_data, kAccountTextKeys, kAccountIntKeys);
}

void CFaxConnectConfig::save() {
    saveKeys(*m_data, kAccountTextKeys, kAccountIntKeys);
}

bool CFaxConnectConfig::isValid() const {
    return !trim(m_data->login, kSpaces).empty() && !trim(m_data->host, kSpaces).empty();
}

// The helper saves every section, which leads back to this object's save. Callers hold the lock
// while this happens. Without a helper the change stays in memory.
void CFaxConnectConfig::saveAll() {
    if (m_helper)
        m_helper->saveAll(true);
}

void CFaxConnectConfig::setStatusListener(IStatusListener* listener) {
    auto lock = lockSettings();
    m_listener = listener;
}

void CFaxConnectConfig::getAccountData(ACCOUNT_DATA& data) {
    auto lock = lockSettings();
    data.host = m_data->host;
    data.hostDisplayName = m_data->hostDisplayName;
    data.login = m_data->login;
    data.password = m_data->password;
    data.port = m_data->port;
    data.remember = m_data->remember != 0;
}

bool CFaxConnectConfig::setAccountData(ACCOUNT_DATA data) {
    IStatusListener* listener = nullptr;
    {
        auto lock = lockSettings();
        data.host = trim(data.host, kSpaces);
        data.login = trim(data.login, kSpaces);
        data.password = trim(data.password, kSpaces);
        // The comparison has to come before the record is overwritten. Letter case does not count,
        // so "FAX1" in place of "fax1" is no change and keeps the compatibility text learned from
        // the server.
        const bool changed =
            !equalsNoCase(data.host, m_data->host) || !equalsNoCase(data.login, m_data->login);
        m_data->host = data.host;
        m_data->port = data.port;
        m_data->login = data.login;
        m_data->hostDisplayName = data.hostDisplayName;
        m_data->password = data.password;
        m_data->remember = data.remember ? 1 : 0;
        m_data->storedPassword =
            data.remember ? scramblePassword(data.password, passwordKey()) : std::string();
        if (changed)
            m_data->compatibility.clear();
        saveAll();
        if (m_listener) {
            m_state = 0;
            listener = m_listener;
        }
    }
    // The listener was copied under the lock and is called without it, so it may wait for another
    // thread that needs the settings.
    if (listener)
        listener->accountChanged();
    return true;
}

std::string CFaxConnectConfig::getHostName() {
    auto lock = lockSettings();
    return m_data->host;
}

std::string CFaxConnectConfig::getHostDisplayName() {
    auto lock = lockSettings();
    return m_data->hostDisplayName;
}

std::string CFaxConnectConfig::getLogin() {
    auto lock = lockSettings();
    return m_data->login;
}

int CFaxConnectConfig::getUserId() {
    auto lock = lockSettings();
    return m_data->userId;
}

std::string CFaxConnectConfig::getDisplayName() {
    auto lock = lockSettings();
    // The trimmed name is written back to the record, so even this getter needs the lock. A name
    // of spaces only falls back to the login.
    m_data->displayName = trim(m_data->displayName, kSpaces);
    return m_data->displayName.empty() ? m_data->login : m_data->displayName;
}

std::string CFaxConnectConfig::getMailAddress() {
    auto lock = lockSettings();
    return m_data->mailAddress;
}

bool CFaxConnectConfig::setUserInfo(const IFaxUser::USER_DATA* user, int companyId,
                                    const std::string& groups, const std::string& departmentIds,
                                    const std::string& departmentNames) {
    auto lock = lockSettings();
    // Without a user the personal fields keep their values, while the company, groups and
    // departments below are replaced in either case.
    if (user) {
        m_data->userId = user->id;
        m_data->groupId = user->parentId;
        m_data->roleId = toInt(user->detail);
        m_data->displayName = user->displayName;
        m_data->mailAddress = user->email;
        m_data->extension = user->extension;
    }
    m_data->companyId = companyId;
    m_data->groups = groups;
    m_data->departmentIds = departmentIds;
    m_data->departmentNames = departmentNames;
    saveAll();
    return true;
}

// State 0 is unknown and values above 1 are logged in. Setting the current state again notifies
// nobody; a change from 0 to 1 does, and passes false. The call uses the parameter, as m_state may
// change once the lock is gone.
void CFaxConnectConfig::setState(int state) {
    IStatusListener* listener = nullptr;
    {
        auto lock = lockSettings();
        if (state == m_state)
            return;
        m_state = state;
        listener = m_listener;
    }
    if (listener)
        listener->stateChanged(state > 1);
}

bool CFaxConnectConfig::isStateUnknown() {
    auto lock = lockSettings();
    return m_state == 0;
}

// The unknown state 0 counts as logged out too, so this and isStateUnknown can both be true.
bool CFaxConnectConfig::isLoggedOut() {
    auto lock = lockSettings();
    return m_state < 2;
}

bool CFaxConnectConfig::isLoggedIn() {
    auto lock = lockSettings();
    return m_state > 1;
}

std::string CFaxConnectConfig::getServerMac() {
    auto lock = lockSettings();
    return m_data->serverMac;
}

// Splits "model:server:client", so "X:10300:10200" gives model X, server version 10300 and
// required client version 10200. With fewer than three parts the earlier values stay and are
// passed to the status object again.
void CFaxConnectConfig::parseCompatibility() {
    m_data->compatibility = trim(m_data->compatibility, kSpaces);
    if (m_data->compatibility.empty())
        return;
    std::string model, server, client;
    const ScanResult r =
        scanText(m_data->compatibility, "%[^:]:%[^:]:%s", {&model, &server, &client});
    if (r.count == 3) {
        m_data->requiredClientVersion = toInt(client);
        m_data->serverVersion = toInt(server);
        m_data->model = model;
    }
    m_status->setServerIdentity(m_data->model, m_data->serverVersion,
                                m_data->requiredClientVersion);
}

bool CFaxConnectConfig::storeRights(const std::string& rights) {
    // The comparison must precede the assignment, or a change would never be seen. The result
    // decides whether the rights listener is called.
    const bool changed = rights != m_data->rights;
    m_data->rights = rights.substr(0, 64 * 1024);
    saveAll();
    return changed;
}

void CFaxConnectConfig::onServerReply(int kind, const std::string& text) {
    IStatusListener* rightsListener = nullptr;
    bool loggedIn = false;
    bool diskFull = false;
    {
        auto lock = lockSettings();
        switch (kind) {
            case REPLY_GREETING: {
                std::string greeting = text;
                // A scan set such as "%[^]]" needs at least one character, so an empty "[]" would
                // stop the scan at that field. It becomes "[c]", and stepping on by 3 skips the
                // text just inserted.
                for (std::size_t p = greeting.find("[]"); p != std::string::npos;
                     p = greeting.find("[]", p + 3))
                    greeting.replace(p, 2, "[c]");
                std::string part[8];
                const ScanResult r = scanText(
                    greeting,
                    "%*[^[][%[^]]] model [%[^]]] srvver [%[^]]] cliver [%[^]]] clitftp [%[^]]] "
                    "srvtype [%[^]]] authtype [%[^]]] srvinfo [%[^]]]",
                    {&part[0], &part[1], &part[2], &part[3], &part[4], &part[5], &part[6],
                     &part[7]});
                // Seven fields are enough because srvinfo, the eighth, may be absent. srvtype is
                // not used, but it has to be scanned to reach the fields behind it.
                if (r.count >= 7) {
                    m_data->serverMac = part[0];
                    m_data->serverVersion = toInt(part[2]);
                    m_data->requiredClientVersion = toInt(part[3]);
                    m_data->model = part[1];
                    // The text is rebuilt in the form parseCompatibility splits, which also hands
                    // the values to the status object. This form is what the account file keeps.
                    m_data->compatibility = part[1] + ":" + part[2] + ":" + part[3];
                    parseCompatibility();
                    m_data->clientUpdate = part[4];
                    m_data->authType = part[6];
                    m_data->serverInfo = part[7];
                } else {
                    // A greeting with just the first bracketed field still supplies the server
                    // MAC; other incomplete greetings clear it.
                    m_data->serverMac = r.count == 1 ? part[0] : std::string();
                    m_data->serverVersion = 0;
                    m_data->requiredClientVersion = 0;
                    m_data->model.clear();
                    m_data->compatibility.clear();
                    m_data->clientUpdate.clear();
                    m_data->authType = "local";
                }
                saveAll();
                break;
            }
            case REPLY_SERVER_MAC:
                m_data->serverMac = text.substr(0, kMaxScanField);
                saveAll();
                break;
            case REPLY_LOGIN:
                // Rights are read from a login reply only from version 10300 on, so a greeting, a
                // version reply or a saved compatibility text must have set the version before.
                if (m_data->serverVersion >= 10300) {
                    std::string rights;
                    if (scanText(text, "%*[^[][%[^]]", {&rights}).count == 1 && storeRights(rights))
                        rightsListener = m_listener;
                }
                break;
            case REPLY_ADMIN:
                // Only this exact sentence gives the administrator's rights; other texts give the
                // user's. The login counts as done in both cases.
                if (storeRights(text == "Administrative privileges established." ? kAdminRights
                                                                                 : kUserRights))
                    rightsListener = m_listener;
                loggedIn = true;
                break;
            case REPLY_SERVER_VERSION:
                m_data->serverVersion = toInt(text);
                saveAll();
                break;
            case REPLY_COMPATIBILITY:
                m_data->compatibility = text.substr(0, kMaxScanField);
                parseCompatibility();
                saveAll();
                break;
            case REPLY_STATUS:
                m_status->parseStatus(text);
                diskFull = m_status->diskPercent >= 81;
                break;
            // The client update and the authentication type are not in the key tables, so these
            // two cases need no save.
            case REPLY_CLIENT_UPDATE:
                m_data->clientUpdate = text.substr(0, kMaxScanField);
                break;
            case REPLY_AUTH_TYPE:
                m_data->authType = text.substr(0, kMaxScanField);
                break;
            default:
                break;
        }
    }
    // Rights are announced before the login state, so a listener that reacts to the login already
    // finds the new rights. setState takes the lock itself.
    if (rightsListener)
        rightsListener->rightsChanged();
    if (loggedIn)
        setState(2);
    if (diskFull)
        showMessage(m_shell, loadString(fax::strid::SERVER_DISK_FULL), 10, 0);
}

bool CFaxConnectConfig::hasFeature(unsigned id) {
    auto lock = lockSettings();
    // Versions are plain numbers such as 10308. An unknown version is 0 and counts as older than
    // 10300, so the features of old servers are on until a version is known.
    const int v = m_data->serverVersion;
    switch (id) {
        case FEATURE_ALWAYS:
            return true;
        case FEATURE_NO_SERVER_MAC:
            return m_data->serverMac.empty();
        case FEATURE_ADMIN_COMMAND:
        case FEATURE_SITE_VERSION:
        case FEATURE_TIME_ZONE:
        case FEATURE_BINARY_MODE:
        case FEATURE_UPDATE_OFFER_ON_SERVER:
            return v < 10300;
        case FEATURE_SITE_COMPATIBILITY:
            return v >= 10200 && v < 10300;
        case FEATURE_SINCE_010308:
            return v >= 10308;
        case FEATURE_SEVERAL_PORTS:
            // The two port counts are added, so one port of each kind is already enough.
            return v >= 10308 && m_status->firstPorts + m_status->secondPorts > 1;
        case FEATURE_UTF8:
            return v >= 10400;
        case FEATURE_SINCE_010312:
            return v >= 10312;
        case FEATURE_LOCAL_USERS:
            return m_data->authType == "local" || m_data->authType.empty();
        default:
            return false;
    }
}

// Unlike hasFeature, this can show a message. At 70 percent disk use the space test passes; at 71
// it leaves the switch, and the message appears after the lock is released.
bool CFaxConnectConfig::supportsFunction(unsigned id) {
    bool full = false;
    {
        auto lock = lockSettings();
        const int v = m_data->serverVersion;
        // Ids 3, 4, 5 and 11 are version gates no caller asks for yet.
        switch (id) {
            case FUNCTION_OWNER_IDS:
            case FUNCTION_USER_ROLES:
            case FUNCTION_NO_SHARED_DOCUMENTS:
            case FUNCTION_MODIFY_IN_PLACE:
            case FUNCTION_TONE_PREFIX:
                return v >= 10300;
            case FUNCTION_OWNER_VISIBILITY:
                return v < 10300;
            case 3:
            case 4:
                return v >= 10210;
            case 5:
            case 11:
                return v >= 10212;
            case FUNCTION_SENDER_PASSWORDS:
                return (m_status->pluginFlags & 1) && v >= 10212;
            case FUNCTION_DISK_SPACE:
                full = m_status->diskPercent > 70;
                if (!full)
                    return true;
                break;
            case FUNCTION_HFAXD_SETTINGS:
                return v >= 10400;
            default:
                return false;
        }
    }
    if (full)
        showMessage(m_shell, loadString(fax::strid::SERVER_DISK_FULL), 10, 0);
    return false;
}

bool CFaxConnectConfig::rightIn(int right, int scopeMask) const {
    for (int scope : {SCOPE_GLOBAL, SCOPE_UNIT, SCOPE_DEPARTMENT, SCOPE_USER}) {
        if ((scopeMask & scope) && m_data->rights.find(token(scope, right)) != std::string::npos)
            return true;
    }
    return false;
}

bool CFaxConnectConfig::hasRight(int right) {
    auto lock = lockSettings();
    return rightIn(right, SCOPE_GLOBAL) || rightIn(right, kBelowGlobal);
}

// Each flag adds a condition, so several flags must all be met and 0 gives true. A right held only
// in the global scope meets none of them.
bool CFaxConnectConfig::hasAdminRight(int flags) {
    auto lock = lockSettings();
    if ((flags & ADMIN_ANY_SCOPE) && !rightIn(RIGHT_MANAGE_USERS, kBelowGlobal))
        return false;
    if ((flags & ADMIN_DEPARTMENT) && !rightIn(RIGHT_MANAGE_USERS, SCOPE_DEPARTMENT))
        return false;
    if ((flags & ADMIN_UNIT) && !rightIn(RIGHT_MANAGE_USERS, SCOPE_UNIT))
        return false;
    return true;
}

bool CFaxConnectConfig::hasRightOn(int right, const std::string& owner) {
    auto lock = lockSettings();
    // A number is compared as an id and also as a name, so a login or department name made of
    // digits is still found.
    const bool number =
        std::all_of(owner.begin(), owner.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (rightIn(right, SCOPE_UNIT))
        return true;
    if (rightIn(right, SCOPE_USER)) {
        if (number && toInt(owner) == m_data->userId)
            return true;
        if (owner == m_data->login)
            return true;
    }
    if (rightIn(right, SCOPE_DEPARTMENT)) {
        // The commas keep ids apart: ",7," is found in ",3,7,12," but not in ",17,". The
        // department lists given to setUserInfo need commas at both ends for this.
        const std::string enclosed = "," + owner + ",";
        if (number && m_data->departmentIds.find(enclosed) != std::string::npos)
            return true;
        if (m_data->departmentNames.find(enclosed) != std::string::npos)
            return true;
    }
    return false;
}

// Questions are gathered under the lock and asked after it. IDNO is returned both for that answer
// and when there was nothing to ask.
int CFaxConnectConfig::checkVersion() {
    std::vector<std::string> questions;
    {
        auto lock = lockSettings();
        int lowest = m_data->lowestServerVersion;
        const std::string path = CFaxAppUtils::getLocalBinDir() + "LowServVer";
        // If the file can be opened, its number replaces the built-in lowest version; only its
        // first 64 characters are read.
        std::ifstream in(path);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            lowest = toInt(text.str().substr(0, 64));
        }
        if (m_data->serverVersion < lowest)
            questions.push_back(
                formatText(loadString(fax::strid::SERVER_TOO_OLD), {versionText(lowest)}));
        if (m_data->clientVersion < m_data->requiredClientVersion)
            questions.push_back(formatText(loadString(fax::strid::CLIENT_TOO_OLD),
                                           {versionText(m_data->serverVersion)}));
    }
    // Both questions may be asked; the last answer counts.
    int button = IDNO;
    for (const std::string& question : questions)
        button = showMessage(m_shell, question, 10, MB_YESNO);
    return button;
}

// The offer has the form "version-second-third". version is filled as soon as three parts are
// found, before the comparison, so callers should rely on it only when the result is true.
bool CFaxConnectConfig::getClientUpgrade(const std::string& current, std::string& version,
                                         std::string& second, std::string& third) {
    auto lock = lockSettings();
    const std::string offer = trim(m_data->clientUpdate, kSpaces);
    if (offer.empty())
        return false;
    std::string part[3];
    if (scanText(offer, "%[^-]-%[^-]-%s", {&part[0], &part[1], &part[2]}).count < 3)
        return false;
    version = part[0];
    int have[4] = {0, 0, 0, 0};
    int offered[4] = {0, 0, 0, 0};
    scanText(current, "%d.%d.%d.%d", {&have[0], &have[1], &have[2], &have[3]});
    scanText(part[0], "%d.%d.%d.%d", {&offered[0], &offered[1], &offered[2], &offered[3]});
    if (!std::lexicographical_compare(have, have + 4, offered, offered + 4))
        return false;
    second = part[1];
    third = part[2];
    return true;
}

int CFaxConnectConfig::getLineChoices(int mask, std::vector<std::string>& names,
                                      std::vector<std::string>& keys) {
    auto lock = lockSettings();
    return m_status->getLineChoices(mask, names, keys);
}

std::string CFaxConnectConfig::getServerInfoText() {
    auto lock = lockSettings();
    return m_status->getInfoText();
}

// All bits of mask must be set: with flags 5, mask 4 gives true and mask 6 gives false. Mask 0
// gives true.
bool CFaxConnectConfig::hasPlugin(int mask) {
    auto lock = lockSettings();
    return (m_status->pluginFlags & mask) == mask;
}

int CFaxConnectConfig::getModelCode() {
    auto lock = lockSettings();
    return m_status->modelCode;
}

int CFaxConnectConfig::getDiskUsage() {
    auto lock = lockSettings();
    return m_status->diskPercent;
}

// Both counts are read under one lock, so they come from the same status and can be added.
void CFaxConnectConfig::getLineCounts(int& first, int& second) {
    auto lock = lockSettings();
    first = m_status->firstPorts;
    second = m_status->secondPorts;
}

int CFaxConnectConfig::getPluginFlags() {
    auto lock = lockSettings();
    return m_status->pluginFlags;
}

int CFaxConnectConfig::getServerVersion() {
    auto lock = lockSettings();
    return m_status->serverVersion;
}

bool CFaxConnectConfig::getIdleModem(std::string& device) {
    auto lock = lockSettings();
    return m_status->getIdleModem(device);
}

bool CFaxConnectConfig::getModems(std::vector<std::string>& devices,
                                  std::vector<std::string>& states) {
    // The one lock keeps a new status reply from arriving between the two lists.
    auto lock = lockSettings();
    return m_status->getModems(devices, states);
}
