/*
 * Checks how the platform code finds the running program, its install root and the user's
 * documents, config and home folders. Overrides for the program path and install root outlive a
 * single call, so the test that sets them clears them again with empty strings. Tests that depend
 * on the environment change it through a guard whose destructor puts it back, so one row or block
 * does not leak into the next.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    // Only the first call for a name saves the old value, so setting XDG_CONFIG_HOME twice in one
    // block still restores what was there before the guard. A nullopt value unsets the variable.
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    // A nullopt entry means the variable did not exist, which the destructor must tell apart from
    // one that was set but empty.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(Paths, ProgramPathIsTheRunningExecutable) {
    const std::string path = fax::platform::programPath();
    EXPECT_EQ(fs::path(path).filename(), "FaxPlatformTest");
    // This compares the files themselves, not their spelling, so a path that goes through a link
    // also passes.
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
    // The build tree keeps programs in bin/, so the root is the build directory.
    EXPECT_EQ(fax::platform::installRoot(),
              fs::path(path).parent_path().parent_path().string() + "/");
}

TEST(Paths, InstallRootIsTheParentOfTheProgramsFolder) {
    struct Row {
        const char* program;
        const char* root;
    };
    // The root is the program path without its last two parts, ending in one slash: "/bin/FaxDesk"
    // leaves "/" and not "//".
    for (const Row& row :
         {Row{"/opt/faxdesk/bin/FaxDesk", "/opt/faxdesk/"},
          Row{"/usr/local/lib/fax/bin/x", "/usr/local/lib/fax/"}, Row{"/bin/FaxDesk", "/"}}) {
        SCOPED_TRACE(row.program);
        fax::platform::setProgramPathOverride(row.program);
        EXPECT_EQ(fax::platform::programPath(), row.program);
        EXPECT_EQ(fax::platform::installRoot(), row.root);
    }
    // The program override is still "/bin/FaxDesk" here, so this shows that the root override wins
    // over it and gains a trailing slash.
    fax::platform::setInstallRootOverride("/tmp/root");
    EXPECT_EQ(fax::platform::installRoot(), "/tmp/root/");
    fax::platform::setInstallRootOverride("");
    fax::platform::setProgramPathOverride("");
    EXPECT_EQ(fs::path(fax::platform::programPath()).filename(), "FaxPlatformTest");
}

TEST(Paths, DocumentsFolder) {
    const fs::path home = fs::current_path() / "docs-home";
    fs::create_directories(home / "cfg");
    struct Row {
        const char* name;
        std::optional<std::string> xdgDocuments;
        std::optional<std::string> userDirsLine;  // written to user-dirs.dirs when set
        std::string expected;
    };
    const Row rows[] = {
        {"environment wins", "/srv/docs/", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", "/srv/docs"},
        {"relative environment ignored", "Docs", std::nullopt, home.string() + "/Documents"},
        {"user-dirs under home", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"",
         home.string() + "/Papers"},
        {"user-dirs absolute", std::nullopt, "XDG_DOCUMENTS_DIR=\"/data/papers\"", "/data/papers"},
        {"user-dirs malformed", std::nullopt, "XDG_DOCUMENTS_DIR=$HOME/Papers",
         home.string() + "/Documents"},
        {"nothing set", std::nullopt, std::nullopt, home.string() + "/Documents"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Created inside the loop, so the variables are restored before the next row sets its own.
        EnvGuard env;
        env.set("HOME", home.string());
        env.set("XDG_CONFIG_HOME", (home / "cfg").string());
        env.set("XDG_DOCUMENTS_DIR", row.xdgDocuments);
        // The folder is kept between rows and runs. Without this, "nothing set" would read the
        // line an earlier row wrote.
        fs::remove(home / "cfg" / "user-dirs.dirs");
        if (row.userDirsLine)
            std::ofstream(home / "cfg" / "user-dirs.dirs") << "# comment\n"
                                                           << *row.userDirsLine << "\n";
        EXPECT_EQ(fax::platform::documentsDir(), row.expected);
    }
}

TEST(Paths, ConfigFolderAndUser) {
    {
        EnvGuard env;
        env.set("XDG_CONFIG_HOME", "/etc/xdg-user/");
        EXPECT_EQ(fax::platform::configDir(), "/etc/xdg-user");
        // A relative value is ignored, so the result falls back to .config under HOME.
        env.set("XDG_CONFIG_HOME", "relative");
        env.set("HOME", "/home/someone");
        EXPECT_EQ(fax::platform::configDir(), "/home/someone/.config");
    }
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(fax::platform::userName(), pw->pw_name);
    {
        // Without HOME the password database gives the home.
        EnvGuard env;
        env.set("HOME", std::nullopt);
        EXPECT_EQ(fax::platform::homeDir(), fs::path(pw->pw_dir).string());
    }
}

}  // namespace
