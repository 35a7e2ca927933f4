#pragma once
// A contact of a FaxDial book. A listed contact is bound to its store entry by the entry's
// 16-byte id, so it stays right when the store's table grows or closes up; a contact made by
// newContact or removed from its book holds a record of its own.

#include "dial/faxdialdata.h"
#include "dial/faxdialphysics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFaxDialPersonalData : public IFaxDialPersonalData, public CFaxDialData {
public:
    using Entry = CFaxDialPhysics::ENTRY_DATA;
    using Text = std::string Entry::*;

    // The 26 text fields in getter order (slot 2 to 27).
    static constexpr std::size_t TEXT_COUNT = 26;
    static const Text TEXT_FIELDS[TEXT_COUNT];
    // The getters of the same fields, for templates of other implementations.
    static std::string (IFaxDialPersonalData::*const TEXT_GETTERS[TEXT_COUNT])();

    // Bound to the store's entry with that id, found at `index` when it was made.
    CFaxDialPersonalData(CFaxDialLogic* book, CFaxDialPhysics* store,
                         const std::array<unsigned char, 16>& id, std::uint32_t index);
    // Detached, with a record of its own.
    CFaxDialPersonalData(CFaxDialLogic* book, std::unique_ptr<Entry> record);
    ~CFaxDialPersonalData() override;

    // IFaxDialData and IFaxDialPersonalData
    int getKind() override { return KIND_CONTACT; }
    std::vector<IFaxDialGroupData*> getGroups() override { return m_groups; }
    std::string getName() override;
    std::string getDisplayName() override { return getName(); }
    std::string getNickname() override { return getName(); }
    std::string getEmail() override;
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
    std::string getPhone() override;
    std::string getFax() override;
    std::string getSpareText9() override { return {}; }
    std::string getSpareText10() override { return {}; }
    std::string getSpareText11() override { return {}; }
    std::string getSpareText12() override { return {}; }
    std::string getCompany() override;
    std::string getSpareText13() override { return {}; }
    std::string getSpareText14() override { return {}; }
    std::string getAddress() override;
    std::string getCategory() override;
    std::string getNotes() override;
    int getOwner() override { return 0; }
    int getId() override;
    void setOwner(int) override {}
    void setId(int) override {}
    void setName(std::string text) override;
    void setNickname(std::string text) override;
    void setEmail(std::string text) override;
    void setMobile(std::string text) override;
    void setHomePhone(std::string text) override;
    void setSpareText1(std::string text) override;
    void setSpareText2(std::string text) override;
    void setHomeFax(std::string text) override;
    void setSpareText3(std::string text) override;
    void setSpareText4(std::string text) override;
    void setSpareText5(std::string text) override;
    void setSpareText6(std::string text) override;
    void setSpareText7(std::string text) override;
    void setSpareText8(std::string text) override;
    void setPhone(std::string text) override;
    void setFax(std::string text) override;
    void setSpareText9(std::string text) override;
    void setSpareText10(std::string text) override;
    void setSpareText11(std::string text) override;
    void setSpareText12(std::string text) override;
    void setCompany(std::string text) override;
    void setSpareText13(std::string text) override;
    void setSpareText14(std::string text) override;
    void setAddress(std::string text) override;
    void setCategory(std::string text) override;
    void setNotes(std::string text) override;

    // CFaxDialData
    CFaxDialLogic* GetBook() const override { return m_book; }
    bool IsBound() const override { return m_store != nullptr; }
    void Detach() override;

    // The record read now: the store's entry, the own record, or null when the store no longer
    // has the entry. Valid until the store or the item changes.
    const Entry* Record() const;
    // Index of the bound entry in the store; NOT_FOUND when detached or gone.
    std::uint32_t RecordIndex() const;
    const std::array<unsigned char, 16>& EntryId() const { return m_id; }

    // The book's side of the memberships.
    std::vector<IFaxDialGroupData*>& GroupList() { return m_groups; }

private:
    std::string Field(Text field) const;
    void SetField(Text field, std::string text);

    CFaxDialLogic* m_book;
    CFaxDialPhysics* m_store;  // null when detached
    std::array<unsigned char, 16> m_id{};
    mutable std::uint32_t m_hint = 0;
    std::unique_ptr<Entry> m_record;  // detached only
    std::vector<IFaxDialGroupData*> m_groups;
};
