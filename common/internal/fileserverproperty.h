#pragma once
// The server identity of a record: which appliance and account it belongs to, its owner and
// its id on the server, with the six-line text form the local store keeps beside each record.

#include <string>

#include "common/internal/listingmemory.h"
#include "common/internal/packedtexts.h"

class IFaxConnectConfig;
class IFaxConnectConfigVector;

class CFileServerProperty : public fax::records::ListingAllocated {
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

    std::string getFlag() const { return m_texts.get(FLAG); }
    std::string getMac() const { return m_texts.get(MAC); }
    std::string getHost() const { return m_texts.get(HOST); }
    std::string getHostDisplayName() const { return m_texts.get(HOST_DISPLAY_NAME); }
    std::string getLogin() const { return m_texts.get(LOGIN); }
    std::string getOwner() const { return m_texts.get(OWNER); }
    std::string getOwnerName() const { return m_texts.get(OWNER_NAME); }
    std::string getId() const { return m_texts.get(ID); }
    void setOwnerName(const std::string& name) { m_texts.set(OWNER_NAME, name); }
    // "flag\nMAC\nhost\nlogin\nowner name\nreserved".
    std::string getText() const;
    // The cached account, else the first account of the list with the same MAC (or, without
    // a MAC, the same host) and login; null when none matches. Not cached.
    IFaxConnectConfig* getConnectConfig() const;
    IFaxConnectConfig* getCachedAccount() const { return m_account; }

private:
    enum Text : std::size_t {
        FLAG,
        MAC,
        HOST,
        LOGIN,
        HOST_DISPLAY_NAME,
        OWNER,
        OWNER_NAME,
        ID,
        RESERVED,
        TEXT_COUNT
    };

    void parseText(const std::string& text, const std::string& id);

    // The texts in one buffer, after the text form they were read from.
    fax::records::PackedTexts<TEXT_COUNT> m_texts;
    IFaxConnectConfig* m_account = nullptr;
    IFaxConnectConfigVector* m_accounts = nullptr;
};
