#pragma once
// What the client's input controls accept, decided without a window: dial strings, login names
// of appliance users and the web addresses a contact page may open.

#include <string>

// Extra characters a dial-string edit accepts besides the digits, until changed.
inline constexpr char kDefaultDialChars[] = "#+-,*";

// A typed character of a dial-string edit: a digit, one of the extra characters, backspace (8)
// or Ctrl+V (22).
bool dialCharAccepted(char32_t c, const std::string& extraChars);
// A pasted text of a dial-string edit: digits and the extra characters only.
bool dialPasteAccepted(const std::string& text, const std::string& extraChars);

// A typed character of a login-name edit: not above 128; no digit while the edit is empty;
// digits, ASCII letters, backspace, Ctrl+V, "-", "." and "_".
bool loginCharAccepted(char32_t c, bool editEmpty);
// A pasted text of a login-name edit: it does not begin with a digit and holds only digits,
// ASCII letters, "." and "-".
bool loginPasteAccepted(const std::string& text);
// The text without its leading digits.
std::string withoutLeadingDigits(const std::string& text);

// The address a contact page's web field opens: an address with its own scheme as it stands, a
// text with "@" as a mail address, anything else as a web host ("http://" added). Empty when
// the result is not an http, https or mailto address.
std::string openableLink(const std::string& target);
