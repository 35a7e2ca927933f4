#pragma once
// Lines of a server's queue listings, built the way the server answers a listing format: every
// "%X" of the format (the record model's getListFormat) becomes the value of field letter X.

#include <cstdio>
#include <map>
#include <string>

namespace fax::test {

// The listing line for `format`, each "%X" replaced by the value given for letter X (empty
// when none is given); the separators of the format stay as they are.
inline std::string listingLine(const std::string& format,
                               const std::map<char, std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            line += format[i];
            continue;
        }
        if (auto field = fields.find(format[++i]); field != fields.end())
            line += field->second;
    }
    return line;
}

// The text as the body of a JSON string (the scripted appliance's listings).
inline std::string jsonText(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// One listing line for a JSON listing of the scripted appliance, ending in its newline.
inline std::string jsonListingLine(const std::string& format,
                                   const std::map<char, std::string>& fields) {
    return jsonText(listingLine(format, fields) + "\n");
}

}  // namespace fax::test
