// A program run whole: each test finds HOME, the XDG folders and the working folder as a fresh
// process would, empty but for what its own suite's set-up put there. The suites run in the
// order written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path fromEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? fs::path(value) : fs::path();
}

void touch(const fs::path& file) {
    std::ofstream(file) << "left";
}

TEST(EarlierTest, LeavesFilesEverywhere) {
    touch("in-working-folder");
    touch(fromEnv("HOME") / "in-home");
    touch(fromEnv("XDG_CONFIG_HOME") / "in-config");
    touch(fromEnv("XDG_RUNTIME_DIR") / "in-runtime");
    fs::create_directories(fromEnv("HOME") / "deeper/still");
    fs::current_path(fromEnv("HOME") / "deeper");
    setenv("HOME", "/nonexistent", 1);
}

class SuiteWithSetUp : public testing::Test {
protected:
    static void SetUpTestSuite() { touch(fromEnv("HOME") / "from-set-up"); }
};

TEST_F(SuiteWithSetUp, FindsItsSetUpFilesAndNothingEarlier) {
    const fs::path home = fromEnv("HOME");
    ASSERT_NE(home, "/nonexistent");
    EXPECT_TRUE(fs::exists(home / "from-set-up"));
    EXPECT_EQ(fs::current_path(), home.parent_path());
    for (const fs::path& left :
         {fs::path("in-working-folder"), home / "in-home", home / "deeper",
          fromEnv("XDG_CONFIG_HOME") / "in-config", fromEnv("XDG_RUNTIME_DIR") / "in-runtime"})
        EXPECT_FALSE(fs::exists(left)) << left;
    EXPECT_TRUE(fs::is_directory(fromEnv("XDG_CONFIG_HOME")));
    EXPECT_TRUE(fs::is_directory(fromEnv("XDG_DOCUMENTS_DIR")));
    EXPECT_TRUE(fs::is_directory(fromEnv("XDG_RUNTIME_DIR")));
}

}  // namespace
