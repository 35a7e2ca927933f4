#pragma once
// The key of the dial-prefix file "faxnum.pre": the alphabet that the file's digit triples are
// combined with. Whatever writes the file must use the same key.

#include <string>

class CDialPrefixConfig {
public:
    CDialPrefixConfig() = delete;

    // 43 characters.
    static const char* const DEFAULT_DIAL_PREFIX_KEY;

    // The key in effect: the value set last, else the machine setting HKLM
    // "Software\Ternwick\FaxDesk" "DialPrefixKey", else the default. Any thread.
    static std::string GetDialPrefixKey();
    // Replaces the key for every prefix read afterwards; an empty key makes every prefix empty.
    static void SetDialPrefixKey(const std::string& key);
    // Back to the machine setting (or the default).
    static void ResetDialPrefixKey();
};
