#pragma once
// A user directory a test owns: its entries, and the list of them that the tree views and the
// parse borrow.

#include <memory>
#include <string>
#include <vector>

#include "ifaxuser.h"

namespace fax::test {

struct UserDirectory {
    using Entry = IFaxUser::USER_DATA;
    std::vector<std::unique_ptr<Entry>> owned;
    std::vector<Entry*> list;

    UserDirectory& add(int kind, int id, int parent, const std::string& name,
                       const std::string& display = "", const std::string& detail = "") {
        auto e = std::make_unique<Entry>();
        e->kind = kind;
        e->id = id;
        e->parentId = parent;
        e->name = name;
        e->displayName = display;
        e->detail = detail;
        list.push_back(e.get());
        owned.push_back(std::move(e));
        return *this;
    }
    // The entry of that id, or null.
    Entry* byId(int id) const {
        for (Entry* e : list)
            if (e->id == id)
                return e;
        return nullptr;
    }
};

}  // namespace fax::test
