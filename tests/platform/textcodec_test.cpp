/*
 * Checks the conversion between UTF-8 and the GBK and Big5 code pages, on whole text and on
 * damaged text. Two tables drive those tests: one row type is converted both ways, the other in
 * the single direction it names. Further tests cut GBK text at a byte limit and derive the code
 * page from the locale variables. The locale test changes the environment of the process and puts
 * LC_ALL and LANG back at its end. The last test converts in several threads at once and collects
 * their failures in a shared vector.
 */
#include "platform/textcodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using fax::platform::CodePage;
using fax::platform::codePageToUtf8;
using fax::platform::utf8ToCodePage;

namespace {

struct RoundTrip {
    const char* name;
    CodePage page;
    std::string utf8;
    std::string bytes;
};

// GoogleTest finds this overload through the argument's type and prints the row's name in its
// messages instead of the bytes of the struct.
void PrintTo(const RoundTrip& row, std::ostream* os) {
    *os << row.name;
}

class TextCodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TextCodecRoundTrip, BothDirections) {
    const RoundTrip& row = GetParam();
    EXPECT_EQ(utf8ToCodePage(row.utf8, row.page), row.bytes);
    EXPECT_EQ(codePageToUtf8(row.bytes, row.page), row.utf8);
}

// Some literals are split because a hex escape takes in every hex digit that follows, so "\xC4a"
// would be one escape. In the traditional row the last byte, 0x75, is also the letter u, so bytes
// must be read in pairs. The long row puts a two-byte character behind 3000 others, to try a long
// output.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextCodecRoundTrip,
    ::testing::Values(RoundTrip{"ascii", CodePage::Gbk, "Fax 123", "Fax 123"},
                      RoundTrip{"empty", CodePage::Big5, "", ""},
                      RoundTrip{"gbk", CodePage::Gbk, "中文a",
                                "\xD6\xD0\xCE\xC4"
                                "a"},
                      RoundTrip{"gbkOnlyCharacter", CodePage::Gbk, "传真", "\xB4\xAB\xD5\xE6"},
                      RoundTrip{"big5", CodePage::Big5, "中文a",
                                "\xA4\xA4\xA4\xE5"
                                "a"},
                      RoundTrip{"traditional", CodePage::Big5, "傳真", "\xB6\xC7\xAF\x75"},
                      RoundTrip{"long", CodePage::Gbk, std::string(3000, 'x') + "中",
                                std::string(3000, 'x') + "\xD6\xD0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Damaged {
    const char* name;
    CodePage page;
    // True: UTF-8 to the code page. False: the other way.
    bool toCodePage;
    std::string input;
    std::string expected;
};

void PrintTo(const Damaged& row, std::ostream* os) {
    *os << row.name;
}

class TextCodecDamaged : public ::testing::TestWithParam<Damaged> {};

TEST_P(TextCodecDamaged, ReplacedNeverDropped) {
    const Damaged& row = GetParam();
    const std::string out =
        row.toCodePage ? utf8ToCodePage(row.input, row.page) : codePageToUtf8(row.input, row.page);
    EXPECT_EQ(out, row.expected);
}

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

INSTANTIATE_TEST_SUITE_P(
    Inputs, TextCodecDamaged,
    ::testing::Values(Damaged{"unmappableCharacter", CodePage::Gbk, true,
                              "a\xF0\x9F\x98\x80"
                              "b",
                              "a?b"},
                      Damaged{"simplifiedOnlyInBig5", CodePage::Big5, true, "传x", "?x"},
                      Damaged{"strayContinuationByte", CodePage::Gbk, true, "a\x80中",
                              "a?\xD6\xD0"},
                      Damaged{"truncatedSequence", CodePage::Gbk, true, "中\xE6\x96", "\xD6\xD0??"},
                      Damaged{"overlongEncoding", CodePage::Gbk, true, "\xC0\xAF", "??"},
                      Damaged{"invalidByte", CodePage::Gbk, false,
                              "a\xFF"
                              "b",
                              "a" + kBad + "b"},
                      Damaged{"loneLeadAtEnd", CodePage::Gbk, false, "\xD6\xD0\xD6", "中" + kBad},
                      Damaged{"big5LeadBeforeAscii", CodePage::Big5, false,
                              "\xA4\x0A"
                              "x",
                              kBad + "\nx"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextCodec, CutGbkKeepsCharactersWhole) {
    // Six bytes, with characters ending at 1, 3, 4 and 6. A limit of 2 therefore gives one byte,
    // and a limit of 5 gives four.
    const std::string text =
        "a\xD6\xD0"
        "b\xCE\xC4";  // a中b文
    struct Row {
        size_t max;
        std::string expected;
    };
    for (const Row& row : {Row{0, ""}, Row{1, "a"}, Row{2, "a"}, Row{3, "a\xD6\xD0"},
                           Row{4,
                               "a\xD6\xD0"
                               "b"},
                           Row{5,
                               "a\xD6\xD0"
                               "b"},
                           Row{6, text}, Row{100, text}}) {
        SCOPED_TRACE(row.max);
        EXPECT_EQ(fax::platform::cutGbk(text, row.max), row.expected);
    }
    // A lead byte without its second byte counts as one byte.
    EXPECT_EQ(fax::platform::cutGbk("ab\xD6", 3), "ab\xD6");
}

TEST(TextCodec, SystemCodePageFollowsTheLocale) {
    struct Row {
        const char* lcAll;
        const char* lang;
        CodePage expected;
    };
    const char* saved[2] = {std::getenv("LC_ALL"), std::getenv("LANG")};
    // Copied at once, because setenv() below may invalidate the pointers from getenv(). Later they
    // only tell whether the variable was set.
    const std::string keep[2] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : ""};
    // A filled LC_ALL wins over LANG, so "C.UTF-8" with "zh_TW" gives GBK. An empty one counts as
    // not set and leaves the choice to LANG. With neither, GBK is the default.
    for (const Row& row :
         {Row{"", "zh_TW.UTF-8", CodePage::Big5}, Row{"", "zh_HK", CodePage::Big5},
          Row{"", "zh_CN.UTF-8", CodePage::Gbk}, Row{"C.UTF-8", "zh_TW", CodePage::Gbk},
          Row{"zh_HK.UTF-8", "C", CodePage::Big5}, Row{"", "", CodePage::Gbk}}) {
        SCOPED_TRACE(std::string(row.lcAll) + "/" + row.lang);
        setenv("LC_ALL", row.lcAll, 1);
        // By the usual locale rules LC_CTYPE comes between the other two, so a value from outside
        // could decide the rows with an empty LC_ALL.
        unsetenv("LC_CTYPE");
        setenv("LANG", row.lang, 1);
        EXPECT_EQ(fax::platform::systemCodePage(), row.expected);
    }
    for (int i = 0; i < 2; ++i) {
        const char* name = i ? "LANG" : "LC_ALL";
        // A variable that was not set before is removed again, not left behind as empty.
        if (saved[i])
            setenv(name, keep[i].c_str(), 1);
        else
            unsetenv(name);
    }
}

TEST(TextCodec, ThreadsConvertAtTheSameTime) {
    std::vector<std::thread> threads;
    // Sized before the threads start. Each thread counts in its own element, so no lock is needed,
    // and the counts are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 500; ++i) {
                // The text changes with each round, so a result mixed up with another conversion
                // would mostly differ from it.
                const std::string s = "传真" + std::to_string(i);
                if (codePageToUtf8(utf8ToCodePage(s, CodePage::Gbk), CodePage::Gbk) != s)
                    ++failures[t];
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
