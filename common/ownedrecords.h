#pragma once
// Records listed or fetched for one step's own use; deleted with the holder.

#include <vector>

#include "ifaxfile.h"

namespace fax {

struct OwnedRecords {
    std::vector<IFaxFile*> items;

    OwnedRecords() = default;
    OwnedRecords(const OwnedRecords&) = delete;
    OwnedRecords& operator=(const OwnedRecords&) = delete;
    ~OwnedRecords() { clear(); }

    // Deletes the records now.
    void clear() {
        for (IFaxFile* record : items)
            delete record;
        items.clear();
    }
};

}  // namespace fax
