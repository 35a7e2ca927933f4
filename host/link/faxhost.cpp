/*
 * Binds one account's connection to the appliance's folders and keeps the tree in step with the
 * login. The constructor makes the folders unattached; account events and the expansion of the
 * node lead to updateChildren, which adds or removes them by right. A login only raises a flag in
 * stateChanged, and the connection's session-ready callback later acts on it to read the account's
 * own directory entry. Record and settings calls go to the folder of a slot, modem and job
 * commands over the connection inside a logon scope.
 */
#include "host/link/faxhost.h"

#include <filesystem>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "host/link/serverfactory.h"
#include "ifaxfile.h"
#include "ifaxshell.h"
#include "ifaxuser.h"
#include "resources/stringids.h"

namespace {

// Rights that show each folder slot (users: the admin rights, contacts: never).
constexpr int kSlotRights[] = {
    IFaxConnectConfig::RIGHT_VIEW_RECEIVED,    // inbox
    IFaxConnectConfig::RIGHT_QUERY_SEND,       // outbox
    IFaxConnectConfig::RIGHT_QUERY_SEND,       // sent
    IFaxConnectConfig::RIGHT_VIEW_FLOW,        // flow
    IFaxConnectConfig::RIGHT_ARCHIVE,          // archive
    IFaxConnectConfig::RIGHT_FAX_LOG,          // log
    0,                                         // users
    0,                                         // contacts
    IFaxConnectConfig::RIGHT_CONFIGURE_SERVER  // configuration
};

// Creation order of the folders: the configuration folder before the contacts folder.
constexpr int kCreationOrder[] = {
    CServerFolderFactory::SLOT_INBOX,   CServerFolderFactory::SLOT_OUTBOX,
    CServerFolderFactory::SLOT_SENT,    CServerFolderFactory::SLOT_FLOW,
    CServerFolderFactory::SLOT_ARCHIVE, CServerFolderFactory::SLOT_LOG,
    CServerFolderFactory::SLOT_USERS,   CServerFolderFactory::SLOT_CONFIG,
    CServerFolderFactory::SLOT_CONTACTS};

}  // namespace

int CFaxHost::unsupported() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FOLDER_ACTION,
                                 "");
    return 0;
}

CFaxHost::CFaxHost(CServerFactory* root, CServerConnection* connection,
                   CServerFolderFactory* factory)
    : CServerDataFolder(root, TYPE_SERVER, connection, "", ""),
      m_account(connection->getConnectConfig()),
      m_connection(connection),
      m_root(root),
      m_factory(factory) {
    buildCaption();
    m_account->setStatusListener(this);
    // A slot stays null without a factory, which is why the code below tests a folder before using
    // it.
    for (int slot : kCreationOrder)
        m_slots[slot].folder = m_factory ? m_factory->makeFolder(slot, this, connection) : nullptr;
    m_connection->setUserAccess(getUserAccess());
    // The own entry of the directory is read as soon as the login is complete, so that the
    // session's own work already has the account's user and context.
    m_connection->setSessionReady([this] {
        if (!m_refreshLogonUser)
            return;
        // Cleared before the read, so a session-ready call raised during it returns at once
        // instead of starting a second one.
        m_refreshLogonUser = false;
        if (IFaxUser* users = getUserAccess())
            users->refreshLogonUser();
    });
}

CFaxHost::~CFaxHost() {
    // The order matters: the folders leave the tree while they still exist, then the connection
    // forgets the user access and the callback that captures this node, then the folders are
    // deleted while the connection they were made with is still alive, and the connection goes
    // after them.
    for (int slot = 0; slot < CServerFolderFactory::SLOT_COUNT; ++slot)
        detach(slot);
    m_connection->setUserAccess(nullptr);
    m_connection->setSessionReady(nullptr);
    for (Slot& slot : m_slots) {
        delete slot.folder;
        slot.folder = nullptr;
    }
    m_connection.reset();
    if (!m_downloadDir.empty()) {
        // With the error code a failed removal is reported there instead of thrown out of the
        // destructor; the directory is then left behind.
        std::error_code ec;
        std::filesystem::remove_all(m_downloadDir, ec);
    }
}

void CFaxHost::buildCaption() {
    // Display name "Office" and login "anna" give "Office(anna)"; without a display name the host
    // name stands in front. The path is the host name in both cases.
    const std::string display = m_account->getHostDisplayName();
    const std::string host = m_account->getHostName();
    setCaption((display.empty() ? host : display) + "(" + m_account->getLogin() + ")");
    setPath(host);
}

IFaxFolder* CFaxHost::getFolder(int slot) const {
    if (slot < 0 || slot >= CServerFolderFactory::SLOT_COUNT)
        return nullptr;
    return m_slots[slot].folder;
}

bool CFaxHost::isAttached(int slot) const {
    return slot >= 0 && slot < CServerFolderFactory::SLOT_COUNT && m_slots[slot].attached;
}

IFaxUser* CFaxHost::getUserAccess() const {
    IFaxFolder* users = getFolder(CServerFolderFactory::SLOT_USERS);
    return users && m_factory ? m_factory->getUserAccess(users) : nullptr;
}

IFaxDialLogic* CFaxHost::getContactAccess() const {
    IFaxFolder* contacts = getFolder(CServerFolderFactory::SLOT_CONTACTS);
    return contacts && m_factory ? m_factory->getContactAccess(contacts) : nullptr;
}

int CFaxHost::getConfigParam(std::vector<std::string>& lines) {
    IFaxFolder* config = getFolder(CServerFolderFactory::SLOT_CONFIG);
    if (!config || !m_factory)
        return unsupported();
    return m_factory->getConfigParam(config, lines);
}

int CFaxHost::setConfigParam(std::vector<std::string>& first, std::vector<std::string>& second,
                             std::vector<std::string>& third) {
    IFaxFolder* config = getFolder(CServerFolderFactory::SLOT_CONFIG);
    if (!config || !m_factory)
        return unsupported();
    return m_factory->setConfigParam(config, first, second, third);
}

void CFaxHost::detach(int slot) {
    Slot& s = m_slots[slot];
    if (!s.attached)
        return;
    // Cleared first, so a nested call caused by deleteChild finds nothing left to do. The folder
    // object stays in its slot, for updateChildren to add again or the destructor to delete.
    s.attached = false;
    deleteChild(s.folder, 1);
}

void CFaxHost::updateChildren() {
    // After a logout the folders leave the tree but are kept for the next login. If the account's
    // state is unknown, the node also returns to not expanded, so that its next expansion logs on
    // again.
    if (m_account->isLoggedOut() && getState() != STATE_NOT_EXPANDED) {
        if (m_account->isStateUnknown())
            setState(STATE_NOT_EXPANDED);
        for (int slot = 0; slot < CServerFolderFactory::SLOT_COUNT; ++slot)
            detach(slot);
        return;
    }
    bool wanted[CServerFolderFactory::SLOT_COUNT] = {};
    // A right of 0 in the table means that no single right decides; those slots are set by hand
    // below. Outbox and sent share one right, so they appear and vanish together.
    for (int slot = 0; slot < CServerFolderFactory::SLOT_COUNT; ++slot)
        if (kSlotRights[slot] != 0)
            wanted[slot] = m_account->hasRight(kSlotRights[slot]);
    wanted[CServerFolderFactory::SLOT_USERS] =
        m_account->hasAdminRight(IFaxConnectConfig::ADMIN_UNIT) ||
        m_account->hasAdminRight(IFaxConnectConfig::ADMIN_DEPARTMENT);
    // Never a child of the node, yet the folder is in use: getContactAccess reaches it and
    // doGetAction merges its actions.
    wanted[CServerFolderFactory::SLOT_CONTACTS] = false;

    int attached = 0;
    for (int slot = 0; slot < CServerFolderFactory::SLOT_COUNT; ++slot) {
        Slot& s = m_slots[slot];
        if (!s.folder)
            continue;
        if (s.attached && !wanted[slot]) {
            detach(slot);
        } else if (!s.attached && wanted[slot]) {
            // Set before addChild, so that a nested update does not add the folder twice.
            s.attached = true;
            addChild(s.folder);
        }
        attached += s.attached ? 1 : 0;
    }
    // Counted here: asking the base would expand a node that is not expanded yet.
    if (attached > 0)
        setState(STATE_HAS_CHILDREN);
}

int CFaxHost::onExpanding(int) {
    if (getChildCount() > 0)
        return 1;
    if (!m_account->isLoggedIn()) {
        // The scope is released at once, as only the login is wanted here; whether it worked is
        // read from the account.
        logon(CServerConnection::LOGON_MAY_ASK | CServerConnection::LOGON_READ_STATUS).reset();
        if (!m_account->isLoggedIn()) {
            setState(STATE_NOT_EXPANDED);  // stays collapsed; the next expansion tries again
            return 0;
        }
    }
    // Changes nothing if stateChanged attached the folders during the logon; it serves an account
    // that was already logged in.
    updateChildren();
    return 1;
}

unsigned CFaxHost::doGetAction() {
    unsigned mask = ACTION_REMOVE | ACTION_MOVE | ACTION_OPEN_SESSION;
    // These folders contribute their actions even while they are not attached, since getFolder
    // does not look at that.
    for (int slot : {CServerFolderFactory::SLOT_USERS, CServerFolderFactory::SLOT_CONFIG,
                     CServerFolderFactory::SLOT_CONTACTS})
        if (IFaxFolder* folder = getFolder(slot))
            mask |= folder->getAction();
    return mask;
}

int CFaxHost::doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) {
    switch (action) {
        case ACTION_REMOVE:
            // This node is deleted inside: nothing of it may be touched afterwards.
            return m_root && m_root->removeServer(this) ? 1 : 0;
        case ACTION_MOVE:
            if (subCode != 0 && subCode != 1)
                return 0;
            return m_root && m_root->moveServer(this, subCode == 0) ? 1 : 0;
        case ACTION_OPEN_SESSION:
            // The sub-code carries the logon flags. The scope ends with this statement, so 1 means
            // the session could be opened, not that it is held open.
            return logon(subCode)->isOpen() ? 1 : 0;
        case ACTION_SERVER_SETTINGS:
            if (IFaxFolder* config = getFolder(CServerFolderFactory::SLOT_CONFIG))
                return config->handleFolder(action, subCode, text, data);
            break;
        case ACTION_USER_ADMIN:
            if (IFaxFolder* users = getFolder(CServerFolderFactory::SLOT_USERS))
                return users->handleFolder(action, subCode, text, data);
            break;
        default:
            break;
    }
    return CServerDataFolder::doHandleFolder(action, subCode, text, data);
}

void CFaxHost::stateChanged(bool loggedIn) {
    if (loggedIn) {
        // Inside the login exchange: read once the login is complete.
        m_refreshLogonUser = getUserAccess() != nullptr;
        // The answer is ignored: the folders are updated and the event is raised either way.
        if (getFolder(CServerFolderFactory::SLOT_CONFIG))
            handleFolder(ACTION_SERVER_SETTINGS, 5, "", nullptr);
    }
    updateChildren();
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHANGED, this);
}

void CFaxHost::accountChanged() {
    // Dropped first, because the session was opened with the account's earlier data.
    m_connection->dropSession();
    buildCaption();
    updateChildren();
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHANGED, this);
}

void CFaxHost::rightsChanged() {
    updateChildren();
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CHANGED, this);
}

int CFaxHost::submit(IFaxFile* record, std::vector<std::string>* jobIds, int batchSize,
                     int batchDelay) {
    if (!record || !m_factory)
        return unsupported();
    // The factory's submit calls answer 0 for success, the reverse of this method: their 0 becomes
    // 1 at the end, any other value 0.
    int result = -1;
    switch (record->getOrigin()) {
        case IFaxFile::ORIGIN_NEW_FLOW:
            if (!getFlow())
                return unsupported();
            result = m_factory->submitFlow(getFlow(), record, jobIds);
            break;
        case IFaxFile::ORIGIN_NEW_SEND:
        case IFaxFile::ORIGIN_OFFLINE_SEND:
            if (!getOutbox())
                return unsupported();
            result = m_factory->submitJob(getOutbox(), record, 0, jobIds, batchSize, batchDelay);
            break;
        case IFaxFile::ORIGIN_SERVER_SEND:
            if (!getOutbox())
                return unsupported();
            // Uses its own fixed batch values; the caller's batchSize and batchDelay do not apply
            // to this origin.
            result = m_factory->submitJob(getOutbox(), record, 2, jobIds, 50, 10);
            break;
        default:
            return unsupported();
    }
    return result == 0 ? 1 : 0;
}

int CFaxHost::handleLocalFiles(IFaxFolder* localFolder, std::vector<IFaxFile*>* files,
                               unsigned action, int subCode, const std::string& text, void* data) {
    IFaxFolder* target = nullptr;
    // A null folder counts as TYPE_NONE and ends as unsupported, as does a type whose server
    // folder was not made.
    switch (localFolder ? localFolder->getType() : TYPE_NONE) {
        case TYPE_LOCAL_INBOX:
            target = getInbox();
            break;
        case TYPE_LOCAL_OUTBOX:
            target = getOutbox();
            break;
        case TYPE_LOCAL_SENT:
        case TYPE_LOCAL_FAILED:
            target = getSent();
            break;
        case TYPE_LOCAL_FLOW:
            target = getFlow();
            break;
        case TYPE_LOCAL_ARCHIVE:
            target = getArchive();
            break;
        default:
            break;
    }
    if (!target)
        return unsupported();
    return target->handleFiles(files, action, subCode, text, data);
}

int CFaxHost::controlModem(const std::string& port, IFaxHost::ENUM_MODEM_ACTION action) {
    static const char* const kVerbs[] = {"ENABLE ", "DISABLE ", "ANSWER "};
    // The action indexes kVerbs directly, so the range is checked first and the verbs must stay in
    // the enum's order: value 2 with port "ttyS0" sends "ANSWER ttyS0".
    if (action < IFaxHost::MODEM_ENABLE || action > IFaxHost::MODEM_ANSWER)
        return unsupported();
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return 0;
    return sendCommand(kVerbs[action] + port, 200) ? 1 : 0;
}

int CFaxHost::sendJobNow(const std::string& jobId) {
    // The scope is kept in a variable so that the session stays open until the reply to the
    // command has been read.
    auto scope = logon(CServerConnection::LOGON_MAY_ASK);
    if (!scope->isOpen())
        return 0;
    return sendCommand("JMSEND " + jobId, 200) ? 1 : 0;
}
