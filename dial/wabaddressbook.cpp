/*
 * Connects to an address-book provider loaded as a shared library and copies its entries into a
 * tree of items. Open must succeed before GetItems, which reads the root's hierarchy table;
 * ReadRows and MakeItem then recurse through InternalGetItems into lists and containers, while
 * ReadContact fills the contacts. Flatten walks the finished tree. The provider's objects and
 * buffers are given back as soon as their data is copied, so the items outlive the connection.
 */
#include "dial/wabaddressbook.h"

#include <dlfcn.h>
#include <algorithm>

#include <exception>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "platform/registry.h"

namespace WAB {

namespace {

// Used when the registry has no value or one that is too long. It does not begin with '/', so
// Open's check for an absolute path turns it down and Open returns false.
constexpr const char* kDefaultLibrary = "C:\\Program Files\\Common Files\\System\\wab32";
// The registry value's size excludes the zero, so 259 bytes are accepted and 260 are not.
constexpr std::size_t kMaxPathBytes = 260;  // with its terminating zero

// Pairs a property tag with the member of CONTACT_TEXTS that receives it, so one loop in
// ReadContact can fill every text.
struct TextTag {
    std::uint32_t tag;
    std::string AddressBook::CONTACT_TEXTS::*text;
};

using T = AddressBook::CONTACT_TEXTS;
// Each tag here ends in 001E, the type WAB_PT_STRING8. ReadContact compares whole tags, so a match
// also proves that lpszA is the valid member of the value's union; a tag of another type added
// here would break that.
const TextTag kTextTags[] = {
    {WAB_PR_DISPLAY_NAME, &T::name},
    {WAB_PR_EMAIL_ADDRESS, &T::email},
    {WAB_PR_BUSINESS_TELEPHONE_NUMBER, &T::businessPhone},
    {WAB_PR_HOME_TELEPHONE_NUMBER, &T::homePhone},
    {WAB_PR_COMPANY_NAME, &T::company},
    {WAB_PR_TITLE, &T::title},
    {WAB_PR_DEPARTMENT_NAME, &T::department},
    {WAB_PR_OFFICE_LOCATION, &T::office},
    {WAB_PR_MOBILE_TELEPHONE_NUMBER, &T::mobile},
    {WAB_PR_BUSINESS_FAX_NUMBER, &T::businessFax},
    {WAB_PR_HOME_FAX_NUMBER, &T::homeFax},
    {WAB_PR_BUSINESS_ADDRESS_COUNTRY, &T::businessCountry},
    {WAB_PR_BUSINESS_ADDRESS_CITY, &T::businessCity},
    {WAB_PR_BUSINESS_ADDRESS_STATE_OR_PROVINCE, &T::businessState},
    {WAB_PR_BUSINESS_ADDRESS_STREET, &T::businessStreet},
    {WAB_PR_BUSINESS_ADDRESS_POSTAL_CODE, &T::businessPostalCode},
    {WAB_PR_NICKNAME, &T::nickname},
    {WAB_PR_PERSONAL_HOME_PAGE, &T::personalHomePage},
    {WAB_PR_BUSINESS_HOME_PAGE, &T::businessHomePage},
    {WAB_PR_HOME_ADDRESS_CITY, &T::homeCity},
    {WAB_PR_HOME_ADDRESS_COUNTRY, &T::homeCountry},
    {WAB_PR_HOME_ADDRESS_POSTAL_CODE, &T::homePostalCode},
    {WAB_PR_HOME_ADDRESS_STATE_OR_PROVINCE, &T::homeState},
    {WAB_PR_HOME_ADDRESS_STREET, &T::homeStreet},
};

// Returns the first property with exactly this tag, type bits included, or null when the row lacks
// it or has no property array. The result points into the row, so it must not be used after
// FreeRows.
const WAB_PROPVALUE* findProp(const WAB_ROW& row, std::uint32_t tag) {
    for (std::uint32_t i = 0; row.lpProps && i < row.cValues; ++i)
        if (row.lpProps[i].ulPropTag == tag)
            return &row.lpProps[i];
    return nullptr;
}

}  // namespace

const char* const AddressBook::DLL_PATH_KEY = "Software\\Microsoft\\WAB\\DLLPath";

AddressBook::AddressBook() = default;

AddressBook::~AddressBook() {
    Release();
}

// The order matters: the objects' operation tables and code live in the provider library, so it is
// unloaded last. Clearing the pointers makes a repeated call harmless, which Open and the
// destructor rely on.
void AddressBook::Release() {
    if (m_addrBook)
        m_addrBook->lpVtbl->Release(m_addrBook);
    if (m_wabObject)
        m_wabObject->lpVtbl->Release(m_wabObject);
    m_addrBook = nullptr;
    m_wabObject = nullptr;
    if (m_library)
        dlclose(m_library);
    m_library = nullptr;
}

// Buffers go back through the provider's own object, so they must be freed before Release clears
// m_wabObject.
void AddressBook::Free(void* buffer) {
    if (buffer && m_wabObject)
        m_wabObject->lpVtbl->FreeBuffer(m_wabObject, buffer);
}

void AddressBook::FreeRows(WAB_ROWSET* rows) {
    if (!rows)
        return;
    // Works from the inside out, because the row array holds the pointers to the property arrays
    // and the row set holds the pointer to the row array.
    for (std::uint32_t i = 0; rows->aRow && i < rows->cRows; ++i)
        Free(rows->aRow[i].lpProps);
    Free(rows->aRow);
    Free(rows);
}

bool AddressBook::Open() {
    // Drops an earlier connection, so Open can be called again without leaking it.
    Release();
    std::string path = kDefaultLibrary;
    const std::optional<std::string> value =
        fax::platform::registry().getString(fax::platform::RegRoot::LocalMachine, DLL_PATH_KEY, "");
    if (value && value->size() < kMaxPathBytes)
        path = *value;
    // Only an absolute path is loaded: a relative one would depend on the working directory
    // or the library search path.
    if (path.empty() || path[0] != '/')
        return false;
    // RTLD_NOW makes unresolved functions fail here instead of at a later call, and RTLD_LOCAL
    // keeps the provider's symbols from serving libraries loaded afterwards.
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
        return false;
    auto open = reinterpret_cast<WAB_OPEN_FN>(dlsym(m_library, WAB_OPEN_NAME));
    if (!open) {
        Release();
        return false;
    }
    std::string file = CFaxAppUtils::getLocalDataDir() + "person/addrbook.wab";
    // szFileName is a plain char*, so the provider gets a writable, zero-terminated copy that
    // lives until WABOpen returns.
    std::vector<char> fileName(file.begin(), file.end());
    fileName.push_back('\0');
    WAB_PARAM param{};
    param.cbSize = sizeof param;
    param.szFileName = fileName.data();
    param.ulFlags = WAB_ENABLE_PROFILES;
    std::int32_t rc = WAB_E_FAIL;
    // An exception from the provider is recorded and turned into a failure code, so it takes the
    // same cleanup path as an ordinary error.
    try {
        rc = open(&m_addrBook, &m_wabObject, &param, 0);
    } catch (const std::exception& e) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_EXCEPTION, e);
        rc = WAB_E_FAIL;
    } catch (...) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_EXCEPTION, "WABOpen failed", "");
        rc = WAB_E_FAIL;
    }
    // Release also handles a half-finished open, since it skips whichever pointers are still null.
    if (rc != WAB_S_OK || !m_addrBook) {
        Release();
        return false;
    }
    return true;
}

bool AddressBook::GetItems() {
    // This destroys the previous tree, so pointers from an earlier Flatten end here.
    m_items.clear();
    if (!m_addrBook)
        return false;
    std::uint32_t pabSize = 0;
    std::uint8_t* pab = nullptr;
    if (m_addrBook->lpVtbl->GetPAB(m_addrBook, &pabSize, &pab) != WAB_S_OK)
        pab = nullptr;
    std::uint32_t type = 0;
    WAB_PROP* root = nullptr;
    if (m_addrBook->lpVtbl->OpenEntry(m_addrBook, 0, nullptr, nullptr, WAB_BEST_ACCESS, &type,
                                      &root) == WAB_S_OK &&
        root) {
        WAB_TABLE* table = nullptr;
        if (type == WAB_OBJ_ABCONT &&
            root->lpVtbl->GetHierarchyTable(root, WAB_CONVENIENT_DEPTH, &table) == WAB_S_OK &&
            table) {
            // These are the four properties that MakeItem looks up in a row.
            const std::uint32_t columns[] = {WAB_PR_DISPLAY_NAME, WAB_PR_ENTRYID,
                                             WAB_PR_OBJECT_TYPE, WAB_PR_DEPTH};
            table->lpVtbl->SetColumns(table, columns, 4, 0);
            ReadRows(table, m_items, 0);
            table->lpVtbl->Release(table);
        }
        root->lpVtbl->Release(root);
    }
    Free(pab);
    // True means only that the address book was open: if the root or its table could not be read,
    // the list is empty.
    return true;
}

void AddressBook::ReadRows(WAB_TABLE* table, std::vector<std::unique_ptr<ITEM>>& list,
                           int nesting) {
    std::uint32_t count = 0;
    if (table->lpVtbl->GetRowCount(table, 0, &count) != WAB_S_OK || count == 0)
        return;
    // All rows are asked for at once. They stay allocated while MakeItem descends into nested
    // lists, and can be freed afterwards because MakeItem copies what it keeps.
    WAB_ROWSET* rows = nullptr;
    if (table->lpVtbl->QueryRows(table, static_cast<std::int32_t>(count), 0, &rows) == WAB_S_OK &&
        rows) {
        for (std::uint32_t i = 0; rows->aRow && i < rows->cRows; ++i)
            MakeItem(rows->aRow[i], list, nesting);
    }
    FreeRows(rows);
}

// Turns one row into an item and appends it to the list. Returning early discards the item: this
// happens to unknown or missing types, containers at depth 0 and contacts that cannot be read. A
// list or container whose contents cannot be read is still kept, without children.
void AddressBook::MakeItem(const WAB_ROW& row, std::vector<std::unique_ptr<ITEM>>& list,
                           int nesting) {
    auto item = std::make_unique<ITEM>();
    if (const WAB_PROPVALUE* p = findProp(row, WAB_PR_ENTRYID); p && p->Value.bin.lpb)
        item->entryId.assign(p->Value.bin.lpb, p->Value.bin.lpb + p->Value.bin.cb);
    if (const WAB_PROPVALUE* p = findProp(row, WAB_PR_DEPTH))
        item->depth = static_cast<std::uint32_t>(p->Value.l);
    std::uint32_t type = 0;
    if (const WAB_PROPVALUE* p = findProp(row, WAB_PR_OBJECT_TYPE))
        type = static_cast<std::uint32_t>(p->Value.l);
    if (const WAB_PROPVALUE* p = findProp(row, WAB_PR_DISPLAY_NAME); p && p->Value.lpszA)
        item->name = p->Value.lpszA;

    switch (type) {
        case WAB_OBJ_DISTLIST: {
            item->kind = ITEM_DISTLIST;
            static const WAB_GUID kDistList = WAB_IID_DISTLIST_INIT;
            InternalGetItems(*item, kDistList, nesting + 1);
            break;
        }
        case WAB_OBJ_ABCONT: {
            // A row without a depth property also has depth 0 here and is dropped.
            if (item->depth == 0)
                return;
            item->kind = ITEM_CONTAINER;
            static const WAB_GUID kContainer = WAB_IID_ABCONTAINER_INIT;
            InternalGetItems(*item, kContainer, nesting + 1);
            break;
        }
        case WAB_OBJ_MAILUSER:
            item->kind = ITEM_CONTACT;
            if (!ReadContact(*item))
                return;
            break;
        default:
            return;
    }
    list.push_back(std::move(item));
}

bool AddressBook::ReadContact(ITEM& item) {
    WAB_PROP* entry = nullptr;
    std::uint32_t entryType = 0;
    if (m_addrBook->lpVtbl->OpenEntry(m_addrBook, static_cast<std::uint32_t>(item.entryId.size()),
                                      item.entryId.data(), nullptr, 0, &entryType,
                                      &entry) != WAB_S_OK ||
        !entry)
        return false;
    std::uint32_t count = 0;
    WAB_PROPVALUE* props = nullptr;
    // Null tags ask for every property of the entry, in whatever order the provider gives them; if
    // a tag occurs twice, the later non-null text wins.
    const bool read = entry->lpVtbl->GetProps(entry, nullptr, 0, 0, &count, &props) == WAB_S_OK;
    if (read) {
        for (std::uint32_t i = 0; props && i < count; ++i)
            for (const TextTag& t : kTextTags)
                if (props[i].ulPropTag == t.tag && props[i].Value.lpszA)
                    item.texts.*(t.text) = props[i].Value.lpszA;
    }
    Free(props);
    entry->lpVtbl->Release(entry);
    return read;
}

// Reads the contents of a list or container into its children. Rows of the hierarchy table have
// nesting 0, so their contents are read at 1; 32 is still read, while an item reached at 33 stays
// without children.
void AddressBook::InternalGetItems(ITEM& item, const WAB_GUID& iid, int nesting) {
    if (nesting > MAX_NESTING ||
        std::find(m_openLists.begin(), m_openLists.end(), item.entryId) != m_openLists.end())
        return;
    WAB_PROP* entry = nullptr;
    std::uint32_t type = 0;
    if (m_addrBook->lpVtbl->OpenEntry(m_addrBook, static_cast<std::uint32_t>(item.entryId.size()),
                                      item.entryId.data(), &iid, WAB_BEST_ACCESS, &type,
                                      &entry) != WAB_S_OK ||
        !entry)
        return;
    WAB_TABLE* table = nullptr;
    if (entry->lpVtbl->GetContentsTable(entry, 0, &table) == WAB_S_OK && table) {
        // The id stays here only while its contents are read, so this guards against cycles, not
        // repeats. If A holds B and B holds A, the inner A gets no children; if B and C both hold
        // D, D is read under each.
        m_openLists.push_back(item.entryId);
        ReadRows(table, item.children, nesting);
        m_openLists.pop_back();
        table->lpVtbl->Release(table);
    }
    entry->lpVtbl->Release(entry);
}

// Lists and containers are walked but not returned. A contact held by two lists appears twice, as
// separate items with their own parents. The pointers refer to items owned by m_items and last
// until the next GetItems or the destructor.
std::vector<const AddressBook::ITEM*> AddressBook::Flatten() {
    std::vector<const ITEM*> contacts;
    struct Walker {
        std::vector<const ITEM*>& out;
        void walk(std::vector<std::unique_ptr<ITEM>>& list, ITEM* parent) {
            for (auto& item : list) {
                item->parent = parent;
                if (item->kind == ITEM_CONTACT)
                    out.push_back(item.get());
                else
                    walk(item->children, item.get());
            }
        }
    } walker{contacts};
    walker.walk(m_items, nullptr);
    return contacts;
}

}  // namespace WAB
