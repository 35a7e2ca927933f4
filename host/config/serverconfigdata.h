#pragma once
// The settings of an appliance before server version 010401, kept in the local copies of its
// files: one text per key of config, fax.conf and hfaxd.conf, the date and time, and the rule
// and plug-in tables of IFaxHost::GLOBAL_PARAM read from (and written to) the rule files and the
// table lines of config and hfaxd.conf. Owns every record of its tables, ports included.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "host/config/keyvalues.h"
#include "host/config/olderkeys.h"
#include "ifaxconnectconfig.h"
#include "ifaxhost.h"

class CServerConfigData : public IFaxHost::GLOBAL_PARAM {
public:
    // The account is borrowed (null: no plug-in, no UTF-8).
    explicit CServerConfigData(IFaxConnectConfig* config);
    ~CServerConfigData() override;
    CServerConfigData(const CServerConfigData&) = delete;
    CServerConfigData& operator=(const CServerConfigData&) = delete;

#define FAX_GLOBAL_OP(operation, access, key)                                \
    FAX_OLDER_DEFINE_##access(operation, fax::hostparams::global::key, #key, \
                              fax::config::older::globalIndex)
#define FAX_GLOBAL_SPECIAL(result, operation, parameters, qualifier) \
    result operation parameters qualifier override;
#include "ifaxhostparams.h"

    // Every key back to its default; every record of the tables but the plug-in tables (ports
    // included) deleted.
    void reset();
    // Deletes every record of the plug-in tables.
    void clearPlugins();

    // Reads the key lines of one file (older::KeyFile) into the texts; a file that cannot be
    // read leaves them as they are. True.
    bool loadKeyFile(int file, const std::string& path, char separator, bool utf8);
    // Rewrites the local copy: key lines whose value differs are replaced, keys missing from it
    // appended, every other line kept as it stands; the table lines this save appends afresh
    // are left out. Raises `changed` (and `restart` for a key that needs it) when a key line was
    // replaced or added. False, with the file named in the last error, when the copy cannot be
    // read.
    [[nodiscard]] bool saveKeyFile(int file, const std::string& path, char separator, bool utf8,
                                   bool& changed, bool& restart);
    // A value in double quotes: '"' and '\\' get a backslash, so that the value reads back as
    // it was.
    static std::string escapeQuoted(const std::string& value);

    // Rule files: a file that cannot be read reads as empty. Writers put the rules in place of
    // the lines of the kinds the settings hold and keep every other line where it stands
    // (passctrls holds every line); a missing copy is made.
    bool loadPassRules(const std::string& path, bool utf8);
    [[nodiscard]] bool savePassRules(const std::string& path, bool utf8);
    bool loadDestRules(const std::string& path, IFaxConnectConfig* config);
    [[nodiscard]] bool saveDestRules(const std::string& path, IFaxConnectConfig* config);
    bool loadRecvRules(const std::string& path, IFaxConnectConfig* config);
    [[nodiscard]] bool saveRecvRules(const std::string& path, IFaxConnectConfig* config);
    bool loadPrintRules(const std::string& path, bool utf8);
    [[nodiscard]] bool savePrintRules(const std::string& path, bool utf8);

    // Table lines in config and hfaxd.conf: readers append records, appenders add one line per
    // record at the end of the local file.
    bool loadPrinters(const std::string& path, bool utf8);
    bool appendPrinters(const std::string& path, bool utf8);
    bool loadScanSpeedDials(const std::string& path, bool utf8);
    bool appendScanSpeedDials(const std::string& path, bool utf8);
    // Stores and the store rules.
    bool loadStores(const std::string& path, bool utf8);
    bool appendStores(const std::string& path, bool utf8);
    // One store rule (a "StoreCtrl:" line).
    bool parseStoreRule(const std::string& line);
    bool loadLdapMappings(const std::string& path, bool utf8);
    bool appendLdapMappings(const std::string& path, bool utf8);
    bool loadMfpDevices(const std::string& path, bool utf8);
    bool appendMfpDevices(const std::string& path, bool utf8);
    bool loadEventOutputs(const std::string& path, bool utf8);
    bool appendEventOutputs(const std::string& path, bool utf8);
    // Both time-switch tables.
    bool loadSwitchTimes(const std::string& path, bool utf8);
    bool appendRecvRejectTimes(const std::string& path, bool utf8);
    bool appendSendControlTimes(const std::string& path, bool utf8);

    // Appends a part to a list text, with the separator before every part but the first.
    static void joinText(std::string& text, const std::string& separator, const std::string& part);

    // Every value that a save would write stands on its own line: false, with the key or table
    // named in the last error, for a line break anywhere or a double quote where the file
    // cannot escape it. A key's value as the file gave it is kept as its line stands and not
    // checked. Ports are checked by the folder.
    bool checkValues() const;

    // The key's text by its name in the older key list (empty for an unknown key).
    std::string getText(std::string_view key) const;
    void setText(std::string_view key, const std::string& value);

private:
    // Whether the line is a table line that this save appends afresh (by the account's
    // plug-ins and whether the server keeps hfaxd.conf).
    bool isAppendedLine(const std::string& line) const;
    bool reports(int plugin) const;

    template <class Kind>
    typename Kind::Get readKey(int index, std::string_view key) const {
        if (index < 0) {
            if constexpr (std::is_same_v<typename Kind::Get, int>)
                return fax::config::older::fixedNumber(key);
            else
                return fax::config::readValue<Kind>(std::string());
        }
        return fax::config::readValue<Kind>(m_texts[index]);
    }
    template <class Kind>
    void writeKey(int index, typename Kind::Set value) {
        namespace hp = fax::hostparams;
        // The older generation's notification modes are read only.
        if constexpr (!std::is_same_v<Kind, hp::NOTIFY_REQUEUE> &&
                      !std::is_same_v<Kind, hp::NOTIFY_ERRORS>)
            if (index >= 0)
                fax::config::writeValue<Kind>(m_texts[index], value);
    }

    std::array<std::string, fax::config::older::kGlobalCount> m_texts;
    // Each key's text as the files last gave it (its default until then).
    std::array<std::string, fax::config::older::kGlobalCount> m_stored;
    int m_timeChanged = 0;
    COleDateTime m_date;
    COleDateTime m_time;
    IFaxConnectConfig* m_config;
};
