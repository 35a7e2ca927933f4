#pragma once
// The appliance's user directory as the client sees it: units, departments, users, groups and
// roles with their ids and parent links. Implemented by a server's users folder, which owns
// the directory list and its entries.

#include <string>
#include <vector>

#include "framework.h"

class IFaxUser {
public:
    // One directory entry; copied member-wise.
    struct USER_DATA {
        static constexpr int KIND_UNIT = 256;
        static constexpr int KIND_DEPARTMENT = 512;
        static constexpr int KIND_USER = 1024;
        static constexpr int KIND_GROUP = 2048;
        static constexpr int KIND_ROLE = 4096;

        USER_DATA() = default;
        USER_DATA(const USER_DATA&) = default;
        USER_DATA& operator=(const USER_DATA&) = default;
        virtual ~USER_DATA() = default;

        int kind = 0;
        std::string name;      // login of a user; short name of the other kinds
        std::string password;  // only ever sent to the appliance
        int id = 0;            // 0 for an entry not yet stored
        int parentId = 0;      // unit or department above; 0 for groups and roles
        std::string detail;    // user: role id; group: member ids ","; role: rights text
        std::string displayName;
        std::string email;
        std::string extension;
        std::string extra;  // kept as read and sent back unchanged
    };

    // Argument of a user pick. Owns none of its pointers.
    struct SELECT_PARAM {
        explicit SELECT_PARAM(const std::vector<USER_DATA*>* directoryList)
            : directory(directoryList) {}
        SELECT_PARAM(const SELECT_PARAM&) = default;
        SELECT_PARAM& operator=(const SELECT_PARAM&) = default;
        virtual ~SELECT_PARAM() = default;

        // The entries to choose from (the directory's cached list).
        const std::vector<USER_DATA*>* directory = nullptr;
        // Entries shown as chosen when the picker opens (matched by id), or null.
        const std::vector<USER_DATA*>* preselected = nullptr;
        // Filled by the picker with pointers into the directory list.
        std::vector<USER_DATA*>* chosen = nullptr;
        // Sum of the entry kinds offered, plus 1 when several entries may be chosen.
        int mode = 0;
    };

    virtual ~IFaxUser() = default;

    // Runs the client's user picker over the selection; true when the user confirmed.
    virtual bool selectUsers(SELECT_PARAM* param, CWnd* parent) = 0;
    // Entry by login (an empty name means the account's own login); copied into `out`.
    virtual bool getUserByName(const std::string& name, USER_DATA* out) = 0;
    // Entry by appliance id; copied into `out`. Sets the last error when there is none.
    virtual bool getUserById(int id, USER_DATA* out) = 0;
    // Entry by id when the text is all digits, else (or when not found) by login.
    virtual bool findUser(const std::string& idOrName, USER_DATA* out) = 0;
    // The cached directory, read on first use or when `reload` is set. The list and its
    // entries stay the directory's and are valid until the next reload.
    virtual std::vector<USER_DATA*>* getUserList(bool reload) = 0;
    // Rereads the directory and hands the logged-on user's entry to the account.
    virtual bool refreshLogonUser() = 0;
};
