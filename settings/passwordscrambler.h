#pragma once
// The stored form of a remembered account password: every byte combined with a 45-character
// key and written as three decimal digits. The key is the machine setting
// HKLM "Software\Ternwick\FaxDesk" "PasswordKey" (45 letters or digits), with a built-in default
// that files of earlier installations were written with.

#include <string>

namespace fax::settings {

inline constexpr const char* kFaxDeskKey = "Software\\Ternwick\\FaxDesk";
inline constexpr const char* kPasswordKeyValue = "PasswordKey";

// The key in use: the setting when it is well formed, else the default.
std::string passwordKey();
std::string scramblePassword(const std::string& plain, const std::string& key);
// Empty when the text holds a character that is not a digit in one of its triples.
std::string unscramblePassword(const std::string& stored, const std::string& key);

}  // namespace fax::settings
