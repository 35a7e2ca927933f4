#pragma once
// What every record kind shares: its folder, origin, status bits, cached action mask and
// server identity, and the owner lookup and visibility rule of the record factories.

#include <memory>
#include <string>

#include "common/internal/fileserverproperty.h"
#include "common/internal/listingmemory.h"
#include "ifaxfile.h"

class IFaxConnectConfig;
class IFaxUser;

class CFaxCoreFile : public IFaxFile, public fax::records::ListingAllocated {
public:
    // Status bits.
    enum { STATUS_UNREAD = 1, STATUS_NEW = 2, STATUS_HANDED_ON = 4 };

    CFaxCoreFile() = default;
    // Takes the identity over; the folder is borrowed.
    CFaxCoreFile(IFaxFolder* folder, int origin, CFileServerProperty* identity);
    ~CFaxCoreFile() override = default;
    CFaxCoreFile(const CFaxCoreFile&) = delete;
    CFaxCoreFile& operator=(const CFaxCoreFile&) = delete;

    std::string getOwner() override;
    std::string getOwnerName() override;
    void setOwnerName(const std::string& name) override;
    std::string getServerHost() override;
    std::string getServerDisplayName() override;
    std::string getServerLogin() override;
    std::string getServerIdentity() override;
    unsigned getAction() override;
    int getOrigin() override { return m_origin; }
    IFaxFolder::ENUM_TYPE getFolderType() override;
    bool isFolderCategory(IFaxFolder::ENUM_CATGORY category) override;
    std::string getServerId() override;
    std::string getLocalFileName() override;
    int getStatus() override { return m_status; }
    bool isServerRecord() override;
    PHONE_DATA* newPhoneData() override { return nullptr; }

    IFaxFolder* getFolder() const { return m_folder; }
    CFileServerProperty* getServerProperty() const { return m_identity.get(); }
    // Replaces (and deletes) the identity; the action mask is computed again.
    void setServerProperty(CFileServerProperty* identity);
    void addStatus(int bits) { m_status |= bits; }
    void deleteStatus(int bits) { m_status &= ~bits; }
    // The identity's account, null when it has none.
    IFaxConnectConfig* getConnectConfig() const;

    // Trims the owner, drops a leading "^" and, when the directory knows the owner (by id or
    // login), turns it into the login and sets its display name.
    static void resolveOwner(IFaxUser* users, std::string& owner, std::string& ownerName);
    // A server record of an old server is shown only to its owner or a server administrator.
    static bool isVisible(CFaxCoreFile* record);
    // The record when it is visible; otherwise it is deleted and null returned.
    static IFaxFile* keepIfVisible(CFaxCoreFile* record);
    // A new identity from the account for the server's record `id`, its owner resolved first.
    static CFileServerProperty* newServerIdentity(IFaxConnectConfig* account, IFaxUser* users,
                                                  const std::string& id, std::string owner);
    // A new identity with this record's text and account (none: empty) and another id.
    CFileServerProperty* newIdentityFor(const std::string& id) const;

protected:
    // The data changed (parsed again): the action mask is computed anew.
    void resetAction() { m_action = 0; }
    virtual std::string getDataOwner() = 0;
    virtual unsigned doGetAction() = 0;

private:
    unsigned m_action = 0;
    std::unique_ptr<CFileServerProperty> m_identity;
    int m_status = 0;
    IFaxFolder* m_folder = nullptr;
    int m_origin = 0;
};
