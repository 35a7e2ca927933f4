/*
 * Gives a group item one face over two sources: the store's record while bound, its own record
 * once detached. Every getter goes through Record, which looks the group up by id at each call, so
 * no pointer into the store is kept between calls. Setters go through Update, which picks the
 * field by member pointer.
 */
#include "dial/faxdialgroupdata.h"

using Group = CFaxDialPhysics::GROUP_DATA;

CFaxDialGroupData::CFaxDialGroupData(CFaxDialLogic* book, CFaxDialPhysics* store, std::uint32_t id,
                                     std::uint32_t index)
    : m_book(book), m_store(store), m_id(id), m_hint(index) {}

CFaxDialGroupData::CFaxDialGroupData(CFaxDialLogic* book, std::unique_ptr<Group> record)
    : m_book(book), m_store(nullptr), m_record(std::move(record)) {
    if (!m_record)
        m_record = std::make_unique<Group>();
    m_id = m_record->id;
}

CFaxDialGroupData::~CFaxDialGroupData() = default;

std::uint32_t CFaxDialGroupData::RecordIndex() const {
    if (!m_store)
        return CFaxDialPhysics::NOT_FOUND;
    // The remembered index is trusted only if the record there still has this id. If the group
    // moved from 5 to 4, the check at 5 fails, FindGroup returns 4 and the hint becomes 4.
    const Group* hinted = m_store->GetGroup(m_hint);
    if (hinted && hinted->id == m_id)
        return m_hint;
    const std::uint32_t index = m_store->FindGroup(m_id);
    if (index != CFaxDialPhysics::NOT_FOUND)
        m_hint = index;
    return index;
}

const Group* CFaxDialGroupData::Record() const {
    if (!m_store)
        return m_record.get();
    return m_store->GetGroup(RecordIndex());
}

std::uint32_t CFaxDialGroupData::GroupId() const {
    return m_store ? m_id : m_record->id;
}

void CFaxDialGroupData::Detach() {
    if (!m_store)
        return;
    // The copy is finished before m_store is cleared, because Record still reads through the store
    // here.
    auto record = std::make_unique<Group>();
    if (const Group* current = Record())
        *record = *current;
    else
        record->id = m_id;
    m_record = std::move(record);
    m_store = nullptr;
}

void CFaxDialGroupData::Update(std::string Group::*field, std::string text) {
    if (!m_store) {
        m_record.get()->*field = std::move(text);
        return;
    }
    const std::uint32_t index = RecordIndex();
    const Group* current = m_store->GetGroup(index);
    if (!current)
        return;
    // The store takes whole records, so the current one is copied and one field changed; a group
    // the store no longer has is left alone.
    Group copy = *current;
    copy.*field = std::move(text);
    m_store->UpdateGroup(index, &copy);
}

int CFaxDialGroupData::getId() {
    const Group* record = Record();
    return record ? static_cast<int>(record->id) : 0;
}

std::string CFaxDialGroupData::getName() {
    const Group* record = Record();
    return record ? record->name : std::string();
}

std::string CFaxDialGroupData::getCategory() {
    const Group* record = Record();
    return record ? record->text : std::string();
}

void CFaxDialGroupData::setName(std::string name) {
    Update(&Group::name, std::move(name));
}

void CFaxDialGroupData::setCategory(std::string category) {
    Update(&Group::text, std::move(category));
}
