#pragma once
// The server identity of a record: which appliance and account it belongs to, its owner and
// its id on the server, with the six-line text form the local store keeps beside each record.

#include <string>

class IFaxConnectConfig;
class IFaxConnectConfigVector;

class CFileServerProperty {
public:
    // Identity made from an account (may be null: no server fields).
    CFileServerProperty(IFaxConnectConfig* account, const std::string& id, const std::string& owner,
                        const std::string& ownerName);
    // Identity parsed from its text form, for the given account (may be null).
    CFileServerProperty(const std::string& text, IFaxConnectConfig* account, const std::string& id);
    // Identity parsed from its text form; its account is looked up in the list (borrowed).
    CFileServerProperty(const std::string& text, IFaxConnectConfigVector* accounts,
                        const std::string& id);
    virtual ~CFileServerProperty() = default;

    std::string getFlag() const { return m_flag; }
    std::string getMac() const { return m_mac; }
    std::string getHost() const { return m_host; }
    std::string getHostDisplayName() const { return m_hostDisplayName; }
    std::string getLogin() const { return m_login; }
    std::string getOwner() const { return m_owner; }
    std::string getOwnerName() const { return m_ownerName; }
    std::string getId() const { return m_id; }
    void setOwnerName(const std::string& name) { m_ownerName = name; }
    // "flag\nMAC\nhost\nlogin\nowner name\nreserved".
    std::string getText() const;
    // The cached account, else the first account of the list with the same MAC (or, without
    // a MAC, the same host) and login; null when none matches. Not cached.
    IFaxConnectConfig* getConnectConfig() const;
    IFaxConnectConfig* getCachedAccount() const { return m_account; }

private:
    void parseText(const std::string& text);

    std::string m_flag = "0";
    std::string m_mac;
    std::string m_host;
    std::string m_login;
    std::string m_hostDisplayName;
    std::string m_owner;
    std::string m_ownerName;
    std::string m_id;
    std::string m_reserved;
    IFaxConnectConfig* m_account = nullptr;
    IFaxConnectConfigVector* m_accounts = nullptr;
};
