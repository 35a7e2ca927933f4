#pragma once
// The client configuration: one process-wide factory that owns every item and list of the
// configuration file. Other deliverables borrow it; FaxSettingsHelper makes and clears it.

#include "ifaxconnectconfig.h"
#include "ifaxocrconfig.h"
#include "ifaxoptionconfig.h"
#include "ifaxruleconfig.h"
#include "ifaxvaultconfig.h"

#include <string>
#include <vector>

class IFaxNetworkConfig;

class IConfigFactory {
public:
    // Saves every section (unless saving is off) and deletes every item.
    virtual ~IConfigFactory() = default;
    virtual IFaxOptionConfig* getOptionConfig() = 0;
    // The local network settings.
    virtual IFaxNetworkConfig* getNetworkConfig() = 0;
    virtual IFaxConnectConfigVector* getConnectConfigs() = 0;
    virtual IFaxVaultConfigVector* getVaultConfigs() = 0;
    // With true, nothing more reaches the file (the document in memory still changes).
    virtual void setNoSave(bool noSave) = 0;
    // Writes every section and the file (unless saving is off): changes made through setters
    // reach the file now.
    virtual void save() = 0;
    // The person directory, ending with a "/".
    virtual std::string getPersonDir() = 0;
    // Appends every OCR dictionary (borrowed) to dicts.
    virtual bool getOCRDicts(std::vector<IFaxOCRDictConfig*>& dicts) = 0;
    virtual IFaxOCROptionConfig* getOCROptionConfig() = 0;
    // Adds a copy of data to the dictionaries and saves.
    virtual bool addOCRDict(const IFaxOCRDictConfig::CONFIG_DATA& data) = 0;
    // Deletes the dictionary's files and the entry.
    virtual bool deleteOCRDict(IFaxOCRDictConfig* dict) = 0;
    // Removes every entry; their files stay.
    virtual bool clearOCRDicts() = 0;
    // Adds the dictionaries exported into folder; false when it holds no export.
    virtual bool importOCRDicts(const std::string& folder) = 0;
    // Writes the configuration file and the dictionary files into folder.
    [[nodiscard]] virtual bool exportOCRDicts(const std::string& folder) = 0;
    // Appends an empty rule of kind 0 and saves; the new rule, borrowed.
    virtual IFaxRuleConfig* newRule() = 0;
    virtual IFaxRuleConfigVector* getRules() = 0;
    virtual IFaxRuleConditonConfigVector* getRuleConditions(IFaxRuleConfig* rule) = 0;
    virtual IFaxRuleActionConfigVector* getRuleActions(IFaxRuleConfig* rule) = 0;
};
