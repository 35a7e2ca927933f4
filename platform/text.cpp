/*
 * Scans, formats, trims, compares and encodes text without keeping state between calls. The
 * format-driven scanner walks a format and an input side by side and passes each field to a
 * variant target, converting between text and number where the two differ. Its numeric directives
 * and the plain int reader share one number routine, which moves the caller's position only on
 * success. The 64-bit and digits-only readers have loops of their own because their limits differ.
 * Formatting runs the other way, drawing variant arguments in order and using the int reader for
 * text given to a number directive.
 */
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <limits>

namespace fax::text {

namespace {

bool isSpace(char c) {
    // std::isspace is undefined for negative values other than EOF, and bytes of UTF-8 text from
    // 0x80 up are negative where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    // Letters are valued first and rejected here by base: 'a' is 10, so it is a digit in base 16
    // and gives -1 in base 10.
    return v < base ? v : -1;
}

// Reads a number of at most width characters (0: no limit) at pos; false without digits.
bool readNumber(std::string_view in, std::size_t& pos, std::size_t width, int base, int& out) {
    // The width covers the sign and a 0x prefix as well as the digits, so "-123" read with width 3
    // gives -12.
    std::size_t limit = width ? std::min(in.size(), pos + width) : in.size();
    std::size_t p = pos;
    bool negative = false;
    if (p < limit && (in[p] == '+' || in[p] == '-')) {
        negative = in[p] == '-';
        ++p;
    }
    // The prefix is taken only when a hex digit follows it within the width. For "0xg" the number
    // is the 0 alone and the position stops at the x.
    if (base == 16 && p + 1 < limit && in[p] == '0' && (in[p + 1] == 'x' || in[p + 1] == 'X') &&
        p + 2 < limit && digitValue(in[p + 2], 16) >= 0)
        p += 2;
    const std::size_t first = p;
    std::int64_t value = 0;
    while (p < limit) {
        const int d = digitValue(in[p], base);
        if (d < 0)
            break;
        // Growth stops once the value reaches 2^40, so it stays below 2^45 and cannot overflow 64
        // bits, yet is still far enough beyond int for the clamp below to act. Later digits are
        // still consumed, so the position ends after the whole number.
        if (value < (std::int64_t{1} << 40))
            value = value * base + d;
        ++p;
    }
    // A lone sign ends here too, with the caller's position still in front of it.
    if (p == first)
        return false;
    if (negative)
        value = -value;
    // Hex keeps the low 32 bits, so "FFFFFFFF" becomes -1 in the int; clamping it as a decimal
    // would lose the bit pattern.
    if (base == 16) {
        out = static_cast<int>(static_cast<std::uint32_t>(value));
    } else {
        out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    }
    pos = p;
    return true;
}

}  // namespace

// Here f walks the format, pos the input and next the targets. Every early return leaves complete
// false and end 0, while count keeps the fields already stored.
ScanResult scanText(std::string_view in, std::string_view fmt,
                    const std::vector<ScanTarget>& targets) {
    ScanResult r;
    std::size_t pos = 0;
    std::size_t next = 0;
    std::size_t f = 0;
    auto assign = [&](const std::string& text, bool isInt, int number) {
        // With no target left a field is neither stored nor counted, but the match carries on and
        // can still complete.
        if (next >= targets.size())
            return;
        const ScanTarget& t = targets[next++];
        if (auto* s = std::get_if<std::string*>(&t)) {
            if (*s)
                **s = isInt ? std::to_string(number) : text.substr(0, kMaxScanField);
        } else if (auto* i = std::get_if<int*>(&t)) {
            if (*i)
                **i = isInt ? number : toInt(text);
        }
        ++r.count;
    };
    while (f < fmt.size()) {
        const char c = fmt[f];
        // A run of blanks in the format matches any amount of white space in the input, including
        // none.
        if (isSpace(c)) {
            while (f < fmt.size() && isSpace(fmt[f]))
                ++f;
            while (pos < in.size() && isSpace(in[pos]))
                ++pos;
            continue;
        }
        // For "%%" f moves to the second percent sign, so the comparison below serves both cases.
        // A single percent sign at the very end of the format is treated as a directive and ends
        // the match below for lack of a letter.
        if (c != '%' || (f + 1 < fmt.size() && fmt[f + 1] == '%')) {
            if (c == '%')
                ++f;  // "%%" matches one percent sign
            if (pos >= in.size() || in[pos] != fmt[f])
                return r;
            ++pos;
            ++f;
            continue;
        }
        ++f;
        bool skip = false;
        if (f < fmt.size() && fmt[f] == '*') {
            skip = true;
            ++f;
        }
        // Zero stands for no width given, which the readers below take as no limit.
        std::size_t width = 0;
        while (f < fmt.size() && fmt[f] >= '0' && fmt[f] <= '9')
            width = width * 10 + (fmt[f++] - '0');
        if (f >= fmt.size())
            return r;
        const char conv = fmt[f++];
        if (conv == 'd' || conv == 'X' || conv == 'x') {
            // Blanks are skipped before the width starts to count: "%2d" on "  123" reads 12 and
            // leaves the 3 for the next directive.
            while (pos < in.size() && isSpace(in[pos]))
                ++pos;
            int value = 0;
            if (!readNumber(in, pos, width, conv == 'd' ? 10 : 16, value))
                return r;
            if (!skip)
                assign(std::string(), true, value);
        } else if (conv == 's') {
            while (pos < in.size() && isSpace(in[pos]))
                ++pos;
            const std::size_t start = pos;
            while (pos < in.size() && !isSpace(in[pos]) && (!width || pos - start < width))
                ++pos;
            if (pos == start)
                return r;
            if (!skip)
                assign(std::string(in.substr(start, pos - start)), false, 0);
        } else if (conv == '[') {
            bool negate = false;
            if (f < fmt.size() && fmt[f] == '^') {
                negate = true;
                ++f;
            }
            std::string set;
            // A closing bracket directly after the opening one, or after the ^, belongs to the set
            // and does not end it. A hyphen has no special meaning: "%[a-c]" matches the three
            // characters a, - and c.
            if (f < fmt.size() && fmt[f] == ']')
                set += fmt[f++];
            while (f < fmt.size() && fmt[f] != ']')
                set += fmt[f++];
            if (f >= fmt.size())
                return r;
            ++f;  // closing bracket
            const std::size_t start = pos;
            // Unlike %d and %s this directive does not skip leading blanks; they match only if the
            // set allows them.
            while (pos < in.size() && (!width || pos - start < width) &&
                   ((set.find(in[pos]) != std::string::npos) != negate))
                ++pos;
            // An empty run is a mismatch, so "%[^,]" fails on input that begins with a comma.
            if (pos == start)
                return r;
            if (!skip)
                assign(std::string(in.substr(start, pos - start)), false, 0);
        } else {
            return r;  // a directive this reader does not know ends the match
        }
    }
    r.complete = true;
    r.end = pos;
    return r;
}

int toInt(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    int value = 0;
    // Text after the number is ignored: "12abc" gives 12.
    return readNumber(text, pos, 0, 10, value) ? value : 0;
}

std::int64_t toInt64(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    // Gathered as a negative number, whose range holds the smallest value.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool clamped = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const int d = text[pos] - '0';
        // Tests before multiplying whether value * 10 - d would pass the minimum. With value at
        // -922337203685477580 a digit 8 just fits and a 9 clamps. The loop then runs on, but the
        // flag alone decides the result.
        if (value < (kMin + d) / 10)
            clamped = true;
        else
            value = value * 10 - d;
    }
    if (clamped)
        return negative ? kMin : std::numeric_limits<std::int64_t>::max();
    if (negative)
        return value;
    // The minimum has no positive counterpart, so negating it would overflow. Unsigned
    // "9223372036854775808" arrives here and gives the maximum.
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::optional<std::uint64_t> readDigits(std::string_view text, std::size_t maxDigits) {
    // Checking the length first means the sum below cannot overflow: nineteen nines are less than
    // 2^64. Leading zeros count towards the length, and a maxDigits of 0 refuses everything.
    if (text.empty() || text.size() > std::min(maxDigits, kMaxStrictDigits))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::string formatText(std::string_view fmt, const std::vector<FormatArg>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        // A percent sign that ends the format has no directive and is copied as it is.
        if (fmt[i] != '%' || i + 1 >= fmt.size()) {
            out += fmt[i];
            continue;
        }
        const char c = fmt[i + 1];
        if (c == '%') {
            out += '%';
            ++i;
        } else if (c == 's' || c == 'd') {
            ++i;
            if (next < args.size()) {
                const FormatArg& a = args[next];
                if (c == 's') {
                    out += std::holds_alternative<std::string>(a)
                               ? std::get<std::string>(a)
                               : std::to_string(std::get<int>(a));
                } else {
                    out += std::to_string(std::holds_alternative<int>(a)
                                              ? std::get<int>(a)
                                              : toInt(std::get<std::string>(a)));
                }
            }
            ++next;
        } else {
            // Only the percent sign is copied; the next round copies what follows. "%5d" therefore
            // comes out unchanged and uses up no argument.
            out += fmt[i];
        }
    }
    return out;
}

std::string_view trimView(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // A character outside the blanks was found, so the search from the end finds one as well and
    // the length is at least 1.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string trim(std::string_view text, std::string_view blanks) {
    return std::string(trimView(text, blanks));
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // Folds by range and not with std::tolower, so the locale has no influence and bytes of UTF-8
    // characters stay as they are.
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

bool endsWithNoCase(std::string_view text, std::string_view tail) {
    // The length test must come first, or the subtraction would wrap around for a tail longer than
    // the text.
    return text.size() >= tail.size() && equalsNoCase(text.substr(text.size() - tail.size()), tail);
}

std::string_view cutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // The byte at end is the first one left out, and it exists because the text is longer than
    // maxBytes. Cutting 61 C3 A9 at 2 finds A9, a continuation byte, and steps back to C3, which
    // leaves 61.
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the character that was cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    // Each further byte carries six bits under the mark 0x80, and the first byte tells the length.
    // U+20AC takes the three-byte branch and gives E2 82 AC.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would be found at every position without moving start, and the loop would
    // never end.
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos;
         start = at + from.size()) {
        out.append(text, start, at - start);
        out.append(to);
    }
    out.append(text, start);
    return out;
}

std::tm localTm(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace fax::text
