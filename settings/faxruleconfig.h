#pragma once
// Client fax rules with their conditions and actions (section "rule").

#include "ifaxruleconfig.h"
#include "settings/faxsettingsbaseclass.h"
#include "settings/faxsettingsbaseclassvector.h"

#include <memory>
#include <string>

class IFaxShell;

// A condition or an action: a kind with a text value, keys "value" and "type".
template <class Interface>
class CFaxRuleValueConfig : public Interface, public CFaxSettingsBaseClass {
public:
    using Data = typename Interface::CONFIG_DATA;

    // Takes data over; without data the entry reads itself from the element.
    CFaxRuleValueConfig(CXmlNodePtr element, IFaxShell* shell, IFaxSettingsHelper* helper,
                        Data* data)
        : CFaxSettingsBaseClass(std::move(element)),
          m_shell(shell),
          m_helper(helper),
          m_data(data ? data : new Data()) {
        if (!data)
            load();
    }

    void load() override {
        m_data->value = readText("value", "");
        m_data->type = readInt("type", 0);
    }
    void save() override {
        writeText("value", m_data->value);
        writeInt("type", m_data->type);
    }

    int getType() override {
        auto lock = lockSettings();
        return m_data->type;
    }
    void setType(int type) override {
        auto lock = lockSettings();
        m_data->type = type;
    }
    std::string getValue() override {
        auto lock = lockSettings();
        return m_data->value;
    }
    void setValue(const std::string& value) override {
        auto lock = lockSettings();
        m_data->value = value;
    }

private:
    IFaxShell* m_shell;
    IFaxSettingsHelper* m_helper;
    std::unique_ptr<Data> m_data;
};

class CFaxRuleConditonConfig : public CFaxRuleValueConfig<IFaxRuleConditonConfig> {
public:
    using CFaxRuleValueConfig::CFaxRuleValueConfig;
};

class CFaxRuleActionConfig : public CFaxRuleValueConfig<IFaxRuleActionConfig> {
public:
    using CFaxRuleValueConfig::CFaxRuleValueConfig;
};

using CFaxRuleConditonConfigVector =
    CFaxSettingsBaseClassVector<IFaxRuleConditonConfig, IFaxRuleConditonConfigVector,
                                CFaxRuleConditonConfig, IFaxRuleConditonConfig::CONFIG_DATA>;
using CFaxRuleActionConfigVector =
    CFaxSettingsBaseClassVector<IFaxRuleActionConfig, IFaxRuleActionConfigVector,
                                CFaxRuleActionConfig, IFaxRuleActionConfig::CONFIG_DATA>;

class CFaxRuleConfig : public IFaxRuleConfig, public CFaxSettingsBaseClass {
public:
    // Takes data over (with any lists it holds); a rule always has its two lists, made on the
    // element's "condition" and "action" children when the record brings none.
    CFaxRuleConfig(CXmlNodePtr element, IFaxShell* shell, IFaxSettingsHelper* helper,
                   CONFIG_DATA* data);
    ~CFaxRuleConfig() override;

    void load() override;
    void save() override;
    // The child lists follow the rule to its new element.
    void setElement(CXmlNodePtr element) override;

    int getType() override;
    void setType(int type) override;
    std::string getName() override;
    void setName(const std::string& name) override;
    IFaxRuleConditonConfigVector* getConditions() override;
    IFaxRuleActionConfigVector* getActions() override;
    int clearActions() override;
    int clearConditions() override;

private:
    void makeLists();
    void deleteLists();

    IFaxShell* m_shell;
    IFaxSettingsHelper* m_helper;
    std::unique_ptr<CONFIG_DATA> m_data;
};

using CFaxRuleConfigVector =
    CFaxSettingsBaseClassVector<IFaxRuleConfig, IFaxRuleConfigVector, CFaxRuleConfig,
                                IFaxRuleConfig::CONFIG_DATA>;
