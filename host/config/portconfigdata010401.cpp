/*
 * Keeps a port's settings as texts indexed by pkey numbers and exchanges them as key and value
 * pairs rather than through a file. setKey fills the texts, parseTables then derives the kind mask
 * from ModemName, and collectKeys uses that mask to choose what goes out. The order matters: until
 * parseTables has run the mask is 0 and collectKeys yields nothing. The remaining operations
 * translate between these texts and switches or numbers, working out the port's kind afresh from
 * ModemName.
 */
#include "host/config/portconfigdata010401.h"

#include <cstdio>

#include "host/config/portkinds.h"
#include "platform/text.h"

using namespace fax::config;

namespace {

constexpr int kKindIp = KIND_IP;
constexpr int kKindOrvx34 = KIND_ORVX34;

}  // namespace

CPortConfigData010401::CPortConfigData010401(std::string prefix, IFaxConnectConfig* config)
    : m_prefix(std::move(prefix)), m_config(config) {}

bool CPortConfigData010401::parseTables() {
    // Fixed at this moment: a later change of ModemName affects getModemType at once, but
    // collectKeys only after the next call of this method.
    m_kindMask = getModemType();
    return true;
}

bool CPortConfigData010401::setKey(std::string key, std::string value) {
    // The text is found through row.text, not through the row's position. A key that matches no
    // row is dropped without an error.
    for (const PortKeyRow& row : kPortKeyRows) {
        if (fax::text::equalsNoCase(key, row.key)) {
            m_texts[row.text] = std::move(value);
            break;
        }
    }
    return true;
}

bool CPortConfigData010401::formatTables() {
    return true;
}

bool CPortConfigData010401::collectKeys(std::vector<std::string>& keys,
                                        std::vector<std::string>& values) {
    // Without an account the version counts as 0, so rows that ask for a higher one are left out.
    const int version = m_config != nullptr ? m_config->getServerVersion() : 0;
    for (const PortKeyRow& row : kPortKeyRows) {
        // A row goes out only if it is writable, known to this server version and shares a bit
        // with the port's kind. For a mask of 2, a row with 13 gives 0 and is skipped.
        if (row.readOnly || row.version > version || (row.portKinds & m_kindMask) == 0)
            continue;
        // Names and values are added in step, so equal positions belong together. With the prefix
        // "M0" a key "ModemRate" becomes "M0_ModemRate". What the lists already hold is kept.
        keys.push_back(m_prefix + "_" + row.key);
        values.push_back(m_texts[row.text]);
    }
    return true;
}

// Empties the texts without putting defaults in their place; the kind mask stays until parseTables
// runs again.
void CPortConfigData010401::reset(bool) {
    for (std::string& text : m_texts)
        text.clear();
}

// These servers' port settings have no receive file mode (the older ones keep a key).
std::string CPortConfigData010401::getRecvFileMode() const {
    return "0";
}

// The mode is not kept, so the getter still answers "0" afterwards.
void CPortConfigData010401::setRecvFileMode(const std::string&) {}

void CPortConfigData010401::setDialRotary(bool on) {
    m_texts[pkey::DialRotary] = on ? "extern" : "";
}

bool CPortConfigData010401::isDialRotary() const {
    return m_texts[pkey::DialRotary] == "extern";
}

void CPortConfigData010401::setAnswerRotary(bool on) {
    m_texts[pkey::AnswerRotary] = on ? "extern" : "";
}

bool CPortConfigData010401::isAnswerRotary() const {
    return m_texts[pkey::AnswerRotary] == "extern";
}

bool CPortConfigData010401::isFirstFaxPort() const {
    return m_texts[pkey::ModemPort] == "fport0";
}

void CPortConfigData010401::setAnswerServiceData(bool on) {
    // Only the port "fport0" can get "yes"; ModemPort must therefore be known before this is
    // called.
    m_texts[pkey::AnswerServiceData] = on && isFirstFaxPort() ? "yes" : "no";
}

bool CPortConfigData010401::isAnswerServiceData() const {
    return isFirstFaxPort() && m_texts[pkey::AnswerServiceData] == "yes";
}

void CPortConfigData010401::setModemRateHigh(bool high) {
    // The kind decides what high means: "19200" is low for ORVX34 and high for every other kind,
    // and isModemRateHigh makes the same choice.
    if (getModemType() == kKindOrvx34)
        m_texts[pkey::ModemRate] = high ? "57600" : "19200";
    else
        m_texts[pkey::ModemRate] = high ? "19200" : "9600";
}

bool CPortConfigData010401::isModemRateHigh() const {
    return m_texts[pkey::ModemRate] == (getModemType() == kKindOrvx34 ? "57600" : "19200");
}

std::string CPortConfigData010401::getPortCaption() const {
    return portCaption(m_texts[pkey::ModemPort]);
}

int CPortConfigData010401::getModemType() const {
    return portKind(m_texts[pkey::ModemName]);
}

bool CPortConfigData010401::isModemReady() const {
    return m_texts[pkey::ModemReadyState] == "R";
}

void CPortConfigData010401::setModemReady(bool ready) {
    m_texts[pkey::ModemReadyState] = ready ? "R" : "D";
}

bool CPortConfigData010401::isAutoAnswer() const {
    // An empty text also counts as on, since only "0" is off.
    return m_texts[pkey::RingsBeforeAnswer] != "0";
}

void CPortConfigData010401::setAutoAnswer(bool on) {
    m_texts[pkey::RingsBeforeAnswer] = on ? "2" : "0";
}

bool CPortConfigData010401::isQualifyPWD() const {
    return !m_texts[pkey::QualifyPWD].empty();
}

void CPortConfigData010401::setQualifyPWD(bool on) {
    m_texts[pkey::QualifyPWD] = on ? "custom/passctrls" : "";
}

bool CPortConfigData010401::isAnswerVoiceMode() const {
    return m_texts[pkey::AnswerVoiceMode] == "0x0004";
}

void CPortConfigData010401::setAnswerVoiceMode(bool on) {
    m_texts[pkey::AnswerVoiceMode] = on ? "0x0004" : "0x0000";
}

bool CPortConfigData010401::isModemPort() const {
    return getModemType() != kKindIp;
}

bool CPortConfigData010401::isToneDial() const {
    // An IP port has no tone setting to look at, and setToneDial does not change its text.
    if (!isModemPort())
        return true;
    return m_texts[pkey::ModemToneCmd] == "T";
}

void CPortConfigData010401::setToneDial(bool tone) {
    if (isModemPort())
        m_texts[pkey::ModemToneCmd] = tone ? "T" : "";
}

bool CPortConfigData010401::hasTonePrefix() const {
    // The null test must stand before the call. Without an account there is no tone prefix, so
    // isTonePrefix is false and setTonePrefix does nothing.
    return isModemPort() && m_config != nullptr &&
           m_config->supportsFunction(IFaxConnectConfig::FUNCTION_TONE_PREFIX);
}

bool CPortConfigData010401::isTonePrefix() const {
    return hasTonePrefix() && m_texts[pkey::ModemTonePrefix] == "P";
}

void CPortConfigData010401::setTonePrefix(int prefix) {
    // Only 1 selects "P"; every other number gives "T".
    if (hasTonePrefix())
        m_texts[pkey::ModemTonePrefix] = prefix == 1 ? "P" : "T";
}

bool CPortConfigData010401::hasCallerId() const {
    const int kind = getModemType();
    // 4 is the type bit that the older key list gives for "CONEXANTV3".
    return kind == 4 || kind == kKindOrvx34;
}

bool CPortConfigData010401::isOrvx34() const {
    return getModemType() == kKindOrvx34;
}

bool CPortConfigData010401::isCIDTypeDTMF() const {
    // With caller ID, any text other than "FSK" counts as DTMF, an empty one included.
    return hasCallerId() && m_texts[pkey::CIDType] != "FSK";
}

void CPortConfigData010401::setCIDTypeDTMF(bool dtmf) {
    if (hasCallerId())
        m_texts[pkey::CIDType] = dtmf ? "DTMF" : "FSK";
}

int CPortConfigData010401::getModemNatType() const {
    return natType(m_texts[pkey::ModemNatType]);
}

void CPortConfigData010401::setModemNatType(int type) {
    // An unknown type has no name, so the text is left unchanged.
    if (const char* name = natTypeText(type))
        m_texts[pkey::ModemNatType] = name;
}
