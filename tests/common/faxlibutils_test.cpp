/*
 * Pins down how two line parsers and a dial string check in CFaxLibUtils treat their input. Each
 * parser has its own table of rows, and both tables run through one helper that takes the parser
 * as a function pointer. A change in how blanks, quotes, escapes or comments are read shows up as
 * a failing row with a name.
 */
#include "common/faxlibutils.h"

#include <gtest/gtest.h>

namespace {

// Where ok is false, key and value are not looked at, because check then expects both outputs
// unchanged.
struct ParseRow {
    const char* name;
    std::string line;
    char separator;
    bool ok;
    std::string key;
    std::string value;
};

void PrintTo(const ParseRow& row, std::ostream* os) {
    *os << row.name;
}

void check(const ParseRow& row,
           bool (*parse)(const std::string&, std::string&, std::string&, char)) {
    // Both outputs start with a marker that no row expects, so a parser that clears or half fills
    // them before returning false is caught too.
    std::string key = "untouched", value = "untouched";
    EXPECT_EQ(parse(row.line, key, value, row.separator), row.ok);
    EXPECT_EQ(key, row.ok ? row.key : "untouched");
    EXPECT_EQ(value, row.ok ? row.value : "untouched");
}

class ParseConfig : public ::testing::TestWithParam<ParseRow> {};
TEST_P(ParseConfig, Line) {
    check(GetParam(), &CFaxLibUtils::parseConfig);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseConfig,
    ::testing::Values(
        ParseRow{"plain", "ModemType: Class2", ':', true, "ModemType", "Class2"},
        ParseRow{"blanksBeforeSeparatorKept", "  Key  :\tvalue", ':', true, "Key  ", "value"},
        ParseRow{"commentLine", "   # Key: value", ':', false, "", ""},
        ParseRow{"blankLine", " \t ", ':', false, "", ""},
        ParseRow{"emptyLine", "", ':', false, "", ""},
        ParseRow{"noSeparator", "Key value", ':', false, "", ""},
        ParseRow{"inlineComment", "Key: value # more words", ':', true, "Key", "value"},
        ParseRow{"commentRightAfterValue", "Key: value#c", ':', true, "Key", "value"},
        ParseRow{"emptyValue", "Key:", ':', true, "Key", ""},
        ParseRow{"quotedKeepsBlanksAndHash", "Key: \"a b # c\" tail", ':', true, "Key", "a b # c"},
        ParseRow{"escapedQuote", "Key: \"say \\\"hi\\\"\"", ':', true, "Key", "say \"hi\""},
        ParseRow{"escapes", "K=\"\\n\\t\\r\\b\\f\\v\\\\\\q\"", '=', true, "K", "\n\t\r\b\f\v\\q"},
        ParseRow{"octal", "K=\"\\101\\60x\\1234\"", '=', true, "K", "A0xS4"},
        ParseRow{"digitsEightAndNine", "K=\"\\19\"", '=', true, "K", "\x11"},
        ParseRow{"unterminatedQuote", "Key: \"open", ':', false, "", ""},
        ParseRow{"backslashAtEnd", "Key: \"open\\", ':', false, "", ""},
        ParseRow{"separatorInValue", "Url: http://x", ':', true, "Url", "http://x"},
        ParseRow{"chineseValue", "Name=传真", '=', true, "Name", "传真"},
        ParseRow{"cutAt2047", "K=" + std::string(3000, 'v'), '=', true, "K",
                 std::string(2045, 'v')},
        ParseRow{"quoteClosedOnlyAfterCut", "K=\"" + std::string(2100, 'v') + "\"", '=', false, "",
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

class ParseJobParam : public ::testing::TestWithParam<ParseRow> {};
TEST_P(ParseJobParam, Line) {
    check(GetParam(), &CFaxLibUtils::parseJobParam);
}

// Unlike in parseConfig, a bare value here keeps # and what follows it, and it ends at a line
// feed.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseJobParam,
    ::testing::Values(ParseRow{"bareValueKeepsBlanksAndHash", "Key: value # more words", ':', true,
                               "Key", "value # more words"},
                      ParseRow{"stopsAtLineFeed", "Key: a b\nnext", ':', true, "Key", "a b"},
                      ParseRow{"quoted", "Key: \"a\\tb\" rest", ':', true, "Key", "a\tb"},
                      ParseRow{"commentLine", "# x: y", ':', false, "", ""},
                      ParseRow{"noSeparator", "213 nothing here", ':', false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsDialString, Table) {
    struct Row {
        const char* number;
        const char* extra;
        bool ok;
    };
    // Digits and blanks pass without being listed in extra, even blanks alone, but the empty
    // string does not.
    const Row rows[] = {
        {"010-8888 1234", "-", true}, {"+86 10 8888", "-", false}, {"", "-", false},
        {"12345", "", true},          {"12,34", "-", false},       {"12,34", ",-", true},
        {"123传真", "-", false},      {" \t", "", true},           {"9w123", "w", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(CFaxLibUtils::isDialString(row.number, row.extra), row.ok);
    }
}

}  // namespace
