/*
 * Keeps one local user in a record and mirrors it to an XML element. load fills the record from
 * the element, the getters read the record only, and each setter changes one field and then calls
 * save, which writes all four.
 */
#include "settings/faxlocaluserconfig.h"

// Takes ownership of data, so it must come from new. A given record is used as it is; without one,
// the element supplies the values.
CFaxLocalUserConfig::CFaxLocalUserConfig(CXmlNodePtr element, IFaxShell*, IFaxSettingsHelper*,
                                         FAX_CONFIG_LOCALUSER_DATA* data)
    : CFaxSettingsBaseClass(std::move(element)),
      m_data(data ? data : new FAX_CONFIG_LOCALUSER_DATA()) {
    if (!data)
        load();
}

void CFaxLocalUserConfig::load() {
    m_data->userName = readText("username", "");
    m_data->password = readText("password", "");
    m_data->userFolder = readText("userfolder", "");
    // The fallback equals the record's own initial type, 100.
    m_data->type = readInt("type", 100);
}

void CFaxLocalUserConfig::save() {
    writeText("username", m_data->userName);
    writeText("password", m_data->password);
    writeText("userfolder", m_data->userFolder);
    writeInt("type", m_data->type);
}

int CFaxLocalUserConfig::getType() {
    return m_data->type;
}

void CFaxLocalUserConfig::setType(int type) {
    m_data->type = type;
    save();
}

void CFaxLocalUserConfig::setUserName(const std::string& name) {
    m_data->userName = name;
    save();
}

std::string CFaxLocalUserConfig::getUserName() {
    return m_data->userName;
}

void CFaxLocalUserConfig::setPassword(const std::string& password) {
    m_data->password = password;
    save();
}

std::string CFaxLocalUserConfig::getPassword() {
    return m_data->password;
}

void CFaxLocalUserConfig::setUserFolder(const std::string& folder) {
    m_data->userFolder = folder;
    save();
}

std::string CFaxLocalUserConfig::getUserFolder() {
    return m_data->userFolder;
}
