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
    virtual bool hasFeature(unsigned id) = 0;
    // The right in any scope.
    virtual bool hasRight(int right) = 0;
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
    virtual bool hasAdminRight(int flags) = 0;
};

class IFaxConnectConfigVector
    : public IFaxConfigList<IFaxConnectConfig, IFaxConnectConfig::ACCOUNT_DATA> {};
