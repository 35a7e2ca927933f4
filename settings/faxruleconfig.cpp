/*
 * Keeps one fax rule: its name, its type and two owned lists, conditions and actions, built on
 * child elements of the rule's own element. Loading replaces both lists, saving writes them along
 * with the rule's keys, and moving the rule to another element takes them along. Methods that
 * touch the record from outside take the shared settings lock.
 */
#include "settings/faxruleconfig.h"

namespace {

// The record holds interface pointers, but setElement exists just on the concrete list, hence the
// cast. A null list gives null, which the caller checks.
CFaxRuleConditonConfigVector* conditionsOf(IFaxRuleConfig::CONFIG_DATA& data) {
    return dynamic_cast<CFaxRuleConditonConfigVector*>(data.conditions);
}

CFaxRuleActionConfigVector* actionsOf(IFaxRuleConfig::CONFIG_DATA& data) {
    return dynamic_cast<CFaxRuleActionConfigVector*>(data.actions);
}

}  // namespace

CFaxRuleConfig::CFaxRuleConfig(CXmlNodePtr element, IFaxShell* shell, IFaxSettingsHelper* helper,
                               CONFIG_DATA* data)
    : CFaxSettingsBaseClass(std::move(element)),
      m_shell(shell),
      m_helper(helper),
      m_data(data ? data : new CONFIG_DATA()) {
    if (!data) {
        load();
        return;
    }
    // The lists are made as a pair, so both are cleared before makeLists assigns new ones.
    if (!m_data->conditions || !m_data->actions) {
        deleteLists();
        makeLists();
    }
}

CFaxRuleConfig::~CFaxRuleConfig() {
    // The record holds plain pointers, so the lists are deleted here, before m_data goes.
    deleteLists();
}

void CFaxRuleConfig::deleteLists() {
    delete m_data->actions;
    m_data->actions = nullptr;
    delete m_data->conditions;
    m_data->conditions = nullptr;
}

void CFaxRuleConfig::makeLists() {
    // Without an element both lists stay null, and getConditions and getActions then return null.
    if (!m_element)
        return;
    m_data->conditions =
        new CFaxRuleConditonConfigVector(m_element->GetChild("condition", true), m_shell, m_helper);
    m_data->actions =
        new CFaxRuleActionConfigVector(m_element->GetChild("action", true), m_shell, m_helper);
}

void CFaxRuleConfig::load() {
    auto lock = lockSettings();
    m_data->name = readText("value", "");
    m_data->type = readInt("type", 0);
    // List pointers handed out earlier by getConditions or getActions are invalid after this.
    deleteLists();
    makeLists();
}

void CFaxRuleConfig::save() {
    auto lock = lockSettings();
    if (m_data->actions)
        m_data->actions->save();
    if (m_data->conditions)
        m_data->conditions->save();
    writeText("value", m_data->name);
    writeInt("type", m_data->type);
}

// Repoints without reading, so values in memory survive until save writes them. When rule 0 of
// three is removed, the list's save points the former config1 at config0 this way, then saves it
// there.
void CFaxRuleConfig::setElement(CXmlNodePtr element) {
    CFaxSettingsBaseClass::setElement(std::move(element));
    if (!m_element)
        return;
    if (auto* conditions = conditionsOf(*m_data))
        conditions->setElement(m_element->GetChild("condition", true));
    if (auto* actions = actionsOf(*m_data))
        actions->setElement(m_element->GetChild("action", true));
}

int CFaxRuleConfig::getType() {
    auto lock = lockSettings();
    return m_data->type;
}

void CFaxRuleConfig::setType(int type) {
    auto lock = lockSettings();
    m_data->type = type;
}

std::string CFaxRuleConfig::getName() {
    auto lock = lockSettings();
    return m_data->name;
}

void CFaxRuleConfig::setName(const std::string& name) {
    auto lock = lockSettings();
    m_data->name = name;
}

IFaxRuleConditonConfigVector* CFaxRuleConfig::getConditions() {
    auto lock = lockSettings();
    return m_data->conditions;
}

IFaxRuleActionConfigVector* CFaxRuleConfig::getActions() {
    auto lock = lockSettings();
    return m_data->actions;
}

int CFaxRuleConfig::clearActions() {
    auto lock = lockSettings();
    int n = 0;
    if (auto* list = m_data->actions) {
        // Removing the first entry shifts the rest down, so index 0 is right until the list is
        // empty. Each removal also triggers saveAll when there is a helper: three actions mean
        // three saves, and the result is 0, not 3.
        while ((n = list->count()) > 0)
            list->remove(list->item(0));
    }
    return n;
}

int CFaxRuleConfig::clearConditions() {
    auto lock = lockSettings();
    int n = 0;
    if (auto* list = m_data->conditions) {
        while ((n = list->count()) > 0)
            list->remove(list->item(0));
    }
    return n;
}
