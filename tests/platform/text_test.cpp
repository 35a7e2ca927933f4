// The text helpers: the bounded reader must give what the C library's sscanf gives on well-formed
// server texts and never write more than its field bound on hostile ones; trimming, folding,
// cutting and number reading must match the C library where they follow its rules.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

using namespace fax::text;

namespace {

struct TextCase {
    const char* name;
    const char* format;
    const char* input;
};

// Eight stored fields. The leading %*[^[] skips the text before the first bracket without storing
// it and needs at least one character there. Each %[^]] reads up to the closing bracket, and a
// blank in the format matches any run of blanks, also none.
const char* const kGreeting =
    "%*[^[][%[^]]] model [%[^]]] srvver [%[^]]] cliver [%[^]]] clitftp [%[^]]] srvtype "
    "[%[^]]] authtype [%[^]]] srvinfo [%[^]]]";

// The odd rows show where matching stops. A greeting that starts with its bracket gives 0 fields,
// as the skipped part would be empty. "x [A]model[B]   srvver\t[C]" gives 3, because blanks are
// optional. Empty parentheses give 1, since a bracket set must match at least one character.
const TextCase kTextCases[] = {
    {"FullGreeting", kGreeting,
     "220 fax [00AABBCCDDEE] model [0102030001] srvver [10401] cliver [30000] clitftp "
     "[1.6.0.0-a-b] srvtype [x] authtype [ldap] srvinfo [main office]"},
    {"GreetingWithoutInfo", kGreeting,
     "220 fax [MAC] model [01] srvver [10300] cliver [1] clitftp [c] srvtype [c] authtype [c]"},
    {"GreetingMacOnly", kGreeting, "220 server [00AABBCCDDEE] ready"},
    {"GreetingStartsWithBracket", kGreeting, "[00AA] model [01]"},
    {"GreetingBlanksAroundWords", kGreeting, "x [A]model[B]   srvver\t[C]"},
    {"LoginRights", "%*[^[][%[^]]", "230 User logged in [,1-30,1-31,]."},
    {"LoginNoBracket", "%*[^[][%[^]]", "230 User logged in."},
    {"Compatibility", "%[^:]:%[^:]:%s", "0102030001:10401:30100"},
    {"CompatibilityTwoParts", "%[^:]:%[^:]:%s", "0102030001:10401"},
    {"UpgradeOffer", "%[^-]-%[^-]-%s", "1.6.0.0-setup.exe-notes"},
    {"Scheduler", "Orvex scheduler on %[^:]: ", "Orvex scheduler on fax.local: Running"},
    {"ModemLine", "Modem %s (%[^)]): ", "Modem ttyM0 (+86 10 1234): Running and idle"},
    {"ModemEmptyParens", "Modem %s (%[^)]): ", "Modem ttyM0 (): Running"},
    {"DeviceNumber", "ttyx%s", "ttyx12"},
};

class ScanMatchesLibc : public ::testing::TestWithParam<TextCase> {};

TEST_P(ScanMatchesLibc, TextFields) {
    const TextCase& c = GetParam();
    // One buffer for each of the eight fields of the longest format. The conversions carry no
    // width, so a new row's text must stay shorter than 512 bytes.
    char buf[8][512] = {};
    // The formats are fixed literals of this table, never input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int expected = std::sscanf(c.input, c.format, buf[0], buf[1], buf[2], buf[3], buf[4],
                                     buf[5], buf[6], buf[7]);
#pragma GCC diagnostic pop
    std::string got[8];
    const ScanResult r =
        scanText(c.input, c.format,
                 {&got[0], &got[1], &got[2], &got[3], &got[4], &got[5], &got[6], &got[7]});
    // sscanf returns EOF, a negative number, when the text ends before the first conversion. The
    // reader has no such result and counts 0, so the two are brought together here.
    EXPECT_EQ(r.count, expected < 0 ? 0 : expected);
    for (int i = 0; i < r.count; ++i)
        EXPECT_EQ(got[i], buf[i]) << "field " << i;
}

INSTANTIATE_TEST_SUITE_P(Texts, ScanMatchesLibc, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    const char* format;
    const char* input;
};

// A width counts the sign too. "%1d%d" on "-5" spends its one character on the minus and reads
// nothing, while "%2d%d" on "-57" gives -5 and 7. "%02X%02X%02X%04X" on "0102030001" gives 1, 2,
// 3, 1, and "2024030709" fills four of its six fields.
const NumberCase kNumberCases[] = {
    {"ModelText", "%02X%02X%02X%04X", "0102030001"},
    {"ModelTextLowerCase", "%02X%02X%02X%04X", "0a0b0c7fff"},
    {"ModelTextShort", "%02X%02X%02X%04X", "0102"},
    {"DiskUsage", "Orvex disk usage : %d/%d(%d%%)", "Orvex disk usage : 1024/65536(2%)"},
    {"DiskUsageNoBlanks", "Orvex disk usage : %d/%d(%d%%)", "Orvex disk usage:5/10(50%)"},
    {"VersionParts", "%2d%2d%2d", "010401"},
    {"DottedVersion", "%d.%d.%d.%d", "1.5.9.9"},
    {"DottedVersionShort", "%d.%d.%d.%d", "2.0"},
    {"SignedVersion", "%d.%d.%d.%d", "-1.+2.3.4"},
    {"StampWithWidths", "%4d.%2d.%2d %2d:%2d:%2d", "2024.03.07 09:05:01"},
    {"StampRunTogether", "%4d%2d%2d%2d%2d%2d", "20240307090501"},
    {"StampCutShort", "%4d%2d%2d%2d%2d%2d", "2024030709"},
    {"SignInOneDigitWidth", "%1d%d", "-5"},
    {"SignInTwoDigitWidth", "%2d%d", "-57"},
    {"NumberPastInt", "%d.%d", "99999999999.-99999999999"},
    {"LogDate", "%d.%d.%d %d:%d:%d", "2024.3.7  9:05:01 extra"},
};

class NumberScanMatchesLibc : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberScanMatchesLibc, NumberFields) {
    const NumberCase& c = GetParam();
    // -7 is the value of no field in the table, so a field that was counted but not stored shows
    // up as a difference.
    int want[6] = {-7, -7, -7, -7, -7, -7};
    int got[6] = {-7, -7, -7, -7, -7, -7};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int expected =
        std::sscanf(c.input, c.format, &want[0], &want[1], &want[2], &want[3], &want[4], &want[5]);
#pragma GCC diagnostic pop
    const ScanResult r =
        scanText(c.input, c.format, {&got[0], &got[1], &got[2], &got[3], &got[4], &got[5]});
    EXPECT_EQ(r.count, expected < 0 ? 0 : expected);
    // The C library's overflow gives an unspecified value; this reader clamps.
    const bool overflow = std::string_view(c.name) == "NumberPastInt";
    // Fields past the count are not compared, and the overflowing row is left to the fixed values
    // below.
    for (int i = 0; i < r.count && !overflow; ++i)
        EXPECT_EQ(got[i], want[i]) << "field " << i;
    if (overflow) {
        // Both numbers are beyond int on either side, and the dot between them must still be found
        // after the first was clamped.
        EXPECT_EQ(got[0], INT_MAX);
        EXPECT_EQ(got[1], INT_MIN);
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberScanMatchesLibc, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScanText, LongFieldIsBoundedAndMatchingGoesOn) {
    // Far more than one field may hold. The surplus has to be read and dropped up to the bracket.
    // If the reader stopped at its bound, " model [" would not match and the count would be 1.
    const std::string mac(100000, 'A');
    std::string got[2];
    const ScanResult r =
        scanText("x [" + mac + "] model [M]", "%*[^[][%[^]]] model [%[^]]]", {&got[0], &got[1]});
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(got[0].size(), kMaxScanField);
    EXPECT_EQ(got[1], "M");
}

TEST(FormatText, FillsTextAndNumbersWithoutTrustingTheFormat) {
    EXPECT_EQ(formatText("%s-%d-%%", {std::string("a"), 5}), "a-5-%");
    // Missing arguments are empty and unknown directives stay as they are.
    EXPECT_EQ(formatText("%s %d %n %x", {}), "  %n %x");
    // Text given for %d is read as a number up to its first other character.
    EXPECT_EQ(formatText("%d", {std::string("12abc")}), "12");
}

TEST(TrimText, BlankSetIsTheCallersChoice) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view blanks;
        const char* expected;
    };
    // The form feed is no line blank but belongs to kSpaces, so the same character stays in one
    // row and goes in the next. In the cell row the outer \r and \n are not in the set and stop
    // the trimming at once, which also keeps the blanks behind them.
    const Case cases[] = {
        {"line blanks", " \t\r\nab c\r\n", kLineBlanks, "ab c"},
        {"line blanks keep form feed", "\fab\v", kLineBlanks, "\fab\v"},
        {"C spaces", "\v\f ab \f", kSpaces, "ab"},
        {"cell blanks keep line ends", "\r ab \n", " \t\v\f", "\r ab \n"},
        {"only blanks", " \t\r\n", kLineBlanks, ""},
        {"empty", "", kLineBlanks, ""},
        {"UTF-8 untouched", " \xe4\xbd\xa0 ", kLineBlanks, "\xe4\xbd\xa0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim(c.text, c.blanks), c.expected);
    }
    // Without a second argument the set holds at least tab, blank and line feed.
    EXPECT_EQ(trim("\t x \n"), "x");
}

// What is put in is never searched again, so a replacement holding the pattern ends; an empty
// pattern would match everywhere and changes nothing.
TEST(ReplaceAll, ReplacesLeftToRightOnce) {
    struct Case {
        const char* name;
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    // In "aaaa" the pattern "aa" matches at 0 and then at 2, not at 1, so the result is "bb". The
    // search goes on behind the matched text.
    const Case cases[] = {
        {"every occurrence", "(555) 12(3)", "(", "", "555) 123)"},
        {"replacement holds the pattern", "fax1.tif", "fax", "faxfax", "faxfax1.tif"},
        {"overlapping matches left to right", "aaaa", "aa", "b", "bb"},
        {"empty pattern", "recvq/fax1.tif", "", "x", "recvq/fax1.tif"},
        {"removal to empty", "memo:", "memo:", "", ""},
        {"no match", "abc", "d", "e", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fax::text::replaceAll(c.text, c.from, c.to), c.expected);
    }
}

TEST(EqualsNoCase, FoldsAsciiLettersOnly) {
    EXPECT_TRUE(equalsNoCase("DOCUMENT", "document"));
    EXPECT_TRUE(equalsNoCase("", ""));
    EXPECT_FALSE(equalsNoCase("tiff", "tif"));
    EXPECT_FALSE(equalsNoCase("[", "{"));  // differ by the case bit, but are not letters
    EXPECT_FALSE(equalsNoCase("\xc3\x84", "\xc3\xa4"));  // no folding beyond ASCII
    EXPECT_TRUE(equalsNoCase("N\xc3\xa4", "n\xc3\xa4"));
    EXPECT_TRUE(endsWithNoCase("PAGE.TIF", ".tif"));
    // An empty tail fits any text.
    EXPECT_TRUE(endsWithNoCase("x", ""));
    EXPECT_FALSE(endsWithNoCase("tif", ".tif"));  // shorter than its tail
    EXPECT_FALSE(endsWithNoCase("page.tiff", ".tif"));
}

TEST(CutUtf8, NeverEndsInsideACharacter) {
    const std::string text = "ab\xe4\xbd\xa0\xf0\x9f\x98\x80z";  // 2 + 3 + 4 + 1 bytes
    // The index is the limit in bytes. Characters end at 1, 2, 5, 9 and 10, so a limit of 4 falls
    // inside the three-byte character and goes back to 2, 8 goes back to 5, and 11 is past the end
    // and gives the whole 10 bytes.
    const std::size_t expected[] = {0, 1, 2, 2, 2, 5, 5, 5, 5, 9, 10, 10};
    for (std::size_t max = 0; max < std::size(expected); ++max) {
        SCOPED_TRACE(max);
        const std::string_view cut = cutUtf8(text, max);
        EXPECT_EQ(cut.size(), expected[max]);
        // The result is a view into the given text and not a copy, so it is valid only as long as
        // that text.
        EXPECT_EQ(cut.data(), text.data());
    }
}

TEST(AppendUtf8, EncodesEachLengthAndReplacesWhatUtf8CannotHold) {
    // The rows sit on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800, and
    // 0xFFFF as the last three-byte value. The surrogates are tried at the first and last of their
    // range. What cannot be encoded becomes U+FFFD.
    const struct {
        char32_t cp;
        std::string_view utf8;
    } cases[] = {
        {U'A', "A"},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0x4F60, "\xe4\xbd\xa0"},
        {0xFFFF, "\xef\xbf\xbf"},
        {0x1F600, "\xf0\x9f\x98\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
        {0xD800, "\xef\xbf\xbd"},  // lone surrogates
        {0xDFFF, "\xef\xbf\xbd"},
        {0x110000, "\xef\xbf\xbd"},  // beyond Unicode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.cp));
        // Starts with a character, to show that the function appends and does not overwrite.
        std::string out = "x";
        appendUtf8(out, c.cp);
        EXPECT_EQ(out, "x" + std::string(c.utf8));
    }
}

TEST(ToInt, FollowsAtoiAndClamps) {
    const char* const inputs[] = {"42", "  -17xyz", "+8",   "\t\n 5",     "abc",
                                  "",   "-",        "0x1F", "2147483647", "-2147483648"};
    for (const char* in : inputs) {
        SCOPED_TRACE(in);
        // atoi is undefined for values outside int, so the table stays within its range and the
        // clamping is checked against constants below. "0x1F" gives 0, as reading stops at the x.
        EXPECT_EQ(toInt(in), std::atoi(in));
    }
    EXPECT_EQ(toInt("2147483648"), INT_MAX);
    EXPECT_EQ(toInt("-99999999999999999999999"), INT_MIN);
    EXPECT_EQ(toInt(std::string_view("12345", 2)), 12);  // the view's end is the text's end
}

TEST(ToInt64, FollowsStrtollAndClamps) {
    const char* const inputs[] = {"1700000000123",
                                  "  -17xyz",
                                  "+8",
                                  "abc",
                                  "",
                                  "-",
                                  "9223372036854775807",
                                  "9223372036854775808",
                                  "-9223372036854775808",
                                  "-9223372036854775809",
                                  "99999999999999999999x",
                                  "-99999999999999999999"};
    for (const char* in : inputs) {
        SCOPED_TRACE(in);
        // Unlike atoi, strtoll has a defined result on overflow: it returns the nearest limit. So
        // the rows past either end can be compared directly, for example 9223372036854775808 with
        // the largest value.
        EXPECT_EQ(toInt64(in), std::strtoll(in, nullptr, 10));
    }
    EXPECT_EQ(toInt64(std::string_view("12345", 2)), 12);
}

TEST(ReadDigits, DigitsAloneWithinTheirBound) {
    struct Case {
        std::string_view text;
        std::size_t maxDigits;
        // An optional, because 0 is a valid result and must differ from a refusal.
        std::optional<std::uint64_t> expected;
    };
    // The bound counts digits and not value: "007" uses three of six, and "1000000" is refused for
    // its seventh. Nineteen nines still fit in 64 unsigned bits, so with the cap no accepted text
    // can overflow. The 20-digit row would fit by its value but is over the cap.
    const Case cases[] = {
        {"0", 6, 0},
        {"007", 6, 7},
        {"999999", 6, 999999},
        {"1000000", 6, std::nullopt},
        {"", 6, std::nullopt},
        {"+1", 6, std::nullopt},
        {"-0", 6, std::nullopt},
        {" 1", 6, std::nullopt},
        {"1\n", 6, std::nullopt},
        {"12a", 6, std::nullopt},
        {"1.5", 6, std::nullopt},
        {"\xef\xbc\x91", 6, std::nullopt},           // a full-width digit is not a digit here
        {"18446744073709551615", 25, std::nullopt},  // the bound is capped at 19 digits
        {"9999999999999999999", 25, 9999999999999999999ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " max " + std::to_string(c.maxDigits));
        EXPECT_EQ(readDigits(c.text, c.maxDigits), c.expected);
    }
}

}  // namespace
