/*
 * Gives a contact item its text fields from one of two places: an entry in the store, or a record
 * the item owns. While m_store is set, reads go through Record and RecordIndex to the store's
 * entry, and writes copy that entry out, change one field and put it back. Detach takes the item
 * from the first state to the second, and no code here leads back. A bound item whose entry has
 * gone reads as empty and drops writes.
 */
#include "dial/faxdialpersonaldata.h"

#include "dial/dialfields.h"

#include <algorithm>
#include <cstring>

using Entry = CFaxDialPhysics::ENTRY_DATA;

// Row i here and row i of TEXT_GETTERS must name the same field: row 3 is the mobile in both, row
// 14 the phone. A missing row still compiles and leaves a null member pointer at the end.
const CFaxDialPersonalData::Text CFaxDialPersonalData::TEXT_FIELDS[TEXT_COUNT] = {
    &Entry::name,       &Entry::nickname,    &Entry::email,       &Entry::mobile,
    &Entry::homePhone,  &Entry::spareText1,  &Entry::spareText2,  &Entry::homeFax,
    &Entry::spareText3, &Entry::spareText4,  &Entry::spareText5,  &Entry::spareText6,
    &Entry::spareText7, &Entry::spareText8,  &Entry::phone,       &Entry::fax,
    &Entry::spareText9, &Entry::spareText10, &Entry::spareText11, &Entry::spareText12,
    &Entry::company,    &Entry::spareText13, &Entry::spareText14, &Entry::address,
    &Entry::category,   &Entry::notes,
};

// On a CFaxDialPersonalData itself several of these getters, getMobile for one, return empty text
// whatever the record holds, so its stored fields are read through TEXT_FIELDS.
std::string (IFaxDialPersonalData::*const CFaxDialPersonalData::TEXT_GETTERS[TEXT_COUNT])() = {
    &IFaxDialPersonalData::getName,        &IFaxDialPersonalData::getNickname,
    &IFaxDialPersonalData::getEmail,       &IFaxDialPersonalData::getMobile,
    &IFaxDialPersonalData::getHomePhone,   &IFaxDialPersonalData::getSpareText1,
    &IFaxDialPersonalData::getSpareText2,  &IFaxDialPersonalData::getHomeFax,
    &IFaxDialPersonalData::getSpareText3,  &IFaxDialPersonalData::getSpareText4,
    &IFaxDialPersonalData::getSpareText5,  &IFaxDialPersonalData::getSpareText6,
    &IFaxDialPersonalData::getSpareText7,  &IFaxDialPersonalData::getSpareText8,
    &IFaxDialPersonalData::getPhone,       &IFaxDialPersonalData::getFax,
    &IFaxDialPersonalData::getSpareText9,  &IFaxDialPersonalData::getSpareText10,
    &IFaxDialPersonalData::getSpareText11, &IFaxDialPersonalData::getSpareText12,
    &IFaxDialPersonalData::getCompany,     &IFaxDialPersonalData::getSpareText13,
    &IFaxDialPersonalData::getSpareText14, &IFaxDialPersonalData::getAddress,
    &IFaxDialPersonalData::getCategory,    &IFaxDialPersonalData::getNotes,
};

// The index is only a first guess for RecordIndex; a wrong one costs a search, not a wrong record.
CFaxDialPersonalData::CFaxDialPersonalData(CFaxDialLogic* book, CFaxDialPhysics* store,
                                           const std::array<unsigned char, 16>& id,
                                           std::uint32_t index)
    : m_book(book), m_store(store), m_id(id), m_hint(index) {}

CFaxDialPersonalData::CFaxDialPersonalData(CFaxDialLogic* book, std::unique_ptr<Entry> record)
    : m_book(book), m_store(nullptr), m_record(std::move(record)) {
    // Tests the member, as the parameter is null after the move.
    if (!m_record)
        m_record = std::make_unique<Entry>();
    m_id = m_record->id;
}

CFaxDialPersonalData::~CFaxDialPersonalData() {
    // Only an own record is cleared here; a bound entry belongs to the store and may outlive the
    // item.
    if (m_record)
        CFaxDialRecords::ClearEntry(*m_record);
}

std::uint32_t CFaxDialPersonalData::RecordIndex() const {
    if (!m_store)
        return CFaxDialPhysics::NOT_FOUND;
    // The hint counts only while the entry there still carries this id. If the entry sat at 5 and
    // entry 2 is removed, it moves to 4: index 5 now gives another id or null, the search finds 4,
    // and 4 becomes the hint.
    const Entry* hinted = m_store->GetEntry(m_hint);
    if (hinted && hinted->id == m_id)
        return m_hint;
    const std::uint32_t index = m_store->FindEntry(m_id.data());
    if (index != CFaxDialPhysics::NOT_FOUND)
        m_hint = index;
    return index;
}

const Entry* CFaxDialPersonalData::Record() const {
    if (!m_store)
        return m_record.get();
    // Needs NOT_FOUND to lie beyond the table's indexes, so that GetEntry answers it with null.
    return m_store->GetEntry(RecordIndex());
}

// Call this before the entry leaves the store: afterwards only the id can be kept and the fields
// are blank. CopyEntry is used rather than Record because the stored protectedText is masked with
// the store's own key. The item changes over last, so a failed allocation leaves it bound.
void CFaxDialPersonalData::Detach() {
    if (!m_store)
        return;
    auto record = std::make_unique<Entry>();
    const std::uint32_t index = RecordIndex();
    if (index == CFaxDialPhysics::NOT_FOUND || !m_store->CopyEntry(index, record.get()))
        record->id = m_id;
    m_record = std::move(record);
    m_store = nullptr;
}

// Returns a copy, which stays good when the store changes.
std::string CFaxDialPersonalData::Field(Text field) const {
    const Entry* record = Record();
    return record ? record->*field : std::string();
}

void CFaxDialPersonalData::SetField(Text field, std::string text) {
    if (!m_store) {
        if (m_record)
            (*m_record).*field = std::move(text);
        return;
    }
    const std::uint32_t index = RecordIndex();
    // The copy must come from CopyEntry, with protectedText readable: UpdateEntry masks it again,
    // and masking the stored form a second time would undo the mask.
    Entry copy;
    if (index == CFaxDialPhysics::NOT_FOUND || !m_store->CopyEntry(index, &copy))
        return;
    copy.*field = std::move(text);
    m_store->UpdateEntry(index, &copy);
    CFaxDialRecords::ClearEntry(copy);
}

std::string CFaxDialPersonalData::getName() {
    return Field(&Entry::name);
}
std::string CFaxDialPersonalData::getEmail() {
    return Field(&Entry::email);
}
std::string CFaxDialPersonalData::getPhone() {
    return Field(&Entry::phone);
}
std::string CFaxDialPersonalData::getFax() {
    return Field(&Entry::fax);
}
std::string CFaxDialPersonalData::getCompany() {
    return Field(&Entry::company);
}
std::string CFaxDialPersonalData::getAddress() {
    return Field(&Entry::address);
}
std::string CFaxDialPersonalData::getCategory() {
    return Field(&Entry::category);
}
std::string CFaxDialPersonalData::getNotes() {
    return Field(&Entry::notes);
}

int CFaxDialPersonalData::getId() {
    const Entry* record = Record();
    // The number is the entry's group id, not an id of the contact. 0, which InsertEntry refuses
    // as a group id, also stands for an entry that is gone.
    return record ? static_cast<int>(record->groupId) : 0;
}

// On a bound item each of these setters copies the whole record out and back, so changing ten
// fields costs ten round trips. The change reaches the book file only at the next save.
void CFaxDialPersonalData::setName(std::string text) {
    SetField(&Entry::name, std::move(text));
}
void CFaxDialPersonalData::setNickname(std::string text) {
    SetField(&Entry::nickname, std::move(text));
}
void CFaxDialPersonalData::setEmail(std::string text) {
    SetField(&Entry::email, std::move(text));
}
void CFaxDialPersonalData::setMobile(std::string) {
    SetField(&Entry::mobile, std::string());
}
void CFaxDialPersonalData::setHomePhone(std::string text) {
    SetField(&Entry::homePhone, std::move(text));
}
void CFaxDialPersonalData::setSpareText1(std::string text) {
    SetField(&Entry::spareText1, std::move(text));
}
void CFaxDialPersonalData::setSpareText2(std::string text) {
    SetField(&Entry::spareText2, std::move(text));
}
void CFaxDialPersonalData::setHomeFax(std::string text) {
    SetField(&Entry::homeFax, std::move(text));
}
void CFaxDialPersonalData::setSpareText3(std::string text) {
    SetField(&Entry::spareText3, std::move(text));
}
void CFaxDialPersonalData::setSpareText4(std::string text) {
    SetField(&Entry::spareText4, std::move(text));
}
void CFaxDialPersonalData::setSpareText5(std::string text) {
    SetField(&Entry::spareText5, std::move(text));
}
void CFaxDialPersonalData::setSpareText6(std::string text) {
    SetField(&Entry::spareText6, std::move(text));
}
void CFaxDialPersonalData::setSpareText7(std::string text) {
    SetField(&Entry::spareText7, std::move(text));
}
void CFaxDialPersonalData::setSpareText8(std::string text) {
    SetField(&Entry::spareText8, std::move(text));
}
void CFaxDialPersonalData::setPhone(std::string text) {
    SetField(&Entry::phone, std::move(text));
}
void CFaxDialPersonalData::setFax(std::string text) {
    SetField(&Entry::fax, std::move(text));
}
void CFaxDialPersonalData::setSpareText9(std::string text) {
    SetField(&Entry::spareText9, std::move(text));
}
void CFaxDialPersonalData::setSpareText10(std::string text) {
    SetField(&Entry::spareText10, std::move(text));
}
void CFaxDialPersonalData::setSpareText11(std::string text) {
    SetField(&Entry::spareText11, std::move(text));
}
void CFaxDialPersonalData::setSpareText12(std::string text) {
    SetField(&Entry::spareText12, std::move(text));
}
void CFaxDialPersonalData::setCompany(std::string text) {
    SetField(&Entry::company, std::move(text));
}
void CFaxDialPersonalData::setSpareText13(std::string text) {
    SetField(&Entry::spareText13, std::move(text));
}
void CFaxDialPersonalData::setSpareText14(std::string text) {
    SetField(&Entry::spareText14, std::move(text));
}
void CFaxDialPersonalData::setAddress(std::string text) {
    SetField(&Entry::address, std::move(text));
}
// Changes the text only: the record's groupId and the item's group list stay as they are.
void CFaxDialPersonalData::setCategory(std::string text) {
    SetField(&Entry::category, std::move(text));
}
void CFaxDialPersonalData::setNotes(std::string text) {
    SetField(&Entry::notes, std::move(text));
}
