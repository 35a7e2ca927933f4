#pragma once
// The shape shared by every list of the client configuration: entries kept in order, each one
// element "config%d" below the list's element, with "count" beside them.

template <class ItemT, class DataT>
class IFaxConfigList {
public:
    using Item = ItemT;
    using Data = DataT;

    // Deletes every entry; does not save.
    virtual ~IFaxConfigList() = default;
    virtual int count() = 0;
    // The entry at index (0 .. count() - 1), borrowed; null for an index out of range.
    virtual Item* item(int index) = 0;
    // Writes the list into its element (the file follows with the next save).
    virtual bool save() = 0;
    // Appends an entry made from data and saves the file; null when the entry is refused.
    // The account list copies data; every other list takes data over (heap object, caller
    // gives it up) even when it refuses it.
    virtual Item* add(Data* data) = 0;
    // Deletes the entry and saves; false when it is not in the list.
    virtual bool remove(Item* item) = 0;
    // Swaps the entry with its neighbour (up: the one before) and saves when something moved.
    virtual bool move(Item* item, bool up) = 0;
};
