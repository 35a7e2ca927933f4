#pragma once
// One address book: the personal or common book of FaxDial, or the server's contact list.
// Results are TRUE (non-zero) for success. The lists returned are the book's own and change
// with it; holders never delete a book through this interface.
//
// The order of the operations is part of the contract between deliverables: do not reorder.

#include <string>
#include <vector>

#include "ifaxdialdata.h"
#include "ifaxdialstatuslisten.h"

class IFaxDialLogic {
public:
    // Adds a group named and categorised like the template, with the contacts of this book in
    // members (may be null).
    virtual int addGroup(IFaxDialGroupData* group, std::vector<IFaxDialPersonalData*>* members) = 0;
    // Adds a contact with the template's texts; the template stays the caller's.
    virtual int addContact(IFaxDialPersonalData* contact) = 0;
    // Gives a contact of this book the source's texts.
    virtual int modifyContact(IFaxDialData* item, IFaxDialPersonalData* source) = 0;
    // Gives a group of this book the source's name and category and exactly these members.
    virtual int modifyGroup(IFaxDialData* item, IFaxDialGroupData* source,
                            std::vector<IFaxDialPersonalData*>* members) = 0;
    // Removes the items from the book; the records leave the file at the next save.
    virtual int deleteItems(std::vector<IFaxDialData*>* items, int unused) = 0;
    virtual int importFile(int kind, std::string& path, std::vector<std::string>& columns) = 0;
    [[nodiscard]] virtual int exportFile() = 0;
    virtual int importBook() = 0;
    [[nodiscard]] virtual int exportBook() = 0;
    [[nodiscard]] virtual int save() = 0;
    virtual std::vector<IFaxDialGroupData*>* getGroups() = 0;
    virtual std::vector<IFaxDialPersonalData*>* getContacts() = 0;
    virtual std::vector<IFaxDialData*>* getAllItems(int unused) = 0;
    // Server book only: the contacts of an owner (read again when refresh is non-zero).
    virtual std::vector<IFaxDialData*>* loadServerItems(int refresh, int ownerId) = 0;
    // Borrowed; null removes the listener.
    virtual void setStatusListener(IFaxDialStatusListen* listener) = 0;
    // Server book only: appends the owner numbers that the list does not hold yet.
    virtual void listOwnerIds(std::vector<int>* ownerIds) = 0;
    // A detached contact to fill and hand to addContact; owned by the book of that kind.
    virtual IFaxDialPersonalData* newContact(std::string category, int kind) = 0;
    // The whole item behind a view; null for null.
    virtual IFaxDialGroupData* toGroup(IFaxDialData* item) = 0;
    virtual IFaxDialPersonalData* toContact(IFaxDialData* item) = 0;
    // A detached group to fill and hand to addGroup; owned by the book of that kind.
    virtual IFaxDialGroupData* newGroup(std::string category, int kind) = 0;

protected:
    ~IFaxDialLogic() = default;
};
