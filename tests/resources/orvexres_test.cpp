/*
 * Checks the string table and pictures of the resource library against the source code that uses
 * them and against fixed values. A regular-expression scanner collects string ids from source
 * text; one test proves it on a sample, another runs it over the tree named by FAX_SOURCE_DIR and
 * wants each id found to exist in the loaded library, apart from a short set of exceptions. The
 * remaining tests read the library through fax::platform or the OrvexRes_ functions and check
 * order, row tags, exact texts, item counts and PNG bit depth. The tests that read the source tree
 * fail when FAX_SOURCE_DIR is unset or empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resourcechain.h"
#include "resources/orvexres.h"
#include "tests/support/testfiles.h"

namespace {

// Ids that code may ask for although the table leaves them out on purpose: the OLE failure
// text, the help and advert addresses and the logo's web address (no address keeps the
// feature off).
const std::set<unsigned> kLeftOut = {100, 2494, 2496, 2498, 32976};

// Callers pass only groups matched as \d+, so std::stoul cannot fail on a non-digit; it would
// still throw on a number too large for unsigned long.
unsigned toId(const std::string& digits) {
    return static_cast<unsigned>(std::stoul(digits));
}

// String ids a source text asks for: literal ids and named constants passed to loadString,
// hasString, formatString and the id form of setException; kStr.../IDS_... constants wherever they
// are defined; and the id column of the status translation tables.
std::set<unsigned> idsAskedFor(const std::string& src) {
    // The equals sign is optional so that one pattern takes both "kName = 1372;" and "#define
    // IDS_NAME 57344". The number has to be followed by a semicolon or a line end, which keeps out
    // computed values such as "kX = 5 + 1;".
    static const std::regex constant(R"(\b(k[A-Z]\w*|IDS_\w+)\s*=?\s*(\d+)u?\s*[;\n])");
    // The argument has to be one plain or qualified word right up to the comma or bracket, so
    // "kRetries + 1" and "table[i].id" do not match and are skipped instead of being half read.
    static const std::regex lookup(
        R"(\b(?:loadString|hasString|formatString)\(\s*([\w:]+)\s*[,)])");
    static const std::regex errorById(R"(\bsetException\(\s*[\w:]+\s*,\s*([\w:]+)\s*,)");
    // [\s\S] is used because a dot does not match line ends. The lazy repeat stops at the first
    // "};", which is the table's end as long as its rows close with "},".
    static const std::regex table(
        R"(_CONVERT_INFO\s+[\w:]+\s*\[\s*\w*\s*\]\s*=\s*\{([\s\S]*?)\};)");
    static const std::regex row(R"(\{\s*(\d+)u?\s*,)");
    static const std::regex literal(R"((\d+)u?)");

    // Filled in a pass of its own before the lookups are resolved, so a constant may be defined
    // below its use.
    std::map<std::string, unsigned> constants;
    std::set<unsigned> ids;
    for (std::sregex_iterator it(src.begin(), src.end(), constant), end; it != end; ++it) {
        const std::string name = (*it)[1];
        constants[name] = toId((*it)[2]);
        // Other k constants are only remembered: kRetries = 50 becomes an id only if a lookup
        // names it. These two prefixes count as ids even when no lookup in the same file uses
        // them.
        if (name.starts_with("kStr") || name.starts_with("IDS_"))
            ids.insert(toId((*it)[2]));
    }
    // Adds the id behind one argument: "1416u" is taken as 1416, a name is looked up among the
    // constants of the same text. A name defined elsewhere, or a variable such as "message", is
    // silently ignored.
    auto resolve = [&](std::string arg) {
        std::smatch m;
        if (std::regex_match(arg, m, literal)) {
            ids.insert(toId(m[1]));
            return;
        }
        // Drops the qualifier: in "Names::kBadArgument" the last colon is at index 6, so seven
        // characters go and "kBadArgument" is left.
        if (auto colon = arg.rfind(':'); colon != std::string::npos)
            arg.erase(0, colon + 1);
        if (auto c = constants.find(arg); c != constants.end())
            ids.insert(c->second);
    };
    for (const auto* re : {&lookup, &errorById})
        for (std::sregex_iterator it(src.begin(), src.end(), *re), end; it != end; ++it)
            resolve((*it)[1]);
    for (std::sregex_iterator it(src.begin(), src.end(), table), end; it != end; ++it) {
        // The row iterators point into this string, so it has to be a named copy that outlives the
        // inner loop.
        const std::string body = (*it)[1];
        for (std::sregex_iterator r(body.begin(), body.end(), row); r != end; ++r)
            ids.insert(toId((*r)[1]));
    }
    return ids;
}

using fax::test::readFile;

// The sample also holds what must not be found: 50 from kRetries, the variable "message" and the
// two computed arguments. The comparison is with the whole set, so an extra id fails as well as a
// missing one.
TEST(StringIdScan, FindsEveryFormOfLookup) {
    const std::string src = R"(
constexpr unsigned kUnsupportedFolderAction = 1372;
constexpr unsigned kBadArgument = 1373u;
constexpr int kRetries = 50;
constexpr unsigned kStrPrinterNames = 2332;
#define IDS_APP_TITLE 57344
const Foo::_FAX_LANG_CONVERT_INFO Foo::defJobType[3] = {
    {1339, "facsimile"},
    {1340u, "pager"},
    {1236, "Send program terminated abnormally; unable to exec"},
};
void f() {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, kUnsupportedFolderAction, "");
    FaxErrorHelper::setException(FAX_FAILED, Names::kBadArgument, detail);
    FaxErrorHelper::setException(FAX_FAILED, 1416u, "");
    FaxErrorHelper::setException(FAX_FAILED, message, "");
    auto text = fax::platform::loadString(1317);
    bool has = fax::platform::hasString( 2232u );
    auto other = fax::platform::loadString(kRetries + 1);
    auto row = fax::platform::loadString(table[i].id);
}
)";
    EXPECT_EQ(idsAskedFor(src),
              (std::set<unsigned>{1236, 1317, 1339, 1340, 1372, 1373, 1416, 2232, 2332, 57344}));
}

TEST(StringTable, HasEveryIdTheCodeAsksFor) {
    const char* root = std::getenv("FAX_SOURCE_DIR");
    ASSERT_TRUE(root && *root) << "FAX_SOURCE_DIR is not set";
    // Without the library each id in the tree would fail below; this stops with one message
    // instead.
    ASSERT_FALSE(fax::platform::resourceLibraryPath().empty());

    namespace fs = std::filesystem;
    // The tests folder is skipped because tests ask for ids that do not exist on purpose, such as
    // 65000 at the end of this file.
    const std::set<std::string> kSkipDirs = {".git", "build", "tests"};
    const std::set<std::string> kSourceExt = {".h", ".hpp", ".cpp", ".cc", ".cxx"};
    int files = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const auto name = it->path().filename().string();
        if (it->is_directory() && (kSkipDirs.contains(name) || name.starts_with("build"))) {
            // continue alone would skip only the folder's own entry; the next increment would
            // still descend into it.
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !kSourceExt.contains(it->path().extension().string()))
            continue;
        ++files;
        for (unsigned id : idsAskedFor(readFile(it->path()))) {
            if (kLeftOut.contains(id))
                continue;
            EXPECT_TRUE(fax::platform::hasString(id))
                << "string " << id << " asked for in " << fs::relative(it->path(), root).string()
                << " is not in resources/strings.tsv";
        }
    }
    // A wrong root with no sources in it would otherwise pass without checking anything.
    EXPECT_GT(files, 0);
}

TEST(StringTable, IsSortedAndHasNoEmptyText) {
    const std::size_t count = OrvexRes_GetStringCount();
    ASSERT_GT(count, 0u);
    unsigned previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned id = OrvexRes_GetStringId(i);
        SCOPED_TRACE(id);
        // Strictly rising from 0 rules out duplicates and also the id 0, which is what an index
        // past the end returns.
        EXPECT_GT(id, previous);
        previous = id;
        const char* text = OrvexRes_GetString(id);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(*text, '\0');
    }
    EXPECT_EQ(OrvexRes_GetStringId(count), 0u);
}

// Rows of the status reason and socket error tables: each text begins with its row's tag.
TEST(StringTable, TranslationRowsCarryTheirRowNumber) {
    auto expectTag = [](unsigned id, const char* prefix, int row) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "%s%03d ", prefix, row);
        SCOPED_TRACE(id);
        EXPECT_TRUE(fax::platform::loadString(id).starts_with(tag)) << "expected " << tag;
    };
    // Three id ranges follow one another: rows 1 to 50 are ids 1070 to 1119, row 51 is 1003 on its
    // own, and rows 52 to 154 are ids 1120 to 1222.
    for (int n = 1; n <= 154; ++n)
        expectTag(n <= 50 ? 1069 + n : (n == 51 ? 1003 : 1068 + n), "SRV_ERR_01_", n);
    // Rows 1 to 5 are ids 1232 to 1236; rows 6 to 11 continue at 1330 to 1335.
    for (int n = 1; n <= 11; ++n)
        expectTag(n <= 5 ? 1231 + n : 1324 + n, "SRV_MSG_05_", n);
    for (int n = 1; n <= 80; ++n)
        expectTag(1236 + n, "NET_ERR_01_", n);
}

struct KnownText {
    unsigned id;
    const char* text;
};

class KnownTexts : public testing::TestWithParam<KnownText> {};

TEST_P(KnownTexts, AreKeptExactly) {
    EXPECT_EQ(fax::platform::loadString(GetParam().id), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    StringTable, KnownTexts,
    testing::ValuesIn(std::vector<KnownText>{
        {1050, "现在处于脱机状态\n传真存放在本地发件箱\n将在下次登录服务器后发送"},
        {1042, "服务器参数成功修改\r\n为使修改生效,马上重启传真服务器吗?"},
        {1317, "未知的网络错误,错误编号%d"},
        {1336, "对不起，转换后的传真格式大于Ａ４幅面，不能发送此传真。"},
        {1372, "不支持的文件夹操作"},
        {1379, "系统出错"},
        {1074, "SRV_ERR_01_005 线路忙或无应答"},
        {1269, "NET_ERR_01_033 连接被拒。"},
        {2232,
         "常用格式|*.txt;*.rtf;*.xls;*.xlsx;*.doc;*.docx;*.jpg;*.gif;*.png;*.bmp;*.tiff;"
         "*.tif;*.pdf|All Files (*.*)|*.*||"},
        {2497,
         "您确定要以\"边缝章\"的方式签章吗？此操作将会在传真每一页的边沿上加上签章的其中"
         "一部分．\n点击\"是\"继续；\n点击\"否\"重新选择其它签章位置．"},
        {57344, "OrvexDesk"},
    }),
    [](const auto& info) { return "id" + std::to_string(info.param.id); });

struct ListSize {
    unsigned id;
    std::size_t items;
};

class Lists : public testing::TestWithParam<ListSize> {};

// "|" lists are one string that the callers split; their item counts are fixed by the callers.
TEST_P(Lists, SplitIntoTheirItems) {
    const std::string text = fax::platform::loadString(GetParam().id);
    // One more item than separators. A missing text gives 1, which no row below expects, so it
    // fails too.
    std::size_t items = 1;
    for (char c : text)
        items += c == '|';
    EXPECT_EQ(items, GetParam().items) << text;
}

INSTANTIATE_TEST_SUITE_P(StringTable, Lists,
                         testing::ValuesIn(std::vector<ListSize>{{1344, 3},
                                                                 {1384, 3},
                                                                 {1395, 8},
                                                                 {1410, 4},
                                                                 {2332, 2},
                                                                 {2395, 18},
                                                                 {2400, 4},
                                                                 {2442, 5},
                                                                 {2443, 7},
                                                                 {2478, 8},
                                                                 {2489, 21}}),
                         [](const auto& info) { return "id" + std::to_string(info.param.id); });

TEST(ResourceChain, LoadsOrvexResByName) {
    EXPECT_FALSE(fax::platform::resourceLibraryPath().empty());
    EXPECT_TRUE(fax::platform::hasString(1379));
    EXPECT_FALSE(fax::platform::loadString(1379).empty());
}

TEST(ResourcePictures, PngPicturesHoldAtMostEightBitsAChannel) {
    // Every picture is shown at eight bits a channel: one stored at sixteen costs its window
    // a conversion of every pixel each time it is read (the splash at every start). The
    // pictures are those the resource build lists, so that a new one is checked too.
    const char* root = std::getenv("FAX_SOURCE_DIR");
    ASSERT_TRUE(root && *root) << "FAX_SOURCE_DIR is not set";
    const std::string listed =
        fax::test::readFile(std::filesystem::path(root) / "resources/CMakeLists.txt");
    const std::regex kPngItem(R"(IMAGE:(\d+):\S+\.png)");
    std::vector<unsigned> pngPictures;
    for (std::sregex_iterator it(listed.begin(), listed.end(), kPngItem), end; it != end; ++it)
        pngPictures.push_back(static_cast<unsigned>(std::stoul((*it)[1].str())));
    // Guards the pattern itself: if the list changed its notation, nothing would match and the
    // loop would pass without looking at a picture.
    ASSERT_GE(pngPictures.size(), 6u);
    for (unsigned id : pngPictures) {
        SCOPED_TRACE("picture " + std::to_string(id));
        const std::string png = fax::platform::loadResource("IMAGE", id);
        // The signature, then the header chunk: length, "IHDR", width, height, bit depth.
        ASSERT_GT(png.size(), 25u);
        ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
        ASSERT_EQ(png.compare(12, 4, "IHDR"), 0);
        // The signature takes bytes 0 to 7, the length 8 to 11, "IHDR" 12 to 15, width and height
        // 16 to 23, so the depth is byte 24. The cast keeps a byte above 127 from comparing as
        // negative.
        EXPECT_LE(static_cast<unsigned char>(png[24]), 8);
    }
}

// loadString gives the same empty result for an unknown id as for an empty text, so hasString is
// the call that tells whether an id exists.
TEST(ResourceChain, UnknownIdIsEmpty) {
    EXPECT_FALSE(fax::platform::hasString(65000));
    EXPECT_EQ(fax::platform::loadString(65000), "");
}

}  // namespace
