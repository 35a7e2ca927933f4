/*
 * Holds a path and a caption in memory and mirrors them to the settings element. Setters change
 * one value and write both back under the settings lock; getters return copies under it.
 */
#include "settings/faxvaultconfig.h"

CFaxVaultConfig::CFaxVaultConfig(CXmlNodePtr element, IFaxShell*, IFaxSettingsHelper*,
                                 CONFIG_DATA* data)
    : CFaxSettingsBaseClass(std::move(element)), m_data(data ? data : new CONFIG_DATA()) {
    // Values passed in are taken as current, so the element is left unread.
    if (!data)
        load();
}

void CFaxVaultConfig::load() {
    m_data->path = readText("path", "");
    m_data->caption = readText("caption", "");
}

void CFaxVaultConfig::save() {
    writeText("path", m_data->path);
    writeText("caption", m_data->caption);
}

std::string CFaxVaultConfig::getPath() {
    auto lock = lockSettings();
    return m_data->path;
}

void CFaxVaultConfig::setPath(const std::string& path) {
    auto lock = lockSettings();
    m_data->path = path;
    save();
}

std::string CFaxVaultConfig::getCaption() {
    auto lock = lockSettings();
    return m_data->caption;
}

void CFaxVaultConfig::setCaption(const std::string& caption) {
    auto lock = lockSettings();
    m_data->caption = caption;
    save();
}
