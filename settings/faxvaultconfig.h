#pragma once
// One local store file of the client configuration (section "storage").

#include "ifaxvaultconfig.h"
#include "settings/faxsettingsbaseclass.h"
#include "settings/faxsettingsbaseclassvector.h"

#include <memory>

class IFaxShell;

class CFaxVaultConfig : public IFaxVaultConfig, public CFaxSettingsBaseClass {
public:
    // Takes data over; without data the entry reads itself from the element.
    CFaxVaultConfig(CXmlNodePtr element, IFaxShell* shell, IFaxSettingsHelper* helper,
                    CONFIG_DATA* data);

    void load() override;
    void save() override;

    std::string getPath() override;
    void setPath(const std::string& path) override;
    std::string getCaption() override;
    void setCaption(const std::string& caption) override;

private:
    std::unique_ptr<CONFIG_DATA> m_data;
};

using CFaxVaultConfigVector =
    CFaxSettingsBaseClassVector<IFaxVaultConfig, IFaxVaultConfigVector, CFaxVaultConfig,
                                IFaxVaultConfig::CONFIG_DATA>;
