#include "host/link/dialprefixconfig.h"

#include <mutex>

const char* const CDialPrefixConfig::DEFAULT_DIAL_PREFIX_KEY =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*#,-+()";

namespace {

std::mutex& KeyLock() {
    static std::mutex lock;
    return lock;
}

std::string& Key() {
    static std::string key = CDialPrefixConfig::DEFAULT_DIAL_PREFIX_KEY;
    return key;
}

}  // namespace

std::string CDialPrefixConfig::GetDialPrefixKey() {
    std::lock_guard<std::mutex> guard(KeyLock());
    return Key();
}

void CDialPrefixConfig::SetDialPrefixKey(const std::string& key) {
    std::lock_guard<std::mutex> guard(KeyLock());
    Key() = key;
}

void CDialPrefixConfig::ResetDialPrefixKey() {
    SetDialPrefixKey(DEFAULT_DIAL_PREFIX_KEY);
}
