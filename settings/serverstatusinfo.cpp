/*
 * Turns the status text of a fax server into disk figures, line groups and ports, and builds the
 * information text and selection lists from them. setServerIdentity has to run before parseStatus,
 * because the server version decides which layout is parsed. Below 10401 the groups are made from
 * the identity, from then on they come from the status text. The query methods only read what the
 * last parse left behind.
 */
#include "settings/serverstatusinfo.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

#include "platform/text.h"
#include "resources/stringids.h"
#include "settings/settingsenv.h"

namespace fax::settings {

using namespace fax::text;

namespace {

struct Plugin {
    int bit;
    unsigned name;
};
// In the order the information text lists them.
constexpr Plugin kPlugins[] = {
    {0x2, fax::strid::PLUGIN_NETWORK_FAX},       {0x1, fax::strid::PLUGIN_SECURE_FAX},
    {0x4, fax::strid::PLUGIN_BILLING},           {0x8, fax::strid::PLUGIN_WEB},
    {0x10, fax::strid::PLUGIN_NETWORK_PRINTING}, {0x20, fax::strid::PLUGIN_SCAN_AND_SEND},
    {0x80, fax::strid::PLUGIN_EVENT_MONITORING}, {0x100, fax::strid::PLUGIN_STORAGE},
    {0x40, fax::strid::PLUGIN_AUTHENTICATION},   {0x200, fax::strid::PLUGIN_MULTIFUNCTION_PRINTERS},
    {0x400, fax::strid::PLUGIN_MAIL_GATEWAY},
};

// A text read line by line from the front; what is left is never copied.
class LineCursor {
public:
    // The cursor only views the text, which must outlive it. The last non-blank position is looked
    // up once here, so restIsBlank is a mere comparison on each turn of a loop.
    explicit LineCursor(std::string_view text)
        : m_text(text), m_lastNonBlank(text.find_last_not_of(" \t\n\v\f\r")) {}

    // The next line (without a carriage return before the line feed); false when what is left
    // has no line feed.
    bool take(std::string& line) {
        const std::size_t lf = m_text.find('\n', m_pos);
        if (lf == std::string_view::npos)
            return false;
        line.assign(m_text.substr(m_pos, lf - m_pos));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_pos = lf + 1;
        return true;
    }
    // Everything left, as one line.
    void takeRest(std::string& line) {
        line.assign(m_text.substr(m_pos));
        m_pos = m_text.size();
    }
    bool restIsBlank() const {
        return m_lastNonBlank == std::string_view::npos || m_pos > m_lastNonBlank;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_lastNonBlank;
};

// a + b, held at the ends of the int range.
int addClamped(int a, int b) {
    int sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum can overflow only when both numbers have the same sign, so the sign of b alone tells
    // which end was passed.
    return b > 0 ? INT_MAX : INT_MIN;
}

bool containsAfterFirst(const std::string& line, const char* what) {
    // The search starts at the second character, so a line that begins with the text does not
    // count.
    return line.size() > 1 && line.find(what, 1) != std::string::npos;
}

// Reads prefix and then the rest of the line into last (unchanged when the rest is empty).
bool scanWithRest(const std::string& line, const char* format, std::vector<ScanTarget> fields,
                  std::string& last) {
    const ScanResult r = scanText(line, format, fields);
    if (!r.complete)
        return false;
    if (r.end < line.size())
        last = line.substr(r.end, kMaxScanField);
    return true;
}

}  // namespace
}  // namespace fax::settings

using namespace fax::settings;

std::string versionText(int version) {
    const std::string six = formatText("%d", {version});
    std::string padded = six;
    // The zeros make each part two digits wide: 10401 becomes "010401" and reads as 1, 4, 1,
    // giving "v1.4.1". Unpadded it would split into 10, 40 and 1.
    if (version >= 0 && padded.size() < 6)
        padded.insert(0, 6 - padded.size(), '0');
    // For a negative number the zeros go in behind the sign.
    if (version < 0 && padded.size() < 6)
        padded.insert(1, 6 - padded.size(), '0');
    int a = 0, b = 0, c = 0;
    scanText(padded, "%2d%2d%2d", {&a, &b, &c});
    return "v" + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

CServerStatusInfo::CServerStatusInfo() {
    groupLabels = splitList(loadString(fax::strid::PORT_GROUP_LABELS), '|');
}

void CServerStatusInfo::setServerIdentity(const std::string& model, int version, int client) {
    // The model is one run of hex digits. "0A04020003" gives model code 10, 4 first ports, 2
    // second ports and plug-in flags 3, which getInfoText matches bit by bit against kPlugins.
    scanText(model, "%02X%02X%02X%04X", {&modelCode, &firstPorts, &secondPorts, &pluginFlags});
    serverVersion = version;
    clientVersion = client;
    // groupNames and groupKeys are filled in step, as getLineChoices pairs them by position. The
    // pbx and ip groups need second ports and all three labels.
    if (serverVersion < 10401) {
        groupNames.clear();
        groupKeys.clear();
        groupNames.push_back(groupLabels.empty() ? std::string() : groupLabels[0]);
        groupKeys.push_back("any");
        if (secondPorts > 0 && groupLabels.size() == 3) {
            groupNames.push_back(groupLabels[1]);
            groupKeys.push_back("pbx");
            groupNames.push_back(groupLabels[2]);
            groupKeys.push_back("ip");
        }
    }
}

void CServerStatusInfo::readSchedulerLine(const std::string& line) {
    std::string state;
    scanWithRest(line, "Orvex scheduler on %[^:]: ", {&schedulerHost}, state);
    // A line without a state leaves the previous one in place.
    if (!state.empty())
        schedulerState = translateServerStatus(state);
}

void CServerStatusInfo::readDiskLine(const std::string& line) {
    scanText(line, "Orvex disk usage : %d/%d(%d%%)", {&diskUsed, &diskTotal, &diskPercent});
}

void CServerStatusInfo::adjustDiskTotal() {
    // Before version 10200 a total under 64000 has the used amount added: 30000 with 5000 used
    // becomes 35000. Run this once per disk line, as a second run would add the amount again.
    if (serverVersion < 10200 && diskTotal < 64000)
        diskTotal = addClamped(diskTotal, diskUsed);
}

CServerStatusInfo::Port CServerStatusInfo::readModemLine(std::string line, bool newLayout) const {
    // A scan set such as %[^)] needs at least one character, so an empty "()" would end the scan
    // before the state. The search goes on behind the three characters just written.
    for (std::size_t p = line.find("()"); p != std::string::npos; p = line.find("()", p + 3))
        line.replace(p, 2, "( )");
    Port port;
    std::string state;
    scanWithRest(line, "Modem %s (%[^)]): ", {&port.device, &port.lineText}, state);
    port.rawState = state;
    port.state = translatePortStatus(state);

    const std::string& dev = port.device;
    // The fourth character of the device name tells the kinds apart: the "x" of "ttyx0" marks a
    // network port, the "M", "A" and "S" telephone ports.
    const char kind = dev.size() > 3 ? dev[3] : '\0';
    auto numberAfter = [&](const char* format, int add) {
        std::string digits;
        scanText(dev, format, {&digits});
        // Devices count from 0 and ports from 1, so "ttyx0" is port 1, while the ttyS devices add
        // 2. The sum is done in 64 bits so that a huge number cannot overflow.
        port.number = std::to_string(std::int64_t{toInt(digits)} + add);
    };
    if (kind == 'x') {
        numberAfter("ttyx%s", 1);
        port.ipFlag = "1";
    } else if (kind == 'M') {
        numberAfter("ttyM%s", 1);
        port.ipFlag = "0";
    } else if (newLayout) {
        // Other devices of newer servers carry no number.
    } else if (kind == 'A') {
        numberAfter("ttyAM%s", 1);
        port.ipFlag = "0";
    } else if (kind == 'S') {
        numberAfter("ttyS%s", 2);
        port.ipFlag = "0";
    } else {
        // Takes the number from the first digit on: "cuab3" becomes port 4.
        std::size_t p = dev.compare(0, 3, "tty") == 0 ? 3 : 0;
        while (p < dev.size() && !(dev[p] >= '0' && dev[p] <= '9'))
            ++p;
        port.number = std::to_string(std::int64_t{toInt(dev.substr(p))} + 1);
        port.ipFlag = "0";
    }
    return port;
}

void CServerStatusInfo::parseOldLayout(const std::string& text) {
    LineCursor rest(text);
    std::string line;
    // The first line is always the scheduler's, even if no line feed follows it.
    if (!rest.take(line))
        rest.takeRest(line);
    readSchedulerLine(line);

    // The disk line is optional. A copy of the cursor looks ahead, and rest moves on only if the
    // line is one; otherwise it is still there to be read as the first modem.
    LineCursor peek = rest;
    if (peek.take(line) && containsAfterFirst(line, "disk usage")) {
        rest = peek;
        readDiskLine(line);
    } else {
        diskUsed = diskTotal = diskPercent = 0;
    }
    adjustDiskTotal();

    ports.clear();
    while (!rest.restIsBlank()) {
        // A last line without a line feed still counts as a modem.
        if (!rest.take(line))
            rest.takeRest(line);
        ports.push_back(readModemLine(line, false));
    }
}

void CServerStatusInfo::parseNewLayout(const std::string& text) {
    // All of this is reset first because the lines are recognised by content and may be absent;
    // old values would otherwise survive.
    diskUsed = diskTotal = diskPercent = 0;
    ports.clear();
    groupNames.clear();
    groupKeys.clear();
    LineCursor rest(text);
    std::string line;
    while (rest.take(line)) {
        if (containsAfterFirst(line, "scheduler on")) {
            readSchedulerLine(line);
        } else if (containsAfterFirst(line, "disk usage")) {
            readDiskLine(line);
            adjustDiskTotal();
        } else if (containsAfterFirst(line, "modemgroup")) {
            std::string groups;
            scanWithRest(line, "Orvex modemgroup: ", {}, groups);
            for (const std::string& key : splitList(groups, ':', true)) {
                // A standard key is shown under its label, a key of the server's own, such as
                // "sales", under itself.
                std::string name = key;
                const char* standard[] = {"any", "pbx", "ip"};
                for (std::size_t i = 0; i < 3; ++i) {
                    if (key == standard[i] && i < groupLabels.size())
                        name = groupLabels[i];
                }
                groupKeys.push_back(key);
                groupNames.push_back(name);
            }
        } else if (line.compare(0, 5, "Modem") == 0) {
            ports.push_back(readModemLine(line, true));
        }
    }
}

void CServerStatusInfo::parseStatus(const std::string& text) {
    // At most 1 MiB is kept. The parsers walk this member rather than the argument, so it stays
    // valid for their cursors.
    statusText = text.substr(0, 1 << 20);
    if (serverVersion < 10401)
        parseOldLayout(statusText);
    else
        parseNewLayout(statusText);
}

int CServerStatusInfo::numberedPorts() const {
    return static_cast<int>(
        std::count_if(ports.begin(), ports.end(), [](const Port& p) { return !p.number.empty(); }));
}

std::string CServerStatusInfo::getInfoText() const {
    std::string model;
    // The names of the models lie one after another from SERVER_MODEL_FIRST, so code 1 maps to the
    // first; a code outside 1 to 13 leaves the name empty.
    if (modelCode >= 1 && modelCode <= 13)
        model = loadString(fax::strid::SERVER_MODEL_FIRST + (modelCode - 1));
    std::string freeSpace;
    // 10240 in total with 2048 used gives "8M". The subtraction is done in 64 bits, since extreme
    // figures could overflow an int.
    if (diskTotal > 0)
        freeSpace = std::to_string((std::int64_t{diskTotal} - diskUsed) / 1024) + "M";
    std::string plugins;
    for (const Plugin& p : kPlugins) {
        if (pluginFlags & p.bit)
            plugins += "\n  " + loadString(p.name);
    }
    std::string text =
        formatText(loadString(fax::strid::SERVER_INFO_TEXT),
                   {model, versionText(serverVersion), schedulerState, freeSpace, plugins});

    // Telephone ports first, then network ports, each by number.
    std::vector<const Port*> listed;
    for (const Port& p : ports) {
        if (!p.number.empty())
            listed.push_back(&p);
    }
    // Numbers are compared as integers, so port 10 follows port 9. Ports of the same kind and
    // number keep the order of the status text.
    std::stable_sort(listed.begin(), listed.end(), [](const Port* a, const Port* b) {
        const bool ipA = a->ipFlag == "1";
        const bool ipB = b->ipFlag == "1";
        if (ipA != ipB)
            return !ipA;
        return toInt(a->number) < toInt(b->number);
    });
    std::vector<std::string> lines;
    for (const Port* p : listed) {
        lines.push_back(formatText(
            loadString(p->ipFlag == "1" ? fax::strid::IP_PORT_LINE : fax::strid::PHONE_PORT_LINE),
            {toInt(p->number), p->lineText, p->state}));
    }
    // Up to eight ports get a line each. From nine on, the first four do, then after an empty line
    // the rest stand in pairs: an even index starts a new line, an odd one follows behind twelve
    // blanks.
    if (lines.size() < 9) {
        for (const std::string& l : lines)
            text += "\n" + l;
        return text;
    }
    for (std::size_t i = 0; i < 4; ++i)
        text += "\n" + lines[i];
    text += "\n";
    for (std::size_t i = 4; i < lines.size(); ++i) {
        std::string l = lines[i];
        // A line break inside an entry would tear the pair apart, so it becomes two tabs; the
        // search resumes after them.
        for (std::size_t p = l.find('\n'); p != std::string::npos; p = l.find('\n', p + 2))
            l.replace(p, 1, "\t\t");
        text += (i % 2 ? std::string(12, ' ') : std::string("\n")) + l;
    }
    return text;
}

int CServerStatusInfo::getLineChoices(int mask, std::vector<std::string>& names,
                                      std::vector<std::string>& keys) const {
    names.clear();
    keys.clear();
    for (std::size_t i = 0; i < groupKeys.size() && i < groupNames.size(); ++i) {
        const std::string& key = groupKeys[i];
        // Bit 0x100 lets every group through, 0x200 only adds pbx and 0x400 only ip.
        if ((mask & 0x100) || (key == "pbx" && (mask & 0x200)) || (key == "ip" && (mask & 0x400))) {
            names.push_back(groupNames[i]);
            keys.push_back(key);
        }
    }
    for (const Port& p : ports) {
        if (p.number.empty())
            continue;
        if (p.ipFlag == "1" && (mask & 0x2)) {
            names.push_back(loadString(fax::strid::IP_PORT_NAME) + p.number);
            keys.push_back(p.device);
        } else if (p.ipFlag == "0" && (mask & (0x1 | 0x4 | 0x8))) {
            // The name shows the port number, while the key is the device name, which identifies
            // the port.
            names.push_back(loadString(fax::strid::PHONE_PORT_NAME) + p.number);
            keys.push_back(p.device);
        }
    }
    // Counts the numbered ports whatever the mask, so the result can differ from the length of the
    // lists.
    return numberedPorts();
}

bool CServerStatusInfo::getModems(std::vector<std::string>& devices,
                                  std::vector<std::string>& states) const {
    // Without a numbered port the lists stay untouched. With at least one, ports without a number
    // are appended as well.
    if (numberedPorts() == 0)
        return false;
    for (const Port& p : ports) {
        devices.push_back(p.device);
        states.push_back(p.rawState);
    }
    return true;
}

bool CServerStatusInfo::getIdleModem(std::string& device) const {
    for (const Port& p : ports) {
        // The raw state is compared because the other one has been through translation. The first
        // idle port wins, and device keeps its value when there is none.
        if (p.rawState == "Running and idle") {
            device = p.device;
            return true;
        }
    }
    return false;
}
