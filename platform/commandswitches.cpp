/*
 * Sorts a command line into switches and the arguments behind each, then answers lookups by switch
 * name and position. parse rebuilds the map each time; valueAt throws for a gap, and
 * valueOrDefault turns that exception into the default.
 */
#include "platform/commandswitches.h"

#include <stdexcept>

int CCommandSwitches::parse(int count, const char* const* elements) {
    m_switches.clear();
    // Empty until the first switch; looksLikeSwitch refuses an empty text, so no entry has this
    // key and the find below misses.
    std::string current;
    for (int i = 1; i < count; ++i) {
        const std::string element = elements && elements[i] ? elements[i] : "";
        if (looksLikeSwitch(element)) {
            current = element;
            for (char& c : current)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            // Leaves an existing entry alone: "-a 1 -A 2" gives one key "-A" holding "1" and "2".
            m_switches.try_emplace(current);
        } else if (auto it = m_switches.find(current); it != m_switches.end()) {
            it->second.push_back(element);
        }
    }
    return static_cast<int>(m_switches.size());
}

bool CCommandSwitches::looksLikeSwitch(const std::string& text) {
    return text.size() >= 2 && text[0] == '-' && !(text[1] >= '0' && text[1] <= '9');
}

bool CCommandSwitches::contains(const std::string& name) const {
    return m_switches.contains(name);
}

std::string CCommandSwitches::valueAt(const std::string& name, int index) const {
    const auto& values = m_switches.at(name);
    // The cast turns -1 into 4294967295, so one comparison refuses both ends.
    if (static_cast<std::size_t>(static_cast<unsigned>(index)) >= values.size())
        throw std::out_of_range("no argument " + std::to_string(index) + " for " + name);
    return values[static_cast<unsigned>(index)];
}

std::string CCommandSwitches::valueOrDefault(const std::string& name, int index,
                                             const std::string& defaultText) const {
    try {
        return valueAt(name, index);
    } catch (const std::out_of_range&) {
        return defaultText;
    }
}

int CCommandSwitches::valueCount(const std::string& name) const {
    auto it = m_switches.find(name);
    return it == m_switches.end() ? -1 : static_cast<int>(it->second.size());
}
