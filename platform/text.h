#pragma once
// Text helpers for every deliverable: trimming, ASCII case-insensitive comparison, cutting UTF-8
// at a character boundary, reading numbers by the C library's rules without overflow or strictly
// as digits alone, a bounded reader with the C library's scanf rules, and the filler of resource
// formats.
//
// All functions are pure: they take views, return new strings (or views into their input, as
// said) and keep no state, so any thread may call them. None of them throws except on memory
// exhaustion; bad input gives the documented fallback (0, an empty field, a shorter match).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fax::text {

// Space, tab, CR and LF: the blanks of lines, records and server replies.
inline constexpr std::string_view kLineBlanks = " \t\r\n";
// The C library's white space in the C locale (adds vertical tab and form feed).
inline constexpr std::string_view kSpaces = " \t\n\v\f\r";

// `text` without the characters of `blanks` at either end.
std::string trim(std::string_view text, std::string_view blanks = kLineBlanks);
// The same as a view into `text`.
std::string_view trimView(std::string_view text, std::string_view blanks = kLineBlanks);

// Equal when the lengths match and the bytes match with ASCII letters folded; other bytes (UTF-8
// included) compare as they are.
bool equalsNoCase(std::string_view a, std::string_view b);
// Whether text ends with tail, compared as equalsNoCase does.
bool endsWithNoCase(std::string_view text, std::string_view tail);

// The longest prefix of at most maxBytes bytes that does not end inside a UTF-8 character. The
// result is a view into `text`.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes);

// Appends the UTF-8 form of code point cp. A surrogate or a value beyond U+10FFFF, which UTF-8
// cannot hold, appends U+FFFD instead.
void appendUtf8(std::string& out, char32_t cp);

// The C library's atoi: leading white space, an optional sign, decimal digits; 0 without a
// number. Values beyond int are clamped to INT_MIN or INT_MAX instead of overflowing.
int toInt(std::string_view text);

// The C library's strtoll in base 10: as toInt, for 64-bit values (times, sizes); values beyond
// them are clamped to the smallest or largest 64-bit value.
std::int64_t toInt64(std::string_view text);

// The strict reader for numbers that must be digits alone (sizes in a header, ids, indexes): the
// value of 1 to maxDigits decimal digits; no value for an empty text, a sign, a blank or any
// other character, or more digits. maxDigits is capped at 19, so the value always fits.
inline constexpr std::size_t kMaxStrictDigits = 19;
std::optional<std::uint64_t> readDigits(std::string_view text, std::size_t maxDigits);

// The bounded scanf-rule reader. It follows the C library's rules for the directives it knows --
// white space, literal characters, %%, %d, %x/%X (32 bits, as unsigned), %s, %[set] and %[^set],
// each with an optional width and "*" to skip -- and ends the match at any other directive.
// Numbers are clamped like toInt. A text field keeps at most kMaxScanField bytes, whatever the
// input, while matching goes on over the whole field.
inline constexpr std::size_t kMaxScanField = 4096;

// Where the next field goes: a text or a number. A number read into a text target is written in
// decimal; a text read into a number target is read with toInt. A null target takes nothing but
// still counts.
using ScanTarget = std::variant<std::string*, int*>;

struct ScanResult {
    int count = 0;          // fields assigned before the first mismatch, as scanf counts them
    std::size_t end = 0;    // input consumed when the whole format matched
    bool complete = false;  // the whole format matched
};

ScanResult scanText(std::string_view input, std::string_view format,
                    const std::vector<ScanTarget>& targets);

// Every occurrence of `from` in `text` replaced by `to`, left to right; what was put in is not
// searched again. An empty `from` changes nothing.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// A local date and time as std::mktime takes it: the year in full, the month from 1; daylight
// saving is left to mktime to find. The fields are not checked: mktime normalises them.
std::tm localTm(int year, int month, int day, int hour, int minute, int second);

// Fills a resource format: %s takes the next argument as text, %d as a number (a text argument
// is read with toInt), %% is a percent sign; any other character, or directive, is copied as it
// stands. Arguments are never scanned again, and missing ones give empty fields.
using FormatArg = std::variant<std::string, int>;
std::string formatText(std::string_view format, const std::vector<FormatArg>& args);

}  // namespace fax::text
