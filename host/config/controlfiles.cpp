/*
 * Turns the lines of the appliance's control files into the rule and plug-in tables of
 * GLOBAL_PARAM, and those tables back into lines. For parsing, small readers split a line at its
 * colons, build an object and append it to the matching table; for formatting, all line lists are
 * emptied and rebuilt in table order. Parsing takes the lines whatever plug-ins exist, while
 * formatting leaves out the tables whose plug-in the account does not report. Parsing adds to what
 * the tables already hold, except for the LDAP mappings, which are replaced.
 */
#include "host/config/controlfiles.h"

#include <cstdio>
#include <memory>

#include "host/config/rulefields.h"
#include "platform/text.h"

namespace fax::config {
namespace {

using Rule = IFaxHost::CTRLS_PARAM;
using UserRule = IFaxHost::PLUGIN_USERCTRL_PARAM;
using SwitchTime = IFaxHost::RecvSendSwitchTime_CONFIG_PARAM;

// The first word (up to a blank) of the text, cut to at most maxBytes on a character boundary.
std::string word(const std::string& text, std::size_t maxBytes) {
    // Without a blank, find_first_of gives npos and the whole text is taken. A text that starts
    // with a blank gives an empty word, so callers that allow leading blanks must trim first.
    const std::string first = text.substr(0, text.find_first_of(" \t"));
    return std::string(fax::text::cutUtf8(first, maxBytes));
}

// --- print and store rules ------------------------------------------------------------------

// Send rules, then receive rules.
void writeUserRules(const char* family, const std::vector<UserRule*>& sendRules,
                    const std::vector<UserRule*>& recvRules, std::vector<std::string>& out) {
    // A send rule is written without a schedule of its own: its time field is the fixed "Al". The
    // family completes the same prefixes that parseControlFiles passes to readUserRule, so "print"
    // gives "send-print" and "recv-print".
    for (const UserRule* rule : sendRules)
        out.push_back(std::string("send-") + family + ":" + writeStates(rule->states, kSendStates) +
                      ":" + writeUsers(*rule) + ":Al:" + rule->target);
    for (const UserRule* rule : recvRules)
        out.push_back(
            std::string("recv-") + family + ":" + writeStates(rule->states, kRecvStates) + ":" +
            writeUsers(*rule) + ":" +
            writeSchedule(rule->days, rule->everyDay != 0, rule->startTime, rule->endTime) + ":" +
            rule->target);
}

// --- the rule files -------------------------------------------------------------------------

// "first:kind:second"; the kind is compared without case.
void readRecvRule(const std::string& line, IFaxHost::GLOBAL_PARAM& s) {
    const Fields f = split(line);
    // Everything after the second colon belongs to the value, so "555:csid:a:b" gives the key
    // "555" and the value "a:b".
    if (f.size() < 3)
        return;
    std::vector<Rule*>* table = nullptr;
    if (fax::text::equalsNoCase(f[1], "cidnumber"))
        table = &s.recvCidNumberRules;
    else if (fax::text::equalsNoCase(f[1], "cidname"))
        table = &s.recvCidNameRules;
    else if (fax::text::equalsNoCase(f[1], "csid"))
        table = &s.recvCsidRules;
    else if (fax::text::equalsNoCase(f[1], "reject"))
        table = &s.recvRejectRules;
    // A line of an unknown kind has no table and is dropped, so it does not come back when the
    // file is formatted.
    if (table != nullptr)
        append(*table, makeRule(f[0], join(f, 2)));
}

// "kind:first:second"; the user lists of user-port and number-user rules may be negated.
void readDestRule(const std::string& line, IFaxHost::GLOBAL_PARAM& s) {
    const Fields f = split(line);
    if (f.size() < 3)
        return;
    std::string first = f[1];
    std::string second = join(f, 2);
    // Unlike the kinds in readRecvRule, these are compared with case, so "Number-Port" matches
    // none of them and the line is dropped.
    if (f[0] == "number-passwd") {
        append(s.numberPasswdRules, makeRule(first, second));
    } else if (f[0] == "number-port") {
        append(s.numberPortRules, makeRule(first, second));
    } else if (f[0] == "number-user") {
        // The user list is the second field here but the first in a user-port rule. The marker has
        // to be taken in a statement of its own, before makeRule gets the text, because C++ does
        // not fix the order in which arguments are evaluated. formatControlFiles puts the marker
        // back in front of the same field.
        const bool except = takeAllExcept(second);
        append(s.numberUserRules, makeRule(first, second, except));
    } else if (f[0] == "user-port") {
        const bool except = takeAllExcept(first);
        append(s.userPortRules, makeRule(first, second, except));
    }
}

void writeRules(const char* middle, const std::vector<Rule*>& rules,
                std::vector<std::string>& out) {
    // The middle part brings its own colons: ":csid:" gives "key:csid:value", and a plain ":"
    // gives "key:value".
    for (const Rule* rule : rules)
        out.push_back(rule->key + middle + rule->value);
}

// --- the plug-in tables ---------------------------------------------------------------------

void readPrinter(const std::string& line, IFaxHost::VEC_PLUGIN_DATA& p) {
    auto printer = std::make_unique<IFaxHost::PRINT_PLUGIN_CONFIG_PARAM>();
    const Fields f = split(line);
    // A line with fewer than five fields still adds a printer, with its fields left at their
    // defaults, so the table gets one row for each line.
    if (f.size() > 4) {
        std::size_t at = 0;
        // Finds the start of the options in the unsplit line, so that colons inside them survive.
        // In "lp:ps:socket:host:a:b" the position moves through 3, 6, 13 and 18, which leaves
        // "a:b". Five fields need four colons, so find() cannot fail here.
        for (int colon = 0; colon < 4; ++colon)
            at = line.find(':', at) + 1;
        printer->name = f[0];
        printer->type = f[1];
        // The protocol comes before the address in the line; formatControlFiles must write them in
        // that same order.
        printer->address = f[3];
        printer->protocol = f[2];
        printer->options = withoutQuotes(line.substr(at));
    }
    append(p.printers, std::move(printer));
}

void readSpeedDial(const std::string& line, IFaxHost::VEC_PLUGIN_DATA& p) {
    const Fields f = split(line);
    // The description is optional: two fields are enough, and further colons stay part of the
    // description.
    if (f.size() < 2)
        return;
    auto dial = std::make_unique<IFaxHost::SCAN_PLUGIN_SDNUMBER_PARAM>();
    dial->directory = f[0];
    dial->number = f[1];
    dial->description = join(f, 2);
    append(p.scanSpeedDials, std::move(dial));
}

// "type:address", two words of at most 31 bytes; the address is the word after the first ":".
void readEventOutput(const std::string& line, IFaxHost::VEC_PLUGIN_DATA& p) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    auto output = std::make_unique<IFaxHost::EVENT_CONFIG_PARAM>();
    // Trimming has to come before word(), which would return nothing for a text with a leading
    // blank. For example, " snmp : host:162 " gives "snmp" and "host:162".
    output->outputType = word(fax::text::trim(line.substr(0, colon)), 31);
    output->outputAddress = word(fax::text::trim(line.substr(colon + 1)), 31);
    // Both parts are required; a line such as "snmp:" adds no row.
    if (output->outputType.empty() || output->outputAddress.empty())
        return;
    append(p.eventOutputs, std::move(output));
}

void readLdapMapping(const std::string& line, IFaxHost::VEC_PLUGIN_DATA& p) {
    const Fields f = split(withoutQuotes(line));
    // Exactly four fields are accepted, so a colon inside one of them makes the line drop out. The
    // quotes go around the whole line and are removed before it is split.
    if (f.size() != 4)
        return;
    auto mapping = std::make_unique<IFaxHost::AUTHLDAPCUSTOM_PLUGIN_CONFIG_PARAM>();
    mapping->kind = f[0];
    mapping->first = f[1];
    mapping->second = f[2];
    mapping->third = f[3];
    append(p.ldapMappings, std::move(mapping));
}

void readStore(const std::string& line, IFaxHost::VEC_PLUGIN_DATA& p) {
    auto store = std::make_unique<IFaxHost::STORE_PLUGIN_CONFIG_PARAM>();
    const Fields f = split(line);
    // As with printers, a line that is too short still adds a row with default fields. Here the
    // quotes are removed from each part separately, and the address keeps any colons of its own.
    if (f.size() > 2) {
        store->name = withoutQuotes(f[0]);
        store->type = withoutQuotes(f[1]);
        store->address = withoutQuotes(join(f, 2));
    }
    append(p.stores, std::move(store));
}

// "serial:mode:user:password": words of at most 31, 31, 519 and 519 bytes; the password is the
// word after the third ":".
void readMfpDevice(const std::string& line, IFaxHost::VEC_PLUGIN_DATA& p) {
    const Fields f = split(line);
    if (f.size() < 4)
        return;
    auto device = std::make_unique<IFaxHost::MFPDevice_CONFIG_PARAM>();
    device->deviceSerial = word(f[0], 31);
    device->authMode = word(f[1], 31);
    device->userName = word(f[2], 519);
    // The password may hold colons but ends at the first blank: "S1:pin:joe:a:b c" gives "a:b".
    device->userPassword = word(join(f, 3), 519);
    append(p.mfpDevices, std::move(device));
}

void readSwitchTime(const std::string& line, std::vector<SwitchTime*>& table) {
    const Fields f = split(line);
    // A line is a value and a schedule, and one with any other number of fields is ignored.
    if (f.size() != 2)
        return;
    auto row = std::make_unique<SwitchTime>();
    const Schedule schedule = readSchedule(f[1], RuleDialect::Words, false);
    row->value = f[0];
    row->days = schedule.days;
    row->startTime = schedule.start;
    row->endTime = schedule.end;
    append(table, std::move(row));
}

void writeSwitchTimes(const std::vector<SwitchTime*>& table, std::vector<std::string>& out) {
    // These rows have no every-day flag, so writeSchedule is given false and works from the days
    // and times alone.
    for (const SwitchTime* row : table)
        out.push_back(row->value + ":" +
                      writeSchedule(row->days, false, row->startTime, row->endTime));
}

// Tells which group names formatControlFiles must not write from the table. The comparison ignores
// case, while parsing skips only the lower-case prefixes, so a group read as "PBX" stays in the
// table but is not written.
bool isBuiltInGroup(const std::string& name) {
    return fax::text::equalsNoCase(name, "any") || fax::text::equalsNoCase(name, "pbx") ||
           fax::text::equalsNoCase(name, "ip");
}

// Without an account no plug-in counts as reported, so each list that depends on one stays empty.
bool reports(IFaxConnectConfig* config, int plugin) {
    return config != nullptr && config->hasPlugin(plugin);
}

}  // namespace

void parseControlFiles(const ControlLines& lines, IFaxHost::GLOBAL_PARAM& s) {
    for (const std::string& line : lines[cfile::ModemGroup]) {
        // Built-in groups are not kept in the table; the pbx and ip lines are made afresh when the
        // file is written.
        if (line.starts_with("any:") || line.starts_with("pbx:") || line.starts_with("ip:"))
            continue;
        auto group = std::make_unique<IFaxHost::MODEMGROUP_DATA>();
        const std::size_t colon = line.find(':');
        group->name = line.substr(0, colon);
        // Without a colon the whole line becomes the name and the member list is empty; such a
        // group is written back with a colon at its end.
        group->members = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        append(s.modemGroups, std::move(group));
    }
    for (const std::string& line : lines[cfile::Recv2Send]) {
        const Fields f = split(line);
        auto rule = std::make_unique<Rule>();
        // Only the first three fields count: "a:b:c:d" gives the key "a" and the value "b:c". A
        // shorter line adds an empty rule.
        if (f.size() > 2) {
            rule->key = f[0];
            rule->value = f[1] + ":" + f[2];
        }
        append(s.recv2SendRules, std::move(rule));
    }
    // Route and pass lines are not split. A route line is stored as both key and value and written
    // back from the value; a pass line is stored and written back as the key.
    for (const std::string& line : lines[cfile::IPPPRoute])
        append(s.ipRouteRules, makeRule(line, line));
    for (const std::string& line : lines[cfile::passctrls])
        append(s.passRules, makeRule(line, ""));
    for (const std::string& line : lines[cfile::recvctrls])
        readRecvRule(line, s);
    for (const std::string& line : lines[cfile::destctrls])
        readDestRule(line, s);
    IFaxHost::VEC_PLUGIN_DATA& p = s.plugins;
    for (const std::string& line : lines[cfile::PrinterURI])
        readPrinter(line, p);
    for (const std::string& line : lines[cfile::printctrls])
        readUserRule(line, "send-print", "recv-print", p.sendPrintRules, p.recvPrintRules,
                     RuleDialect::Words);
    for (const std::string& line : lines[cfile::MFPDevice])
        readMfpDevice(line, p);
    for (const std::string& line : lines[cfile::EventOutput])
        readEventOutput(line, p);
    for (const std::string& line : lines[cfile::StoreURI])
        readStore(line, p);
    for (const std::string& line : lines[cfile::StoreCtrl])
        readUserRule(line, "send-store", "recv-store", p.sendStoreRules, p.recvStoreRules,
                     RuleDialect::Words);
    for (const std::string& line : lines[cfile::ScanSendSDNumber])
        readSpeedDial(line, p);
    // The table holds raw pointers, so the mappings must be deleted before clear(), which would
    // drop only the pointers. This happens even when no mapping line was received, which leaves
    // the table empty.
    for (auto* mapping : p.ldapMappings)
        delete mapping;
    p.ldapMappings.clear();
    for (const std::string& line : lines[cfile::AuthLDAPCustom])
        readLdapMapping(line, p);
    for (const std::string& line : lines[cfile::RecvRejectPortTime])
        readSwitchTime(line, s.switchTimes.recvRejectTimes);
    for (const std::string& line : lines[cfile::SendControlNumberTime])
        readSwitchTime(line, s.switchTimes.sendControlTimes);
}

void formatControlFiles(const IFaxHost::GLOBAL_PARAM& s, IFaxConnectConfig* config,
                        ControlLines& lines) {
    // Only the contents of each list are cleared; the lists themselves stay, because they are
    // reached by their cfile index below.
    for (std::vector<std::string>& list : lines)
        list.clear();

    std::vector<std::string>& groups = lines[cfile::ModemGroup];
    // The numbers given to reports() are plug-in numbers as the appliance reports them, not bits
    // of the settings' mask: the printer plug-in tested below as 16 is bit 64 in that mask.
    if (reports(config, 2)) {
        groups.push_back("pbx:M.*");
        groups.push_back("ip:x.*");
    }
    for (const IFaxHost::MODEMGROUP_DATA* group : s.modemGroups)
        if (!isBuiltInGroup(group->name))
            groups.push_back(group->name + ":" + group->members);

    writeRules(":", s.recv2SendRules, lines[cfile::Recv2Send]);
    for (const Rule* rule : s.ipRouteRules)
        lines[cfile::IPPPRoute].push_back(rule->value);
    for (const Rule* rule : s.passRules)
        lines[cfile::passctrls].push_back(rule->key);

    // The lines are grouped by kind, so lines of different kinds may come out in another order
    // than they were read. Rules of one kind keep their table order.
    std::vector<std::string>& recv = lines[cfile::recvctrls];
    writeRules(":cidnumber:", s.recvCidNumberRules, recv);
    writeRules(":cidname:", s.recvCidNameRules, recv);
    writeRules(":csid:", s.recvCsidRules, recv);
    // Reject rules need plug-in 1, as do the number-passwd rules below; the other receive and
    // destination rules are written for any appliance.
    if (reports(config, 1))
        writeRules(":reject:", s.recvRejectRules, recv);

    std::vector<std::string>& dest = lines[cfile::destctrls];
    if (reports(config, 1))
        for (const Rule* rule : s.numberPasswdRules)
            dest.push_back("number-passwd:" + rule->key + ":" + rule->value);
    for (const Rule* rule : s.numberPortRules)
        dest.push_back("number-port:" + rule->key + ":" + rule->value);
    // The marker goes before the user list, which is the key here and the value in the number-user
    // rules.
    for (const Rule* rule : s.userPortRules)
        dest.push_back(std::string("user-port:") + (rule->allExcept ? kAllExcept : "") + rule->key +
                       ":" + rule->value);
    for (const Rule* rule : s.numberUserRules)
        dest.push_back("number-user:" + rule->key + ":" + (rule->allExcept ? kAllExcept : "") +
                       rule->value);

    const IFaxHost::VEC_PLUGIN_DATA& p = s.plugins;
    if (reports(config, 16)) {
        for (const auto* printer : p.printers)
            lines[cfile::PrinterURI].push_back(printer->name + ":" + printer->type + ":" +
                                               printer->protocol + ":" + printer->address + ":" +
                                               printer->options);
        writeUserRules("print", p.sendPrintRules, p.recvPrintRules, lines[cfile::printctrls]);
    }
    if (reports(config, 512))
        for (const auto* device : p.mfpDevices)
            lines[cfile::MFPDevice].push_back(device->deviceSerial + ":" + device->authMode + ":" +
                                              device->userName + ":" + device->userPassword);
    if (reports(config, 128))
        for (const auto* output : p.eventOutputs)
            lines[cfile::EventOutput].push_back(output->outputType + ":" + output->outputAddress);
    if (reports(config, 256)) {
        for (const auto* store : p.stores)
            lines[cfile::StoreURI].push_back(store->name + ":" + store->type + ":" +
                                             store->address);
        writeUserRules("store", p.sendStoreRules, p.recvStoreRules, lines[cfile::StoreCtrl]);
    }
    // The colon before the description is written only when there is one, so a two-field line
    // comes back with two fields.
    if (reports(config, 32))
        for (const auto* dial : p.scanSpeedDials)
            lines[cfile::ScanSendSDNumber].push_back(
                dial->directory + ":" + dial->number +
                (dial->description.empty() ? "" : ":" + dial->description));
    if (reports(config, 64))
        for (const auto* mapping : p.ldapMappings)
            lines[cfile::AuthLDAPCustom].push_back(mapping->kind + ":" + mapping->first + ":" +
                                                   mapping->second + ":" + mapping->third);

    // The switch times depend on no plug-in and are written even without an account.
    writeSwitchTimes(s.switchTimes.recvRejectTimes, lines[cfile::RecvRejectPortTime]);
    writeSwitchTimes(s.switchTimes.sendControlTimes, lines[cfile::SendControlNumberTime]);
}

}  // namespace fax::config
