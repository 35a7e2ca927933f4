#pragma once
// Access rules of the local TFTP server as its settings file "tftpserver.ini" keeps them: the
// client's settings sheet writes them, the server program FaxXferd applies them. Header only.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/profileini.h"
#include "platform/text.h"

// One rule. Address and mask in network byte order.
struct acl_rule {
    enum : int { OpDownload = 1, OpUpload = 2 };

    int op = -1;  // OpDownload, OpUpload; -1 when not set
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    // -1: the server's general mode. Downloads: 0 grant, 1 prompt, 2 deny. Uploads: 0 grant,
    // 1 prompt if the file exists, 2 prompt, 3 deny.
    int target = -1;

    bool operator==(const acl_rule&) const = default;

    bool isValid() const {
        return (op == OpDownload && target >= -1 && target <= 2) ||
               (op == OpUpload && target >= -1 && target <= 3);
    }
    // Whether a request of this kind from `source` (network byte order) falls under the rule.
    bool matches(int requestOp, std::uint32_t source) const {
        return requestOp == op && (source & mask) == (address & mask);
    }
    // The index into the action words (0 default, 1 deny, 2 prompt, 3 grant, 4 prompt if the
    // file exists); -1 for a pair that has none.
    int actionItem() const {
        static constexpr int kDownload[] = {0, 3, 2, 1};
        static constexpr int kUpload[] = {0, 3, 4, 2, 1};
        if (op == OpDownload && target >= -1 && target <= 2)
            return kDownload[target + 1];
        if (op == OpUpload && target >= -1 && target <= 3)
            return kUpload[target + 1];
        return -1;
    }
};

// Rules in the order the server checks them.
class acl_rules_t {
public:
    int add(const acl_rule& rule) {
        m_rules.push_back(rule);
        return static_cast<int>(m_rules.size()) - 1;
    }
    void remove(int index) { m_rules.erase(m_rules.begin() + index); }
    acl_rule& operator[](int index) { return m_rules[static_cast<std::size_t>(index)]; }
    const acl_rule& operator[](int index) const { return m_rules[static_cast<std::size_t>(index)]; }
    int count() const { return static_cast<int>(m_rules.size()); }
    void copy(const acl_rules_t& other) { m_rules = other.m_rules; }
    bool operator==(const acl_rules_t&) const = default;

private:
    std::vector<acl_rule> m_rules;
};

namespace fax::tftp {

inline constexpr const char* kSettingsFileName = "tftpserver.ini";
inline constexpr const char* kDefaultRootName = "tftp";
inline constexpr int kDefaultPort = 69;

// Dotted text (also the short forms "a", "a.b", "a.b.c") to an address in network byte order;
// false for empty text, blanks or anything else the standard conversion refuses.
inline bool parseDottedAddress(const std::string& text, std::uint32_t& address) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (std::isspace(static_cast<unsigned char>(c)))
            return false;
    in_addr parsed{};
    if (inet_aton(text.c_str(), &parsed) == 0)
        return false;
    address = parsed.s_addr;
    return true;
}

inline std::string dottedAddress(std::uint32_t address) {
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &value, text, sizeof text);
    return text;
}

// The valid rules of section "ACL", in index order: for i below "rules", "op_" + i, "addr_" + i,
// "mask_" + i and "target_" + i. A rule whose address or mask does not parse is not valid. The
// section is read once, and only the indices it holds are looked at, whatever the count says.
inline acl_rules_t readAclRules(const CProfileIniReader& ini) {
    struct Keys {
        const std::string* op = nullptr;
        const std::string* address = nullptr;
        const std::string* mask = nullptr;
        const std::string* target = nullptr;
    };
    static constexpr std::pair<std::string_view, const std::string * Keys::*> kFields[] = {
        {"op_", &Keys::op},
        {"addr_", &Keys::address},
        {"mask_", &Keys::mask},
        {"target_", &Keys::target}};
    const auto entries = ini.readSection("ACL");
    // The first entry of a key counts, as a lookup of the key alone finds it.
    int count = 0;
    for (const auto& [key, value] : entries)
        if (fax::text::equalsNoCase(key, "rules")) {
            count = fax::text::toInt(value);
            break;
        }
    std::map<int, Keys> found;
    for (const auto& [key, value] : entries)
        for (const auto& [prefix, field] : kFields) {
            if (key.size() <= prefix.size() ||
                !fax::text::equalsNoCase(std::string_view(key).substr(0, prefix.size()), prefix))
                continue;
            const std::string_view digits = std::string_view(key).substr(prefix.size());
            const auto index = fax::text::readDigits(digits, 9);
            // "op_01" is not the key of rule 1.
            if (!index || static_cast<long long>(*index) >= count ||
                std::to_string(*index) != digits)
                continue;
            const std::string*& slot = found[static_cast<int>(*index)].*field;
            if (!slot)
                slot = &value;
        }
    const auto dotted = [](const std::string* text, std::uint32_t& address) {
        return text && parseDottedAddress(std::string(fax::text::cutUtf8(*text, 19)), address);
    };
    acl_rules_t rules;
    for (const auto& [index, keys] : found) {
        acl_rule rule;
        rule.op = keys.op ? fax::text::toInt(*keys.op) : -1;
        rule.target = keys.target ? fax::text::toInt(*keys.target) : -1;
        if (rule.isValid() && dotted(keys.address, rule.address) && dotted(keys.mask, rule.mask))
            rules.add(rule);
    }
    return rules;
}

// The entries of every rule, then "rules" = their number; keys of rules beyond it stay in the
// file and are not read.
inline void addAclRuleEntries(const acl_rules_t& rules, std::vector<ProfileEntry>& entries) {
    for (int i = 0; i < rules.count(); ++i) {
        const std::string n = std::to_string(i);
        entries.push_back({"ACL", "op_" + n, std::to_string(rules[i].op)});
        entries.push_back({"ACL", "addr_" + n, dottedAddress(rules[i].address)});
        entries.push_back({"ACL", "mask_" + n, dottedAddress(rules[i].mask)});
        entries.push_back({"ACL", "target_" + n, std::to_string(rules[i].target)});
    }
    entries.push_back({"ACL", "rules", std::to_string(rules.count())});
}

}  // namespace fax::tftp
