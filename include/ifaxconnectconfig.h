#pragma once
// One server account of the client (section "connect" of the client configuration) with the
// live session state of that server: versions, features, rights, disk and modem state.
// Any thread may call it; changes to persisted data save the file on the caller's thread.

#include "ifaxconfiglist.h"
#include "ifaxuser.h"

#include <string>
#include <vector>

class IFaxConnectConfig {
public:
    class ACCOUNT_DATA {
    public:
        ACCOUNT_DATA() = default;
        ACCOUNT_DATA(const ACCOUNT_DATA&) = default;
        ACCOUNT_DATA& operator=(const ACCOUNT_DATA&) = default;
        virtual ~ACCOUNT_DATA() = default;

        std::string login;
        std::string password;  // plain text; never log or show it
        std::string host;
        std::string hostDisplayName;
        int port = 4559;
        bool remember = false;  // keep the password in the configuration file
    };

    // Implemented by the server node of the account; called on the caller's thread.
    class IStatusListener {
    public:
        virtual ~IStatusListener() = default;
        virtual void stateChanged(bool loggedIn) = 0;
        virtual void accountChanged() = 0;
        virtual void rightsChanged() = 0;
    };

    // Reply kinds handed to onServerReply.
    enum {
        REPLY_GREETING = 0,
        REPLY_SERVER_MAC = 1,
        REPLY_LOGIN = 2,
        REPLY_ADMIN = 3,
        REPLY_SERVER_VERSION = 4,
        REPLY_COMPATIBILITY = 5,
        REPLY_STATUS = 7,
        REPLY_CLIENT_UPDATE = 9,
        REPLY_AUTH_TYPE = 14,
    };

    // Right numbers of the rights text (hasRight, hasRightOn).
    enum ENUM_RIGHT {
        RIGHT_MANAGE_USERS = 10,
        RIGHT_CONFIGURE_SERVER = 11,
        RIGHT_FAX_LOG = 12,
        RIGHT_ARCHIVE = 13,
        RIGHT_CREATE_SEND = 30,
        RIGHT_QUERY_SEND = 31,
        RIGHT_DELETE_SEND = 32,
        RIGHT_MAINTAIN_SEND = 33,
        RIGHT_SEND_PRIORITY = 34,
        RIGHT_VIEW_RECEIVED = 40,
        RIGHT_DELETE_RECEIVED = 41,
        RIGHT_DISTRIBUTE_RECEIVED = 42,
        RIGHT_CREATE_FLOW = 50,
        RIGHT_VIEW_FLOW = 51,
        RIGHT_FORWARD_FLOW = 52,
        RIGHT_DELETE_FLOW = 53,
        RIGHT_VIEW_CONTACTS = 60,
        RIGHT_MODIFY_CONTACTS = 61,
    };

    // Scopes of a right, one bit each (the first number of a rights token).
    enum ENUM_SCOPE {
        SCOPE_USER = 1,  // the user's own items
        SCOPE_DEPARTMENT = 2,
        SCOPE_UNIT = 4,
        SCOPE_GLOBAL = 8,
    };

    // Flags of hasAdminRight: right RIGHT_MANAGE_USERS held in these scopes.
    enum ENUM_ADMIN {
        ADMIN_ANY_SCOPE = 1,  // user, department or unit
        ADMIN_DEPARTMENT = 2,
        ADMIN_UNIT = 4,
    };

    // Feature ids of hasFeature, named by what they decide (the server version gates most).
    enum ENUM_FEATURE : unsigned {
        FEATURE_ALWAYS = 0,
        FEATURE_NO_SERVER_MAC = 1,           // no MAC address known yet for the server
        FEATURE_ADMIN_COMMAND = 3,           // servers before 010300: "ADMIN" after the login
        FEATURE_SITE_VERSION = 4,            // servers before 010300: "SITE VERSION"
        FEATURE_SITE_COMPATIBILITY = 5,      // servers 010200 to 010299: "SITE COMPATIBILITY"
        FEATURE_TIME_ZONE = 6,               // servers before 010300: "TZONE LOCAL"
        FEATURE_BINARY_MODE = 8,             // servers before 010300: "TYPE I" and "MODE S"
        FEATURE_UPDATE_OFFER_ON_SERVER = 9,  // servers before 010300: offer read from the server
        FEATURE_SINCE_010308 = 10,           // servers from 010308 (no caller asks yet)
        FEATURE_SEVERAL_PORTS = 11,          // servers from 010308 with two fax ports or more
        FEATURE_UTF8 = 12,                   // servers from 010400 speak UTF-8
        FEATURE_SINCE_010312 = 13,           // servers from 010312 (no caller asks yet)
        FEATURE_LOCAL_USERS = 14,            // users are kept by the server itself
    };

    // Function gates of supportsFunction, named by what they decide.
    enum ENUM_FUNCTION : unsigned {
        FUNCTION_OWNER_IDS = 0,         // servers from 010300: owners by user id, several at once
        FUNCTION_USER_ROLES = 1,        // servers from 010300: units, departments, groups, roles
        FUNCTION_OWNER_VISIBILITY = 2,  // servers before 010300: a user sees own records only
        FUNCTION_SENDER_PASSWORDS = 6,  // plug-in 1 on servers from 010212
        FUNCTION_DISK_SPACE = 7,        // at most 70 percent of the disk used
        FUNCTION_NO_SHARED_DOCUMENTS = 8,  // servers from 010300 delete a job's document with it
        FUNCTION_MODIFY_IN_PLACE = 9,
        FUNCTION_TONE_PREFIX = 10,  // servers from 010300: a modem port may dial with a tone prefix
                                    // servers from 010300 change a job without suspending it
        FUNCTION_HFAXD_SETTINGS = 12,  // servers from 010400 keep the settings file hfaxd.conf
    };

    virtual ~IFaxConnectConfig() = default;
    // The listener is borrowed; null removes it.
    virtual void setStatusListener(IStatusListener* listener) = 0;
    virtual void getAccountData(ACCOUNT_DATA& data) = 0;
    // Stores the account and saves; clears the server identity when host or login change.
    virtual bool setAccountData(ACCOUNT_DATA data) = 0;
    virtual std::string getHostName() = 0;
    virtual std::string getHostDisplayName() = 0;
    virtual std::string getLogin() = 0;
    virtual int getUserId() = 0;
    // The display name, or the login when it is blank.
    virtual std::string getDisplayName() = 0;
    virtual std::string getMailAddress() = 0;
    // Takes the logged-in user's entry of the server's user directory and saves.
    virtual bool setUserInfo(const IFaxUser::USER_DATA* user, int companyId,
                             const std::string& groups, const std::string& departmentIds,
                             const std::string& departmentNames) = 0;
    // 0 not tried, 1 connection or login failed, 2 logged in.
    virtual void setState(int state) = 0;
    virtual bool isStateUnknown() = 0;
    virtual bool isLoggedOut() = 0;
    virtual bool isLoggedIn() = 0;
    virtual std::string getServerMac() = 0;

    // A reply text of the server, by kind (see the enum above).
    virtual void onServerReply(int kind, const std::string& text) = 0;
    // id: ENUM_FEATURE.
    virtual bool hasFeature(unsigned id) = 0;
    // The right (ENUM_RIGHT) in any scope.
    virtual bool hasRight(int right) = 0;
    // id: ENUM_FUNCTION.
    virtual bool supportsFunction(unsigned id) = 0;
    // Asks the user when server and client versions do not fit; the button pressed, or 7 (No).
    virtual int checkVersion() = 0;
    // True when the server offers a client newer than current ("a.b.c.d").
    virtual bool getClientUpgrade(const std::string& current, std::string& version,
                                  std::string& second, std::string& third) = 0;
    // Port groups and ports a user may choose from; the number of ports.
    virtual int getLineChoices(int mask, std::vector<std::string>& names,
                               std::vector<std::string>& keys) = 0;
    virtual std::string getServerInfoText() = 0;
    virtual bool hasPlugin(int mask) = 0;
    virtual int getModelCode() = 0;
    virtual int getDiskUsage() = 0;
    virtual void getLineCounts(int& first, int& second) = 0;
    virtual int getPluginFlags() = 0;
    virtual int getServerVersion() = 0;
    virtual bool getIdleModem(std::string& device) = 0;
    // Appends every port's device and untranslated state; false when there is no port.
    virtual bool getModems(std::vector<std::string>& devices, std::vector<std::string>& states) = 0;
    // The right applied to an item of owner (a user id in digits, or a name).
    virtual bool hasRightOn(int right, const std::string& owner) = 0;
    // flags: ENUM_ADMIN bits; true when every scope asked for holds RIGHT_MANAGE_USERS.
    virtual bool hasAdminRight(int flags) = 0;
};

class IFaxConnectConfigVector
    : public IFaxConfigList<IFaxConnectConfig, IFaxConnectConfig::ACCOUNT_DATA> {};
