#pragma once
// The settings of one fax or IP port of an appliance from server version 010401 on: one text
// per key of the port key table, sent with the port's prefix ("M0", "x0" ...).

#include <array>
#include <string>
#include <vector>

#include "host/config/configdata010401.h"
#include "host/config/configkeytables.h"
#include "host/config/keyvalues.h"
#include "ifaxconnectconfig.h"
#include "ifaxhost.h"

class CPortConfigData010401 : public IFaxHost::PORT_PARAM, public IConfigData010401 {
public:
    // The account is borrowed; it may be null (then no key is written).
    CPortConfigData010401(std::string prefix, IFaxConnectConfig* config);

#define FAX_PORT_OP(operation, access, key) \
    FAX_CONFIG_DEFINE_##access(operation, fax::hostparams::port::key, fax::config::pkey::key)
#define FAX_PORT_SPECIAL(result, operation, parameters, qualifier) \
    result operation parameters qualifier override;
#include "ifaxhostparams.h"

    // Stores the port's kind as the kind mask that chooses the keys to write.
    bool parseTables() override;
    // Takes the first row whose key matches without regard to case; always true.
    bool setKey(std::string key, std::string value) override;
    bool formatTables() override;
    bool collectKeys(std::vector<std::string>& keys, std::vector<std::string>& values) override;
    void reset(bool keepMask) override;

    const std::string& prefix() const {
        return m_prefix;
    }

private:
    int m_kindMask = 0;
    std::array<std::string, fax::config::pkey::COUNT> m_texts;
    std::string m_prefix;
    IFaxConnectConfig* m_config;
};
