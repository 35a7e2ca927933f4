/*
 * Checks that CTextManage reads, writes and appends text both as a vector of lines and as one
 * string. The files are real and are read back with readFile, so the line ends are compared as
 * they are stored. The tests also follow the error message from call to call: when it is set,
 * cleared or left alone. A subclass replaces GetFilename to play the user's choice of a file when
 * the path is empty.
 */
#include "common/textmanage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

namespace {

using fax::test::readFile;

using fax::test::makeFile;

TEST(TextManage, ReadLines) {
    struct Row {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    // A line end closes a line and does not open another: "a\n\nb\n\n" has four ends and gives
    // four lines, the last one empty. The default object accepts both "\n" and "\r\n".
    const Row rows[] = {
        {"lf", "a\nb\n", {"a", "b"}},
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"lastLineWithoutEnd", "a\nb", {"a", "b"}},
        {"emptyLinesKept", "a\n\nb\n\n", {"a", "", "b", ""}},
        {"emptyFile", "", {}},
        {"chinese", "传真\n", {"传真"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CTextManage text;
        std::string path = makeFile(row.name, row.content);
        // The old entry must vanish, also for the empty file: reading replaces the vector and does
        // not append to it.
        std::vector<std::string> lines{"old"};
        EXPECT_TRUE(text.ReadTextFile(path, lines));
        EXPECT_EQ(lines, row.lines);
    }
}

// The one-string form is put together from the lines with the object's own line end after each. So
// "a\r\nb" gains a final end, and the default object turns the same file into "a\nb\n".
TEST(TextManage, WholeTextUsesTheLineEnd) {
    std::string path = makeFile("t", "a\r\nb");
    CTextManage crlf("txt", "\r\n");
    std::string text = "old";
    EXPECT_TRUE(crlf.ReadTextFile(path, text));
    EXPECT_EQ(text, "a\r\nb\r\n");
    CTextManage plain;
    EXPECT_TRUE(plain.ReadTextFile(path, text));
    EXPECT_EQ(text, "a\nb\n");
}

// The vector form puts the line end after each element, while the string form writes its bytes
// unchanged.
TEST(TextManage, WriteAndAppend) {
    std::string path = (fs::current_path() / "w.txt").string();
    CTextManage text;
    ASSERT_TRUE(text.WriteTextFile(path, std::vector<std::string>{"one", "二"}));
    EXPECT_EQ(readFile(path), "one\n二\n");
    ASSERT_TRUE(text.WriteTextFile(path, std::string("exact\r\nbytes")));
    EXPECT_EQ(readFile(path), "exact\r\nbytes");  // truncated and written as given
    ASSERT_TRUE(text.AppendFile(path, std::string("+")));
    EXPECT_EQ(readFile(path), "exact\r\nbytes+");

    // Appending creates a file that does not exist yet, and the second call goes on after the
    // first one's final line end.
    CTextManage crlf("", "\r\n");
    std::string fresh = (fs::current_path() / "fresh.txt").string();
    ASSERT_TRUE(crlf.AppendFile(fresh, std::vector<std::string>{"x", "y"}));
    ASSERT_TRUE(crlf.AppendFile(fresh, std::vector<std::string>{"z"}));
    EXPECT_EQ(readFile(fresh), "x\r\ny\r\nz\r\n");
}

TEST(TextManage, FailuresKeepTheReasonAndTheOutput) {
    CTextManage text;
    // The directory itself is absent, so the file can be neither opened nor created.
    std::string missing = (fs::current_path() / "missing" / "f.txt").string();
    std::vector<std::string> lines{"keep"};
    std::string whole = "keep";
    EXPECT_FALSE(text.ReadTextFile(missing, lines));
    EXPECT_FALSE(text.GetErrorMessage().empty());
    // A failed read leaves the output alone, whereas a successful one replaces it.
    EXPECT_EQ(lines, std::vector<std::string>{"keep"});
    EXPECT_FALSE(text.ReadTextFile(missing, whole));
    EXPECT_EQ(whole, "keep");
    // On Linux a directory can be opened for reading and fails only at the read, so testing the
    // open alone would not catch this.
    std::string dir = fs::current_path().string();
    EXPECT_FALSE(text.ReadTextFile(dir, lines));
    EXPECT_FALSE(text.GetErrorMessage().empty());

    // A success clears the reason; appends leave it until they fail themselves.
    std::string good = makeFile("good", "g");
    EXPECT_TRUE(text.ReadTextFile(good, lines));
    EXPECT_EQ(text.GetErrorMessage(), "");
    EXPECT_FALSE(text.WriteTextFile(missing, std::string("x")));
    const std::string reason = text.GetErrorMessage();
    EXPECT_FALSE(reason.empty());
    // The append succeeds, yet the reason of the failed write before it must survive.
    EXPECT_TRUE(text.AppendFile(good, std::string("x")));
    EXPECT_EQ(text.GetErrorMessage(), reason);
}

// An empty path is asked from the user; the answer is written back to the caller.
class ChoosingTextManage : public CTextManage {
public:
    std::string answer;
    // Stays -1 while nobody asks; the test below expects 1 for writing and 0 for reading.
    int asked = -1;

protected:
    // False stands for a cancelled choice and leaves `path` as it was.
    bool GetFilename(int save, std::string& path) override {
        asked = save;
        if (answer.empty())
            return false;
        path = answer;
        return true;
    }
};

TEST(TextManage, EmptyPathAsksForAFile) {
    ChoosingTextManage text;
    text.answer = (fs::current_path() / "chosen.txt").string();
    std::string path;
    // `path` is passed by reference and comes back holding the chosen name.
    EXPECT_TRUE(text.WriteTextFile(path, std::string("c")));
    EXPECT_EQ(text.asked, 1);
    EXPECT_EQ(path, text.answer);
    EXPECT_EQ(readFile(path), "c");

    std::string readPath;
    std::vector<std::string> lines;
    EXPECT_TRUE(text.ReadTextFile(readPath, lines));
    EXPECT_EQ(text.asked, 0);
    EXPECT_EQ(lines, std::vector<std::string>{"c"});

    // Cancelled: false without a reason.
    text.answer.clear();
    std::string none;
    EXPECT_FALSE(text.ReadTextFile(none, lines));
    EXPECT_EQ(text.GetErrorMessage(), "");
    EXPECT_EQ(none, "");

    // The base class gets no override here, so an empty path finds no answer and the write fails.
    CTextManage headless;
    EXPECT_FALSE(headless.WriteTextFile(none, std::string("x")));
}

}  // namespace
