/*
 * Chooses the dial-prefix key: the value set by the program, else the machine setting, else the
 * built-in alphabet. The set value is shared by all threads under one mutex; the machine setting
 * is asked for on each call that finds none.
 */
#include "host/link/dialprefixconfig.h"

#include <mutex>
#include <optional>

#include "platform/registry.h"

const char* const CDialPrefixConfig::DEFAULT_DIAL_PREFIX_KEY =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*#,-+()";

namespace {

std::mutex& KeyLock() {
    static std::mutex lock;
    return lock;
}

// A key set by the program wins over the machine setting.
std::optional<std::string>& Key() {
    static std::optional<std::string> key;
    return key;
}

// The machine setting HKLM "Software\Ternwick\FaxDesk" "DialPrefixKey", when present.
std::optional<std::string> machineKey() {
    auto value = fax::platform::registry().getString(
        fax::platform::RegRoot::LocalMachine, "Software\\Ternwick\\FaxDesk", "DialPrefixKey");
    // An empty machine setting counts as absent and gives the default, whereas an empty key set by
    // the program is kept.
    if (value && value->empty())
        value.reset();
    return value;
}

}  // namespace

std::string CDialPrefixConfig::GetDialPrefixKey() {
    {
        // Held only while the set value is copied, not during the registry read.
        std::lock_guard<std::mutex> guard(KeyLock());
        if (Key())
            return *Key();
    }
    return machineKey().value_or(DEFAULT_DIAL_PREFIX_KEY);
}

void CDialPrefixConfig::SetDialPrefixKey(const std::string& key) {
    std::lock_guard<std::mutex> guard(KeyLock());
    Key() = key;
}

void CDialPrefixConfig::ResetDialPrefixKey() {
    std::lock_guard<std::mutex> guard(KeyLock());
    Key().reset();
}
