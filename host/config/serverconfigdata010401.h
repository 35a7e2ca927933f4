#pragma once
// The settings of an appliance from server version 010401 on: one text per key of the global
// key table, one line list per control file, the date and time, and the rule and plug-in tables
// of IFaxHost::GLOBAL_PARAM, whose records (ports included) this object owns: it deletes them
// when it is emptied and when it is destroyed.

#include <array>
#include <string>
#include <vector>

#include "host/config/configdata010401.h"
#include "host/config/configkeytables.h"
#include "host/config/keyvalues.h"
#include "ifaxconnectconfig.h"
#include "ifaxhost.h"

class CServerConfigData010401 : public IFaxHost::GLOBAL_PARAM, public IConfigData010401 {
public:
    // The account is borrowed; it may be null (plug-in mask 2, no key written).
    CServerConfigData010401(std::string prefix, IFaxConnectConfig* config);
    ~CServerConfigData010401() override;

#define FAX_GLOBAL_OP(operation, access, key) \
    FAX_CONFIG_DEFINE_##access(operation, fax::hostparams::global::key, fax::config::gkey::key)
#define FAX_GLOBAL_SPECIAL(result, operation, parameters, qualifier) \
    result operation parameters qualifier override;
#include "ifaxhostparams.h"

    // The record tables from the control-file lines.
    bool parseTables() override;
    // "time", a control-file line ("<file>_<number>") or a global key; false for any other.
    bool setKey(std::string key, std::string value) override;
    // The control-file lines from the record tables.
    bool formatTables() override;
    bool collectKeys(std::vector<std::string>& keys, std::vector<std::string>& values) override;
    void reset(bool keepMask) override;

    int getPluginMask() const {
        return m_pluginMask;
    }
    const std::string& prefix() const {
        return m_prefix;
    }

private:
    int m_pluginMask = 2;
    std::array<std::string, fax::config::gkey::COUNT> m_texts;
    std::array<std::vector<std::string>, fax::config::cfile::COUNT> m_lines;
    COleDateTime m_date;
    COleDateTime m_time;
    int m_timeChanged = 0;
    std::string m_prefix;
    IFaxConnectConfig* m_config;
};
