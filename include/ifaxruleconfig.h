#pragma once
// Client fax rules (section "rule" of the client configuration): each rule has a kind, a name
// and lists of conditions and actions; a condition or action is a kind with a text value.
// Setters change memory only; the rule reaches the file with the next save.

#include "ifaxconfiglist.h"

#include <string>
#include <utility>

class IFaxRuleConditonConfig {
public:
    class CONFIG_DATA {
    public:
        CONFIG_DATA() = default;
        CONFIG_DATA(int type, std::string value) : type(type), value(std::move(value)) {}
        virtual ~CONFIG_DATA() = default;

        int type = 0;
        std::string value;
    };

    virtual ~IFaxRuleConditonConfig() = default;
    virtual int getType() = 0;
    virtual void setType(int type) = 0;
    virtual std::string getValue() = 0;
    virtual void setValue(const std::string& value) = 0;
};

class IFaxRuleActionConfig {
public:
    // Action kinds as the system uses them; any number is stored.
    enum ENUM_RULE_ACTION_TYPE {
        ACTION_STOP_RULES = 0,        // value "TRUE": stop processing other rules
        ACTION_MOVE_TO_FOLDER = 1,    // value: the target folder's full path
        ACTION_PRINT = 2,             // print to a printer
        ACTION_RECV_DISTRIBUTED = 3,  // value "TRUE": keep only faxes distributed to the user
        ACTION_SAVE_TO_DISK = 4,      // save to a folder of the file system
        ACTION_FOLDER_BY_CALLER = 5,  // folder chosen by the caller id
        ACTION_CALLER_ADDRESS = 6,    // caller id linked with the address book
        ACTION_SEND_SERVER = 100,     // set the send server
    };

    class CONFIG_DATA {
    public:
        CONFIG_DATA() = default;
        CONFIG_DATA(int type, std::string value) : type(type), value(std::move(value)) {}
        virtual ~CONFIG_DATA() = default;

        int type = 0;
        std::string value;
    };

    virtual ~IFaxRuleActionConfig() = default;
    virtual int getType() = 0;
    virtual void setType(int type) = 0;
    virtual std::string getValue() = 0;
    virtual void setValue(const std::string& value) = 0;
};

class IFaxRuleConditonConfigVector
    : public IFaxConfigList<IFaxRuleConditonConfig, IFaxRuleConditonConfig::CONFIG_DATA> {};
class IFaxRuleActionConfigVector
    : public IFaxConfigList<IFaxRuleActionConfig, IFaxRuleActionConfig::CONFIG_DATA> {};

class IFaxRuleConfig {
public:
    // Rule kinds: 0 received faxes, 1 sent faxes, 999 and above hidden.
    class CONFIG_DATA {
    public:
        CONFIG_DATA() = default;
        virtual ~CONFIG_DATA() = default;

        int type = 0;
        std::string name;
        // Owned by the rule made from this record; null until the rule has loaded itself.
        IFaxRuleConditonConfigVector* conditions = nullptr;
        IFaxRuleActionConfigVector* actions = nullptr;
    };

    virtual ~IFaxRuleConfig() = default;
    virtual int getType() = 0;
    virtual void setType(int type) = 0;
    virtual std::string getName() = 0;
    virtual void setName(const std::string& name) = 0;
    // The rule's lists, borrowed.
    virtual IFaxRuleConditonConfigVector* getConditions() = 0;
    virtual IFaxRuleActionConfigVector* getActions() = 0;
    // Remove every entry, saving after each removal; the count left (0).
    virtual int clearActions() = 0;
    virtual int clearConditions() = 0;
};

class IFaxRuleConfigVector : public IFaxConfigList<IFaxRuleConfig, IFaxRuleConfig::CONFIG_DATA> {};
