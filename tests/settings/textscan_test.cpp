// The bounded reader must give what the C library's sscanf gives on well-formed server texts,
// and must never write more than its field bound on hostile ones.
#include "settings/textscan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace fax::settings;

namespace {

struct TextCase {
    const char* name;
    const char* format;
    const char* input;
};

// The leading skip needs at least one character before the first bracket, so a greeting that
// starts with "[" fills no field. A full greeting fills eight.
const char* const kGreeting =
    "%*[^[][%[^]]] model [%[^]]] srvver [%[^]]] cliver [%[^]]] clitftp [%[^]]] srvtype "
    "[%[^]]] authtype [%[^]]] srvinfo [%[^]]]";

// Several rows stop early on purpose. In ModemEmptyParens the set needs at least one character
// before ")", so just the device name is stored and the count is 1.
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
    // sscanf has no width limit in these formats, so each field in the table must stay below 512
    // characters. Formats with fewer fields ignore the surplus buffers.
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
    // sscanf returns a negative value when the input ends before the first conversion, where
    // scanText reports 0.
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

// Widths split digits without separators, so 010401 gives 1, 4, 1. A blank in the format also
// matches no blank at all, which lets "usage:5" fit "usage : %d".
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
};

class NumberScanMatchesLibc : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberScanMatchesLibc, NumberFields) {
    const NumberCase& c = GetParam();
    // Both sides start at -7 so that all four values can be compared: a field that was not reached
    // must be left untouched, as for 0102, which fills two.
    int want[4] = {-7, -7, -7, -7};
    int got[4] = {-7, -7, -7, -7};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int expected = std::sscanf(c.input, c.format, &want[0], &want[1], &want[2], &want[3]);
#pragma GCC diagnostic pop
    const ScanResult r = scanText(c.input, c.format, {&got[0], &got[1], &got[2], &got[3]});
    EXPECT_EQ(r.count, expected < 0 ? 0 : expected);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got[i], want[i]) << "field " << i;
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberScanMatchesLibc, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The surplus of the 100000 characters must be consumed though it is not stored. Otherwise the
// literal "] model [" would meet an A and the count would stop at 1.
TEST(ScanText, LongFieldIsBoundedAndMatchingGoesOn) {
    const std::string mac(100000, 'A');
    std::string got[2];
    const ScanResult r =
        scanText("x [" + mac + "] model [M]", "%*[^[][%[^]]] model [%[^]]]", {&got[0], &got[1]});
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(got[0].size(), kMaxField);
    EXPECT_EQ(got[1], "M");
}

TEST(FormatText, FillsTextAndNumbersWithoutTrustingTheFormat) {
    // Text and number arguments are taken in order, and "%%" uses none.
    EXPECT_EQ(formatText("%s-%d-%%", {std::string("a"), 5}), "a-5-%");
    // Missing arguments are empty and unknown directives stay as they are.
    EXPECT_EQ(formatText("%s %d %n %x", {}), "  %n %x");
    // A text given for %d counts with its leading digits, so 12abc prints 12.
    EXPECT_EQ(formatText("%d", {std::string("12abc")}), "12");
}

}  // namespace
