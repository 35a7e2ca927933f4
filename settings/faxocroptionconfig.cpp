/*
 * Holds the OCR options in memory between load and save. The getters and setters work on the
 * record under the settings lock, and the setters do not call save, so the element keeps its old
 * values until someone does. Flags are stored as integers and turned into booleans when read.
 */
#include "settings/faxocroptionconfig.h"

CFaxOCROptionConfig::CFaxOCROptionConfig(CXmlNodePtr element, IFaxSettingsHelper*)
    : CFaxSettingsBaseClass(std::move(element)),
      m_data(std::make_unique<FAX_CONFIG_OCR_OPTION_DATA>()) {
    load();
}

void CFaxOCROptionConfig::load() {
    m_data->autoSend = readInt("AutoSend", 0);
    m_data->cancelTrainA = readInt("CancelTrainA", 0);
    // The only flag here that counts as on when its key is missing.
    m_data->useTrainA = readInt("UseTrainA", 1);
    m_data->currentOCRStatus = readInt("CurrentOCRStauts", 0);
    m_data->autoSendDictName = readText("AutoSendDictName", "");
}

void CFaxOCROptionConfig::save() {
    // The comparison reduces the flag to 0 or 1: a 5 read from the file counts as true and is
    // written back as 1.
    writeInt("AutoSend", m_data->autoSend != 0);
    writeInt("CancelTrainA", m_data->cancelTrainA != 0);
    writeInt("UseTrainA", m_data->useTrainA != 0);
    // Written as it stands, since this is a number and not a flag. The key must be spelled exactly
    // as in load, or the stored value would no longer be found.
    writeInt("CurrentOCRStauts", m_data->currentOCRStatus);
    writeText("AutoSendDictName", m_data->autoSendDictName);
}

bool CFaxOCROptionConfig::getAutoSend() {
    auto lock = lockSettings();
    return m_data->autoSend != 0;
}

void CFaxOCROptionConfig::setAutoSend(bool on) {
    auto lock = lockSettings();
    m_data->autoSend = on;
}

std::string CFaxOCROptionConfig::getAutoSendDictName() {
    auto lock = lockSettings();
    return m_data->autoSendDictName;
}

void CFaxOCROptionConfig::setAutoSendDictName(const std::string& name) {
    auto lock = lockSettings();
    m_data->autoSendDictName = name;
}

int CFaxOCROptionConfig::getCurrentOCRStatus() {
    auto lock = lockSettings();
    return m_data->currentOCRStatus;
}

void CFaxOCROptionConfig::setCurrentOCRStatus(int status) {
    auto lock = lockSettings();
    m_data->currentOCRStatus = status;
}

void CFaxOCROptionConfig::setUseTrainA(bool on) {
    auto lock = lockSettings();
    m_data->useTrainA = on;
}

bool CFaxOCROptionConfig::getUseTrainA() {
    auto lock = lockSettings();
    return m_data->useTrainA != 0;
}

void CFaxOCROptionConfig::setCancelTrainA(bool on) {
    auto lock = lockSettings();
    m_data->cancelTrainA = on;
}

bool CFaxOCROptionConfig::getCancelTrainA() {
    auto lock = lockSettings();
    return m_data->cancelTrainA != 0;
}
