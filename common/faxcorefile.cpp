/*
 * Holds what the fax records have in common: the folder, the origin and an identity object that
 * names server, login and owner. The identity may be null; the getters that read it then answer
 * with an empty string or null. The action value is computed on first request and kept until the
 * identity is replaced. Static helpers build identities from a listed owner and drop records the
 * account may not see.
 */
#include "common/internal/faxcorefile.h"

#include "common/internal/faxrecordtext.h"
#include "ifaxconnectconfig.h"
#include "ifaxuser.h"
#include "platform/text.h"

CFaxCoreFile::CFaxCoreFile(IFaxFolder* folder, int origin, CFileServerProperty* identity)
    : m_identity(identity), m_folder(folder), m_origin(origin) {}

std::string CFaxCoreFile::getOwner() {
    return m_identity ? m_identity->getOwner() : std::string();
}

std::string CFaxCoreFile::getOwnerName() {
    return m_identity ? m_identity->getOwnerName() : std::string();
}

void CFaxCoreFile::setOwnerName(const std::string& name) {
    if (m_identity)
        m_identity->setOwnerName(name);
}

std::string CFaxCoreFile::getServerHost() {
    return m_identity ? m_identity->getHost() : std::string();
}

std::string CFaxCoreFile::getServerDisplayName() {
    return m_identity ? m_identity->getHostDisplayName() : std::string();
}

std::string CFaxCoreFile::getServerLogin() {
    return m_identity ? m_identity->getLogin() : std::string();
}

std::string CFaxCoreFile::getServerIdentity() {
    return m_identity ? m_identity->getText() : std::string();
}

std::string CFaxCoreFile::getServerId() {
    return m_identity ? m_identity->getId() : std::string();
}

// Zero means "not computed yet", so a record whose doGetAction answers 0 is asked again on each
// call.
unsigned CFaxCoreFile::getAction() {
    if (m_action == 0)
        m_action = doGetAction();
    return m_action;
}

IFaxFolder::ENUM_TYPE CFaxCoreFile::getFolderType() {
    return m_folder ? m_folder->getType() : IFaxFolder::TYPE_NONE;
}

bool CFaxCoreFile::isFolderCategory(IFaxFolder::ENUM_CATGORY category) {
    return m_folder && m_folder->isCatgory(category);
}

bool CFaxCoreFile::isServerRecord() {
    return m_folder && m_folder->isCatgory(static_cast<IFaxFolder::ENUM_CATGORY>(1));
}

// With MAC "A1" and id "q7", a server send gives "A1q7.tif", a received fax "A1q7" and a new send
// just "q7".
std::string CFaxCoreFile::getLocalFileName() {
    const std::string id = getServerId();
    const std::string mac = m_identity ? m_identity->getMac() : std::string();
    switch (m_origin) {
        case ORIGIN_NEW_SEND:
        case ORIGIN_OFFLINE_SEND:
        case ORIGIN_NEW_FLOW:
            return id;
        case ORIGIN_SERVER_SEND:
        case ORIGIN_FLOW:
            return mac + id + ".tif";
        case ORIGIN_LOCAL_DOCUMENT:
        case ORIGIN_RECEIVED:
        case ORIGIN_ARCHIVE_FILE:
            return mac + id;
        default:
            return {};
    }
}

// Takes ownership and frees the previous identity. The cached action is dropped with it, so the
// next getAction computes it against the new identity.
void CFaxCoreFile::setServerProperty(CFileServerProperty* identity) {
    m_identity.reset(identity);
    m_action = 0;
}

IFaxConnectConfig* CFaxCoreFile::getConnectConfig() const {
    return m_identity ? m_identity->getConnectConfig() : nullptr;
}

// " ^bob " becomes "bob"; a user found under that name then supplies both the stored name and the
// display name. Without a match, ownerName keeps what the caller passed in.
void CFaxCoreFile::resolveOwner(IFaxUser* users, std::string& owner, std::string& ownerName) {
    owner = fax::text::trim(owner);
    if (owner.empty())
        return;
    if (owner.front() == '^')
        owner.erase(0, 1);
    if (!users)
        return;
    IFaxUser::USER_DATA user;
    if (users->findUser(owner, &user)) {
        ownerName = user.displayName;
        owner = user.name;
    }
}

// The owner check applies only where the account supports owner visibility; the record must not be
// null.
bool CFaxCoreFile::isVisible(CFaxCoreFile* record) {
    if (!record->isServerRecord())
        return true;
    IFaxConnectConfig* account = record->getConnectConfig();
    if (!account || !account->supportsFunction(IFaxConnectConfig::FUNCTION_OWNER_VISIBILITY))
        return true;
    return record->getDataOwner() == account->getLogin() ||
           account->hasRight(IFaxConnectConfig::RIGHT_CONFIGURE_SERVER);
}

// Takes over the record: a hidden one is deleted here, so the caller may use only the returned
// pointer.
IFaxFile* CFaxCoreFile::keepIfVisible(CFaxCoreFile* record) {
    if (isVisible(record))
        return record;
    delete record;
    return nullptr;
}

CFileServerProperty* CFaxCoreFile::newServerIdentity(IFaxConnectConfig* account, IFaxUser* users,
                                                     const std::string& id, std::string owner) {
    std::string ownerName;
    resolveOwner(users, owner, ownerName);
    return new CFileServerProperty(account, id, owner, ownerName);
}

// Keeps the server and account but not the owner; the caller owns the result.
CFileServerProperty* CFaxCoreFile::newIdentityFor(const std::string& id) const {
    return new CFileServerProperty(m_identity ? m_identity->getText() : std::string(),
                                   getConnectConfig(), id);
}
