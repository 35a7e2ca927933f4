/*
 * Combines the stored login data of one fax server with what that server reports about itself and
 * its user, and answers questions about versions, rights, features, modems and lines. Account and
 * session values share one ACCOUNT_RECORD, while m_status holds a separate status object. Data
 * comes in through load, setAccountData, setUserInfo, setState and onServerReply; the query
 * methods then hand out results, through reference parameters where there is more than one.
 */
#pragma once
// A server account of the client configuration and the live state of its server session.

#include "ifaxconnectconfig.h"
#include "settings/faxsettingsbaseclass.h"
#include "settings/serverstatusinfo.h"

#include <memory>
#include <string>

// Only pointers to the shell appear below, so the full type is not needed here.
class IFaxShell;

class CFaxConnectConfig : public IFaxConnectConfig, public CFaxSettingsBaseClass {
public:
    // The persisted account and the server's session fields.
    struct ACCOUNT_RECORD {
        // Virtual, so that a record of a derived type can be deleted through a pointer to this
        // one.
        virtual ~ACCOUNT_RECORD() = default;
        std::string login;
        std::string displayName;
        std::string mailAddress;
        std::string extension;
        std::string storedPassword;
        std::string password;  // plain text, memory only
        std::string host;
        std::string hostDisplayName;
        int port = 4559;
        std::string serverName;
        int remember = 0;
        std::string serverMac;
        std::string compatibility;
        int serverVersion = 0;
        int lowestServerVersion = 20100;
        int clientVersion = 30100;
        int requiredClientVersion = 0;
        std::string model;
        std::string clientUpdate;
        std::string authType;
        std::string serverInfo;
        std::string rights;
        // The four ids start at the same value, so a freshly made record holds 60002 in each of
        // them.
        int userId = 60002;
        int companyId = 60002;
        int groupId = 60002;
        int roleId = 60002;
        std::string groups;
        std::string departmentIds;
        std::string departmentNames;
    };

    // The text begins and ends with a comma, which leaves each entry enclosed by commas: a search
    // for ",4-1," finds nothing here, although "4-10" is listed. Keep both outer commas when
    // adding entries.
    static constexpr const char* kAdminRights =
        ",4-10,4-11,4-12,8-13,8-14,8-15,8-16,8-17,4-30,4-31,4-32,4-33,4-34,4-35,4-36,4-37,4-38,"
        "4-40,4-41,4-42,4-50,4-51,4-52,4-53,4-54,";
    static constexpr const char* kUserRights =
        ",1-12,1-30,1-31,1-32,1-33,1-34,1-35,1-36,1-37,1-38,1-40,1-41,1-42,1-50,1-51,1-52,1-53,"
        "1-54,";

    // From the file (data null) or from a record, which is copied and stays the caller's.
    CFaxConnectConfig(CXmlNodePtr element, IFaxShell* shell, IFaxSettingsHelper* helper,
                      const ACCOUNT_DATA* data);
    ~CFaxConnectConfig() override;

    void load() override;
    void save() override;
    bool isValid() const override;

    void setStatusListener(IStatusListener* listener) override;
    void getAccountData(ACCOUNT_DATA& data) override;
    // Taken by value, so whatever the method does to data leaves the caller's object alone.
    bool setAccountData(ACCOUNT_DATA data) override;
    std::string getHostName() override;
    std::string getHostDisplayName() override;
    std::string getLogin() override;
    int getUserId() override;
    std::string getDisplayName() override;
    std::string getMailAddress() override;
    bool setUserInfo(const IFaxUser::USER_DATA* user, int companyId, const std::string& groups,
                     const std::string& departmentIds, const std::string& departmentNames) override;
    void setState(int state) override;
    bool isStateUnknown() override;
    bool isLoggedOut() override;
    bool isLoggedIn() override;
    std::string getServerMac() override;

    void onServerReply(int kind, const std::string& text) override;
    bool hasFeature(unsigned id) override;
    bool hasRight(int right) override;
    bool supportsFunction(unsigned id) override;
    int checkVersion() override;
    bool getClientUpgrade(const std::string& current, std::string& version, std::string& second,
                          std::string& third) override;
    int getLineChoices(int mask, std::vector<std::string>& names,
                       std::vector<std::string>& keys) override;
    std::string getServerInfoText() override;
    bool hasPlugin(int mask) override;
    int getModelCode() override;
    int getDiskUsage() override;
    void getLineCounts(int& first, int& second) override;
    int getPluginFlags() override;
    int getServerVersion() override;
    bool getIdleModem(std::string& device) override;
    bool getModems(std::vector<std::string>& devices, std::vector<std::string>& states) override;
    bool hasRightOn(int right, const std::string& owner) override;
    bool hasAdminRight(int flags) override;

    // The account and session fields as they stand (diagnostics and tests; holds the password).
    const ACCOUNT_RECORD& record() const { return *m_data; }

private:
    void applyPassword();
    void parseCompatibility();
    bool rightIn(int right, int scopeMask) const;
    // Stores the rights text and saves; true when it changed.
    bool storeRights(const std::string& rights);
    void saveAll();

    // Null until a listener is set, so it has to be tested before use.
    IStatusListener* m_listener = nullptr;
    int m_state = 0;
    // Neither this pointer nor m_helper has an initialiser here; each constructor must set both.
    IFaxShell* m_shell;
    IFaxSettingsHelper* m_helper;
    // Sole owner of the record, which also makes the class non-copyable. A reference obtained from
    // record() must not outlive this object.
    std::unique_ptr<ACCOUNT_RECORD> m_data;
    std::unique_ptr<CServerStatusInfo> m_status;
};
