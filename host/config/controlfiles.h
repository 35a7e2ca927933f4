#pragma once
// The control files of appliances from server version 010401 on: lines of text that become the
// rule and plug-in records of IFaxHost::GLOBAL_PARAM and are made again from them.

#include <array>
#include <string>
#include <vector>

#include "host/config/configkeytables.h"
#include "ifaxconnectconfig.h"
#include "ifaxhost.h"

namespace fax::config {

using ControlLines = std::array<std::vector<std::string>, cfile::COUNT>;

// Appends a record for every line that has its file's form (new heap records, owned by whoever
// owns the settings' records); the LDAP mappings are replaced, their old records deleted.
void parseControlFiles(const ControlLines& lines, IFaxHost::GLOBAL_PARAM& settings);

// Rewrites every line list from the records. Files of plug-ins the account does not report
// stay empty, as do the built-in port groups and the number-password and reject rules without
// the secure-fax plug-in. A null account reports none.
void formatControlFiles(const IFaxHost::GLOBAL_PARAM& settings, IFaxConnectConfig* config,
                        ControlLines& lines);

}  // namespace fax::config
