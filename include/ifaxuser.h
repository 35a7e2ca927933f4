#pragma once
// The appliance's user directory as the client sees it.

#include <string>

class IFaxUser {
public:
    // One directory entry: a unit (256), department (512), user (1024), group (2048) or role
    // (4096).
    class USER_DATA {
    public:
        USER_DATA() = default;
        USER_DATA(const USER_DATA&) = default;
        USER_DATA& operator=(const USER_DATA&) = default;
        virtual ~USER_DATA() = default;

        int kind = 0;
        std::string name;      // login of a user, short name of the other kinds
        std::string password;  // only sent to the appliance
        int id = 0;
        int parentId = 0;
        std::string detail;  // user: role id; group: member ids; role: its rights
        std::string displayName;
        std::string mail;
        std::string extension;
        std::string extra;
    };

    virtual ~IFaxUser() = default;
};
