#include "print/firstrun/faxfirstrunapp.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
        for (const char* name : {"SUDO_USER", "PKEXEC_UID"})
            ::unsetenv(name);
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
        EXPECT_TRUE(CFaxFirstRunApp().SetUpDataFolder(fax::platform::documentsDir()));
        EXPECT_EQ(fax::test::readFile(data / "Person/fax.xml"), row.after);
        EXPECT_EQ(fs::exists(data / "Person/fax.xml.bak"), row.backup);
        EXPECT_EQ(fax::test::readFile(data / "Person/rules.xml"), "rules");
        EXPECT_EQ(fax::test::readFile(data / "Person/Stamp/text/ok.png"), "stamp");
    }
}

// A configuration whose backup cannot be made is not copied over: the user's stays, and the
// installer says why.
TEST_F(FirstRunTest, ConfigurationWithoutItsBackupIsLeftAlone) {
    fax::test::writeFile(data / "Person/fax.xml", "mine");
    fs::create_directories(data / "Person/fax.xml.bak/in-the-way");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(CFaxFirstRunApp().SetUpDataFolder(fax::platform::documentsDir()));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fax::test::readFile(data / "Person/fax.xml"), "mine");
    EXPECT_NE(said.find("fax.xml.bak"), std::string::npos) << said;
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

// The installer writes what the client expects in the install root, where an ordinary user's
// start cannot write: the Ghostscript machine values and the language folder.
TEST_F(FirstRunTest, InstallerPreparesTheInstallRootForTheClient) {
    const char* argv[] = {"FaxFirstRun"};
    CFaxFirstRunApp().InitInstance(1, argv);
    const std::string gs = root.string() + "/bin/gs/";
    const char* key = "SOFTWARE\\AFPL Ghostscript\\8.53";
    EXPECT_EQ(registry->getString(RegRoot::LocalMachine, key, "GS_DLL"), gs + "gsdll32.dll");
    EXPECT_EQ(registry->getString(RegRoot::LocalMachine, key, "GS_LIB"),
              gs + ";" + gs + "fonts;" + gs + "Resource");
    EXPECT_TRUE(fs::is_directory(root / "bin/lang"));
}

// Run as root, the installer never makes or changes a data folder from root's environment: it
// makes the invoking user's, as that user, in the documents folder of the user's own home.
TEST_F(FirstRunTest, RootInstallerMakesTheDataFolderAsTheInvokingUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);

    // Root's own environment names a documents folder: nothing is made there, with or without
    // an invoking user.
    for (const char* sudoUser : {"", "nobody"}) {
        SCOPED_TRACE(sudoUser);
        ::setenv("SUDO_USER", sudoUser, 1);
        EXPECT_TRUE(CFaxFirstRunApp().RunInstall());
        EXPECT_FALSE(fs::exists(data.parent_path()));
    }
    ::unsetenv("SUDO_USER");

    // A user's home, and an install root the user can read, outside root's private folders.
    char folder[] = "/tmp/faxfirstrun-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const fs::path shared = folder;
    fs::permissions(shared, fs::perms(0755));
    const fs::path apps = shared / "Apps";
    fs::create_directories(apps / "bin");
    fs::create_directories(apps / "data/Person/Stamp/text");
    fs::copy(root / "bin/data", apps / "bin/data", fs::copy_options::recursive);
    fax::test::writeFile(apps / "data/Person/Stamp/text/ok.png", "stamp");
    fax::platform::setProgramPathOverride((apps / "bin/FaxFirstRun").string());
    const fs::path home = shared / "home";
    fs::create_directories(home / "Documents/FaxDesk/data/Person");
    // A link the user planted towards a file of root's.
    fax::test::writeFile(shared / "roots", "root's");
    fs::create_symlink(shared / "roots", home / "Documents/FaxDesk/data/Person/rules.xml");
    for (const fs::path& p : fs::recursive_directory_iterator(home))
        ASSERT_EQ(::lchown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    passwd user = *nobody;
    std::string homeText = home.string();
    user.pw_dir = homeText.data();
    CFaxFirstRunApp app;
    app.SetUpUserData(user);
    const fs::path person = home / "Documents/FaxDesk/data/Person";
    EXPECT_EQ(fax::test::readFile(person / "fax.xml"), "shipped");
    EXPECT_EQ(fax::test::readFile(person / "Stamp/text/ok.png"), "stamp");
    for (const fs::path& p : {person / "fax.xml", person / "Stamp", person / "Stamp/text/ok.png"}) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_uid, nobody->pw_uid) << p;
    }
    EXPECT_EQ(fax::test::readFile(shared / "roots"), "root's");
    EXPECT_FALSE(fs::exists(data.parent_path()));

    passwd rootUser = *nobody;
    rootUser.pw_uid = 0;
    EXPECT_FALSE(app.SetUpUserData(rootUser));
    fs::remove_all(shared);
}

}  // namespace
