/*
 * Keeps a port's settings as one text per row of kPortKeys and carries them between memory and the
 * local copy of the port's file. load fills two arrays, the current texts and the texts as loaded;
 * the operations change only the first, and checkValues compares both to find the edits. save
 * reads the copy again and merges the current texts into it. The port's type is never stored: it
 * is worked out from the ModemName text at each call, so a change of that text at once changes
 * which keys are written and how several operations answer.
 */
#include "host/config/portconfigdata.h"

#include "common/faxlibutils.h"
#include "host/config/olderfiles.h"
#include "host/config/portkinds.h"

using namespace fax::config;
using namespace fax::config::older;

namespace {

// Used for parsing in load and for writing in save; both must agree or saved lines would not read
// back.
constexpr char kSeparator = ':';

}  // namespace

CPortConfigData::CPortConfigData(IFaxConnectConfig* config) : m_config(config) {}

// The key must have a row, as there is no test for -1 here. For names that come from outside use
// getText and setText.
const std::string& CPortConfigData::text(std::string_view key) const {
    return m_texts[portIndex(key)];
}

std::string& CPortConfigData::text(std::string_view key) {
    return m_texts[portIndex(key)];
}

std::string CPortConfigData::getText(std::string_view key) const {
    const int row = portIndex(key);
    return row < 0 ? std::string() : m_texts[row];
}

// A key without a row is ignored, and the caller is not told.
void CPortConfigData::setText(std::string_view key, const std::string& value) {
    if (const int row = portIndex(key); row >= 0)
        m_texts[row] = value;
}

bool CPortConfigData::load(const std::string& directory, const std::string& fileName, bool utf8) {
    std::vector<FileLine> lines;
    // Leaves before any member is touched, so a failed load keeps the former values, name and
    // directory.
    if (!readLines(directory + fileName, utf8, lines))
        return false;
    m_fileName = fileName;
    m_directory = directory;
    // Both arrays start equal, so right after a load no value counts as changed.
    for (int i = 0; i < kPortCount; ++i)
        m_texts[i] = m_stored[i] = kPortKeys[i].value;
    for (const FileLine& line : lines) {
        std::string key;
        std::string value;
        // Lines that are no key lines are skipped here but not lost, because save works on the
        // lines of the file and not on these arrays.
        if (!CFaxLibUtils::parseConfig(line.text, key, value, kSeparator))
            continue;
        if (const int row = portIndex(key); row >= 0)
            m_texts[row] = m_stored[row] = value;
    }
    return true;
}

bool CPortConfigData::save(bool utf8, bool& changed, bool& restart) {
    // The type doubles as a bit for the mask of each row. With ModemName "T38" it is 2, so rows of
    // MODEM_TYPES (13) are left out and rows of IP_TYPES are written.
    const int type = getModemType();
    const auto written = [type](int row) { return (kPortKeys[row].types & type) != 0; };
    bool refused = false;
    const auto formatted = [&](int row) {
        const PortKey& k = kPortKeys[row];
        // Once a value is refused no further one is checked, so the last error keeps naming the
        // first bad key.
        refused = refused || !checkValue(m_texts[row], !k.quoted, m_fileName + ":" + k.key);
        return toFile(keyLine(k.key, kSeparator, m_texts[row], k.quoted), utf8) + "\n";
    };
    // The flags are only raised and never cleared, so the caller sets them to false first and can
    // gather several ports in the same pair.
    const auto mark = [&](int row) {
        changed = true;
        restart = restart || kPortKeys[row].restart;
    };
    std::vector<FileLine> lines;
    if (!readCopy(getPath(), utf8, lines))
        return false;
    // Compares with the lines just read, not with m_stored. A text equal to the one in the file
    // calls neither mark nor formatted.
    const std::string data = mergeKeyLines(
        lines, kSeparator, m_texts.data(), kPortCount, written,
        [](const std::string& key) { return portIndex(key); },
        [&](int row) {
            mark(row);
            return formatted(row);
        });
    // The merged data still holds the refused value, so it must be dropped before the write; the
    // file stays as it was.
    if (refused)
        return false;
    return writeFile(getPath(), data);
}

bool CPortConfigData::checkValues() const {
    // Values left as loaded are passed over, so a text that came from the file does not block the
    // check.
    for (int i = 0; i < kPortCount; ++i)
        if (m_texts[i] != m_stored[i] &&
            !checkValue(m_texts[i], !kPortKeys[i].quoted, m_fileName + ":" + kPortKeys[i].key))
            return false;
    return true;
}

// --- operations that are more than a key's text ------------------------------------------------

std::string CPortConfigData::getRecvFileMode() const {
    return text("RecvFileMode");
}

void CPortConfigData::setRecvFileMode(const std::string& mode) {
    text("RecvFileMode") = mode;
}

void CPortConfigData::setDialRotary(bool on) {
    text("DialRotary") = on ? "extern" : "";
}

bool CPortConfigData::isDialRotary() const {
    return text("DialRotary") == "extern";
}

void CPortConfigData::setAnswerRotary(bool on) {
    text("AnswerRotary") = on ? "extern" : "";
}

bool CPortConfigData::isAnswerRotary() const {
    return text("AnswerRotary") == "extern";
}

bool CPortConfigData::isFirstFaxPort() const {
    return text("ModemPort") == "fport0";
}

void CPortConfigData::setAnswerServiceData(bool on) {
    // Reads as (on && isFirstFaxPort()) ? "yes" : "no", so any port other than "fport0" gets "no"
    // even when switched on.
    text("AnswerServiceData") = on && isFirstFaxPort() ? "yes" : "no";
}

bool CPortConfigData::isAnswerServiceData() const {
    return isFirstFaxPort() && text("AnswerServiceData") == "yes";
}

// "19200" is the low rate of an ORVX34 port and the high rate of the others, so ModemName must be
// right before this is called. The two query commands move together with the rate.
void CPortConfigData::setModemRateHigh(bool high) {
    const bool orvx34 = isOrvx34();
    text("ModemRate") = orvx34 ? (high ? "57600" : "19200") : (high ? "19200" : "9600");
    text("Class1RMQueryCmd") = high ? "AT+FRM=?" : "!24,48,72,96";
    text("Class1TMQueryCmd") = high ? "AT+FTM=?" : "!24,48,72,96";
}

bool CPortConfigData::isModemRateHigh() const {
    return text("ModemRate") == (isOrvx34() ? "57600" : "19200");
}

std::string CPortConfigData::getPortCaption() const {
    return portCaption(text("ModemPort"));
}

int CPortConfigData::getModemType() const {
    return portKind(text("ModemName"));
}

bool CPortConfigData::isModemReady() const {
    return text("ModemReadyState") == "R";
}

void CPortConfigData::setModemReady(bool ready) {
    text("ModemReadyState") = ready ? "R" : "D";
}

bool CPortConfigData::isAutoAnswer() const {
    // Any count but "0" is on. Switching on writes "2", so a text of "5" is not kept.
    return text("RingsBeforeAnswer") != "0";
}

void CPortConfigData::setAutoAnswer(bool on) {
    text("RingsBeforeAnswer") = on ? "2" : "0";
}

bool CPortConfigData::isQualifyPWD() const {
    return !text("QualifyPWD").empty();
}

void CPortConfigData::setQualifyPWD(bool on) {
    text("QualifyPWD") = on ? "custom/passctrls" : "";
}

bool CPortConfigData::isAnswerVoiceMode() const {
    return text("AnswerVoiceMode") == "0x0004";
}

void CPortConfigData::setAnswerVoiceMode(bool on) {
    text("AnswerVoiceMode") = on ? "0x0004" : "0x0000";
}

bool CPortConfigData::isModemPort() const {
    return getModemType() != KIND_IP;
}

bool CPortConfigData::isToneDial() const {
    // An IP port answers true whatever its text, and setToneDial leaves that text alone.
    return !isModemPort() || text("ModemToneCmd") == "T";
}

void CPortConfigData::setToneDial(bool tone) {
    if (isModemPort())
        text("ModemToneCmd") = tone ? "T" : "";
}

bool CPortConfigData::hasTonePrefix() const {
    return isModemPort() && m_config != nullptr &&
           m_config->supportsFunction(IFaxConnectConfig::FUNCTION_TONE_PREFIX);
}

bool CPortConfigData::isTonePrefix() const {
    return hasTonePrefix() && text("ModemTonePrefix") == "P";
}

void CPortConfigData::setTonePrefix(int prefix) {
    if (hasTonePrefix())
        text("ModemTonePrefix") = prefix == 1 ? "P" : "T";
}

bool CPortConfigData::hasCallerId() const {
    const int kind = getModemType();
    return kind == KIND_CONEXANTV3 || kind == KIND_ORVX34;
}

bool CPortConfigData::isOrvx34() const {
    return getModemType() == KIND_ORVX34;
}

bool CPortConfigData::isCIDTypeDTMF() const {
    return hasCallerId() && text("CIDType") != "FSK";
}

void CPortConfigData::setCIDTypeDTMF(bool dtmf) {
    if (hasCallerId())
        text("CIDType") = dtmf ? "DTMF" : "FSK";
}

int CPortConfigData::getModemNatType() const {
    return natType(text("ModemNatType"));
}

void CPortConfigData::setModemNatType(int type) {
    // A type without a name gives null, and the former text stays.
    if (const char* name = natTypeText(type))
        text("ModemNatType") = name;
}
