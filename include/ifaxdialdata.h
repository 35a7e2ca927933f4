#pragma once
// Items of an address book: the common view held by mixed lists (IFaxDialData), a group
// (IFaxDialGroupData) and a contact (IFaxDialPersonalData). Items belong to the book that made
// them; holders never delete them. Kinds: 1 group, 2 contact.
//
// The order of the operations is part of the contract between deliverables: do not reorder.

#include <string>
#include <vector>

class IFaxDialPersonalData;
class IFaxDialGroupData;

class IFaxDialData {
public:
    static constexpr int KIND_GROUP = 1;
    static constexpr int KIND_CONTACT = 2;

    virtual int getKind() = 0;
    virtual std::string getName() = 0;
    virtual std::string getDisplayName() = 0;
    virtual std::string getCategory() = 0;
    virtual int getId() = 0;
    virtual void setId(int id) = 0;
    virtual int getOwner() = 0;
    virtual void setOwner(int owner) = 0;

protected:
    ~IFaxDialData() = default;
};

class IFaxDialGroupData {
public:
    virtual int getId() = 0;
    virtual void setId(int id) = 0;
    virtual int getKind() = 0;
    virtual std::string getName() = 0;
    virtual std::string getCategory() = 0;
    // A copy of the member list; the contacts stay the book's.
    virtual std::vector<IFaxDialPersonalData*> getMembers() = 0;
    virtual void setName(std::string name) = 0;
    virtual void setCategory(std::string category) = 0;
    virtual void setNotes(std::string notes) = 0;
    virtual std::string getNotes() = 0;
    virtual int getOwner() = 0;
    virtual void setOwner(int owner) = 0;

protected:
    ~IFaxDialGroupData() = default;
};

// Slots 2 to 27 read the contact's texts; the setter in slot k + 30 writes the field that the
// getter in slot k reads.
class IFaxDialPersonalData {
public:
    virtual int getKind() = 0;
    // A copy of the contact's group list; the groups stay the book's.
    virtual std::vector<IFaxDialGroupData*> getGroups() = 0;

    virtual std::string getName() = 0;
    virtual std::string getNickname() = 0;
    virtual std::string getEmail() = 0;
    virtual std::string getMobile() = 0;
    virtual std::string getHomePhone() = 0;
    virtual std::string getSpareText1() = 0;
    virtual std::string getSpareText2() = 0;
    virtual std::string getHomeFax() = 0;
    virtual std::string getSpareText3() = 0;
    virtual std::string getSpareText4() = 0;
    virtual std::string getSpareText5() = 0;
    virtual std::string getSpareText6() = 0;
    virtual std::string getSpareText7() = 0;
    virtual std::string getSpareText8() = 0;
    virtual std::string getPhone() = 0;
    virtual std::string getFax() = 0;
    virtual std::string getSpareText9() = 0;
    virtual std::string getSpareText10() = 0;
    virtual std::string getSpareText11() = 0;
    virtual std::string getSpareText12() = 0;
    virtual std::string getCompany() = 0;
    virtual std::string getSpareText13() = 0;
    virtual std::string getSpareText14() = 0;
    virtual std::string getAddress() = 0;
    virtual std::string getCategory() = 0;
    virtual std::string getNotes() = 0;

    virtual int getOwner() = 0;
    virtual int getId() = 0;
    virtual void setOwner(int owner) = 0;
    virtual void setId(int id) = 0;

    virtual void setName(std::string text) = 0;
    virtual void setNickname(std::string text) = 0;
    virtual void setEmail(std::string text) = 0;
    virtual void setMobile(std::string text) = 0;
    virtual void setHomePhone(std::string text) = 0;
    virtual void setSpareText1(std::string text) = 0;
    virtual void setSpareText2(std::string text) = 0;
    virtual void setHomeFax(std::string text) = 0;
    virtual void setSpareText3(std::string text) = 0;
    virtual void setSpareText4(std::string text) = 0;
    virtual void setSpareText5(std::string text) = 0;
    virtual void setSpareText6(std::string text) = 0;
    virtual void setSpareText7(std::string text) = 0;
    virtual void setSpareText8(std::string text) = 0;
    virtual void setPhone(std::string text) = 0;
    virtual void setFax(std::string text) = 0;
    virtual void setSpareText9(std::string text) = 0;
    virtual void setSpareText10(std::string text) = 0;
    virtual void setSpareText11(std::string text) = 0;
    virtual void setSpareText12(std::string text) = 0;
    virtual void setCompany(std::string text) = 0;
    virtual void setSpareText13(std::string text) = 0;
    virtual void setSpareText14(std::string text) = 0;
    virtual void setAddress(std::string text) = 0;
    virtual void setCategory(std::string text) = 0;
    virtual void setNotes(std::string text) = 0;

protected:
    ~IFaxDialPersonalData() = default;
};
