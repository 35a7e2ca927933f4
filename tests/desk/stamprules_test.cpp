// The stamp library's decisions over real folders: which files are stamps, the order a folder is
// listed in, the free names of new entries, where new entries go, and which labels may become
// file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desk/viewer/stamps/stamprules.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::test::writeFile;

namespace {

// The match looks for ".gif" anywhere from the second character on, ignoring case, and does not
// need it at the end. So "a.GiFt" and "x.gif.bak" count, while ".gif", with the dot at position 0,
// and "agif", with no dot, do not.
TEST(StampRules, StampsAreFilesWithGifAfterTheFirstCharacter) {
    const struct {
        const char* name;
        bool stamp;
    } cases[] = {
        {"seal.gif", true}, {"Seal.GIF", true},   {"x.gif.bak", true}, {"签章0001.gif", true},
        {"a.GiFt", true},   {"notes.txt", false}, {".gif", false},     {".GIF", false},
        {"gif", false},     {"agif", false},      {"a.gi", false},     {"photo.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StampRules::isStampName(c.name), c.stamp) << c.name;
}

TEST(StampRules, FoldersAreListedAboveStampsAndOtherFilesLeftOut) {
    fax::test::TestDirectory dir;
    const fs::path folder = dir / "image";
    for (const char* name : {"b.gif", "Seal.GIF", "x.gif.bak", "notes.txt", ".gif", "c.png"})
        writeFile(folder / name, "GIF89a");
    // A directory called "a.gif" has a stamp's name on purpose: it must still be listed among the
    // folders, with its ".gif" cut from the title.
    for (const char* name : {"m", "Z", "a.gif"})
        fs::create_directories(folder / name);
    struct Seen {
        std::string path, title;
        bool folder;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (const auto& listed : StampRules::listFolder(folder.string()))
        seen.push_back({listed.path, listed.title, listed.folder});
    const std::string base = folder.string() + "/";
    // A later-listed folder stands above an earlier one; names go ignoring case.
    const std::vector<Seen> expected = {
        {base + "Z/", "Z", true},           {base + "m/", "m", true},
        {base + "a.gif/", "a", true},       {base + "b.gif", "b", false},
        {base + "Seal.GIF", "Seal", false}, {base + "x.gif.bak", "x.gif", false},
    };
    // The comparison covers the order too. Ignoring case the folders run a.gif, m, Z, and stacking
    // each on top gives Z, m, a.gif. The stamps below keep rising order: b, Seal, x. Comparing
    // bytes would put "Seal" before "b".
    EXPECT_EQ(seen, expected);
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(StampRules::listFolder((dir / "missing").string()).empty());
}

TEST(StampRules, CategoriesFromTheTopOfTheTree) {
    std::vector<std::pair<int, std::string>> seen;
    for (const auto& category : StampRules::categories())
        seen.emplace_back(category.kind, category.folder);
    EXPECT_EQ(seen,
              (std::vector<std::pair<int, std::string>>{{1, "image"}, {2, "text"}, {3, "hand"}}));
    // The root comes out the same with or without a "/" at the end of the data path, so callers
    // may pass either.
    EXPECT_EQ(StampRules::stampRoot("/data/"), "/data/person/Stamp/");
    EXPECT_EQ(StampRules::stampRoot("/data"), "/data/person/Stamp/");
}

TEST(StampRules, FreeNamesTakeTheFirstUnusedNumber) {
    fax::test::TestDirectory dir;
    const std::string folder = dir.path().string() + "/";
    // Numbers start at 1 and are padded to four digits.
    EXPECT_EQ(StampRules::makeFreeName(folder, "签章", ".gif"), folder + "签章0001.gif");
    // Gaps are filled first; a folder of a file's name, or a file of a folder's, is taken too.
    writeFile(dir / "签章0001.gif", "x");
    writeFile(dir / "签章0003.gif", "x");
    // With 0001 and 0003 on disk the search stops at 2 instead of going past the highest number.
    EXPECT_EQ(StampRules::makeFreeName(folder, "签章", ".gif"), folder + "签章0002.gif");
    fs::create_directories(dir / "签章0002.gif");
    // The directory just made takes 0002, and 0001 and 0003 are files, so 4 is next.
    EXPECT_EQ(StampRules::makeFreeName(folder, "签章", ".gif"), folder + "签章0004.gif");
    writeFile(dir / "签章分类0001", "x");
    // The suffix "/" asks for a folder name. The plain file without the slash still blocks number
    // 1, because both would need the same directory entry.
    EXPECT_EQ(StampRules::makeFreeName(folder, "签章分类", "/"), folder + "签章分类0002/");
    // Without the "/" at the folder's end the name still lands inside it.
    EXPECT_EQ(StampRules::makeFreeName(dir.path().string(), "签章分类", "/"),
              folder + "签章分类0002/");
}

// Numbers end at 999 although four digits would hold more. Past that the result is an empty
// string, which callers have to check before they create anything.
TEST(StampRules, NoNameWhenAllNumbersAreTaken) {
    fax::test::TestDirectory dir;
    for (int n = 1; n <= 999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "s%04d.gif", n);
        writeFile(dir / name, "");
    }
    EXPECT_EQ(StampRules::makeFreeName(dir.path().string(), "s", ".gif"), "");
    // The numbers are counted per prefix: 999 files starting with "s" leave "t" free from 0001.
    EXPECT_EQ(StampRules::makeFreeName(dir.path().string(), "t", ".gif"),
              dir.path().string() + "/t0001.gif");
}

// New entries go into the selected folder, or beside the selected stamp, or into the root when
// nothing is selected. The entries are created on disk first, since the path "image/sub" alone
// does not say whether it is a folder. Each result ends in "/", so a name can be appended
// directly.
TEST(StampRules, SelectedFolderOfStampsAndFolders) {
    fax::test::TestDirectory dir;
    fs::create_directories(dir / "image/sub");
    writeFile(dir / "image/a.gif", "x");
    const std::string root = dir.path().string() + "/";
    const struct {
        std::string entry;
        std::string folder;
    } cases[] = {
        {"", root},
        {root + "image/", root + "image/"},
        {root + "image/sub", root + "image/sub/"},  // a renamed folder has no "/" at its end
        {root + "image/a.gif", root + "image/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StampRules::selectedFolder(c.entry, root), c.folder) << c.entry;
}

// Both kinds of slash, control characters including 0x7f, a lone dot and the empty label are
// refused. Two dots in a row are refused even inside a name, as in "a..b", while single dots and
// spaces pass.
TEST(StampRules, LabelsThatWouldLeaveTheFolderAreRefused) {
    const struct {
        const char* label;
        bool ok;
    } cases[] = {
        {"b", true},     {"新签章", true}, {"a b.c", true}, {"", false},     {".", false},
        {"..", false},   {"../x", false},  {"x/y", false},  {"x\\y", false}, {"a..b", false},
        {"a\tb", false}, {"a\nb", false},  {"\x7f", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StampRules::labelAcceptable(c.label), c.ok) << c.label;
}

// The extension kept is the part from the last dot, in its old case: "x.gif.bak" becomes "y.bak"
// and "Seal.GIF" keeps ".GIF". A folder's closing "/" is dropped from the result, which is the
// form without a slash that selectedFolder also accepts.
TEST(StampRules, RenamesKeepTheFolderAndTheExtension) {
    const struct {
        const char* old;
        const char* label;
        const char* renamed;
    } cases[] = {
        {"/s/image/a.gif", "b", "/s/image/b.gif"},
        {"/s/image/Seal.GIF", "Stamp", "/s/image/Stamp.GIF"},
        {"/s/image/x.gif.bak", "y", "/s/image/y.bak"},
        {"/s/image/签章分类0001/", "公章", "/s/image/公章"},
        {"/s/image/sub", "other", "/s/image/other"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StampRules::renamedPath(c.old, c.label), c.renamed) << c.old;
}

}  // namespace
