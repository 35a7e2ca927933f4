/*
 * Checks the TAB-separated text that makeArchivedFaxLine returns for an archived file. Each test
 * writes its own input into the current directory, cuts the line with fields() and compares the
 * pieces by position.
 */
#include "common/internal/archivedfaxline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "pagetools.h"

namespace fs = std::filesystem;

namespace {

// Only a TAB completes a field, so text after the last TAB is not returned but reported as a
// failure.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    for (char c : line) {
        if (c == '\t') {
            out.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    EXPECT_EQ(field, "") << "every field ends with a TAB";
    return out;
}

// Listing order f a b d e h i j l m n o p q r s t w z.
enum { F = 0, L = 8, P = 12, Q = 13, R = 14, S = 15, T = 16, W = 17 };

TEST(ArchivedFaxLineTest, FieldsComeFromTheFirstPage) {
    const fs::path dir = fs::current_path() / "recvq";
    fs::create_directories(dir);
    const std::string file = (dir / "fax00012.tif").string();
    pagetools::FixturePage first{1728, 2200, 204, 196};
    first.description = "+86 10 1234\r\nsecond line";
    first.dateTime = "2024:03:05 09:07:30";
    // The second page has half the rows at half the resolution, so its length is 285 mm as well; R
    // tells the pages apart, 196 against 98.
    pagetools::writeTiff(file, {first, {1728, 1100, 204, 98}});

    const auto f = fields(makeArchivedFaxLine(file));
    ASSERT_EQ(f.size(), 19u);
    EXPECT_EQ(f[F], "fax00012.tif");
    EXPECT_EQ(f[L], "285");  // 2200 rows at 196 dpi
    EXPECT_EQ(f[P], "2");
    EXPECT_EQ(f[Q], "-rw-rw-rw");
    EXPECT_EQ(f[R], "196");
    EXPECT_EQ(f[S], "+86 10 1234");
    EXPECT_EQ(f[T], "2024.3.5 9:7");
    // 1728 columns at 204 dpi are 8.47 inches, or 215.2 mm.
    EXPECT_EQ(f[W], "215");
    for (int i : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 18})
        EXPECT_EQ(f[i], "") << i;
}

TEST(ArchivedFaxLineTest, UnreadableFileLeavesTheParametersEmpty) {
    const std::string file = (fs::current_path() / "bad.tif").string();
    pagetools::writeFile(file, "II*\0garbage");
    // The second path names no existing file and uses backslashes; its last part must still become
    // the name.
    for (const std::string& path : {file, std::string("C:\\archive\\lost.tif")}) {
        SCOPED_TRACE(path);
        const auto f = fields(makeArchivedFaxLine(path));
        ASSERT_EQ(f.size(), 19u);
        EXPECT_EQ(f[F], path == file ? "bad.tif" : "lost.tif");
        EXPECT_EQ(f[Q], "-rw-rw-rw");
        for (int i = 1; i < 19; ++i) {
            if (i != Q) {
                EXPECT_EQ(f[i], "") << i;
            }
        }
    }
}

TEST(ArchivedFaxLineTest, MissingOrOddDateGivesAnEmptyDate) {
    const std::string file = (fs::current_path() / "nodate.tif").string();
    pagetools::FixturePage p{2048, 1000, 204, 98};
    p.dateTime = "yesterday";
    pagetools::writeTiff(file, {p});
    const auto f = fields(makeArchivedFaxLine(file));
    ASSERT_EQ(f.size(), 19u);
    EXPECT_EQ(f[T], "");
    EXPECT_EQ(f[S], "");
    // 2048 / 204 * 25.4 is 254.996, so the width is rounded; cutting it off would give 254.
    EXPECT_EQ(f[W], "255");
    EXPECT_EQ(f[R], "98");
}

}  // namespace
