#include "print/firstrun/faxfirstrunapp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/paths.h"
#include "platform/printpipe/printpipe.h"
#include "platform/registry.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::platform::RegRoot;

namespace {

// An installation in a folder of its own, with no print server to reach: what the installer
// does to the user's data folder, the path file and the machine registry.
class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        top = fs::path(fax::platform::userRuntimeDir()) / "firstrun";
        fs::remove_all(top);
        root = top / "Apps";
        fs::create_directories(root / "bin/data/Person");
        fs::create_directories(root / "data/Person/Stamp/text");
        fs::create_directories(top / "windir");
        fax::test::writeFile(root / "bin/data/Person/fax.xml", "shipped");
        fax::test::writeFile(root / "bin/data/Person/rules.xml", "rules");
        fax::test::writeFile(root / "data/Person/Stamp/text/ok.png", "stamp");
        fax::platform::setProgramPathOverride((root / "bin/FaxFirstRun").string());
        ::setenv("windir", (top / "windir").c_str(), 1);
        ::setenv("sysdir", (top / "sysdir").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (top / "share").c_str(), 1);
        ::setenv("CUPS_SERVER", (top / "no-cups.sock").c_str(), 1);
        registry = fax::platform::makeFileRegistry((top / "user.xml").string(),
                                                   (top / "machine.xml").string());
        fax::platform::setRegistry(registry.get());
        data = fs::path(fax::platform::documentsDir()) / "FaxDesk/data";
        fs::remove_all(data.parent_path());
    }
    void TearDown() override {
        fax::platform::setRegistry(nullptr);
        fax::platform::setProgramPathOverride("");
        for (const char* name : {"windir", "sysdir", "XDG_DATA_DIRS", "CUPS_SERVER"})
            ::unsetenv(name);
    }

    fs::path top, root, data;
    std::unique_ptr<fax::platform::Registry> registry;
};

TEST_F(FirstRunTest, DataFolderKeepsTheUsersConfiguration) {
    struct Row {
        const char* name;
        const char* existing;  // the user's fax.xml before, nullptr: none
        std::string after;
        bool backup;
    } rows[] = {
        {"first_installation", nullptr, "shipped", false},
        {"configuration_survives", "mine", "mine", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(data.parent_path());
        if (row.existing)
            fax::test::writeFile(data / "Person/fax.xml", row.existing);
        EXPECT_TRUE(CFaxFirstRunApp().RunInstall());
        EXPECT_EQ(fax::test::readFile(data / "Person/fax.xml"), row.after);
        EXPECT_EQ(fs::exists(data / "Person/fax.xml.bak"), row.backup);
        EXPECT_EQ(fax::test::readFile(data / "Person/rules.xml"), "rules");
        EXPECT_EQ(fax::test::readFile(data / "Person/Stamp/text/ok.png"), "stamp");
    }
}

TEST_F(FirstRunTest, InstallRootReachesThePathFileAndTheRegistry) {
    CFaxFirstRunApp app;
    EXPECT_EQ(app.GetProgramFolder(), root.string() + "/bin/");
    EXPECT_EQ(app.GetInstallRoot(), root.string() + "/");
    const char* argv[] = {"FaxFirstRun"};
    app.InitInstance(1, argv);
    // The root and nothing else: no line end.
    EXPECT_EQ(fax::test::readFile(top / "windir/faxDesk"), root.string() + "/");
    EXPECT_EQ(registry->getString(RegRoot::LocalMachine, "Software\\Ternwick\\FaxDesk", "PATH"),
              root.string() + "/");
    app.WriteInstallRoot("PATH", "");
    EXPECT_EQ(registry->getString(RegRoot::LocalMachine, "Software\\Ternwick\\FaxDesk", "PATH"),
              " ");
    // An install root without the backend puts nothing into CUPS's folder.
    EXPECT_FALSE(fs::exists(top / "sysdir/backend/faxdesk"));
    EXPECT_EQ(app.SetShortcutRunAs("FaxDesk", "FaxDesk"), -1);
}

}  // namespace
