/*
 * Turns a password into decimal digits and back by XOR with a repeating key. passwordKey picks the
 * key, and both directions must be given the same one, since a wrong key yields other text, not an
 * error. A malformed key is replaced by the default in either direction.
 */
#include "settings/passwordscrambler.h"

#include <algorithm>
#include <cctype>

#include "platform/registry.h"

namespace fax::settings {
namespace {

constexpr char kDefaultKey[] = "Kq7RmX2vT9pLw4ZbN8cHs3JfY6gDe5UaQ1tVo0iMnB7rE";
constexpr std::size_t kKeyLength = 45;
static_assert(sizeof kDefaultKey - 1 == kKeyLength);

bool wellFormed(const std::string& key) {
    return key.size() == kKeyLength && std::all_of(key.begin(), key.end(), [](char c) {
               // isalnum is undefined for negative values, which a plain char can have.
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

}  // namespace

std::string passwordKey() {
    const auto value = fax::platform::registry().getString(fax::platform::RegRoot::LocalMachine,
                                                           kFaxDeskKey, kPasswordKeyValue);
    if (value && wellFormed(*value))
        return *value;
    return kDefaultKey;
}

std::string scramblePassword(const std::string& plain, const std::string& key) {
    const std::string& k = wellFormed(key) ? key : std::string(kDefaultKey);
    // The password's length decides where in the key to begin, so unscramblePassword must derive
    // the same offset from the number of triples.
    const std::size_t offset = plain.size() % kKeyLength;
    std::string out;
    out.reserve(plain.size() * 3);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const unsigned v = static_cast<unsigned char>(plain[i]) ^
                           static_cast<unsigned char>(k[(i + offset) % kKeyLength]);
        // Leading zeros keep the width at three: 48 becomes "048".
        out += static_cast<char>('0' + v / 100);
        out += static_cast<char>('0' + v / 10 % 10);
        out += static_cast<char>('0' + v % 10);
    }
    return out;
}

std::string unscramblePassword(const std::string& stored, const std::string& key) {
    const std::string& k = wellFormed(key) ? key : std::string(kDefaultKey);
    // One or two characters left over after the last full triple are ignored.
    const std::size_t m = stored.size() / 3;
    const std::size_t offset = m % kKeyLength;
    std::string out;
    out.reserve(m);
    for (std::size_t i = 0; i < m; ++i) {
        unsigned v = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            const char c = stored[3 * i + j];
            if (c < '0' || c > '9')
                return std::string();
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        v ^= static_cast<unsigned char>(k[(i + offset) % kKeyLength]);
        out += static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace fax::settings
