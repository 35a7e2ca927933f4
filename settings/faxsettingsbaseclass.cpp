/*
 * Reads and writes single settings as child elements of an item's element, falling back to the
 * default or doing nothing when there is no element, and owns the configuration's mutex.
 */
#include "settings/faxsettingsbaseclass.h"

std::recursive_mutex& settingsMutex() {
    // Recursive because locked methods call others that lock again, as clearActions does with the
    // list's remove.
    static std::recursive_mutex mutex;
    return mutex;
}

std::string CFaxSettingsBaseClass::readText(const char* key, const char* def) {
    if (!m_element)
        return def;
    CXmlNodePtr child = m_element->GetChild(key, true);
    return child ? child->GetValue(std::string(def)) : std::string(def);
}

int CFaxSettingsBaseClass::readInt(const char* key, int def) {
    if (!m_element)
        return def;
    CXmlNodePtr child = m_element->GetChild(key, true);
    return child ? child->GetValue(def) : def;
}

void CFaxSettingsBaseClass::writeText(const char* key, const std::string& value) {
    if (!m_element)
        return;
    if (CXmlNodePtr child = m_element->GetChild(key, true))
        child->SetValue(value);
}

void CFaxSettingsBaseClass::writeInt(const char* key, int value) {
    if (!m_element)
        return;
    if (CXmlNodePtr child = m_element->GetChild(key, true))
        child->SetValue(value);
}
