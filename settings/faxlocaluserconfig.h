/*
 * Pairs an interface for one user entry with an implementation backed by an XML element, and names
 * the list type for both. Callers work through IFaxLocalUserConfig, while CFaxLocalUserConfig
 * holds the values in a record it owns. The vector alias at the end ties interface, list
 * interface, entry class and record type together, so these four have to match.
 */
#pragma once
// Local users of earlier versions ("LocalUsers" of "localUser.xml"), read once for the first-run
// migration; their document is never saved.

#include "ifaxconfiglist.h"
#include "settings/faxsettingsbaseclass.h"
#include "settings/faxsettingsbaseclassvector.h"

#include <memory>
#include <string>

class IFaxShell;

class IFaxLocalUserConfig {
public:
    class FAX_CONFIG_LOCALUSER_DATA {
    public:
        virtual ~FAX_CONFIG_LOCALUSER_DATA() = default;
        // Same value as the fallback in load, so a new record and an entry without a stored type
        // agree.
        int type = 100;
        std::string userName;
        std::string password;
        std::string userFolder;
    };

    // Virtual, because entries may be deleted through this interface.
    virtual ~IFaxLocalUserConfig() = default;
    virtual int getType() = 0;
    virtual void setType(int type) = 0;
    virtual void setUserName(const std::string& name) = 0;
    virtual std::string getUserName() = 0;
    virtual void setPassword(const std::string& password) = 0;
    virtual std::string getPassword() = 0;
    virtual void setUserFolder(const std::string& folder) = 0;
    virtual std::string getUserFolder() = 0;
};

// Adds nothing to the list template; it gives the list a name of its own for the alias below.
class IFaxLocalUserConfigVector
    : public IFaxConfigList<IFaxLocalUserConfig, IFaxLocalUserConfig::FAX_CONFIG_LOCALUSER_DATA> {};

class CFaxLocalUserConfig : public IFaxLocalUserConfig, public CFaxSettingsBaseClass {
public:
    CFaxLocalUserConfig(CXmlNodePtr element, IFaxShell* shell, IFaxSettingsHelper* helper,
                        FAX_CONFIG_LOCALUSER_DATA* data);

    void load() override;
    void save() override;

    int getType() override;
    void setType(int type) override;
    void setUserName(const std::string& name) override;
    std::string getUserName() override;
    void setPassword(const std::string& password) override;
    std::string getPassword() override;
    void setUserFolder(const std::string& folder) override;
    std::string getUserFolder() override;

private:
    // Deletes the record handed to the constructor together with the entry.
    std::unique_ptr<FAX_CONFIG_LOCALUSER_DATA> m_data;
};

using CFaxLocalUserConfigVector =
    CFaxSettingsBaseClassVector<IFaxLocalUserConfig, IFaxLocalUserConfigVector, CFaxLocalUserConfig,
                                IFaxLocalUserConfig::FAX_CONFIG_LOCALUSER_DATA>;
