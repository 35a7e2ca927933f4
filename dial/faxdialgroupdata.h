#pragma once
// A group of a FaxDial book. A listed group is bound to its store record by the group's id; a
// group made by newGroup or removed from its book holds a record of its own.

#include "dial/faxdialdata.h"
#include "dial/faxdialphysics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFaxDialGroupData : public IFaxDialGroupData, public CFaxDialData {
public:
    using Group = CFaxDialPhysics::GROUP_DATA;

    // Bound to the store's group with that id, found at `index` when it was made.
    CFaxDialGroupData(CFaxDialLogic* book, CFaxDialPhysics* store, std::uint32_t id,
                      std::uint32_t index);
    // Detached, with a record of its own.
    CFaxDialGroupData(CFaxDialLogic* book, std::unique_ptr<Group> record);
    ~CFaxDialGroupData() override;

    // IFaxDialData and IFaxDialGroupData
    int getId() override;
    void setId(int) override {}
    int getKind() override { return KIND_GROUP; }
    std::string getName() override;
    std::string getDisplayName() override { return getName(); }
    std::string getCategory() override;
    std::vector<IFaxDialPersonalData*> getMembers() override { return m_members; }
    void setName(std::string name) override;
    void setCategory(std::string category) override;
    void setNotes(std::string) override {}
    std::string getNotes() override { return getCategory(); }
    int getOwner() override { return 0; }
    void setOwner(int) override {}

    // CFaxDialData
    CFaxDialLogic* GetBook() const override { return m_book; }
    bool IsBound() const override { return m_store != nullptr; }
    void Detach() override;

    const Group* Record() const;
    std::uint32_t RecordIndex() const;
    // The id the item is bound to (the record's id when detached).
    std::uint32_t GroupId() const;

    // The book's side of the memberships.
    std::vector<IFaxDialPersonalData*>& MemberList() { return m_members; }

private:
    void Update(std::string Group::*field, std::string text);

    CFaxDialLogic* m_book;
    CFaxDialPhysics* m_store;  // null when detached
    std::uint32_t m_id = 0;
    mutable std::uint32_t m_hint = 0;
    std::unique_ptr<Group> m_record;  // detached only
    std::vector<IFaxDialPersonalData*> m_members;
};
