#pragma once
// One FaxDial address book (personal or common): its store, the contact and group items made
// from it, the memberships between them, and its file in the person directory with the backup
// kept at every save. Made and kept by CFaxDialFactory; one thread at a time.

#include "ifaxdiallogic.h"

#include "dial/faxdialphysics.h"
#include "dial/faxdialtransfer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFaxDialData;
class CFaxDialGroupData;
class CFaxDialPersonalData;

class CFaxDialLogic : public IFaxDialLogic, private IFaxDialTransferBook {
public:
    static constexpr unsigned KIND_PERSONAL = 0;
    static constexpr unsigned KIND_COMMON = 1;
    static constexpr std::uint32_t CONTACT_GROUP_ID = 1000;
    static constexpr std::uint32_t CONTACT_IMAGE = 1;
    static constexpr std::uint32_t GROUP_IMAGE = 48;

    static const char* const PERSONAL_FILE_NAME;
    static const char* const COMMON_FILE_NAME;
    static const char* const BACKUP_SUFFIX;
    static const char* const UNREADABLE_SUFFIX;

    // Opens the book file of the kind into a new store and builds the items. `seedIds` seeds the
    // process-wide id generator from the store's random source.
    CFaxDialLogic(unsigned kind, IFaxDialStatusListen* listener, bool seedIds);
    CFaxDialLogic(const CFaxDialLogic&) = delete;
    CFaxDialLogic& operator=(const CFaxDialLogic&) = delete;

    int addGroup(IFaxDialGroupData* group, std::vector<IFaxDialPersonalData*>* members) override;
    int addContact(IFaxDialPersonalData* contact) override;
    int modifyContact(IFaxDialData* item, IFaxDialPersonalData* source) override;
    int modifyGroup(IFaxDialData* item, IFaxDialGroupData* source,
                    std::vector<IFaxDialPersonalData*>* members) override;
    int deleteItems(std::vector<IFaxDialData*>* items, int unused) override;
    int importFile(int kind, std::string& path, std::vector<std::string>& columns) override;
    [[nodiscard]] int exportFile() override;
    int importBook() override;
    [[nodiscard]] int exportBook() override;
    // FALSE when the book could not be written (reason in the last error).
    [[nodiscard]] int save() override;
    std::vector<IFaxDialGroupData*>* getGroups() override { return &m_groups; }
    std::vector<IFaxDialPersonalData*>* getContacts() override { return &m_contacts; }
    std::vector<IFaxDialData*>* getAllItems(int) override { return &m_allItems; }
    std::vector<IFaxDialData*>* loadServerItems(int, int) override { return nullptr; }
    void setStatusListener(IFaxDialStatusListen* listener) override { m_listener = listener; }
    void listOwnerIds(std::vector<int>*) override {}
    IFaxDialPersonalData* newContact(std::string category, int kind) override;
    IFaxDialGroupData* toGroup(IFaxDialData* item) override;
    IFaxDialPersonalData* toContact(IFaxDialData* item) override;
    IFaxDialGroupData* newGroup(std::string category, int kind) override;

    // Saves the book (unless discarded), then frees its items and its store.
    virtual ~CFaxDialLogic();
    // The book is freed without being written.
    void DiscardOnClose() { m_discard = true; }

    // --- the book file and the store -----------------------------------------------------

    unsigned GetKind() const { return m_kind; }
    // Full path of the book file; empty for a kind without a file.
    std::string GetBookPath() const;
    std::string GetBackupPath() const { return GetBookPath() + BACKUP_SUFFIX; }
    CFaxDialPhysics& GetPhysics() { return *m_store; }
    IFaxDialStatusListen* GetStatusListener() const { return m_listener; }
    // Removes from the store the contacts and groups deleted since the last save.
    void ApplyPendingRemovals();
    // Pending removals, backup of the previous file, write. False with the reason in the last
    // error; the pending removals then stay for the next save.
    [[nodiscard]] bool SaveBook();
    // Inserts a copy of the entry and lists a contact bound to it; null when the store refuses.
    // Tells no listener.
    CFaxDialPersonalData* AddEntry(const CFaxDialPhysics::ENTRY_DATA& entry);
    // Tells the listener, when one is set, the code with all items.
    void NotifyAll(int code);

private:
    // IFaxDialTransferBook: what import and export use of the book.
    CFaxDialPhysics& getStore() override { return *m_store; }
    std::string getBookPath() override { return GetBookPath(); }
    void onContactImported() override;
    std::vector<CONTACT_TEXTS> listContactTexts() override;
    [[nodiscard]] bool saveBook() override { return SaveBook(); }
    void notifyAllItems(int code) override { NotifyAll(code); }
    void clearBook() override;
    void loadBook() override;
    void applyPendingRemovals() override { ApplyPendingRemovals(); }

    void OpenBookFile();
    void KeepUnreadableBook(const std::string& path, const std::string& reason);
    void BuildItems();
    // Makes the item of the store's record at the index and appends it to the lists.
    CFaxDialPersonalData* ListContact(std::uint32_t index);
    CFaxDialGroupData* ListGroup(std::uint32_t index);
    void RetireItems();
    CFaxDialPersonalData* OwnContact(IFaxDialData* item) const;
    CFaxDialPersonalData* OwnContact(IFaxDialPersonalData* item) const;
    CFaxDialGroupData* OwnGroup(IFaxDialData* item) const;
    bool Link(CFaxDialGroupData* group, CFaxDialPersonalData* contact);
    void Unlink(CFaxDialGroupData* group, CFaxDialPersonalData* contact);
    // Takes the group out of the contact's member list (in the store) and group list.
    void LeaveGroup(CFaxDialGroupData* group, CFaxDialPersonalData* contact);
    bool WriteMemberGroups(
        CFaxDialPersonalData* contact,
        const std::array<std::uint32_t, CFaxDialPhysics::MAX_MEMBER_GROUPS>& memberGroups);
    void Notify(int code, IFaxDialData* item);
    IFaxDialPersonalData* MakeContact(std::string category);
    IFaxDialGroupData* MakeGroup(std::string category);
    // The factory's book for the personal and common kinds, this one for others.
    CFaxDialLogic* BookFor(int kind);
    void DropContacts(const std::vector<CFaxDialPersonalData*>& contacts);

    unsigned m_kind;
    std::string m_fileName;
    std::string m_userName;
    std::unique_ptr<CFaxDialPhysics> m_store;
    IFaxDialStatusListen* m_listener = nullptr;
    bool m_keyed = false;     // the store's master key is set from the book password
    bool m_keepFile = false;  // an unreadable book could not be moved aside: never write
    bool m_discard = false;   // not written when freed
    std::vector<IFaxDialGroupData*> m_groups;
    std::vector<IFaxDialPersonalData*> m_contacts;
    std::vector<IFaxDialData*> m_allItems;
    // Every item the book made; freed with the book.
    std::vector<std::unique_ptr<CFaxDialData>> m_items;
    std::vector<std::array<unsigned char, 16>> m_pendingContacts;
    std::vector<std::uint32_t> m_pendingGroups;
    CFaxDialTransfer m_transfer{*this};
};
