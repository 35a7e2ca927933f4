/*
 * Holds a fax server's user directory in memory and carries out changes to it. Servers from a
 * fixed version on are driven by directory commands, lower ones by a '^'-separated user file that
 * is transferred whole. Loading talks to the server with m_lock released and publishes the
 * finished list under the lock; lookups then scan that list and copy entries out. A successful
 * change ends with getUserList(true), which reads the directory anew. Entries dropped from the
 * list are parked in m_retired until such a reload, so pointers handed out earlier outlive a
 * refresh made by another thread.
 */
#include "host/config/serveruserfolder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "host/config/directoryfields.h"
#include "ifaxconnectconfig.h"
#include "ifaxshell.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

using fax::config::bracketedId;
using fax::config::fieldsFit;

// Lowest server version handled with the directory commands; 10300 itself already counts as newer.
constexpr int kDirectoryVersion = 10300;
// Ids below this get the built-in display names in parseDirectoryLine. For the older user file it
// is also the base of the ids made up here, so line index 3 becomes user 643.
constexpr int kBuiltinIds = 640;
using fax::config::kFieldBreakers;
using fax::config::kListReply;
// For text sent inside double quotes: a quote would end the argument early and a line break would
// end the command.
constexpr const char* kQuoteBreakers = "\"\r\n";
// Older appliances: the user file's fields end at '^', the commands' arguments at blanks.
constexpr const char* kFileFieldBreakers = "^\"\r\n";
constexpr const char* kArgumentBreakers = "^\"\r\n \t";
// Blanks would split the password into two arguments. A '^' is allowed, unlike in a name, because
// the password is not written to the user file.
constexpr const char* kPasswordBreakers = "\"\r\n \t";

// The id a text of digits alone names (as many as an id can hold); none for any other text.
std::optional<int> idOf(const std::string& text) {
    // Nine digits give at most 999999999, which fits an int, so the cast cannot overflow.
    if (const auto value = fax::text::readDigits(text, 9))
        return static_cast<int>(*value);
    return std::nullopt;
}

using fax::fail;

// The previous last error's message, as the detail of a new one.
std::string previous() {
    // Passed as an argument to fail, so it is evaluated before fail replaces the message it reads.
    return FaxErrorHelper::getErrorMessage();
}

std::string fmt(const char* format, const std::vector<fax::text::FormatArg>& args) {
    return fax::text::formatText(format, args);
}

// Splits the '|'-separated string resource on the first call and keeps the result; initialization
// of a function-local static is thread-safe. An empty resource yields one empty item, which does
// not pass the caller's test for four names.
const std::vector<std::string>& builtinNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> items;
        std::string text = fax::platform::loadString(fax::strid::BUILTIN_DIRECTORY_NAMES);
        std::size_t start = 0;
        for (;;) {
            const std::size_t bar = text.find('|', start);
            // With no further bar, bar is npos and the length becomes huge; substr cuts it off at
            // the end of the text, so the last item needs no case of its own.
            items.push_back(text.substr(start, bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        return items;
    }();
    return names;
}

}  // namespace

CServerUserFolder::CServerUserFolder(IFaxFolder* node, CServerConnection* connection)
    : CServerDataFolder(node, TYPE_SERVER_USERS, connection, "user", "user") {
    setState(STATE_LEAF);
}

CServerUserFolder::~CServerUserFolder() = default;

// Puts host and port into the name, so copies from different servers do not overwrite each other.
// Base "FaxDialbook", host "fax:a" and port 21 give "FaxDialbook-fax_a-21" plus the suffix.
// Without an account, the values of a fresh ACCOUNT_DATA are used.
std::string CServerUserFolder::tempPath(const std::string& base, const std::string& suffix) const {
    IFaxConnectConfig* account = getConnectConfig();
    IFaxConnectConfig::ACCOUNT_DATA data;
    if (account)
        account->getAccountData(data);
    std::string host = data.host;
    // Replaces characters that a file name may not hold, such as the colons of an IPv6 host. The
    // cast matters because isalnum is undefined for negative char values.
    for (char& c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            c = '_';
    return CFaxAppUtils::getLocalTempDir() + base + "-" + host + "-" + std::to_string(data.port) +
           suffix;
}

// The answer can change across a logon, since the version is known only afterwards; ensureLoaded
// therefore asks again once it holds a scope. No account counts as older.
bool CServerUserFolder::isNewer() {
    IFaxConnectConfig* account = getConnectConfig();
    return account && account->getServerVersion() >= kDirectoryVersion;
}

// Nothing is offered before login. Unit or department administrators get the view action along
// with the admin action, even if the any-scope test did not grant it.
unsigned CServerUserFolder::doGetAction() {
    IFaxConnectConfig* account = getConnectConfig();
    if (!account || !account->isLoggedIn())
        return 0;
    unsigned mask = 0;
    if (account->hasAdminRight(IFaxConnectConfig::ADMIN_ANY_SCOPE))
        mask |= ACTION_VIEW_USERS;
    if (account->hasAdminRight(IFaxConnectConfig::ADMIN_UNIT) ||
        account->hasAdminRight(IFaxConnectConfig::ADMIN_DEPARTMENT))
        mask |= ACTION_USER_ADMIN | ACTION_VIEW_USERS;
    return mask;
}

// For the admin action, sub-codes 0, 1 and 2 add, delete and modify, and data must point to a
// USER_DATA. Adding and modifying also write to that entry: the display name comes back escaped,
// and a new id may be filled in. Other actions and sub-codes go to the base handler.
int CServerUserFolder::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                      void* data) {
    if (action == ACTION_USER_ADMIN && subCode >= 0 && subCode <= 2) {
        auto* entry = static_cast<USER_DATA*>(data);
        if (!entry) {
            fail(fax::strid::BAD_FOLDER_ARGUMENT, "");
            return 0;
        }
        switch (subCode) {
            case 0:
                return addUser(entry) ? 1 : 0;
            case 1:
                return deleteUser(entry) ? 1 : 0;
            default:
                return modifyUser(entry) ? 1 : 0;
        }
    }
    return CFaxDataFolder::doHandleFolder(action, subCode, text, data);
}

bool CServerUserFolder::selectUsers(SELECT_PARAM* param, CWnd* parent) {
    IFaxShell* shell = getFaxShell();
    return shell && shell->selectUsers(param, parent) != 0;
}

// Reading.

bool CServerUserFolder::parseDirectoryLine(const std::string& line, USER_DATA& entry) {
    std::vector<std::string> fields;
    CFaxAppUtils::convertStringToList(fax::text::trim(line), ':', &fields);
    // The nine fields are name, kind, id, parent id, detail, display name, e-mail, extension and
    // extra. A line with another count is refused before entry is touched. A line starting
    // "lab:d:650:640:" describes department "lab" with id 650 below id 640.
    if (fields.size() != 9)
        return false;
    entry = USER_DATA();
    entry.name = fields[0];
    // Only the first letter counts. The '\0' stands in for an empty field, which has no first
    // character, and ends up as a plain user like an unknown letter does.
    switch (fields[1].empty() ? '\0' : fields[1][0]) {
        case 'c':
            entry.kind = USER_DATA::KIND_UNIT;
            break;
        case 'd':
            entry.kind = USER_DATA::KIND_DEPARTMENT;
            break;
        case 'g':
            entry.kind = USER_DATA::KIND_GROUP;
            break;
        case 'r':
            entry.kind = USER_DATA::KIND_ROLE;
            break;
        default:
            entry.kind = USER_DATA::KIND_USER;
            break;
    }
    entry.id = fax::text::toInt(fields[2]);
    entry.parentId = fax::text::toInt(fields[3]);
    entry.detail = fields[4];
    // Trimmed before the test, so a display name made of blanks falls back to the login name too.
    entry.displayName = fax::text::trim(fields[5]);
    if (entry.displayName.empty())
        entry.displayName = entry.name;
    entry.email = fields[6];
    entry.extension = fields[7];
    entry.extra = fields[8];

    // Swaps the server's fixed English names for the ones in the string resource. Id, kind and
    // exact text must all match, so a renamed entry keeps its new name, and id 640 with "company
    // name" is left alone. The resource order is unit, administrator, administrator role, normal
    // user role.
    if (entry.id < kBuiltinIds) {
        const std::vector<std::string>& names = builtinNames();
        if (names.size() == 4) {
            const std::string& shown = entry.displayName;
            if (entry.kind == USER_DATA::KIND_UNIT && shown == "company name")
                entry.displayName = names[0];
            else if (entry.kind == USER_DATA::KIND_USER && shown == "system administrator")
                entry.displayName = names[1];
            else if (entry.kind == USER_DATA::KIND_ROLE && shown == "system administrator role")
                entry.displayName = names[2];
            else if (entry.kind == USER_DATA::KIND_ROLE && shown == "normal user role")
                entry.displayName = names[3];
        }
    }
    // Takes out what escapeDisplayName put in; otherwise loading an entry and saving it again
    // would add another backslash each time.
    entry.displayName.erase(std::remove(entry.displayName.begin(), entry.displayName.end(), '\\'),
                            entry.displayName.end());
    return true;
}

// Reads name^extension^e-mail^display name. Index 3 with "kim^12^null^Kim ^ Lee" gives id 643,
// extension 12, an empty e-mail and the display name "Kim ^ Lee". The id comes from the line's
// position, so it shifts when lines above are added or removed.
IFaxUser::USER_DATA CServerUserFolder::parseFileLine(const std::string& line, int index) {
    std::string fields[4];
    std::size_t start = 0;
    // Cuts at the first three marks only. If one is missing, start becomes npos, the loop ends and
    // the remaining fields stay empty.
    for (int i = 0; i < 3 && start != std::string::npos; ++i) {
        const std::size_t mark = line.find('^', start);
        fields[i] = line.substr(start, mark == std::string::npos ? mark : mark - start);
        start = mark == std::string::npos ? mark : mark + 1;
    }
    if (start != std::string::npos)
        fields[3] = line.substr(start);
    // The file has the word "null" for an empty value, the same word changeOlder sends for a blank
    // extension or e-mail.
    for (std::string* field : {&fields[1], &fields[2]})
        if (*field == "null")
            field->clear();
    USER_DATA entry;
    entry.kind = USER_DATA::KIND_USER;
    entry.name = fields[0];
    // The administrator gets id 0 wherever its line stands; it is recognised by name alone.
    entry.id = entry.name == "admin" ? 0 : kBuiltinIds + index;
    entry.extension = fields[1];
    entry.email = fields[2];
    // Backslashes written after some characters (see escapeDisplayName) are not part of it.
    entry.displayName = fields[3];
    entry.displayName.erase(std::remove(entry.displayName.begin(), entry.displayName.end(), '\\'),
                            entry.displayName.end());
    return entry;
}

// Fills the caller's list and context, not the members, so it needs no lock. The caller must hold
// an open logon scope.
bool CServerUserFolder::readNewer(List& list, Context& context) {
    std::string text;
    if (!sendCommandLines("SITE ULIST", kListReply, kListReply, text, false)) {
        fail(fax::strid::READ_USERS_FAILED, previous());
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        USER_DATA entry;
        // getline removes only the '\n', so the '\r' of a CR LF ending is trimmed here. Lines the
        // parser refuses are skipped without failing the read.
        if (parseDirectoryLine(fax::text::trim(line, "\r"), entry))
            list.push_back(std::make_unique<USER_DATA>(entry));
    }
    IFaxConnectConfig* account = getConnectConfig();
    computeContext(list, account ? account->getLogin() : std::string(), context);
    return true;
}

// Derives the login's unit, groups and departments from the list. With user 702 in department 650
// of unit 640, and a colleague 703, unitId is 640 and departmentIds is ",650,702,703,": the
// department itself, then the entries directly below it, the own one included. If the own entry or
// its parent is missing, the texts stay empty and unitId keeps the value the caller put in.
void CServerUserFolder::computeContext(const List& list, const std::string& login,
                                       Context& context) {
    context.groupIds.clear();
    context.departmentIds.clear();
    context.departmentNames.clear();
    const USER_DATA* own = nullptr;
    for (const auto& entry : list)
        if (entry->name == login) {
            own = entry.get();
            break;
        }
    const USER_DATA* parent = nullptr;
    if (own)
        for (const auto& entry : list)
            if (entry->id == own->parentId) {
                parent = entry.get();
                break;
            }
    if (!own || !parent)
        return;
    // The unit is taken as the parent's parent, so a login placed directly below a unit gets that
    // unit's own parent id here.
    context.unitId = parent->parentId;
    // The lists start and end with a comma, so an id can be searched for as ",id,". A lone comma
    // is a known but empty list; an empty text means the context could not be worked out.
    context.groupIds = context.departmentIds = context.departmentNames = ",";
    const bool inDepartment = parent->kind == USER_DATA::KIND_DEPARTMENT;
    if (inDepartment) {
        context.departmentIds = "," + std::to_string(parent->id) + ",";
        context.departmentNames = "," + parent->name + ",";
    }
    // A group's detail lists its member ids. The commas on both sides stop id 70 from matching
    // inside "702,71".
    const std::string ownId = "," + std::to_string(own->id) + ",";
    for (const auto& entry : list) {
        if (entry->kind == USER_DATA::KIND_GROUP &&
            ("," + entry->detail + ",").find(ownId) != std::string::npos)
            context.groupIds += std::to_string(entry->id) + ",";
        if (inDepartment && entry->parentId == own->parentId) {
            context.departmentIds += std::to_string(entry->id) + ",";
            context.departmentNames += entry->name + ",";
        }
    }
}

bool CServerUserFolder::readOlder(List& list) {
    std::error_code ec;
    // The error_code overload keeps a directory that cannot be created from throwing; the transfer
    // below then decides whether the read fails.
    std::filesystem::create_directories(CFaxAppUtils::getLocalTempDir(), ec);
    // A failed fetch says "access to server configuration file ... failed" with the reason.
    const std::string localFile = getLocalFilePath();
    if (!retrieveFile(SERVER_FILE, localFile, false, CServerConnection::TEXT_DOWNLOAD_BYTES))
        return false;
    // Binary mode leaves the line ends as they came, so fromWire gets the bytes unchanged.
    std::ifstream in(localFile, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = getConnection()->fromWire(bytes.str());
    std::size_t start = 0;
    // The index also advances on blank lines, so an id reflects the line's place in the file and
    // not its place in the list.
    for (int index = 0; start < text.size(); ++index) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = fax::text::trim(text.substr(start, end - start), "\r");
        if (!line.empty())
            list.push_back(std::make_unique<USER_DATA>(parseFileLine(line, index)));
        start = end + 1;
    }
    return true;
}

// Loads the directory unless it is loaded already. Without retry, at most one attempt is made
// until dropCache resets the flags; with retry, an earlier failure is tried again. Callers see a
// failure only through the last error and an empty list.
void CServerUserFolder::ensureLoaded(bool retry) {
    // The older user file comes over a data connection: a lookup made between the transfers
    // of a listing or a send must not start one; the login's own read fills it.
    if (!retry && !isNewer())
        return;
    unsigned reads = 0;
    {
        std::lock_guard hold(m_lock);
        if (m_loaded || (m_attempted && !retry))
            return;
        // Set before the server is asked, so a lookup without retry that arrives during the logon
        // or the read returns at once instead of starting a second one.
        m_attempted = true;
        // Remembered so that a read finished by someone else during the logon shows up below as a
        // changed count.
        reads = m_reads;
    }
    // Asked without the folder's lock: a worker may hold the connection while it waits for it.
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    const bool newer = isNewer();  // the version is known once logged in
    // Nothing was read, so m_reads stays as it is and a later call with retry may try again. For
    // an older server the last error is left as it stands.
    if (!scope->isOpen()) {
        if (newer)
            fail(fax::strid::READ_USERS_FAILED, previous());
        return;
    }
    List list;
    Context context;
    {
        std::lock_guard hold(m_lock);
        if (m_loaded)
            return;  // the login of a first scope read it
        if (m_reads != reads) {
            // Read and failed meanwhile (by the login of a first scope): not asked twice.
            FaxErrorHelper::setException(m_readErrNum, m_readError, "");
            return;
        }
        context.unitId = m_context.unitId;  // kept when the own entry is missing
    }
    const bool read = newer ? readNewer(list, context) : readOlder(list);
    std::lock_guard hold(m_lock);
    // Counts failed reads as well as good ones; together with the stored error it lets a caller
    // that waited in logon report the same failure without asking again.
    ++m_reads;
    if (!read) {
        m_readErrNum = FaxErrorHelper::getErrNum();
        m_readError = FaxErrorHelper::getErrorMessage();
        return;
    }
    // The list read here is discarded in that case, so pointers into the published one stay good.
    if (m_loaded)
        return;  // another thread filled it meanwhile
    m_loaded = true;
    m_entries = std::move(list);
    // Tells getUserList that its view no longer matches m_entries.
    ++m_generation;
    // The user file carries no parents or groups, so a read from an older server leaves the
    // context untouched.
    if (newer)
        m_context = context;
}

// The folder owns both the returned vector and the entries it points to; they stay valid until the
// next call with reload set. If the read fails the result is an empty vector, not null, so the
// caller has to look at the last error to tell the cases apart.
std::vector<IFaxUser::USER_DATA*>* CServerUserFolder::getUserList(bool reload) {
    if (reload)
        dropCache();
    ensureLoaded(true);
    std::lock_guard hold(m_lock);
    // This also frees the entries dropCache retired a moment ago. The vector itself is reused and
    // refilled, but entry pointers taken before the call are dead from here on.
    if (reload) {
        // The caller's own reload ends what it was handed before.
        m_retiredViews.clear();
        m_retired.clear();
    } else if (m_view && m_viewGeneration == m_generation) {
        return m_view.get();
    } else if (m_view) {
        // Read anew on another thread: what was handed out stays until this thread reloads.
        m_retiredViews.push_back(std::move(m_view));
    }
    if (!m_view)
        m_view = std::make_unique<std::vector<USER_DATA*>>();
    m_view->clear();
    for (const auto& entry : m_entries)
        m_view->push_back(entry.get());
    // Stored under the same lock as the copy, so an unchanged generation proves the view is
    // current.
    m_viewGeneration = m_generation;
    return m_view.get();
}

// Moves the entries aside instead of freeing them; moving a unique_ptr does not move the object,
// so pointers in an existing view still work. The context is kept, so the unit and group getters
// go on answering until the next good read. Clearing both flags permits a new attempt even without
// retry.
void CServerUserFolder::dropCache() {
    std::lock_guard hold(m_lock);
    for (auto& entry : m_entries)
        m_retired.push_back(std::move(entry));
    m_entries.clear();
    ++m_generation;
    m_loaded = m_attempted = false;
}

// Searches only what is in memory, and a miss sets no error. The entry is copied while the lock is
// held, so the result survives a reload; a null out turns the call into a test for existence.
bool CServerUserFolder::lookupById(int id, USER_DATA* out) {
    std::lock_guard hold(m_lock);
    for (const auto& entry : m_entries)
        if (entry->id == id) {
            if (out)
                *out = *entry;
            return true;
        }
    return false;
}

// An empty name means the own login. The account is asked for it before m_lock is taken.
bool CServerUserFolder::lookupByName(const std::string& name, USER_DATA* out) {
    std::string key = name;
    if (key.empty()) {
        IFaxConnectConfig* account = getConnectConfig();
        key = account ? account->getLogin() : std::string();
    }
    std::lock_guard hold(m_lock);
    for (const auto& entry : m_entries)
        if (entry->name == key) {
            if (out)
                *out = *entry;
            return true;
        }
    return false;
}

// Unlike lookupById, this loads first if needed and leaves an error when the id is missing.
bool CServerUserFolder::getUserById(int id, USER_DATA* out) {
    ensureLoaded(false);
    if (lookupById(id, out))
        return true;
    fail(fax::strid::USER_NOT_ON_SERVER, "");
    return false;
}

// Tries the text as a name first and as an id second, the reverse of findUser. With a user named
// "702" and another whose id is 702, this returns the former and findUser the latter.
bool CServerUserFolder::getUserByName(const std::string& name, USER_DATA* out) {
    ensureLoaded(false);
    if (lookupByName(name, out))
        return true;
    if (const auto id = idOf(name))
        return getUserById(*id, out);
    return false;
}

bool CServerUserFolder::findUser(const std::string& idOrName, USER_DATA* out) {
    ensureLoaded(false);
    // An empty text stands for the own login, never for id 0 (the older appliances' admin).
    if (const auto id = idOf(idOrName); id && getUserById(*id, out))
        return true;
    return lookupByName(idOrName, out);
}

// Reads the directory afresh and hands the own entry with its context to the account. It goes
// through dropCache and ensureLoaded instead of getUserList(true), which would free entries
// another thread may still be using.
bool CServerUserFolder::refreshLogonUser() {
    IFaxConnectConfig* account = getConnectConfig();
    if (!account)
        return false;
    // Runs after a logon, on a refresh worker too: the user-interface thread's view stays.
    dropCache();
    // Retry is needed here: without it an older server's user file would not be fetched at all.
    ensureLoaded(true);
    USER_DATA own;
    if (!getUserByName(account->getLogin(), &own))
        return false;
    Context context;
    {
        // Copied out so that setUserInfo is called without m_lock held.
        std::lock_guard hold(m_lock);
        context = m_context;
    }
    return account->setUserInfo(&own, context.unitId, context.groupIds, context.departmentIds,
                                context.departmentNames);
}

// Like the three getters below, returns a copy taken under the lock. The value comes from the last
// good read on a newer server and is not reset by dropCache.
int CServerUserFolder::getUnitId() const {
    std::lock_guard hold(m_lock);
    return m_context.unitId;
}

std::string CServerUserFolder::getGroupIds() const {
    std::lock_guard hold(m_lock);
    return m_context.groupIds;
}

std::string CServerUserFolder::getDepartmentIds() const {
    std::lock_guard hold(m_lock);
    return m_context.departmentIds;
}

std::string CServerUserFolder::getDepartmentNames() const {
    std::lock_guard hold(m_lock);
    return m_context.departmentNames;
}

// Changes.

std::string CServerUserFolder::escapeDisplayName(const std::string& name) {
    // Puts a backslash after every occurrence of the characters in a '|'-separated resource. If
    // that list were "A|B", "xAy" would become "xA\y". An item may be several bytes long, hence
    // strings instead of char. Escaping a text twice adds a second backslash, so it expects the
    // plain name.
    std::string marks = fax::platform::loadString(fax::strid::BACKSLASH_ENDING_CHARACTERS);
    std::vector<std::string> chars;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = marks.find('|', start);
        const std::string item = marks.substr(start, bar - start);
        // An empty item would match at every position, and the insertion loop below would never
        // end.
        if (!item.empty())
            chars.push_back(item);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::string out = name;
    for (const std::string& c : chars) {
        // Continues behind the character and the backslash just inserted, so the same occurrence
        // is not found again.
        for (std::size_t pos = out.find(c); pos != std::string::npos;
             pos = out.find(c, pos + c.size() + 1))
            out.insert(pos + c.size(), "\\");
    }
    return out;
}

// Success triggers a full reload, which ends the life of entry pointers from earlier lists. If
// entry itself came from such a list, it must not be used after this call.
bool CServerUserFolder::addUser(USER_DATA* entry) {
    if (!entry) {
        fail(fax::strid::BAD_FOLDER_ARGUMENT, "");
        return false;
    }
    const bool ok = isNewer() ? addNewer(*entry) : changeOlder(*entry, false);
    if (ok)
        getUserList(true);
    return ok;
}

bool CServerUserFolder::deleteUser(USER_DATA* entry) {
    if (!entry) {
        fail(fax::strid::BAD_FOLDER_ARGUMENT, "");
        return false;
    }
    const bool ok = isNewer() ? deleteNewer(*entry) : deleteOlder(*entry);
    if (ok)
        getUserList(true);
    return ok;
}

bool CServerUserFolder::modifyUser(USER_DATA* entry) {
    if (!entry) {
        fail(fax::strid::BAD_FOLDER_ARGUMENT, "");
        return false;
    }
    const bool newer = isNewer();
    if (!(newer ? modifyNewer(*entry) : changeOlder(*entry, true)))
        return false;
    // Older appliances keep a password of one character unchanged: the account keeps its own.
    if (newer || entry->password.size() > 1)
        followOwnPassword(*entry);
    // Has to stay the last step: the reload frees retired entries, and entry may be one of them,
    // while followOwnPassword still needs it.
    getUserList(true);
    return true;
}

// When users change their own password, the account must take it over, or the next logon would use
// the old one. The account data is read first so that the other settings are written back
// unchanged.
void CServerUserFolder::followOwnPassword(const USER_DATA& entry) {
    IFaxConnectConfig* account = getConnectConfig();
    if (!account || entry.password.empty() || entry.name != account->getLogin())
        return;
    IFaxConnectConfig::ACCOUNT_DATA data;
    account->getAccountData(data);
    data.password = entry.password;
    account->setAccountData(data);
}

// Builds the quoted, colon-separated record for a new entry. The field check comes first because a
// separator inside a value would shift the fields after it. User "kim" with password "pw" under
// 650 starts as "kim:pw:0:650:"; the other kinds carry their letter where the password stands.
// Units cannot be added this way and end in the default branch.
bool CServerUserFolder::addNewer(USER_DATA& entry) {
    if (!fieldsFit({entry.name, entry.password, entry.detail, entry.displayName, entry.email,
                    entry.extension},
                   kFieldBreakers))
        return false;
    std::string fields;
    const std::string display = escapeDisplayName(entry.displayName);
    switch (entry.kind) {
        case USER_DATA::KIND_USER:
            fields = fmt("%s:%s:0:%d:%s:%s:%s:%s:",
                         {entry.name, entry.password, entry.parentId, entry.detail, display,
                          entry.email, entry.extension});
            break;
        case USER_DATA::KIND_DEPARTMENT:
            fields = fmt("%s:d:0:%d::%s:%s:%s:",
                         {entry.name, entry.parentId, display, entry.email, entry.extension});
            break;
        case USER_DATA::KIND_GROUP:
            fields = fmt("%s:g:0:0:%s:%s:%s:%s:",
                         {entry.name, entry.detail, display, entry.email, entry.extension});
            break;
        case USER_DATA::KIND_ROLE:
            fields = fmt("%s:r:0:0:%s:%s:::", {entry.name, entry.detail, display});
            break;
        default:
            fail(fax::strid::ADD_USER_FAILED, "");
            return false;
    }
    entry.displayName = display;
    std::string reply;
    if (!sendChange("SITE UADD \"" + fields + "\"", fax::strid::ADD_USER_FAILED, &reply))
        return false;
    // A reply that yields no positive id still counts as success; the entry then keeps the id it
    // came with.
    if (const int id = bracketedId(reply); id > 0)
        entry.id = id;
    return true;
}

// Holds a logon scope around a single command and expects code 200. The reply must not be null,
// because its text becomes the detail of the error.
bool CServerUserFolder::sendChange(const std::string& command, unsigned failure,
                                   std::string* reply) {
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return false;
    if (!sendCommand(command, 200, reply)) {
        fail(failure, *reply);
        return false;
    }
    return true;
}

// Deletes by id alone, whereas deleteOlder goes by name.
bool CServerUserFolder::deleteNewer(const USER_DATA& entry) {
    std::string reply;
    return sendChange("SITE UDEL " + std::to_string(entry.id), fax::strid::READ_USERS_FAILED,
                      &reply);
}

// The name goes out as "x" for every kind, so a changed name is not sent and does not need
// checking. The stored entry is fetched first because unchanged values of a user are marked
// instead of repeated.
bool CServerUserFolder::modifyNewer(USER_DATA& entry) {
    USER_DATA stored;
    if (!getUserById(entry.id, &stored))
        return false;
    if (!fieldsFit({entry.password, entry.detail, entry.displayName, entry.email, entry.extension,
                    entry.extra},
                   kFieldBreakers))
        return false;
    const std::string display = escapeDisplayName(entry.displayName);
    std::string command;
    switch (entry.kind) {
        case USER_DATA::KIND_USER: {
            // An empty password means keep the current one and is sent as "x". The parent works
            // likewise with 0: if 650 is stored, 650 is sent as 0 and 651 as 651.
            const bool samePassword = entry.password.empty() || entry.password == stored.password;
            command = "site umod \"" +
                      fmt("x:%s:%d:%d:%s:%s:%s:%s:%s",
                          {samePassword ? std::string("x") : entry.password, entry.id,
                           entry.parentId == stored.parentId ? 0 : entry.parentId,
                           entry.detail == stored.detail ? std::string("x") : entry.detail, display,
                           entry.email, entry.extension, entry.extra});
            break;
        }
        case USER_DATA::KIND_GROUP:
            command = "site umod \"" +
                      fmt("x:g:%d:0:%s:%s:%s:%s:%s", {entry.id, entry.detail, display, entry.email,
                                                      entry.extension, entry.extra});
            break;
        case USER_DATA::KIND_ROLE:
            command = "site umod \"" + fmt("x:r:%d:0:%s:%s:::", {entry.id, entry.detail, display});
            break;
        // For units and departments the detail is a fixed "x" and the parent 0, so changes to
        // those two are not passed on.
        case USER_DATA::KIND_UNIT:
            command = "SITE UMOD \"" +
                      fmt("x:c:%d:0:x:%s:%s:%s:%s",
                          {entry.id, display, entry.email, entry.extension, entry.extra});
            break;
        case USER_DATA::KIND_DEPARTMENT:
            command = "site umod \"" +
                      fmt("x:d:%d:0:x:%s:%s:%s:%s",
                          {entry.id, display, entry.email, entry.extension, entry.extra});
            break;
        default:
            fail(fax::strid::ADD_USER_FAILED, "");
            return false;
    }
    entry.displayName = display;
    std::string reply;
    // Closes the quote that every branch above opened.
    return sendChange(command + "\"", fax::strid::READ_USERS_FAILED, &reply);
}

// Works in two stages: a command for the account and its password, then the details, which go by
// "SITE MODINFO" for the own login and through the user file for others. Everything that can be
// refused locally is checked before the first command, so a refusal leaves the server unchanged.
bool CServerUserFolder::changeOlder(USER_DATA& entry, bool modify) {
    if (entry.name.empty()) {
        fail(fax::strid::NAME_MUST_NOT_BE_EMPTY, "");
        return false;
    }
    IFaxConnectConfig* account = getConnectConfig();
    const bool own = account && entry.name == account->getLogin();
    // The name is a command argument and a field of the user file, like extension and e-mail;
    // the display name is the file line's rest and quoted in "SITE MODINFO"; the extension is
    // a bare argument there (a blank one is sent as "null"). A password that is sent is an
    // argument.
    const bool passwordSent = !modify || entry.password.size() > 1;
    const bool extensionSent = own && !fax::text::trim(entry.extension).empty();
    if (!fieldsFit({entry.name}, kArgumentBreakers) ||
        !fieldsFit({entry.email}, kFileFieldBreakers) ||
        !fieldsFit({entry.extension}, extensionSent ? kArgumentBreakers : kFileFieldBreakers) ||
        !fieldsFit({entry.displayName}, kQuoteBreakers) ||
        !fieldsFit({entry.password}, passwordSent ? kPasswordBreakers : kQuoteBreakers))
        return false;
    const bool unitAdmin = account && account->hasAdminRight(IFaxConnectConfig::ADMIN_UNIT);
    // In this dialect detail is the administrator flag, "1" or "0". Unit administrators may not
    // clear their own.
    if (modify && own && unitAdmin && entry.detail == "0") {
        fail(fax::strid::CANNOT_DROP_OWN_ADMIN, "");
        return false;
    }
    if (entry.displayName.empty())
        entry.displayName = entry.name;
    entry.displayName = escapeDisplayName(entry.displayName);

    std::string command;
    if (!modify) {
        // Flag "1" repeats the password as a further argument: "site adduser ^kim@ pw pw" instead
        // of "site adduser ^kim@ pw".
        command = "site adduser ^" + entry.name + "@ " + entry.password;
        if (entry.detail == "1")
            command += " " + entry.password;
    } else if (entry.password.size() > 1) {
        // Reached only with a password of two or more characters; a shorter one leaves command
        // empty and just the details are changed. The own password takes no name, while changing
        // another user's needs the unit right and sends name and flag as well.
        if (own) {
            command = "site modpass oldpass " + entry.password;
        } else if (!unitAdmin) {
            fail(fax::strid::NO_RIGHT_TO_MODIFY_USER, "");
            return false;
        } else {
            command = "site modpass oldpass " + entry.password + " " + entry.name +
                      (entry.detail == "1" ? " true" : " false");
        }
    }
    // Other users' details go into the user file: without its copy nothing is changed.
    std::string userFile;
    if (!own && !readLocalCopy(userFile))
        return false;
    if (!command.empty()) {
        std::string reply;
        if (!execute(command, 200, &reply)) {
            // The error is picked from the reply's wording and the first match wins, so a reply
            // holding both "password is too short" and "lower" is reported as too short.
            if (reply.find("expecting password") != std::string::npos)
                fail(fax::strid::PASSWORD_EMPTY_OR_MISMATCH, "");
            else if (reply.find("password is too short") != std::string::npos)
                fail(fax::strid::PASSWORD_TOO_SHORT, "");
            else if (reply.find("lower") != std::string::npos)
                fail(fax::strid::PASSWORD_ALL_LOWER_CASE, "");
            else
                fail(fax::strid::ADD_USER_FAILED, previous());
            return false;
        }
    }
    // The three values are told apart by position, so blank ones need the placeholder. No
    // extension, e-mail "m" and display name "Kim" give: SITE MODINFO null "m" "Kim". The user
    // file is not touched on this path.
    if (own) {
        const std::string extension = fax::text::trim(entry.extension);
        const std::string email = fax::text::trim(entry.email);
        std::string info = "SITE MODINFO ";
        info += extension.empty() ? "null" : entry.extension;
        info += email.empty() ? std::string(" null") : " \"" + entry.email + "\"";
        info += " ";
        if (!fax::text::trim(entry.displayName).empty())
            info += "\"" + entry.displayName + "\"";
        return execute(info, 200);
    }
    bool created = false;
    // created tells the two failures apart: if the local file could not be written,
    // rewriteUserFile has already set the error; if the upload failed, it is wrapped here.
    if (!rewriteUserFile(entry, userFile, false, created)) {
        if (created)
            fail(fax::strid::ADD_USER_FAILED, previous());
        return false;
    }
    return true;
}

// The copy is secured before the account is deleted; otherwise the account could be gone while its
// line could not be taken out of the file.
bool CServerUserFolder::deleteOlder(const USER_DATA& entry) {
    std::string userFile;
    if (!readLocalCopy(userFile))
        return false;
    if (!execute("site deluser ^" + entry.name + "@", 200))
        return false;
    bool created = false;
    return rewriteUserFile(entry, userFile, true, created);
}

// Uses the local file if there is one and fetches it only when it is absent or cannot be opened.
// On failure the error names the local path, with the transfer's message as detail if the transfer
// was at fault.
bool CServerUserFolder::readLocalCopy(std::string& text) {
    const std::string path = getLocalFilePath();
    auto read = [&] {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            return false;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        text = getConnection()->fromWire(bytes);
        return true;
    };
    if (read())
        return true;
    std::error_code ec;
    std::filesystem::create_directories(CFaxAppUtils::getLocalTempDir(), ec);
    std::string detail;
    if (retrieveFile(SERVER_FILE, path, false, CServerConnection::TEXT_DOWNLOAD_BYTES)) {
        if (read())
            return true;
    } else {
        detail = previous();
    }
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                 fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {path}),
                                 detail);
    return false;
}

// Replaces, removes or appends the user's line and uploads the whole file. Lines of other users
// are copied as they are, and if several lines carry the name, all of them are treated alike.
bool CServerUserFolder::rewriteUserFile(const USER_DATA& entry, const std::string& text,
                                        bool remove, bool& created) {
    // The trailing '^' makes the prefix test match whole names: "kim^" does not fit a line
    // starting "kimura^".
    const std::string own = entry.name + "^";
    const std::string changed =
        entry.name + "^" + entry.extension + "^" + entry.email + "^" + entry.displayName;
    std::string out;
    bool matched = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind(own, 0) == 0) {
            matched = true;
            if (!remove)
                out += changed + "\n";
            continue;
        }
        out += line + "\n";
    }
    // Each line kept above ends in '\n', even if the old file's last one did not, so the new entry
    // starts on a line of its own.
    if (!remove && !matched)
        out += changed;
    const std::string rewriteFile = tempPath("FaxDialbook", "");
    if (!fax::platform::saveFile(rewriteFile, getConnection()->toWire(out))) {
        if (!remove)
            FaxErrorHelper::setException(
                FaxErrorHelper::FAX_FAILED,
                fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {rewriteFile}), "");
        return false;
    }
    // Set before the upload, so it says only that the local file was written; the return value
    // tells whether the server has it.
    created = true;
    std::string serverPath = SERVER_FILE;
    return storeFile(rewriteFile, serverPath, true, nullptr);
}
