#pragma once
// The process-wide configuration factory: owns the client configuration file and every item
// and list loaded from it.

#include "common/xml.h"
#include "iconfigfactory.h"
#include "settings/faxconnectconfig.h"
#include "settings/faxlocaluserconfig.h"
#include "settings/faxocrdictconfig.h"
#include "settings/faxocroptionconfig.h"
#include "settings/faxoptionconfig.h"
#include "settings/faxruleconfig.h"
#include "settings/faxsettingsbaseclassvector.h"
#include "settings/faxshellconfig.h"
#include "settings/faxvaultconfig.h"
#include "settings/networkconfig.h"

#include <memory>
#include <string>

class IFaxShell;

using CFaxConnectConfigVector =
    CFaxSettingsBaseClassVector<IFaxConnectConfig, IFaxConnectConfigVector, CFaxConnectConfig,
                                IFaxConnectConfig::ACCOUNT_DATA>;

class CConfigFactory : public IConfigFactory, public IFaxSettingsHelper {
public:
    static constexpr const char* kDefaultFileName = "faxFaxTally.xml";
    static constexpr const char* kLegacyFileName = "orvexFaxTally.xml";

    // Reads the configuration (directory empty: the person directory; file name empty: the
    // default), migrating an earlier installation's data on a user's first run.
    CConfigFactory(IFaxShell* shell, const std::string& directory, const std::string& fileName);
    ~CConfigFactory() override;

    IFaxOptionConfig* getOptionConfig() override;
    IFaxNetworkConfig* getNetworkConfig() override;
    IFaxConnectConfigVector* getConnectConfigs() override;
    IFaxVaultConfigVector* getVaultConfigs() override;
    void setNoSave(bool noSave) override;
    void save() override { saveAll(true); }
    std::string getPersonDir() override;
    bool getOCRDicts(std::vector<IFaxOCRDictConfig*>& dicts) override;
    IFaxOCROptionConfig* getOCROptionConfig() override;
    bool addOCRDict(const IFaxOCRDictConfig::CONFIG_DATA& data) override;
    bool deleteOCRDict(IFaxOCRDictConfig* dict) override;
    bool clearOCRDicts() override;
    bool importOCRDicts(const std::string& folder) override;
    [[nodiscard]] bool exportOCRDicts(const std::string& folder) override;
    IFaxRuleConfig* newRule() override;
    IFaxRuleConfigVector* getRules() override;
    IFaxRuleConditonConfigVector* getRuleConditions(IFaxRuleConfig* rule) override;
    IFaxRuleActionConfigVector* getRuleActions(IFaxRuleConfig* rule) override;

    // Brings every section into the document; with toFile also writes the file, or, while
    // FaxSettingsHelper holds saves, leaves that to the release.
    void saveAll(bool toFile) override;
    // Writes the file once when saves were held since the last write (the release of the hold).
    void releaseHeldSaves();

    // The path the configuration was read from and is saved to.
    const std::string& getConfigPath() const { return m_configPath; }

private:
    static bool savesHeld();
    bool migrate(const std::string& userName);
    void saveSections();
    void writeFile();

    std::unique_ptr<CFaxConnectConfigVector> m_accounts;
    CNetworkConfig m_network;
    std::unique_ptr<CFaxVaultConfigVector> m_storage;
    std::unique_ptr<CFaxOCRDictConfigVector> m_ocrDicts;
    std::unique_ptr<CFaxOCROptionConfig> m_ocrOptions;
    std::unique_ptr<CFaxOptionConfig> m_options;
    std::unique_ptr<CFaxLocalUserConfigVector> m_localUsers;
    std::unique_ptr<CFaxRuleConfigVector> m_rules;
    std::unique_ptr<CFaxShellConfig> m_shellConfig;
    IFaxShell* m_shell;
    bool m_noSave = false;
    bool m_unsaved = false;  // a save (or a new file) waits for the release of held saves
    CXml m_xml;
    std::string m_personDir;
    std::string m_fileName;
    std::string m_legacyFileName;
    std::string m_configPath;
};
