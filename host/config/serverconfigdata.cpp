/*
 * Keeps a fax server's settings in memory and moves them between text files and records. Key
 * values lie in m_texts, with the default or last loaded value beside them in m_stored; rules,
 * printers, stores and devices lie in tables of raw pointers that this class deletes. The load
 * methods add to the tables without emptying them, so a reload needs reset and clearPlugins first.
 * Key and rule files are merged with their present content on saving, while the append methods
 * write the table lines. checkValues examines the values in memory and is meant to run before the
 * saves.
 */
#include "host/config/serverconfigdata.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/faxlibutils.h"
#include "host/config/olderfiles.h"
#include "host/config/rulefields.h"
#include "platform/text.h"

using namespace fax::config;
using namespace fax::config::older;

namespace {

using Rule = IFaxHost::CTRLS_PARAM;
using UserRule = IFaxHost::PLUGIN_USERCTRL_PARAM;
using SwitchTime = IFaxHost::RecvSendSwitchTime_CONFIG_PARAM;

// Plug-in values handed to hasPlugin, either directly or through reports.
constexpr int kSecureFax = 0x1;
constexpr int kPrinting = 0x10;
constexpr int kScanSending = 0x20;
constexpr int kLdap = 0x40;
constexpr int kEvents = 0x80;
constexpr int kStorage = 0x100;
constexpr int kMfp = 0x200;
// Applied when send-store rules are written: states 5 ("done" and "rejected") becomes 5 & 3 = 1,
// so the line says "done".
constexpr int kSendStoreStates = 0x3;  // "done" and "failed"

// Without a configuration the files are treated as not UTF-8.
bool isUtf8(IFaxConnectConfig* config) {
    return config != nullptr && config->hasFeature(IFaxConnectConfig::FEATURE_UTF8);
}

// The trimmed, non-empty lines of a local file; none when it cannot be read.
std::vector<std::string> readTrimmed(const std::string& path, bool utf8) {
    std::vector<FileLine> lines;
    readLines(path, utf8, lines);
    std::vector<std::string> out;
    for (const FileLine& line : lines)
        if (std::string text = fax::text::trim(line.text); !text.empty())
            out.push_back(std::move(text));
    return out;
}

bool writeLines(const std::string& path, const std::vector<std::string>& lines, bool utf8) {
    std::string data;
    for (const std::string& line : lines)
        data += toFile(line, utf8) + "\n";
    return writeFile(path, data);
}

// Rewrites a rule file: the lines that `owns` claims give way, in order, to `fresh`; every other
// line stays where it stands. Fresh lines beyond the claimed ones follow the last claimed line
// (the end of the file when none is). A missing copy reads as empty; one that cannot be read
// fails with the file named in the last error.
template <class Owns>
bool rewriteRules(const std::string& path, bool utf8, Owns owns,
                  const std::vector<std::string>& fresh) {
    std::vector<FileLine> lines;
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !readCopy(path, utf8, lines))
        return false;
    // Example: a file A, r1, B, r2, C where r1 and r2 are claimed, with fresh n1, n2, n3, becomes
    // A, n1, B, n2, n3, C. With n1 alone it becomes A, n1, B, C: claimed lines without a successor
    // disappear.
    std::vector<std::string> out;
    std::size_t next = 0;
    std::size_t extrasAt = std::string::npos;
    for (const FileLine& line : lines) {
        if (!owns(fax::text::trim(line.text))) {
            // Goes back as it was read, without trimming or another pass through toFile, so
            // foreign lines keep their exact text.
            out.push_back(line.raw);
            continue;
        }
        if (next < fresh.size())
            out.push_back(toFile(fresh[next++], utf8));
        // Moved on even when no fresh line was left to place, so it marks the position behind the
        // last claimed line.
        extrasAt = out.size();
    }
    std::vector<std::string> extras;
    for (; next < fresh.size(); ++next)
        extras.push_back(toFile(fresh[next], utf8));
    out.insert(extrasAt == std::string::npos ? out.end()
                                             : out.begin() + static_cast<std::ptrdiff_t>(extrasAt),
               extras.begin(), extras.end());
    std::string data;
    for (const std::string& line : out)
        data += line + "\n";
    return writeFile(path, data);
}

// The kinds of destctrls and recvctrls lines that the settings hold; the password and reject
// rules only with the secure-fax plug-in.
bool isDestKind(const std::string& kind, bool secure) {
    // Loader and saver both ask this function, so a line is replaced only if its kind is also one
    // that gets loaded. Without the plug-in, "number-passwd" lines are neither read nor claimed
    // and stay in the file as they are.
    return kind == "number-port" || kind == "number-user" || kind == "user-port" ||
           (secure && kind == "number-passwd");
}

bool isRecvKind(const std::string& kind, bool secure) {
    return kind == "cidnumber" || kind == "cidname" || kind == "csid" ||
           (secure && kind == "reject");
}

// A printctrls line that the print rules hold.
bool isPrintRule(const std::string& line) {
    const Fields f = split(line);
    // The same five fields that readUserRule demands: a print line of another shape is not loaded,
    // so it must not be claimed for replacement either.
    return f.size() == 5 && (f[0] == "recv-print" || f[0] == "send-print");
}

std::string recvRuleLine(const char* kind, const UserRule& rule) {
    // For example "recv-print:recv|disp:ALL EXCEPT 3,5:Al0000-2400:lp1" for states 3, negated
    // users 3 and 5, the every-day flag and midnight to midnight.
    return std::string(kind) + ":" + writeStates(rule.states, kRecvStates) + ":" +
           writeUsers(rule) + ":" +
           writeSchedule(rule.days, rule.everyDay != 0, rule.startTime, rule.endTime,
                         MidnightEnd::WholeDayOnly) +
           ":" + rule.target;
}

std::string sendRuleLine(const char* kind, const UserRule& rule, int states) {
    // The schedule text is fixed; the days and times of the record are not written for send rules.
    // The states are a parameter so that store rules can pass a masked value.
    return std::string(kind) + ":" + writeStates(states, kSendStates) + ":" + writeUsers(rule) +
           ":Al0000-2400:" + rule.target;
}

std::string afterFirstQuote(const std::string& line) {
    // Whatever stands between the key and the opening quote, such as tabs or a colon, is dropped
    // here. A line without a quote gives an empty text, which the field counts in the callers then
    // turn away.
    const std::size_t quote = line.find('"');
    return quote == std::string::npos ? std::string() : line.substr(quote + 1);
}

// "ALL EXCEPT " anywhere in the user list negates it; the words are taken out.
bool takeNegation(std::string& users) {
    if (users.find("ALL EXCEPT") == std::string::npos)
        return false;
    eraseFirst(users, kAllExcept);
    return true;
}

bool checkRules(const std::vector<Rule*>& rules, const char* file) {
    for (const Rule* rule : rules)
        if (!checkValue(rule->key, true, file) || !checkValue(rule->value, true, file))
            return false;
    return true;
}

// Fields of a table line written inside double quotes.
bool checkQuoted(std::initializer_list<const std::string*> fields, const char* table) {
    for (const std::string* field : fields)
        if (!checkValue(*field, false, table))
            return false;
    return true;
}

}  // namespace

// A null configuration is accepted; reports then answers false for each plug-in.
CServerConfigData::CServerConfigData(IFaxConnectConfig* config) : m_config(config) {}

CServerConfigData::~CServerConfigData() {
    // Both calls are needed: clearPlugins covers the plug-in tables, reset the ports, groups,
    // rules and switch times. Two tables occur in both, which does no harm because deleteAll
    // empties a table after deleting its records.
    clearPlugins();
    reset();
}

bool CServerConfigData::reports(int plugin) const {
    return m_config != nullptr && m_config->hasPlugin(plugin);
}

void CServerConfigData::reset() {
    // Text and stored value start out equal, so checkValues treats an untouched default as
    // unchanged.
    for (int i = 0; i < kGlobalCount; ++i)
        m_texts[i] = m_stored[i] = kGlobalKeys[i].value;
    deleteAll(ports);
    deleteAll(modemGroups);
    deleteAll(recvCidNumberRules);
    deleteAll(recvCidNameRules);
    deleteAll(recvCsidRules);
    deleteAll(recvRejectRules);
    deleteAll(passRules);
    deleteAll(recv2SendRules);
    deleteAll(ipRouteRules);
    deleteAll(numberPortRules);
    deleteAll(numberUserRules);
    deleteAll(numberPasswdRules);
    deleteAll(userPortRules);
    // Of the plug-in tables only these two are emptied here; printers, stores, scan numbers,
    // mappings and their rules stay until clearPlugins.
    deleteAll(plugins.mfpDevices);
    deleteAll(plugins.eventOutputs);
    deleteAll(switchTimes.recvRejectTimes);
    deleteAll(switchTimes.sendControlTimes);
}

void CServerConfigData::clearPlugins() {
    deleteAll(plugins.printers);
    deleteAll(plugins.recvPrintRules);
    deleteAll(plugins.sendPrintRules);
    deleteAll(plugins.scanSpeedDials);
    deleteAll(plugins.mfpDevices);
    deleteAll(plugins.stores);
    deleteAll(plugins.recvStoreRules);
    deleteAll(plugins.sendStoreRules);
    deleteAll(plugins.ldapMappings);
    deleteAll(plugins.eventOutputs);
}

std::string CServerConfigData::getText(std::string_view key) const {
    // An unknown key and a key with an empty value look the same to the caller.
    const int row = globalIndex(key);
    return row < 0 ? std::string() : m_texts[row];
}

void CServerConfigData::setText(std::string_view key, const std::string& value) {
    // An unknown key is ignored without notice. m_stored keeps the old value on purpose of
    // comparison: the difference is what makes checkValues examine the new text.
    if (const int row = globalIndex(key); row >= 0)
        m_texts[row] = value;
}

// --- key files ------------------------------------------------------------------------------

bool CServerConfigData::loadKeyFile(int file, const std::string& path, char separator, bool utf8) {
    std::vector<FileLine> lines;
    // A file that cannot be read is no error here; the keys keep the values they had, which after
    // reset are the defaults.
    if (!readLines(path, utf8, lines))
        return true;
    for (const FileLine& line : lines) {
        std::string key;
        std::string value;
        if (!CFaxLibUtils::parseConfig(line.text, key, value, separator))
            continue;
        for (int i = 0; i < kGlobalCount; ++i) {
            // The file has to match too, so a key standing in the wrong file is ignored. If a file
            // gives a key twice, the later line wins, since each match overwrites the one before.
            if (kGlobalKeys[i].file == file && key == kGlobalKeys[i].key) {
                // Setting both marks the value as unchanged, which exempts it from the check in
                // checkValues.
                m_texts[i] = m_stored[i] = value;
                break;
            }
        }
    }
    return true;
}

bool CServerConfigData::isAppendedLine(const std::string& line) const {
    // The last two tables need this function as well as their plug-in. With a null configuration
    // only the two switch-time tables remain switched on.
    const bool hfaxd = m_config != nullptr &&
                       m_config->supportsFunction(IFaxConnectConfig::FUNCTION_HFAXD_SETTINGS);
    const struct {
        const char* prefix;
        bool appended;
    } tables[] = {
        {"RecvRejectPortTime", true},
        {"SendControlNumberTime", true},
        {"PrinterURI", reports(kPrinting)},
        {"StoreURI", reports(kStorage)},
        {"StoreCtrl", reports(kStorage)},
        {"ScanSendSDNumber", reports(kScanSending)},
        {"EventOutput", reports(kEvents)},
        {"MFPDevice", hfaxd && reports(kMfp)},
        {"AuthLDAPCustom", hfaxd && reports(kLdap)},
    };
    const std::string text = fax::text::trim(line);
    for (const auto& table : tables)
        if (table.appended && text.starts_with(table.prefix))
            return true;
    return false;
}

bool CServerConfigData::saveKeyFile(int file, const std::string& path, char separator, bool utf8,
                                    bool& changed, bool& restart) {
    std::vector<FileLine> lines;
    // Gives up before anything is written: merging with content that could not be read would lose
    // the lines the settings do not know.
    if (!readCopy(path, utf8, lines))
        return false;
    // The merge callback can only return text, not stop the merge, so a refusal is remembered here
    // and the merged text is thrown away afterwards.
    bool refused = false;
    const auto formatted = [&](int row) {
        const GlobalKey& k = kGlobalKeys[row];
        // Checked before (checkValues); this holds even for a key that a file gives twice.
        refused = refused || !checkValue(m_texts[row], !k.quoted || file == FAX_CONF, k.key);
        return toFile(keyLine(k.key, separator, m_texts[row], k.quoted), utf8) + "\n";
    };
    const auto mark = [&](int row) {
        // The flags are only raised and not lowered, so one pair can collect the result of several
        // files; the caller has to clear them first. They may be raised even if this save then
        // fails, because marking happens during the merge.
        changed = true;
        restart = restart || kGlobalKeys[row].restart;
    };
    const auto ofFile = [file](int row) { return kGlobalKeys[row].file == file; };
    // The merge works with row numbers of kGlobalKeys. The callbacks limit it to rows of this
    // file, translate a key to its row (-1 when unknown), mark and format a row's line, and
    // identify table lines.
    const std::string data = mergeKeyLines(
        lines, separator, m_texts.data(), kGlobalCount, ofFile,
        [&](const std::string& key) {
            for (int i = 0; i < kGlobalCount; ++i)
                if (ofFile(i) && key == kGlobalKeys[i].key)
                    return i;
            return -1;
        },
        [&](int row) {
            mark(row);
            return formatted(row);
        },
        [this](const std::string& text) { return isAppendedLine(text); });
    // Must stand before writeFile, so that a refused value leaves the file untouched.
    if (refused)
        return false;
    return writeFile(path, data);
}

std::string CServerConfigData::escapeQuoted(const std::string& value) {
    // The qualified name reaches the free function; without it the method would call itself.
    return fax::config::older::escapeQuoted(value);
}

// --- rule files -----------------------------------------------------------------------------

bool CServerConfigData::loadPassRules(const std::string& path, bool utf8) {
    // The whole line becomes the key and is not split, so colons in it have no meaning here. The
    // value stays empty.
    for (std::string& line : readTrimmed(path, utf8))
        append(passRules, makeRule(std::move(line), ""));
    return true;
}

bool CServerConfigData::savePassRules(const std::string& path, bool utf8) {
    // Unlike the other rule files, this one is rebuilt from the table alone: blank lines and
    // surrounding spaces from the old file are gone after a save.
    std::vector<std::string> lines;
    for (const Rule* rule : passRules)
        lines.push_back(rule->key);
    return writeLines(path, lines, utf8);
}

bool CServerConfigData::loadDestRules(const std::string& path, IFaxConnectConfig* config) {
    // Load and save need the same answer here. Saving with the plug-in after loading without it
    // would claim the password lines with no loaded rules to put in their place.
    const bool secure = config != nullptr && config->hasPlugin(kSecureFax);
    for (const std::string& line : readTrimmed(path, isUtf8(config))) {
        const Fields f = split(line);
        const std::string& kind = f[0];
        if (!isDestKind(kind, secure))
            continue;
        // Missing fields read as empty: "user-port" alone gives an empty key and value. Further
        // colons stay in the value: "number-port:12:3:4" is key "12" and value "3:4".
        std::string first = f.size() > 1 ? f[1] : std::string();
        std::string rest = join(f, 2);
        if (kind == "number-passwd") {
            append(numberPasswdRules, makeRule(first, rest));
        } else if (kind == "number-port") {
            append(numberPortRules, makeRule(first, rest));
        } else if (kind == "number-user") {
            // The negation belongs to the user side, which is the value here and the key in
            // "user-port". It has to be taken out before the record copies the text:
            // "number-user:12:ALL EXCEPT 3,5" becomes value "3,5" with allExcept 1.
            const bool except = takeNegation(rest);
            append(numberUserRules, makeRule(first, rest, except));
        } else if (kind == "user-port") {
            const bool except = takeNegation(first);
            append(userPortRules, makeRule(first, rest, except));
        }
    }
    return true;
}

bool CServerConfigData::saveDestRules(const std::string& path, IFaxConnectConfig* config) {
    const bool secure = config != nullptr && config->hasPlugin(kSecureFax);
    // The order of these groups is the order in which the lines fill the claimed places of the
    // file, so rules of different kinds may change places there.
    std::vector<std::string> lines;
    if (secure)
        for (const Rule* rule : numberPasswdRules)
            lines.push_back("number-passwd:" + rule->key + ":" + rule->value);
    for (const Rule* rule : numberPortRules)
        lines.push_back("number-port:" + rule->key + ":" + rule->value);
    for (const Rule* rule : userPortRules)
        lines.push_back(std::string("user-port:") + (rule->allExcept ? kAllExcept : "") +
                        rule->key + ":" + rule->value);
    for (const Rule* rule : numberUserRules)
        lines.push_back("number-user:" + rule->key + ":" + (rule->allExcept ? kAllExcept : "") +
                        rule->value);
    // Uses the same secure value as the lines above. If it claimed password lines that were not
    // collected, rewriteRules would delete them.
    const auto owns = [secure](const std::string& line) {
        return isDestKind(split(line)[0], secure);
    };
    return rewriteRules(path, isUtf8(config), owns, lines);
}

bool CServerConfigData::loadRecvRules(const std::string& path, IFaxConnectConfig* config) {
    const bool secure = config != nullptr && config->hasPlugin(kSecureFax);
    for (const std::string& line : readTrimmed(path, isUtf8(config))) {
        const Fields f = split(line);
        // In this file the kind is the second field and the pattern the first, as in "12:csid:3".
        // The size is tested first because f[1] need not exist.
        if (f.size() < 2 || !isRecvKind(f[1], secure))
            continue;
        // "reject" is the starting choice: isRecvKind has let four kinds through at most, and the
        // other three are picked out below.
        std::vector<Rule*>* table = &recvRejectRules;
        if (f[1] == "cidnumber")
            table = &recvCidNumberRules;
        else if (f[1] == "cidname")
            table = &recvCidNameRules;
        else if (f[1] == "csid")
            table = &recvCsidRules;
        append(*table, makeRule(f[0], join(f, 2)));
    }
    return true;
}

bool CServerConfigData::saveRecvRules(const std::string& path, IFaxConnectConfig* config) {
    std::vector<std::string> lines;
    const auto add = [&lines](const std::vector<Rule*>& rules, const char* kind) {
        // The kind text brings both colons with it: key "12", ":csid:" and value "3" make
        // "12:csid:3".
        for (const Rule* rule : rules)
            lines.push_back(rule->key + kind + rule->value);
    };
    add(recvCidNumberRules, ":cidnumber:");
    add(recvCidNameRules, ":cidname:");
    add(recvCsidRules, ":csid:");
    const bool secure = config != nullptr && config->hasPlugin(kSecureFax);
    if (secure)
        add(recvRejectRules, ":reject:");
    const auto owns = [secure](const std::string& line) {
        const Fields f = split(line);
        return f.size() >= 2 && isRecvKind(f[1], secure);
    };
    return rewriteRules(path, isUtf8(config), owns, lines);
}

bool CServerConfigData::loadPrintRules(const std::string& path, bool utf8) {
    // readUserRule sorts each line into the send or the receive table by its first field and skips
    // the rest, which isPrintRule likewise leaves alone on saving when the kind or field count
    // differs.
    for (const std::string& line : readTrimmed(path, utf8))
        readUserRule(line, "send-print", "recv-print", plugins.sendPrintRules,
                     plugins.recvPrintRules, RuleDialect::Anywhere);
    return true;
}

bool CServerConfigData::savePrintRules(const std::string& path, bool utf8) {
    std::vector<std::string> lines;
    // Receive rules come first and so take the first claimed places of the file, ahead of the send
    // rules.
    for (const UserRule* rule : plugins.recvPrintRules)
        lines.push_back(recvRuleLine("recv-print", *rule));
    for (const UserRule* rule : plugins.sendPrintRules)
        lines.push_back(sendRuleLine("send-print", *rule, rule->states));
    return rewriteRules(path, utf8, isPrintRule, lines);
}

// --- table lines of config and hfaxd.conf -----------------------------------------------------

bool CServerConfigData::loadPrinters(const std::string& path, bool utf8) {
    for (const std::string& line : readTrimmed(path, utf8)) {
        if (!line.starts_with("PrinterURI"))
            continue;
        const Fields f = split(line);
        // The quotes enclose name, type and address together, so the colons inside them split as
        // well. Four fields mean an address without a colon; five mean one colon in it, as in
        // "host:631", which is put back below.
        if (f.size() != 4 && f.size() != 5)
            continue;
        auto printer = std::make_unique<IFaxHost::PRINT_PLUGIN_CONFIG_PARAM>();
        // The opening quote sticks to the name and the closing one to the last field, which is why
        // both are stripped and the type is not.
        printer->name = withoutQuotes(f[1]);
        printer->type = f[2];
        printer->address = withoutQuotes(f.size() == 5 ? f[3] + ":" + f[4] : f[3]);
        append(plugins.printers, std::move(printer));
    }
    return true;
}

bool CServerConfigData::appendPrinters(const std::string& path, bool utf8) {
    std::vector<std::string> lines;
    for (const auto* printer : plugins.printers)
        lines.push_back("PrinterURI:\"" + printer->name + ":" + printer->type + ":" +
                        printer->address + "\"");
    return appendLines(path, lines, utf8);
}

bool CServerConfigData::loadScanSpeedDials(const std::string& path, bool utf8) {
    for (const std::string& line : readTrimmed(path, utf8)) {
        if (!line.starts_with("ScanSendSDNumber"))
            continue;
        // The key is cut off first, so the fields count from 0 here: "a:12:b:c" inside the quotes
        // is directory "a", number "12" and description "b:c". With two fields the description is
        // empty.
        const Fields f = split(withoutQuotes(afterFirstQuote(line)));
        if (f.size() < 2)
            continue;
        auto dial = std::make_unique<IFaxHost::SCAN_PLUGIN_SDNUMBER_PARAM>();
        dial->directory = f[0];
        dial->number = f[1];
        dial->description = join(f, 2);
        append(plugins.scanSpeedDials, std::move(dial));
    }
    return true;
}

bool CServerConfigData::appendScanSpeedDials(const std::string& path, bool utf8) {
    std::vector<std::string> lines;
    for (const auto* dial : plugins.scanSpeedDials)
        lines.push_back("ScanSendSDNumber:\"" + dial->directory + ":" + dial->number + ":" +
                        dial->description + "\"");
    return appendLines(path, lines, utf8);
}

bool CServerConfigData::loadStores(const std::string& path, bool utf8) {
    for (const std::string& line : readTrimmed(path, utf8)) {
        // Stores and their rules share one file and are told apart by the prefix, so a single pass
        // fills three tables.
        if (line.starts_with("StoreCtrl:")) {
            parseStoreRule(line);
            continue;
        }
        if (!line.starts_with("StoreURI:"))
            continue;
        const Fields f = split(line);
        // At least four fields are needed, the key being the first. All fields from the fourth on
        // form the address, so it may hold any number of colons.
        if (f.size() <= 3)
            continue;
        auto store = std::make_unique<IFaxHost::STORE_PLUGIN_CONFIG_PARAM>();
        store->name = withoutQuotes(f[1]);
        store->type = f[2];
        store->address = withoutQuotes(join(f, 3));
        append(plugins.stores, std::move(store));
    }
    return true;
}

bool CServerConfigData::parseStoreRule(const std::string& line) {
    std::string rule = line;
    // Without this the key would count as a sixth field and readUserRule would pass the line over.
    // The quotes go too, since the first one would spoil the comparison of the kind.
    eraseFirst(rule, "StoreCtrl:");
    readUserRule(withoutQuotes(rule), "send-store", "recv-store", plugins.sendStoreRules,
                 plugins.recvStoreRules, RuleDialect::Anywhere);
    return true;
}

bool CServerConfigData::appendStores(const std::string& path, bool utf8) {
    // The stores are written before the rules that name a target, receive rules before send rules.
    std::vector<std::string> lines;
    for (const auto* store : plugins.stores)
        lines.push_back("StoreURI:\"" + store->name + ":" + store->type + ":" + store->address +
                        "\"");
    for (const UserRule* rule : plugins.recvStoreRules)
        lines.push_back("StoreCtrl:\"" + recvRuleLine("recv-store", *rule) + "\"");
    for (const UserRule* rule : plugins.sendStoreRules)
        lines.push_back("StoreCtrl:\"" +
                        sendRuleLine("send-store", *rule, rule->states & kSendStoreStates) + "\"");
    return appendLines(path, lines, utf8);
}

bool CServerConfigData::loadLdapMappings(const std::string& path, bool utf8) {
    for (const std::string& line : readTrimmed(path, utf8)) {
        if (!line.starts_with("AuthLDAPCustom"))
            continue;
        const Fields f = split(withoutQuotes(afterFirstQuote(line)));
        // Counted without the key, which went with the text before the quote. An empty fourth
        // field counts, and the short form written by appendLdapMappings relies on that.
        if (f.size() != 4)
            continue;
        auto mapping = std::make_unique<IFaxHost::AUTHLDAPCUSTOM_PLUGIN_CONFIG_PARAM>();
        mapping->kind = f[0];
        mapping->first = f[1];
        mapping->second = f[2];
        mapping->third = f[3];
        append(plugins.ldapMappings, std::move(mapping));
    }
    return true;
}

bool CServerConfigData::appendLdapMappings(const std::string& path, bool utf8) {
    std::vector<std::string> lines;
    for (const auto* m : plugins.ldapMappings) {
        const std::string head = "AuthLDAPCustom:\t\t\"" + m->kind + ":" + m->first + ":";
        // These kinds use two values, yet the colon at the end is needed: it makes the empty
        // fourth field without which loadLdapMappings would skip the line. A kind in neither list
        // produces no line.
        if (m->kind == "auser" || m->kind == "user" || m->kind == "group")
            lines.push_back(head + m->second + ":\"");
        else if (m->kind == "drole" || m->kind == "role")
            lines.push_back(head + m->second + ":" + m->third + "\"");
    }
    return appendLines(path, lines, utf8);
}

bool CServerConfigData::loadMfpDevices(const std::string& path, bool utf8) {
    for (const std::string& line : readTrimmed(path, utf8)) {
        if (!line.starts_with("MFPDevice"))
            continue;
        const Fields f = split(line);
        // Key, serial, mode, user and password make five fields; the password may be empty, but
        // its colon must be there.
        if (f.size() <= 4)
            continue;
        auto device = std::make_unique<IFaxHost::MFPDevice_CONFIG_PARAM>();
        device->deviceSerial = withoutQuotes(f[1]);
        device->authMode = f[2];
        device->userName = f[3];
        // A password may hold colons.
        device->userPassword = withoutQuotes(join(f, 4));
        append(plugins.mfpDevices, std::move(device));
    }
    return true;
}

bool CServerConfigData::appendMfpDevices(const std::string& path, bool utf8) {
    std::vector<std::string> lines;
    // Serial, mode and user are written in front of the password because the loader takes
    // everything after the fourth colon as password; a colon in one of the earlier values would
    // shift the fields.
    for (const auto* d : plugins.mfpDevices)
        lines.push_back("MFPDevice:\"" + d->deviceSerial + ":" + d->authMode + ":" + d->userName +
                        ":" + d->userPassword + "\"");
    return appendLines(path, lines, utf8);
}

bool CServerConfigData::loadEventOutputs(const std::string& path, bool utf8) {
    for (const std::string& line : readTrimmed(path, utf8)) {
        if (!line.starts_with("EventOutput"))
            continue;
        const Fields f = split(line);
        // The key, the type and at least one piece of address are required.
        if (f.size() <= 2)
            continue;
        auto output = std::make_unique<IFaxHost::EVENT_CONFIG_PARAM>();
        output->outputType = withoutQuotes(f[1]);
        // An address may hold colons.
        output->outputAddress = withoutQuotes(join(f, 2));
        append(plugins.eventOutputs, std::move(output));
    }
    return true;
}

bool CServerConfigData::appendEventOutputs(const std::string& path, bool utf8) {
    std::vector<std::string> lines;
    for (const auto* output : plugins.eventOutputs)
        lines.push_back("EventOutput:\"" + output->outputType + ":" + output->outputAddress + "\"");
    return appendLines(path, lines, utf8);
}

bool CServerConfigData::loadSwitchTimes(const std::string& path, bool utf8) {
    for (const std::string& line : readTrimmed(path, utf8)) {
        // The key is compared whole, not as a prefix as in the other tables. Without a colon the
        // whole line is the head, and the field count rejects it.
        const std::string head = line.substr(0, line.find(':'));
        std::vector<SwitchTime*>* table = nullptr;
        if (head == "RecvRejectPortTime")
            table = &switchTimes.recvRejectTimes;
        else if (head == "SendControlNumberTime")
            table = &switchTimes.sendControlTimes;
        const Fields f = split(line);
        if (table == nullptr || f.size() != 3)
            continue;
        auto row = std::make_unique<SwitchTime>();
        const Schedule schedule = readSchedule(withoutQuotes(f[2]), RuleDialect::Anywhere);
        row->value = withoutQuotes(f[1]);
        // A switch time has no every-day flag, so "Al" becomes all seven day bits, 1 + 2 + 4 + 8 +
        // 16 + 32 + 64 = 0x7f. Read "Al0000-2400" and it is written back as
        // "MoTuWeThFrSaSu0000-2400".
        row->days = schedule.everyDay ? 0x7f : schedule.days;
        row->startTime = schedule.start;
        row->endTime = schedule.end;
        append(*table, std::move(row));
    }
    return true;
}

namespace {

bool appendSwitchTimes(const std::string& path, bool utf8, const char* key,
                       const std::vector<SwitchTime*>& table) {
    std::vector<std::string> lines;
    // The every-day argument is false because the mask alone holds the days. A window from 08:00
    // to midnight ends in "0000", and only midnight to midnight ends in "2400".
    for (const SwitchTime* row : table)
        lines.push_back(std::string(key) + ":\"" + row->value + ":" +
                        writeSchedule(row->days, false, row->startTime, row->endTime,
                                      MidnightEnd::WholeDayOnly) +
                        "\"");
    return appendLines(path, lines, utf8);
}

}  // namespace

bool CServerConfigData::appendRecvRejectTimes(const std::string& path, bool utf8) {
    return appendSwitchTimes(path, utf8, "RecvRejectPortTime", switchTimes.recvRejectTimes);
}

bool CServerConfigData::appendSendControlTimes(const std::string& path, bool utf8) {
    return appendSwitchTimes(path, utf8, "SendControlNumberTime", switchTimes.sendControlTimes);
}

void CServerConfigData::joinText(std::string& text, const std::string& separator,
                                 const std::string& part) {
    // The separator goes between parts and not in front of the first. An empty part still adds
    // one: "a" joined with "" over "," gives "a,".
    if (!text.empty())
        text += separator;
    text += part;
}

bool CServerConfigData::checkValues() const {
    // Stops at the first refused value. Nothing is written here, so when this runs before the
    // saves, a refusal leaves the files as they were.
    for (int i = 0; i < kGlobalCount; ++i) {
        const GlobalKey& k = kGlobalKeys[i];
        // A value as it stands in the file keeps its own line there.
        if (m_texts[i] != m_stored[i] &&
            !checkValue(m_texts[i], !k.quoted || k.file == FAX_CONF, k.key))
            return false;
    }
    for (const auto* rules :
         {&passRules, &numberPortRules, &numberUserRules, &numberPasswdRules, &userPortRules})
        if (!checkRules(*rules, rules == &passRules ? "passctrls" : "destctrls"))
            return false;
    for (const auto* rules :
         {&recvCidNumberRules, &recvCidNameRules, &recvCsidRules, &recvRejectRules})
        if (!checkRules(*rules, "recvctrls"))
            return false;
    const IFaxHost::VEC_PLUGIN_DATA& p = plugins;
    // Only the target is free text; states, users and schedule are composed from numbers and fixed
    // words when the line is written.
    for (const auto* rules : {&p.recvPrintRules, &p.sendPrintRules})
        for (const UserRule* rule : *rules)
            if (!checkValue(rule->target, true, "printctrls"))
                return false;
    // The same rule records as above, but their lines stand inside double quotes, so the check for
    // quoted fields applies.
    for (const auto* rules : {&p.recvStoreRules, &p.sendStoreRules})
        for (const UserRule* rule : *rules)
            if (!checkQuoted({&rule->target}, "StoreCtrl"))
                return false;
    for (const auto* x : p.printers)
        if (!checkQuoted({&x->name, &x->type, &x->address}, "PrinterURI"))
            return false;
    for (const auto* x : p.scanSpeedDials)
        if (!checkQuoted({&x->directory, &x->number, &x->description}, "ScanSendSDNumber"))
            return false;
    for (const auto* x : p.stores)
        if (!checkQuoted({&x->name, &x->type, &x->address}, "StoreURI"))
            return false;
    for (const auto* x : p.ldapMappings)
        if (!checkQuoted({&x->kind, &x->first, &x->second, &x->third}, "AuthLDAPCustom"))
            return false;
    for (const auto* x : p.mfpDevices)
        if (!checkQuoted({&x->deviceSerial, &x->authMode, &x->userName, &x->userPassword},
                         "MFPDevice"))
            return false;
    for (const auto* x : p.eventOutputs)
        if (!checkQuoted({&x->outputType, &x->outputAddress}, "EventOutput"))
            return false;
    // Days and times are numbers turned into text by writeSchedule, which leaves the value as the
    // one field to examine.
    for (const SwitchTime* x : switchTimes.recvRejectTimes)
        if (!checkQuoted({&x->value}, "RecvRejectPortTime"))
            return false;
    for (const SwitchTime* x : switchTimes.sendControlTimes)
        if (!checkQuoted({&x->value}, "SendControlNumberTime"))
            return false;
    return true;
}

// --- operations that are more than a key's text ------------------------------------------------

COleDateTime CServerConfigData::getServerDate() const {
    return m_date;
}

void CServerConfigData::setServerDate(COleDateTime date) {
    // Date, time and the changed flag are kept outside the key table: reset does not touch them
    // and the save methods here do not write them.
    m_date = date;
}

COleDateTime CServerConfigData::getServerTime() const {
    return m_time;
}

void CServerConfigData::setServerTime(COleDateTime time) {
    m_time = time;
}

int CServerConfigData::getTimeChanged() const {
    return m_timeChanged;
}

void CServerConfigData::setTimeChanged(int changed) {
    m_timeChanged = changed;
}

void CServerConfigData::clearAuthLDAPCustom() {
    // Frees the records as well, so pointers to mappings obtained earlier are no longer valid.
    deleteAll(plugins.ldapMappings);
}

void CServerConfigData::addAuthLDAPCustom(IFaxHost::AUTHLDAPCUSTOM_PLUGIN_CONFIG_PARAM* mapping) {
    // Takes ownership: deleteAll will delete the record later. It must therefore come from new, be
    // added once only and not be deleted by the caller; null is not allowed, since checkValues and
    // appendLdapMappings read through the pointer.
    plugins.ldapMappings.push_back(mapping);
}
