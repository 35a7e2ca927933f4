#pragma once
// Base of the items of a FaxDial book: the IFaxDialData view of a contact or a group.

#include "ifaxdialdata.h"

class CFaxDialLogic;

class CFaxDialData : public IFaxDialData {
public:
    virtual ~CFaxDialData() = default;

    // The book that made the item.
    virtual CFaxDialLogic* GetBook() const = 0;
    // True while the item reads and writes a record of its book's store.
    virtual bool IsBound() const = 0;
    // Unbinds the item: from now on it reads and writes a copy of its record (an empty record
    // when the store no longer has it).
    virtual void Detach() = 0;
};
