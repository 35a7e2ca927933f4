/*
 * Decides which characters and texts the input controls accept and which address a contact page
 * may open, from the arguments alone, with no state kept between calls. Typing and pasting are
 * judged apart: the per-character functions let the Ctrl+V character through, so what it would
 * insert is judged by the paste functions. openableLink() first works out whether the text brings
 * its own scheme, then either completes it or checks it against http, https and mailto.
 */
#include "desk/controls/inputrules.h"

#include <algorithm>
#include <cctype>

#include "platform/text.h"

namespace {

constexpr char32_t kBackspace = 8;
constexpr char32_t kPaste = 22;

bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool dialCharAccepted(char32_t c, const std::string& extraChars) {
    if (isDigit(c) || c == kBackspace || c == kPaste)
        return true;
    // The range check must come before the cast: U+0123 cut to one byte is 0x23, which would pass
    // as "#".
    return c < 128 && c != 0 && extraChars.find(static_cast<char>(c)) != std::string::npos;
}

bool dialPasteAccepted(const std::string& text, const std::string& extraChars) {
    const std::string allowed = "0123456789" + extraChars;
    // An empty text passes, as no character in it is outside the set.
    return text.find_first_not_of(allowed) == std::string::npos;
}

bool loginCharAccepted(char32_t c, bool editEmpty) {
    if (c > 128)
        return false;
    if (isDigit(c))
        return !editEmpty;
    return isAsciiLetter(c) || c == kBackspace || c == kPaste || c == '-' || c == '.' || c == '_';
}

bool loginPasteAccepted(const std::string& text) {
    if (!text.empty() && isDigit(static_cast<unsigned char>(text[0])))
        return false;
    return text.find_first_not_of(
               "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
               ".-") == std::string::npos;
}

std::string withoutLeadingDigits(const std::string& text) {
    // "12ab3" gives "ab3"; a text of digits only gives an empty one.
    const auto first = text.find_first_not_of("0123456789");
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string openableLink(const std::string& target) {
    const std::string text = fax::text::trim(target);
    if (text.empty())
        return {};
    std::string scheme;
    if (const auto colon = text.find(':'); colon != std::string::npos) {
        scheme = text.substr(0, colon);
        const bool schemeLike = !scheme.empty() &&
                                isAsciiLetter(static_cast<unsigned char>(scheme[0])) &&
                                std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                                    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                                });
        // "host:8080/page" has a port, not a scheme.
        const bool port =
            colon + 1 < text.size() && isDigit(static_cast<unsigned char>(text[colon + 1]));
        if (!schemeLike || (port && text.compare(colon, 3, "://") != 0))
            scheme.clear();
    }
    if (scheme.empty()) {
        // Blanks inside the text mean it is no address; those at the ends are already trimmed.
        if (text.find_first_of(" \t\r\n") != std::string::npos)
            return {};
        return text.find('@') != std::string::npos ? "mailto:" + text : "http://" + text;
    }
    for (const char* allowed : {"http", "https"})
        if (fax::text::equalsNoCase(scheme, allowed))
            return text.compare(scheme.size(), 3, "://") == 0 && text.size() > scheme.size() + 3
                       ? text
                       : std::string();
    if (fax::text::equalsNoCase(scheme, "mailto"))
        return text.size() > scheme.size() + 1 ? text : std::string();
    return {};
}
