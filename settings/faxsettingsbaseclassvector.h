#pragma once
// One list of the client configuration: "count" and one element "config%d" per entry below the
// list's element. Implements every list interface; ItemC is made with
// (element, shell, save interface, record or null) and derives from ItemI and
// CFaxSettingsBaseClass.

#include "settings/faxsettingsbaseclass.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"

class IFaxShell;

template <class ItemI, class ListI, class ItemC, class Data>
class CFaxSettingsBaseClassVector : public ListI {
public:
    CFaxSettingsBaseClassVector(CXmlNodePtr element, IFaxShell* shell, IFaxSettingsHelper* helper)
        : m_element(std::move(element)), m_shell(shell), m_helper(helper) {
        if (!m_element)
            return;
        // Entries come from the entry elements below "count", in order: a damaged count makes no
        // entry the file does not hold, and a missing element leaves no empty one behind.
        const int count = m_element->GetChild("count", true)->GetValue(0);
        std::map<int, CXmlNodePtr> elements;
        const CXmlNodes children = m_element->GetChildren();
        for (int i = 0; i < children.GetCount(); ++i) {
            CXmlNodePtr child = children.GetItem(i);
            const int index = entryIndex(child->GetName());
            if (index >= 0 && index < count)
                elements.emplace(index, child);
        }
        for (const auto& [index, element] : elements) {
            auto entry = std::make_unique<ItemC>(element, m_shell, m_helper, nullptr);
            if (entry->isValid())
                m_items.push_back(std::move(entry));
        }
    }

    int count() override {
        auto lock = lockSettings();
        return static_cast<int>(m_items.size());
    }

    ItemI* item(int index) override {
        auto lock = lockSettings();
        if (index < 0 || index >= static_cast<int>(m_items.size()))
            return nullptr;
        return m_items[static_cast<std::size_t>(index)].get();
    }

    bool save() override {
        auto lock = lockSettings();
        if (!m_element)
            return true;
        m_element->GetChild("count", true)->SetValue(static_cast<int>(m_items.size()));
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            m_items[i]->setElement(m_element->GetChild(entryName(static_cast<int>(i)), true));
            m_items[i]->save();
        }
        removeStaleEntries();
        return true;
    }

    ItemI* add(Data* data) override {
        auto lock = lockSettings();
        if (!m_element)
            return nullptr;
        const std::string name = entryName(static_cast<int>(m_items.size()));
        // A left-over element of an earlier entry starts afresh: none of its keys or child
        // lists may leak into the new entry.
        if (CXmlNodePtr stale = m_element->GetChild(name, false))
            stale->Remove();
        CXmlNodePtr element = m_element->GetChild(name, true);
        auto entry = std::make_unique<ItemC>(element, m_shell, m_helper, data);
        if (!entry->isValid()) {
            entry.reset();
            element->Remove();
            return nullptr;
        }
        ItemI* result = entry.get();
        m_items.push_back(std::move(entry));
        if (m_helper)
            m_helper->saveAll(true);
        return result;
    }

    bool remove(ItemI* entry) override {
        auto lock = lockSettings();
        auto it = std::find_if(m_items.begin(), m_items.end(),
                               [entry](const auto& p) { return p.get() == entry; });
        if (it == m_items.end())
            return false;
        m_items.erase(it);
        if (m_helper)
            m_helper->saveAll(true);
        return true;
    }

    bool move(ItemI* entry, bool up) override {
        auto lock = lockSettings();
        const std::size_t n = m_items.size();
        bool swapped = false;
        if (up) {
            for (std::size_t i = 1; i < n && !swapped; ++i) {
                if (m_items[i].get() == entry) {
                    std::swap(m_items[i], m_items[i - 1]);
                    swapped = true;
                }
            }
        } else {
            for (std::size_t i = 0; i + 1 < n && !swapped; ++i) {
                if (m_items[i].get() == entry) {
                    std::swap(m_items[i], m_items[i + 1]);
                    swapped = true;
                }
            }
        }
        if (swapped && m_helper)
            m_helper->saveAll(true);
        return true;
    }

    // Points the list at another element (its parent entry moved) and every entry with it.
    void setElement(CXmlNodePtr element) {
        m_element = std::move(element);
        if (!m_element)
            return;
        for (std::size_t i = 0; i < m_items.size(); ++i)
            m_items[i]->setElement(m_element->GetChild(entryName(static_cast<int>(i)), true));
    }

    // The concrete entries, for the factory's own use.
    ItemC* entry(int index) {
        if (index < 0 || index >= static_cast<int>(m_items.size()))
            return nullptr;
        return m_items[static_cast<std::size_t>(index)].get();
    }

    static std::string entryName(int index) { return "config" + std::to_string(index); }

private:
    // The digits after "config" in an entry element's name; empty for any other name.
    static std::string entryDigits(const std::string& name) {
        if (name.size() <= 6 || name.compare(0, 6, "config") != 0)
            return std::string();
        std::string digits = name.substr(6);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::string();
        return digits;
    }

    // The position of an element named as entryName gives it; -1 for any other name.
    static int entryIndex(const std::string& name) {
        const std::string digits = entryDigits(name);
        const std::optional<std::uint64_t> index = fax::text::readDigits(digits, 9);
        if (!index || (digits.size() > 1 && digits[0] == '0'))
            return -1;
        return static_cast<int>(*index);
    }

    // Entry elements beyond the count belong to removed entries (an account's keeps its
    // password): they leave the document.
    void removeStaleEntries() {
        const CXmlNodes children = m_element->GetChildren();
        for (int i = 0; i < children.GetCount(); ++i) {
            CXmlNodePtr child = children.GetItem(i);
            const std::string digits = entryDigits(child->GetName());
            if (digits.empty())
                continue;
            const std::optional<std::uint64_t> index = fax::text::readDigits(digits, 9);
            if (!index || *index >= m_items.size())
                child->Remove();
        }
    }

    CXmlNodePtr m_element;
    IFaxShell* m_shell;
    IFaxSettingsHelper* m_helper;
    std::vector<std::unique_ptr<ItemC>> m_items;
};
