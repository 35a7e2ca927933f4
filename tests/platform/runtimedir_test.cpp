// The private runtime folder: a session's or system's folder is used only when it is this
// user's alone; without one the folder lives in the user's home, where no other user can make it
// first, and in the temporary folder only for a user whose home cannot hold it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/runtimedir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

bool chownToNobody(const fs::path& path) {
    return ::chown(path.c_str(), 65534, 65534) == 0;
}

struct RuntimeCase {
    const char* name;
    // Prepares the places below `base`; the session is base/session, the system's folder
    // base/system, the home base/home and the temporary folder base/tmp (the last two exist).
    std::function<void(const fs::path& base)> prepare;
    const char* expected;  // below base; empty: refused
    const char* reason;    // part of the error when refused
    bool asRoot = false;   // needs another user's files
};

void PrintTo(const RuntimeCase& c, std::ostream* os) {
    *os << c.name;
}

void privateFolder(const fs::path& dir) {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
}

const RuntimeCase kCases[] = {
    {"PrivateSessionFolder", [](const fs::path& b) { privateFolder(b / "session"); }, "session",
     ""},
    {"SessionOpenToOthersIsPassedOver",
     [](const fs::path& b) {
         fs::create_directories(b / "session");
         fs::permissions(b / "session", fs::perms::all, fs::perm_options::replace);
         privateFolder(b / "system");
     },
     "system", ""},
    {"AnotherUsersSessionIsPassedOver",
     [](const fs::path& b) {
         privateFolder(b / "session");
         ASSERT_TRUE(chownToNobody(b / "session"));
     },
     "home/.cache/faxdesk-runtime", "", true},
    {"WithoutSessionOrSystemTheHomesIsMade", [](const fs::path&) {}, "home/.cache/faxdesk-runtime",
     ""},
    {"HomesFolderOpenToOthersIsRefused",
     [](const fs::path& b) {
         fs::create_directories(b / "home/.cache/faxdesk-runtime");
         fs::permissions(b / "home/.cache/faxdesk-runtime", fs::perms::all,
                         fs::perm_options::replace);
     },
     "", "faxdesk-runtime: open to other users"},
    {"HomeThatCannotHoldItFallsBackToTemp",
     [](const fs::path& b) {
         fs::remove(b / "home");
         fax::test::writeFile(b / "home", "not a folder");
     },
     "tmp/faxdesk-UID", ""},
    {"TempFolderOfAnotherUserIsRefused",
     [](const fs::path& b) {
         fs::remove(b / "home");
         fax::test::writeFile(b / "home", "not a folder");
         const fs::path taken = b / ("tmp/faxdesk-" + std::to_string(::geteuid()));
         privateFolder(taken);
         ASSERT_TRUE(chownToNobody(taken));
     },
     "", "owned by another user", true},
};

class RuntimeDirTest : public ::testing::TestWithParam<RuntimeCase> {};

TEST_P(RuntimeDirTest, ChoosesOnlyAFolderOfThisUserAlone) {
    const RuntimeCase& c = GetParam();
    if (c.asRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs to give a folder to another user";
    const fs::path base = fs::current_path() / "runtimedir" / c.name;
    fs::remove_all(base);
    fs::create_directories(base / "tmp");
    fs::create_directories(base / "home");
    ASSERT_NO_FATAL_FAILURE(c.prepare(base));
    const fax::platform::RuntimePlaces places{(base / "session").string(),
                                              (base / "system").string(), (base / "home").string(),
                                              (base / "tmp").string()};
    std::string error;
    const std::string chosen = fax::platform::privateRuntimeDir(places, &error);
    std::string expected = c.expected;
    if (const auto at = expected.find("UID"); at != std::string::npos)
        expected.replace(at, 3, std::to_string(::geteuid()));
    if (expected.empty()) {
        EXPECT_EQ(chosen, "");
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        return;
    }
    EXPECT_EQ(chosen, (base / expected).string()) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(chosen.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
}

INSTANTIATE_TEST_SUITE_P(Places, RuntimeDirTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A session's or system's folder that is a link to a private folder is passed over, also when
// its name ends in a slash.
TEST(RuntimeDirLinks, LinksArePassedOverWithOrWithoutATrailingSlash) {
    const fs::path base = fs::current_path() / "runtimedir" / "links";
    fs::remove_all(base);
    privateFolder(base / "real");
    fs::create_directories(base / "tmp");
    fs::create_directories(base / "home");
    fs::create_directory_symlink(base / "real", base / "session");
    fs::create_directory_symlink(base / "real", base / "system");
    for (const char* slash : {"", "/"}) {
        SCOPED_TRACE(slash);
        const fax::platform::RuntimePlaces places{
            (base / "session").string() + slash, (base / "system").string() + slash,
            (base / "home").string(), (base / "tmp").string()};
        std::string error;
        EXPECT_EQ(fax::platform::privateRuntimeDir(places, &error),
                  (base / "home/.cache/faxdesk-runtime").string())
            << error;
    }
}

}  // namespace
