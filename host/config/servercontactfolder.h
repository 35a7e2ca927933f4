#pragma once
// A server node's contacts folder: one owner's shared address book on the appliance, shown
// through the address-book interface of the client ("SITE CLIST", "SITE CADD", "SITE CMOD",
// "SITE CDEL"). Every change is stored on the appliance at once. Used on the user-interface
// thread only; each exchange holds the connection's lock through its logon scope.

#include <memory>
#include <string>
#include <vector>

#include "host/link/serverfolder.h"
#include "ifaxdiallogic.h"

// The book's items. They live in a namespace of this library: the address-book library has
// classes of the same names, and both are loaded by the client.
namespace fax::host {

struct ContactRecord {
    int id = 0;
    int ownerId = 0;
    std::vector<int> groupIds;  // groups that took it as a new member in a group change
    std::string secondName;     // kept in memory only
    std::string name;
    std::string fax;
    std::string phone;
    std::string company;
    std::string address;
    std::string email;
    std::string category;  // category names joined by ","
    std::string note;
};

struct GroupRecord {
    int id = 0;
    int ownerId = 0;
    std::vector<int> memberIds;
    std::string name;
    std::string category;
    std::string note;
};

class CFaxDialGroupData;

class CFaxDialData : public IFaxDialData {
public:
    virtual ~CFaxDialData() = default;
};

class CFaxDialPersonalData : public IFaxDialPersonalData, public CFaxDialData {
public:
    explicit CFaxDialPersonalData(std::shared_ptr<ContactRecord> record)
        : m_record(std::move(record)) {}

    const std::shared_ptr<ContactRecord>& record() const { return m_record; }
    std::vector<CFaxDialGroupData*>& linkedGroups() { return m_groups; }

    int getKind() override { return KIND_CONTACT; }
    std::vector<IFaxDialGroupData*> getGroups() override;
    std::string getName() override { return m_record->name; }
    std::string getDisplayName() override { return m_record->name; }
    std::string getNickname() override { return m_record->name; }
    std::string getEmail() override { return m_record->email; }
    // The appliance keeps no mobile, home or spare fields: these read empty, writes are dropped.
    std::string getMobile() override { return {}; }
    std::string getHomePhone() override { return {}; }
    std::string getSpareText1() override { return {}; }
    std::string getSpareText2() override { return {}; }
    std::string getHomeFax() override { return {}; }
    std::string getSpareText3() override { return {}; }
    std::string getSpareText4() override { return {}; }
    std::string getSpareText5() override { return {}; }
    std::string getSpareText6() override { return {}; }
    std::string getSpareText7() override { return {}; }
    std::string getSpareText8() override { return {}; }
    std::string getPhone() override { return m_record->phone; }
    std::string getFax() override { return m_record->fax; }
    std::string getSpareText9() override { return {}; }
    std::string getSpareText10() override { return {}; }
    std::string getSpareText11() override { return {}; }
    std::string getSpareText12() override { return {}; }
    std::string getCompany() override { return m_record->company; }
    std::string getSpareText13() override { return {}; }
    std::string getSpareText14() override { return {}; }
    std::string getAddress() override { return m_record->address; }
    std::string getCategory() override { return m_record->category; }
    std::string getNotes() override { return m_record->note; }
    int getOwner() override { return m_record->ownerId; }
    int getId() override { return m_record->id; }
    void setOwner(int owner) override { m_record->ownerId = owner; }
    void setId(int id) override { m_record->id = id; }
    void setName(std::string text) override { m_record->name = std::move(text); }
    void setNickname(std::string text) override { m_record->secondName = std::move(text); }
    void setEmail(std::string text) override { m_record->email = std::move(text); }
    void setMobile(std::string) override {}
    void setHomePhone(std::string) override {}
    void setSpareText1(std::string) override {}
    void setSpareText2(std::string) override {}
    void setHomeFax(std::string) override {}
    void setSpareText3(std::string) override {}
    void setSpareText4(std::string) override {}
    void setSpareText5(std::string) override {}
    void setSpareText6(std::string) override {}
    void setSpareText7(std::string) override {}
    void setSpareText8(std::string) override {}
    void setPhone(std::string text) override { m_record->phone = std::move(text); }
    void setFax(std::string text) override { m_record->fax = std::move(text); }
    void setSpareText9(std::string) override {}
    void setSpareText10(std::string) override {}
    void setSpareText11(std::string) override {}
    void setSpareText12(std::string) override {}
    void setCompany(std::string text) override { m_record->company = std::move(text); }
    void setSpareText13(std::string) override {}
    void setSpareText14(std::string) override {}
    void setAddress(std::string text) override { m_record->address = std::move(text); }
    void setCategory(std::string text) override { m_record->category = std::move(text); }
    void setNotes(std::string text) override { m_record->note = std::move(text); }

private:
    std::shared_ptr<ContactRecord> m_record;
    std::vector<CFaxDialGroupData*> m_groups;
};

class CFaxDialGroupData : public IFaxDialGroupData, public CFaxDialData {
public:
    explicit CFaxDialGroupData(std::shared_ptr<GroupRecord> record) : m_record(std::move(record)) {}

    const std::shared_ptr<GroupRecord>& record() const { return m_record; }
    std::vector<CFaxDialPersonalData*>& linkedMembers() { return m_members; }

    int getKind() override { return KIND_GROUP; }
    std::string getName() override { return m_record->name; }
    std::string getDisplayName() override { return m_record->name; }
    std::string getCategory() override { return m_record->category; }
    int getId() override { return m_record->id; }
    void setId(int id) override { m_record->id = id; }
    int getOwner() override { return m_record->ownerId; }
    void setOwner(int owner) override { m_record->ownerId = owner; }
    std::vector<IFaxDialPersonalData*> getMembers() override;
    void setName(std::string name) override { m_record->name = std::move(name); }
    void setCategory(std::string category) override { m_record->category = std::move(category); }
    void setNotes(std::string notes) override { m_record->note = std::move(notes); }
    std::string getNotes() override { return m_record->note; }

private:
    std::shared_ptr<GroupRecord> m_record;
    std::vector<CFaxDialPersonalData*> m_members;
};

// Links each group to the contacts whose ids it lists, in the order it lists them, and each
// contact to its groups in the order of `groups`. The items are a book just read: none is
// linked yet. An id listed twice links once; an id no contact has links none; contacts that
// share an id are all linked. The contacts are indexed by id once, so the work grows with the
// number of contacts and listed ids, not with their product.
void linkMembers(const std::vector<IFaxDialGroupData*>& groups,
                 const std::vector<IFaxDialPersonalData*>& contacts);

}  // namespace fax::host

class CServerContactFolder : public CServerDataFolder, public IFaxDialLogic {
public:
    // Actions offered: the book may be viewed, and changed.
    static constexpr unsigned ACTION_VIEW_CONTACTS = 0x100000;
    static constexpr unsigned ACTION_MODIFY_CONTACTS = 0x200000;

    // The node and the connection are borrowed.
    CServerContactFolder(IFaxFolder* node, CServerConnection* connection);
    ~CServerContactFolder() override;

    int addGroup(IFaxDialGroupData* group, std::vector<IFaxDialPersonalData*>* members) override;
    int addContact(IFaxDialPersonalData* contact) override;
    int modifyContact(IFaxDialData* item, IFaxDialPersonalData* source) override;
    int modifyGroup(IFaxDialData* item, IFaxDialGroupData* source,
                    std::vector<IFaxDialPersonalData*>* members) override;
    // TRUE only when every item was deleted; the others stay in the book, and the last error
    // tells the first failure. Items not in the book are refused.
    int deleteItems(std::vector<IFaxDialData*>* items, int unused) override;
    int importFile(int, std::string&, std::vector<std::string>&) override { return 0; }
    [[nodiscard]] int exportFile() override { return 0; }
    int importBook() override { return 0; }
    [[nodiscard]] int exportBook() override { return 0; }
    [[nodiscard]] int save() override { return 1; }
    std::vector<IFaxDialGroupData*>* getGroups() override { return &m_groups; }
    std::vector<IFaxDialPersonalData*>* getContacts() override { return &m_contacts; }
    std::vector<IFaxDialData*>* getAllItems(int) override { return nullptr; }
    std::vector<IFaxDialData*>* loadServerItems(int refresh, int ownerId) override;
    void setStatusListener(IFaxDialStatusListen* listener) override { m_listener = listener; }
    void listOwnerIds(std::vector<int>* ownerIds) override;
    IFaxDialPersonalData* newContact(std::string category, int kind) override;
    IFaxDialGroupData* toGroup(IFaxDialData* item) override;
    IFaxDialPersonalData* toContact(IFaxDialData* item) override;
    IFaxDialGroupData* newGroup(std::string category, int kind) override;

private:
    unsigned doGetAction() override;

    // Deletes every item of the book (not the detached ones the caller still fills).
    void clear();
    void readBook(int ownerId);
    void notify(int code, IFaxDialData* item);
    // Logs on (may ask) and sends one change command awaiting 200. Returns the open logon scope,
    // which the caller holds while it applies the change; null when the logon failed or the
    // command was refused (string ADD_USER_FAILED with the server's reply).
    std::unique_ptr<CServerLogon> sendChange(const std::string& command, std::string* reply);
    // The book's item for an added record, its id the one the reply names; listed in the book
    // and in list.
    template <class Item, class Record, class Listed>
    Item* listAdded(const std::shared_ptr<Record>& record, const std::string& reply,
                    std::vector<Listed*>& list);
    // The book's own contact for a caller's contact item (by identity, else by id), or null.
    fax::host::CFaxDialPersonalData* ownContact(IFaxDialPersonalData* contact);
    // The book's item for an item a caller holds: itself, or the book's item on the same record;
    // null for an item no longer (or never) in the book.
    fax::host::CFaxDialData* bookItem(IFaxDialData* item);
    static void link(fax::host::CFaxDialGroupData* group, fax::host::CFaxDialPersonalData* contact);
    static void unlink(fax::host::CFaxDialGroupData* group,
                       fax::host::CFaxDialPersonalData* contact);
    void retire(fax::host::CFaxDialData* item);

    std::vector<IFaxDialData*> m_all;
    std::vector<IFaxDialGroupData*> m_groups;
    std::vector<IFaxDialPersonalData*> m_contacts;
    // Every item made: listed ones, detached ones handed to callers and removed ones, which
    // views may still show until they reload.
    std::vector<std::unique_ptr<fax::host::CFaxDialData>> m_items;
    std::vector<fax::host::CFaxDialData*> m_detached;
    IFaxDialStatusListen* m_listener = nullptr;
};
