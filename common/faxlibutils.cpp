/*
 * Splits one line of text into a key and a value, and tests whether a string may be dialled. Both
 * public parsers run the same routine and differ in one flag, which decides where an unquoted
 * value ends. The routine works on local copies and moves them to the caller's strings as its last
 * step.
 */
#include "common/faxlibutils.h"

#include <algorithm>
#include <string_view>

#include "platform/text.h"

namespace {

constexpr std::size_t kConfigLineMax = 2047;

// White space as the C library's isspace sees it.
bool isSpace(char c) {
    return c != '\0' && fax::text::kSpaces.find(c) != std::string_view::npos;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool parseLine(const std::string& line, std::string& key, std::string& value, char separator,
               bool bareToLineEnd) {
    // A NUL ends the line as in a C string. Without one, find gives npos, and the minimum is the
    // length limit.
    const std::string buf = line.substr(0, std::min(line.find('\0'), kConfigLineMax));
    std::size_t p = std::min(buf.find_first_not_of(fax::text::kSpaces), buf.size());
    if (p == buf.size() || buf[p] == '#')
        return false;

    const std::size_t sep = buf.find(separator, p);
    if (sep == std::string::npos)
        return false;
    // Blanks before the separator stay in the key: "name : x" split at ':' gives "name ".
    std::string k = buf.substr(p, sep - p);
    p = std::min(buf.find_first_not_of(fax::text::kSpaces, sep + 1), buf.size());

    std::string v;
    if (p < buf.size() && buf[p] == '"') {
        // Reads up to the closing quote; whatever follows that quote is ignored.
        for (++p;; ++p) {
            if (p >= buf.size())
                return false;  // no closing quote
            char c = buf[p];
            if (c == '"')
                break;
            if (c == '\\') {
                if (++p >= buf.size())
                    return false;
                c = buf[p];
                if (isDigit(c)) {
                    // Up to three digits, each further one shifting by 8 (8 and 9 kept as is).
                    int n = c - '0';
                    // Example: "\101" goes 1, 1*8+0 = 8, 8*8+1 = 65, which is "A". A fourth digit
                    // is ordinary text, so "\1012" gives "A2".
                    for (int d = 1; d < 3 && p + 1 < buf.size() && isDigit(buf[p + 1]); ++d)
                        n = n * 8 + (buf[++p] - '0');
                    c = static_cast<char>(n);
                } else {
                    switch (c) {
                        case 'n':
                            c = '\n';
                            break;
                        case 't':
                            c = '\t';
                            break;
                        case 'r':
                            c = '\r';
                            break;
                        case 'b':
                            c = '\b';
                            break;
                        case 'f':
                            c = '\f';
                            break;
                        case 'v':
                            c = '\v';
                            break;
                        default:
                            break;
                    }
                }
            }
            v += c;
        }
    } else if (bareToLineEnd) {
        const std::size_t end = buf.find('\n', p);
        // Blanks and "#" inside or after the value are kept: "a: b # c" gives "b # c".
        v = buf.substr(p, end == std::string::npos ? std::string::npos : end - p);
    } else {
        std::size_t end = p;
        // An empty value is valid, so "key=" and "key= # note" both succeed with an empty string.
        while (end < buf.size() && !isSpace(buf[end]) && buf[end] != '#')
            ++end;
        v = buf.substr(p, end - p);
    }
    key = std::move(k);
    value = std::move(v);
    return true;
}

}  // namespace

CFaxLibUtils::~CFaxLibUtils() = default;

bool CFaxLibUtils::isDialString(const std::string& number, const std::string& extra) {
    if (number.empty())
        return false;
    for (char c : number) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up, the parts of multi-byte UTF-8 characters, never count as digits or
        // white space; they pass only when `extra` contains the same byte.
        if (b < 0x80 && (isDigit(c) || isSpace(c)))
            continue;
        if (extra.find(c) != std::string::npos)
            continue;
        return false;
    }
    return true;
}

bool CFaxLibUtils::parseConfig(const std::string& line, std::string& key, std::string& value,
                               char separator) {
    return parseLine(line, key, value, separator, false);
}

bool CFaxLibUtils::parseJobParam(const std::string& line, std::string& key, std::string& value,
                                 char separator) {
    return parseLine(line, key, value, separator, true);
}
