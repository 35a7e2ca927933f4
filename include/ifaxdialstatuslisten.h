#pragma once
// Change listener of an address book, called synchronously on the thread that made the change.
// The book borrows it; the items in the list stay the book's.

#include <vector>

class IFaxDialData;

class IFaxDialStatusListen {
public:
    static constexpr int ITEMS_ADDED = 1000;
    static constexpr int ITEMS_REPLACING = 1001;  // all items, before the book is rebuilt
    static constexpr int ITEMS_CHANGED = 1002;
    static constexpr int ITEMS_REBUILT = 1003;  // all items, after the book was rebuilt

    virtual void onChanged(int code, std::vector<IFaxDialData*> items) = 0;

protected:
    ~IFaxDialStatusListen() = default;
};
