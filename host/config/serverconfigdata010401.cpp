/*
 * Keeps an appliance's settings both as flat texts and as record tables, and converts between the
 * two. Incoming keys go through setKey, which sorts them into the date and time, the lines of a
 * control file or a global text; parseTables then builds the records from the lines. On the way
 * out formatTables has to run before collectKeys, because collectKeys reads the lines and not the
 * records. The plug-in mask filters both directions: a table row whose plug-in bits are not in the
 * mask is neither taken in nor sent.
 */
#include "host/config/serverconfigdata010401.h"

#include <algorithm>
#include <cstdio>

#include "host/config/controlfiles.h"
#include "host/config/rulefields.h"
#include "platform/text.h"

using namespace fax::config;

namespace {

// Deletes every record of every table, the ports included.
void deleteRecords(IFaxHost::GLOBAL_PARAM& s) {
    deleteAll(s.ports);
    deleteAll(s.modemGroups);
    deleteAll(s.recvCidNumberRules);
    deleteAll(s.recvCidNameRules);
    deleteAll(s.recvCsidRules);
    deleteAll(s.recvRejectRules);
    deleteAll(s.passRules);
    deleteAll(s.recv2SendRules);
    deleteAll(s.ipRouteRules);
    IFaxHost::VEC_PLUGIN_DATA& p = s.plugins;
    deleteAll(p.printers);
    deleteAll(p.recvPrintRules);
    deleteAll(p.sendPrintRules);
    deleteAll(p.scanSpeedDials);
    deleteAll(p.mfpDevices);
    deleteAll(p.stores);
    deleteAll(p.recvStoreRules);
    deleteAll(p.sendStoreRules);
    deleteAll(p.ldapMappings);
    deleteAll(p.eventOutputs);
    deleteAll(s.switchTimes.recvRejectTimes);
    deleteAll(s.switchTimes.sendControlTimes);
    deleteAll(s.numberPortRules);
    deleteAll(s.numberUserRules);
    deleteAll(s.numberPasswdRules);
    deleteAll(s.userPortRules);
}

// "<name>_<number>": the name, or empty when the key does not read so.
std::string controlFileName(const std::string& key) {
    // The search starts at the second character, so the name before the underscore has at least
    // one character. Only the first underscore found counts: "recvctrls_12" gives "recvctrls",
    // while "a_b_1" gives nothing because 'b' is not a digit.
    const std::size_t underscore = key.find('_', 1);
    if (underscore == std::string::npos)
        return {};
    std::size_t at = underscore + 1;
    if (at < key.size() && (key[at] == '-' || key[at] == '+'))
        ++at;
    if (at >= key.size() || key[at] < '0' || key[at] > '9')
        return {};
    return key.substr(0, underscore);
}

}  // namespace

CServerConfigData010401::CServerConfigData010401(std::string prefix, IFaxConnectConfig* config)
    : m_prefix(std::move(prefix)), m_config(config) {
    m_pluginMask = pluginMask(m_config);
}

CServerConfigData010401::~CServerConfigData010401() {
    deleteRecords(*this);
}

void CServerConfigData010401::reset(bool keepMask) {
    // With keepMask the mask survives, so the keys that follow are sorted by the same plug-ins as
    // before, even if the account now reports others.
    if (!keepMask)
        m_pluginMask = pluginMask(m_config);
    for (std::string& text : m_texts)
        text.clear();
    for (std::vector<std::string>& lines : m_lines)
        lines.clear();
    deleteRecords(*this);
}

bool CServerConfigData010401::setKey(std::string key, std::string value) {
    if (fax::text::equalsNoCase(key, "time")) {
        if (value.find('.', 1) != std::string::npos) {
            std::replace(value.begin(), value.end(), '.', '-');
            COleDateTime when;
            // A value the date conversion refuses leaves the date and time as they were; the
            // appliance has reported its time either way.
            if (when.ParseDateTime(value)) {
                m_date = when;
                m_time = when;
            }
            // Clears the mark of a time set on this side, so that collectKeys does not send the
            // appliance's own time back to it.
            m_timeChanged = 0;
        }
        return true;
    }
    const std::string file = controlFileName(key);
    if (!file.empty()) {
        for (const ControlFileRow& row : kControlFiles) {
            if ((row.plugins & m_pluginMask) != 0 && fax::text::equalsNoCase(file, row.key)) {
                // Lines keep the order in which they arrive, because the number in the key is
                // dropped; the caller has to deliver them in file order.
                m_lines[row.file].push_back(std::move(value));
                return true;
            }
        }
    }
    for (const GlobalKeyRow& row : kGlobalKeyRows) {
        if ((row.plugins & m_pluginMask) != 0 && fax::text::equalsNoCase(key, row.key)) {
            m_texts[row.text] = std::move(value);
            return true;
        }
    }
    return false;
}

bool CServerConfigData010401::parseTables() {
    parseControlFiles(m_lines, *this);
    return true;
}

bool CServerConfigData010401::formatTables() {
    formatControlFiles(*this, m_config, m_lines);
    return true;
}

bool CServerConfigData010401::collectKeys(std::vector<std::string>& keys,
                                          std::vector<std::string>& values) {
    const int version = m_config != nullptr ? m_config->getServerVersion() : 0;
    for (const GlobalKeyRow& row : kGlobalKeyRows) {
        if (!isRowWritten(row.plugins, row.version, m_pluginMask, version))
            continue;
        // Keys leave with the prefix, while setKey compares them without it.
        keys.push_back(m_prefix + "_" + row.key);
        values.push_back(m_texts[row.text]);
    }
    if (m_timeChanged != 0) {
        char when[64];
        // Month, day, minute and second are padded with zeros and the hour is not: 7 March 2024,
        // 9:05 gives "2024.03.07 9:05:00".
        std::snprintf(when, sizeof when, "%4d.%02d.%02d %0d:%02d:%02d", m_date.GetYear(),
                      m_date.GetMonth(), m_date.GetDay(), m_time.GetHour(), m_time.GetMinute(),
                      m_time.GetSecond());
        keys.push_back(m_prefix + "_time");
        values.push_back(when);
    }
    for (const ControlFileRow& row : kControlFiles) {
        if (!isRowWritten(row.plugins, row.version, m_pluginMask, version))
            continue;
        const std::vector<std::string>& lines = m_lines[row.file];
        // One more, empty line ends the file's list on the appliance.
        for (std::size_t i = 0; i <= lines.size(); ++i) {
            keys.push_back(m_prefix + "_" + row.key + "_" + std::to_string(i));
            values.push_back(i < lines.size() ? lines[i] : std::string());
        }
    }
    return true;
}

COleDateTime CServerConfigData010401::getServerDate() const {
    return m_date;
}

// Setting the date or the time does not mark it for sending: collectKeys adds the time key only
// once setTimeChanged has been given a value other than 0.
void CServerConfigData010401::setServerDate(COleDateTime date) {
    m_date = date;
}

COleDateTime CServerConfigData010401::getServerTime() const {
    return m_time;
}

void CServerConfigData010401::setServerTime(COleDateTime time) {
    m_time = time;
}

int CServerConfigData010401::getTimeChanged() const {
    return m_timeChanged;
}

void CServerConfigData010401::setTimeChanged(int changed) {
    m_timeChanged = changed;
}

// Both forms are emptied, so that neither a later parse nor a later collection works on the old
// mappings.
void CServerConfigData010401::clearAuthLDAPCustom() {
    m_lines[cfile::AuthLDAPCustom].clear();
    deleteAll(plugins.ldapMappings);
}

// The record passes into this object's ownership and is deleted with the tables; null is ignored.
void CServerConfigData010401::addAuthLDAPCustom(
    IFaxHost::AUTHLDAPCUSTOM_PLUGIN_CONFIG_PARAM* mapping) {
    if (mapping != nullptr)
        plugins.ldapMappings.push_back(mapping);
}
