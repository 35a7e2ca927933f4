#pragma once
// Parsers for single lines of configuration files and job-parameter replies, and the dial
// string test.

#include <string>

#include "common/faxapputils.h"

class CFaxLibUtils : public CFaxAppUtils {
public:
    ~CFaxLibUtils() override;

    // True when the number is not empty and holds only decimal digits, white space and the
    // extra characters.
    static bool isDialString(const std::string& number, const std::string& extra);

    // "key<separator>value" with an optional "# comment"; a value in double quotes keeps blanks
    // and "#" and has its C escapes resolved, a bare value ends at white space or "#". False
    // for blank and comment lines, a missing separator or an unterminated quote (key and value
    // are then untouched). Lines are taken up to 2047 characters.
    static bool parseConfig(const std::string& line, std::string& key, std::string& value,
                            char separator);
    // Same, but a bare value runs to the end of the line (or the first line feed).
    static bool parseJobParam(const std::string& line, std::string& key, std::string& value,
                              char separator);
};
