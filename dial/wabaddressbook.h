#pragma once
// The connection to the system address book: the provider library named by the machine
// registry, the address book it opens, and the tree of containers, distribution lists and
// contacts read from it. One connection lives for one import; the destructor releases it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dial/wabprovider.h"

namespace WAB {

class AddressBook {
public:
    enum ITEM_KIND { ITEM_CONTACT = 0, ITEM_DISTLIST = 1, ITEM_CONTAINER = 2 };

    // The texts of a contact; a property the contact lacks leaves its text empty.
    struct CONTACT_TEXTS {
        std::string name, email, businessPhone, homePhone, company, title, department, office,
            mobile, businessFax, homeFax, businessCountry, businessCity, businessState,
            businessStreet, businessPostalCode, nickname, personalHomePage, businessHomePage,
            homeCity, homeCountry, homePostalCode, homeState, homeStreet;
    };

    struct ITEM {
        std::vector<std::uint8_t> entryId;
        std::uint32_t depth = 0;
        ITEM* parent = nullptr;  // set by Flatten
        std::string name;
        ITEM_KIND kind = ITEM_CONTACT;
        std::vector<std::unique_ptr<ITEM>> children;  // lists and containers
        CONTACT_TEXTS texts;                          // contacts
    };

    // Registry key whose default value names the provider library.
    static const char* const DLL_PATH_KEY;
    // Lists nested deeper than this are not descended into (a list that holds itself ends).
    static constexpr int MAX_NESTING = 32;

    AddressBook();
    ~AddressBook();
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    // Loads the provider and opens its address book on the data directory's
    // "person/addrbook.wab". False when no provider is configured (or its path is not
    // absolute), it cannot be loaded, has no WABOpen, or WABOpen fails.
    bool Open();
    // Reads the tree into Items(). False when the address book is not open.
    bool GetItems();
    // The contacts of the tree, depth first, in the order read; sets each item's parent.
    std::vector<const ITEM*> Flatten();
    const std::vector<std::unique_ptr<ITEM>>& Items() const { return m_items; }
    // Releases the address book and the provider; the items read stay.
    void Release();

private:
    // Entry ids of the lists being read, outermost first: a list met again inside itself is
    // not read again (a list holding itself twice would otherwise multiply at every level).
    std::vector<std::vector<std::uint8_t>> m_openLists;
    void ReadRows(WAB_TABLE* table, std::vector<std::unique_ptr<ITEM>>& list, int nesting);
    void InternalGetItems(ITEM& item, const WAB_GUID& iid, int nesting);
    void MakeItem(const WAB_ROW& row, std::vector<std::unique_ptr<ITEM>>& list, int nesting);
    // Fills the contact's texts from its entry; false when the entry cannot be opened or read.
    bool ReadContact(ITEM& item);
    void FreeRows(WAB_ROWSET* rows);
    void Free(void* buffer);

    void* m_library = nullptr;
    WAB_ADDRBOOK* m_addrBook = nullptr;
    WAB_OBJECT* m_wabObject = nullptr;
    std::vector<std::unique_ptr<ITEM>> m_items;
};

}  // namespace WAB
