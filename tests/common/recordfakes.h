/*
 * Implements the folder, account, list, user and rule interfaces in memory, so that record code
 * can run against values a test sets itself. Most overrides answer straight from public fields or
 * return a neutral constant; the folder categories and the user lookups are worked out. The lists
 * borrow their items, so whoever fills `items` must keep the objects alive, which a rule does for
 * its own conditions and actions. The folder also works in the other direction: it notes the file
 * actions it receives, for the test to check afterwards.
 */
#pragma once
// Small stand-ins for what the record model borrows: a folder, an account, an account list, a
// user directory and a rule list.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ifaxfolder.h"
#include "ifaxruleconfig.h"
#include "ifaxuser.h"
#include "tests/support/fakeconnectconfig.h"

// A folder of a given type. File actions are recorded; "open" (0x400000) hands out `paths`.
class FakeFolder : public IFaxFolder {
public:
    // `parent` is borrowed and may be null, which makes this a folder without a parent.
    explicit FakeFolder(ENUM_TYPE type, std::string caption = {}, IFaxFolder* parent = nullptr)
        : type(type), caption(std::move(caption)), parent(parent) {}

    ENUM_TYPE type;
    std::string caption;
    IFaxFolder* parent;
    // Returned by the handleFiles overload that takes records. Zero also keeps `paths` from being
    // handed out.
    int result = 1;
    std::vector<std::string> paths;
    std::vector<unsigned> actions;
    std::function<void(IFaxFile*, unsigned)> onAction;

    unsigned getAction() override { return 0; }
    std::string getCaption() override { return caption; }
    IFaxFolder* getChild(unsigned) override { return nullptr; }
    int getChildCount() override { return 0; }
    int getFileCount() override { return 0; }
    // The parent chain is not walked: a folder captioned "recvq" answers "\recvq" whatever its
    // parent is.
    std::string getFullPath() override { return "\\" + caption; }
    IFaxFolder* getParent() override { return parent; }
    std::string getPath() override { return caption; }
    ENUM_STATE getState() override { return STATE_LEAF; }
    ENUM_TYPE getType() override { return type; }
    int getUnreadCount() override { return 0; }
    int handleFolder(unsigned, int, const std::string&, void*) override { return 0; }
    // This overload notes nothing in `actions`; a test sees just the calls made through the other
    // one.
    int handleFiles(std::vector<std::string>, std::vector<IFaxFile*>*, unsigned, int,
                    const std::string&, void*) override {
        return 0;
    }
    // The action is noted first, even for a null or empty file list and even when `result` is 0.
    // `onAction` runs before `result` and `paths` are read, so a callback can still change what
    // this very call answers. It gets the first file only, however many are passed.
    int handleFiles(std::vector<IFaxFile*>* files, unsigned action, int, const std::string&,
                    void* data) override {
        actions.push_back(action);
        if (onAction && files && !files->empty())
            onAction(files->front(), action);
        // `data` is cast unchecked, so with this action it must point to a
        // std::vector<std::string>; its former contents are replaced.
        if (action == 0x400000 && data && result)
            *static_cast<std::vector<std::string>*>(data) = paths;
        return result;
    }
    // Each folder here counts as holding files, and besides that as exactly one of server or
    // local.
    int isCatgory(ENUM_CATGORY category) override {
        if (category == CATGORY_FILES)
            return 1;
        // This leans on the order of the enum: the server types are a range with a gap, and the
        // types from TYPE_ARCHIVE_RECEIVED to TYPE_NONE in that gap count as local.
        const bool server = type >= TYPE_SERVER_LIST && type <= TYPE_SERVER_CONTACTS &&
                            (type < TYPE_ARCHIVE_RECEIVED || type > TYPE_NONE);
        return category == (server ? CATGORY_SERVER : CATGORY_LOCAL);
    }
};

// A queue of a server as the record factories see it: a received-fax folder of the server.
class ServerQueue : public FakeFolder {
public:
    // The type alone is that of the local inbox; what marks the queue as the server's is the
    // category override, which denies CATGORY_LOCAL.
    ServerQueue() : FakeFolder(TYPE_LOCAL_INBOX, "recvq") {}
    int isCatgory(ENUM_CATGORY category) override {
        return category == CATGORY_SERVER || category == CATGORY_FILES;
    }
};

// A logged-in account known by its server's MAC, its host and its login.
class FakeAccount : public fax::test::FakeConnectConfig {
public:
    // The MAC is not an argument of the base constructor, so it is put in afterwards, together
    // with the display name and the state.
    FakeAccount(std::string mac, std::string host, std::string login)
        : FakeConnectConfig(std::move(host), 0, std::move(login), {}, {}) {
        serverMac = std::move(mac);
        account().hostDisplayName = "Fax server";
        setState(2);
    }

    bool oldServer = false;  // FUNCTION_OWNER_VISIBILITY

    // The flag is read at each call, so a test may flip it on a live account. Other function ids
    // are refused.
    bool supportsFunction(unsigned id) override {
        return id == FUNCTION_OWNER_VISIBILITY && oldServer;
    }
};

// A list over borrowed items.
template <class ListT>
class FakeList : public ListT {
public:
    using Item = typename ListT::Item;
    using Data = typename ListT::Data;
    // Not owned: the items must outlive the list's use.
    std::vector<Item*> items;

    int count() override { return static_cast<int>(items.size()); }
    // The range is tested on the signed index, before the cast would turn a negative one into a
    // huge position.
    Item* item(int index) override {
        return index >= 0 && index < count() ? items[static_cast<std::size_t>(index)] : nullptr;
    }
    // Saving and moving report success but leave `items` as it is, while adding and removing are
    // refused.
    bool save() override { return true; }
    Item* add(Data*) override { return nullptr; }
    bool remove(Item*) override { return false; }
    bool move(Item*, bool) override { return true; }
};

using FakeAccountList = FakeList<IFaxConnectConfigVector>;

// A successful lookup copies the first match into `out`; a failed one leaves `out` untouched.
class FakeUsers : public IFaxUser {
public:
    std::vector<USER_DATA> users;

    bool selectUsers(SELECT_PARAM*, CWnd*) override { return false; }
    bool getUserByName(const std::string& name, USER_DATA* out) override {
        for (const USER_DATA& user : users)
            if (user.name == name)
                return *out = user, true;
        return false;
    }
    bool getUserById(int id, USER_DATA* out) override {
        for (const USER_DATA& user : users)
            if (user.id == id)
                return *out = user, true;
        return false;
    }
    // A key of digits is tried as an id first and as a name second, so a user named "12" is found
    // by name unless another has the id 12. An empty key goes straight to the names.
    bool findUser(const std::string& key, USER_DATA* out) override {
        const bool digits =
            !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
        if (digits && getUserById(std::stoi(key), out))
            return true;
        return getUserByName(key, out);
    }
    std::vector<USER_DATA*>* getUserList(bool) override { return nullptr; }
    bool refreshLogonUser() override { return false; }
};

// Rules with one condition and some actions each.
class FakeCondition : public IFaxRuleConditonConfig {
public:
    // Conditions stay copyable, since FakeRule receives them by value in a vector.
    FakeCondition(int type, std::string value) : type(type), value(std::move(value)) {}
    int type;
    std::string value;
    int getType() override { return type; }
    void setType(int t) override { type = t; }
    std::string getValue() override { return value; }
    void setValue(const std::string& v) override { value = v; }
};

class FakeAction : public IFaxRuleActionConfig {
public:
    FakeAction(int type, std::string value) : type(type), value(std::move(value)) {}
    int type;
    std::string value;
    int getType() override { return type; }
    void setType(int t) override { type = t; }
    std::string getValue() override { return value; }
    void setValue(const std::string& v) override { value = v; }
};

class FakeRule : public IFaxRuleConfig {
public:
    FakeRule(int type, std::vector<FakeCondition> conditionItems,
             std::vector<FakeAction> actionItems)
        : type(type),
          conditionStore(std::move(conditionItems)),
          actionStore(std::move(actionItems)) {
        // The addresses are taken once the vectors sit in their final place. Neither store may
        // grow or shrink afterwards, or the lists would point at elements that have moved.
        for (FakeCondition& c : conditionStore)
            conditions.items.push_back(&c);
        for (FakeAction& a : actionStore)
            actions.items.push_back(&a);
    }
    // The lists hold addresses inside this object's own stores, so a copy would point into the
    // rule it came from. Declaring this also leaves the class without an implicit move.
    FakeRule(const FakeRule&) = delete;

    int type;
    std::vector<FakeCondition> conditionStore;
    std::vector<FakeAction> actionStore;
    FakeList<IFaxRuleConditonConfigVector> conditions;
    FakeList<IFaxRuleActionConfigVector> actions;

    int getType() override { return type; }
    void setType(int t) override { type = t; }
    std::string getName() override { return {}; }
    void setName(const std::string&) override {}
    IFaxRuleConditonConfigVector* getConditions() override { return &conditions; }
    IFaxRuleActionConfigVector* getActions() override { return &actions; }
    int clearActions() override { return 0; }
    int clearConditions() override { return 0; }
};
