/*
 * Checks how CStringsFile cuts a file into lines and which running count it returns with each. A
 * table of small files is read twice through the std::string overload with a Reset in between;
 * refills and cut lines go through the overload for a char array. A count of zero means that
 * nothing was delivered, which is what ends the read loops. The last test covers opening that
 * fails, a reader that is not open and a destination without room.
 */
#include "common/stringsfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

using fax::test::makeFile;

// A delivered text with the count returned for it; the defaulted equality lets whole vectors be
// compared at once.
struct Line {
    std::string text;
    unsigned long count;
    bool operator==(const Line&) const = default;
};

// Used by GoogleTest when a comparison fails; the quotes make blanks and empty texts visible.
std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{\"" << l.text << "\", " << l.count << "}";
}

std::vector<Line> readAll(CStringsFile& f) {
    std::vector<Line> lines;
    std::string text;
    while (const unsigned long n = f.GetNextLine(text)) {
        lines.push_back({text, n});
        // Stops after 1001 lines, so a reader that never reports the end fails the test instead of
        // hanging it.
        if (lines.size() > 1000)
            break;
    }
    // The call that reports the end must also empty the text rather than leave the last line in
    // it.
    EXPECT_TRUE(text.empty());
    return lines;
}

struct Row {
    const char* name;
    std::string content;
    int bufferSize;
    // In "one\r\ntwo\r\n\r\nthree\r\n" the empty pair takes count 3, so "three" is expected with
    // 4.
    std::vector<Line> lines;
};

// Names the row in test output instead of dumping its bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class StringsFileLines : public ::testing::TestWithParam<Row> {};

TEST_P(StringsFileLines, Delivered) {
    const Row& row = GetParam();
    CStringsFile f(row.bufferSize);
    ASSERT_TRUE(f.Open(makeFile(row.name, row.content)));
    EXPECT_EQ(readAll(f), row.lines);
    // After the end it stays at the end; Reset starts over with the same counts.
    std::string text;
    EXPECT_EQ(f.GetNextLine(text), 0u);
    f.Reset();
    EXPECT_EQ(readAll(f), row.lines);
}

// The count is the number of lines delivered plus the empty line-end pairs met between them.
INSTANTIATE_TEST_SUITE_P(
    Files, StringsFileLines,
    ::testing::Values(
        Row{"singleLineWithoutEnd", "only", 2048, {{"only", 1}}}, Row{"empty", "", 2048, {}},
        Row{"onlyLineEnds", "\r\n\n\n\r", 2048, {}},
        Row{"crlfLines",
            "one\r\ntwo\r\n\r\nthree\r\n",
            2048,
            {{"one", 1}, {"two", 2}, {"three", 4}}},
        // The pair after "b" ends that line; the third line feed alone is not counted.
        Row{"lfLines", "a\nb\n\n\nc", 2048, {{"a", 1}, {"b", 2}, {"c", 3}}},
        Row{"singleEmptyLineNotCounted", "a\n\nb\n", 2048, {{"a", 1}, {"b", 2}}},
        Row{"lfcrAndCrcrArePairs", "a\n\rb\r\rc", 2048, {{"a", 1}, {"b", 2}, {"c", 3}}},
        Row{"leadingBlankPair", "\r\nfirst", 2048, {{"first", 2}}},
        Row{"overflowSplitsLongLine",
            std::string(25, 'x') + "\nend",
            10,
            {{std::string(9, 'x'), 1},
             {std::string(9, 'x'), 2},
             {std::string(7, 'x'), 3},
             {"end", 4}}},
        Row{"bufferExactlyFull", "abc\n", 4, {{"abc", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A small buffer is refilled in the middle of lines and between the two bytes of a line end.
TEST(StringsFile, LinesAcrossRefills) {
    // The ten letters come whole although the buffer holds four: with a char array the room in
    // `dest` sets the limit, not the buffer. In "\n\n" the second byte belongs to the end of
    // "klmnop", so "q" gets 3, and its single "\r" closes the file.
    CStringsFile f(4);
    ASSERT_TRUE(f.Open(makeFile("refill", "abcdefghij\r\nklmnop\n\nq\r")));
    char dest[64];
    std::vector<Line> lines;
    while (const unsigned long n = f.GetNextLine(dest, sizeof dest))
        lines.push_back({dest, n});
    EXPECT_EQ(lines, (std::vector<Line>{{"abcdefghij", 1}, {"klmnop", 2}, {"q", 3}}));
}

TEST(StringsFile, OverflowTextNamesTheLineAndCapacity) {
    CStringsFile f(2048);
    ASSERT_TRUE(f.Open(makeFile("long", std::string(25, 'y'))));
    char dest[10];
    // Ten bytes leave room for nine characters and the terminator, so 25 characters take three
    // calls. Each piece counts as a line although the file has no line end.
    EXPECT_EQ(f.GetNextLine(dest, sizeof dest), 1u);
    EXPECT_STREQ(dest, "yyyyyyyyy");
    std::string error;
    f.GetErrorText(error);
    EXPECT_EQ(error, "m_pBuffer overflow in line 1 (line length over 10 chars)");
    EXPECT_EQ(f.GetNextLine(dest, sizeof dest), 2u);
    EXPECT_EQ(f.GetNextLine(dest, sizeof dest), 3u);
    EXPECT_STREQ(dest, "yyyyyyy");
    EXPECT_EQ(f.GetNextLine(dest, sizeof dest), 0u);
    // The text stays after later successes.
    f.GetErrorText(error);
    EXPECT_EQ(error, "m_pBuffer overflow in line 2 (line length over 10 chars)");
}

TEST(StringsFile, OpenFailuresAndClosedReader) {
    CStringsFile f;
    std::string reason;
    EXPECT_FALSE(f.Open((fs::current_path() / "missing.txt").string(), &reason));
    EXPECT_FALSE(reason.empty());
    reason.clear();
    // A directory exists but is no text file; it must be refused with a reason as well.
    EXPECT_FALSE(f.Open(fs::current_path().string(), &reason));
    EXPECT_FALSE(reason.empty());

    // Starts non-empty to show that a reader without an open file clears the text too.
    std::string line = "x";
    EXPECT_EQ(f.GetNextLine(line), 0u);
    EXPECT_EQ(line, "");
    char tiny[1];
    ASSERT_TRUE(f.Open(makeFile("t", "abc")));
    EXPECT_EQ(f.GetNextLine(tiny, 1), 0u);  // no room for a character: nothing read
    // Still count 1: the refused call moved neither the position nor the count.
    EXPECT_EQ(f.GetNextLine(line), 1u);
    EXPECT_EQ(line, "abc");
    f.Close();
    EXPECT_EQ(f.GetNextLine(line), 0u);
}

}  // namespace
