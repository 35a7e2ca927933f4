#pragma once
// How a settings operation reads and writes the text of its key, by the key's kind
// (ifaxhostparams.h).

#include <string>
#include <type_traits>

#include "ifaxhost.h"
#include "platform/text.h"

namespace fax::config {

// The notification words: "requeue" or "errors" 1, "none" 0, "always" 3, "done" 2, searched in
// this order; 0 when none is found.
inline int readNotify(const std::string& text, const char* firstWord) {
    static const char* const words[] = {nullptr, "none", "always", "done"};
    static const int modes[] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i)
        if (text.find(i == 0 ? firstWord : words[i]) != std::string::npos)
            return modes[i];
    return 0;
}

// Any mode but 0 to 3 leaves the text as it was.
inline void writeNotify(std::string& text, int mode, const char* firstWord) {
    switch (mode) {
        case 0:
            text = "none";
            break;
        case 1:
            text = firstWord;
            break;
        case 2:
            text = "done";
            break;
        case 3:
            text = "always";
            break;
        default:
            break;
    }
}

template <class Kind>
typename Kind::Get readValue(const std::string& text) {
    namespace hp = fax::hostparams;
    if constexpr (std::is_same_v<Kind, hp::TEXT>)
        return text;
    else if constexpr (std::is_same_v<Kind, hp::INT>)
        return fax::text::toInt(text);
    else if constexpr (std::is_same_v<Kind, hp::FLAG>)
        return text == "yes";
    else if constexpr (std::is_same_v<Kind, hp::FLAG_UNLESS_NO>)
        return text != "no";
    else if constexpr (std::is_same_v<Kind, hp::NOTIFY_REQUEUE>)
        return readNotify(text, "requeue");
    else
        return readNotify(text, "errors");
}

template <class Kind>
void writeValue(std::string& text, typename Kind::Set value) {
    namespace hp = fax::hostparams;
    if constexpr (std::is_same_v<Kind, hp::TEXT>)
        text = value;
    else if constexpr (std::is_same_v<Kind, hp::INT>)
        text = std::to_string(value);
    else if constexpr (std::is_base_of_v<hp::FLAG, Kind>)
        text = value ? "yes" : "no";
    else if constexpr (std::is_same_v<Kind, hp::NOTIFY_REQUEUE>)
        writeNotify(text, value, "requeue");
    else
        writeNotify(text, value, "errors");
}

}  // namespace fax::config

// Plain operations of the settings classes, made from the table's operation rows.
#define FAX_CONFIG_DEFINE_GET(operation, kind, index)        \
    kind::Get operation() const override {                   \
        return fax::config::readValue<kind>(m_texts[index]); \
    }
#define FAX_CONFIG_DEFINE_SET(operation, kind, index)         \
    void operation(kind::Set value) override {                \
        fax::config::writeValue<kind>(m_texts[index], value); \
    }
