#pragma once
// Bounded readers and writers for the texts a server sends and for resource formats: the
// reader follows the C library's scanf rules for the directives it knows (blanks, literal
// characters, %s, %d, %X with widths, %[...] and %[^...], "*" to skip, %%) but never writes
// past a field: every text field keeps at most kMaxField bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fax::settings {

inline constexpr std::size_t kMaxField = 4096;

using ScanTarget = std::variant<std::string*, int*>;

struct ScanResult {
    int count = 0;          // fields assigned, as scanf counts them
    std::size_t end = 0;    // input consumed when the whole format matched
    bool complete = false;  // the whole format matched
};

ScanResult scanText(std::string_view input, std::string_view format,
                    const std::vector<ScanTarget>& targets);

// C library's atoi on a text: leading blanks, a sign, digits; 0 without a number; clamped.
int toInt(std::string_view text);

// Fills a resource format: %s takes the next argument as text, %d as a number (a text argument
// reads as a number), %% is a percent sign; anything else is copied as it stands, and missing
// arguments are empty.
using FormatArg = std::variant<std::string, int>;
std::string formatText(std::string_view format, const std::vector<FormatArg>& args);

std::string trim(std::string_view text);

}  // namespace fax::settings
