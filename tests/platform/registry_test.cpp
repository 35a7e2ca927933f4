/*
 * Exercises a registry kept in two XML files, one hive for the current user and one for the
 * machine. The fixture gives each test a folder of its own and a registry over two paths in it;
 * open() builds further instances over the same paths, which shows what really reached the disk.
 * The tests go from values, names and types to damaged files, leftovers of dead writers and
 * several processes writing at once. The last test works on the process-wide registry instead, so
 * it has to undo its overrides.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::platform::makeFileRegistry;
using fax::platform::Registry;
using fax::platform::RegRoot;

namespace {

// The doubled backslashes are C++ escapes; the key has three levels, parted by single backslashes.
constexpr const char* kKey = "Software\\Ternwick\\FaxDesk";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Naming the folder after the running test keeps tests that share a working directory out
        // of each other's hives.
        dir_ = fs::current_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir_);
        // Just dir_ itself is created here. The folders "user" and "machine/etc" do not exist yet,
        // so the first write to a hive has to make them.
        userHive_ = (dir_ / "user" / "registry.xml").string();
        machineHive_ = (dir_ / "machine" / "etc" / "registry.xml").string();
        reg_ = open();
    }

    // Returns a new instance over the same two files, with nothing in common with reg_ but what is
    // on disk.
    std::unique_ptr<Registry> open() const { return makeFileRegistry(userHive_, machineHive_); }

    fs::path dir_;
    std::string userHive_;
    std::string machineHive_;
    std::unique_ptr<Registry> reg_;
};

TEST_F(RegistryTest, ValuesSurviveInAFreshInstance) {
    ASSERT_TRUE(reg_->setString(RegRoot::LocalMachine, kKey, "PATH", "/opt/faxdesk/"));
    // 4000000000 is above the signed 32-bit limit of 2147483647 but fits in 32 unsigned bits, so a
    // signed conversion on the way to the file or back would show.
    ASSERT_TRUE(reg_->setNumber(RegRoot::CurrentUser, kKey, "Count", 4000000000u));
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, kKey, "", "default"));
    // Holds what XML tends to lose: markup characters, a carriage return that parsers normalise, a
    // control character XML 1.0 cannot contain, and a space at the end. The space after \x01 also
    // ends the escape, which would otherwise take in the 2.
    const std::string text = "中文 <&> \"q\"\r\n\t\x01 2 ";
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, kKey, "Text", text));
    // XML readers often drop text made of white space alone, so this value is checked separately.
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, kKey, "Blank", " "));

    auto again = open();
    EXPECT_EQ(again->getString(RegRoot::LocalMachine, kKey, "PATH"), "/opt/faxdesk/");
    EXPECT_EQ(again->getNumber(RegRoot::CurrentUser, kKey, "Count"), 4000000000u);
    EXPECT_EQ(again->getString(RegRoot::CurrentUser, kKey, ""), "default");
    EXPECT_EQ(again->getString(RegRoot::CurrentUser, kKey, "Text"), text);
    EXPECT_EQ(again->getString(RegRoot::CurrentUser, kKey, "Blank"), " ");
    // The hives are separate files.
    EXPECT_FALSE(again->getString(RegRoot::CurrentUser, kKey, "PATH"));
    EXPECT_FALSE(again->getNumber(RegRoot::LocalMachine, kKey, "Count"));
    EXPECT_TRUE(fs::exists(machineHive_));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndExtraSeparators) {
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, "Software\\Ternwick", "Name", "a"));
    struct Row {
        const char* key;
        const char* name;
    };
    // The rows differ from the stored key in case, and the second also has a leading, a doubled
    // and a trailing separator. All three must find the same value.
    for (const Row& row :
         {Row{"SOFTWARE\\ternwick", "NAME"}, Row{"\\Software\\\\Ternwick\\", "name"},
          Row{"software\\TERNWICK", "Name"}}) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(reg_->getString(RegRoot::CurrentUser, row.key, row.name), "a");
    }
    // Setting through another spelling replaces the value instead of adding a second one.
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, "SOFTWARE\\TERNWICK", "NAME", "b"));
    // One name is left, in the spelling it was first given, although the second write said "NAME".
    EXPECT_EQ(reg_->valueNames(RegRoot::CurrentUser, "Software\\Ternwick"),
              std::vector<std::string>{"Name"});
    EXPECT_EQ(reg_->getString(RegRoot::CurrentUser, "Software\\Ternwick", "Name"), "b");
}

TEST_F(RegistryTest, TypedReadsAndMissingValues) {
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, kKey, "S", "12"));
    ASSERT_TRUE(reg_->setNumber(RegRoot::CurrentUser, kKey, "N", 0));
    // Reads do not convert: the string "12" is not a number, and the number 0 is not a string.
    EXPECT_FALSE(reg_->getNumber(RegRoot::CurrentUser, kKey, "S"));
    EXPECT_FALSE(reg_->getString(RegRoot::CurrentUser, kKey, "N"));
    // A stored 0 has to be told apart from a missing value, which compares unequal to 0u.
    EXPECT_EQ(reg_->getNumber(RegRoot::CurrentUser, kKey, "N"), 0u);
    EXPECT_FALSE(reg_->getString(RegRoot::CurrentUser, kKey, "Missing"));
    EXPECT_FALSE(reg_->getString(RegRoot::CurrentUser, "Software\\Other", "S"));
    // A value may change its type.
    ASSERT_TRUE(reg_->setNumber(RegRoot::CurrentUser, kKey, "S", 12));
    EXPECT_EQ(reg_->getNumber(RegRoot::CurrentUser, kKey, "S"), 12u);
    EXPECT_FALSE(reg_->getString(RegRoot::CurrentUser, kKey, "S"));
}

TEST_F(RegistryTest, DeleteAndEnumerate) {
    const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, run, "Other", "x"));
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, run, "FaxDeskAutoRun", "/p /MINI"));
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, run + "\\Sub", "v", "1"));
    // The names come in the order they were set, as sorting would put "Other" last. The value "v"
    // of the subkey is not listed.
    EXPECT_EQ(reg_->valueNames(RegRoot::CurrentUser, run),
              (std::vector<std::string>{"Other", "FaxDeskAutoRun"}));

    // The name matches without regard to case. The second call fails because the first has already
    // removed the value.
    EXPECT_TRUE(reg_->deleteValue(RegRoot::CurrentUser, run, "faxdeskautorun"));
    EXPECT_FALSE(reg_->deleteValue(RegRoot::CurrentUser, run, "FaxDeskAutoRun"));
    EXPECT_FALSE(reg_->deleteValue(RegRoot::CurrentUser, "Software\\Nowhere", "x"));
    EXPECT_EQ(reg_->valueNames(RegRoot::CurrentUser, run), std::vector<std::string>{"Other"});

    // Deleting a key takes all keys below it along, here down to Run\Sub, but leaves its parent in
    // place even with nothing else in it.
    EXPECT_TRUE(reg_->deleteKey(RegRoot::CurrentUser, "Software\\Microsoft"));
    EXPECT_FALSE(reg_->keyExists(RegRoot::CurrentUser, run + "\\Sub"));
    EXPECT_FALSE(reg_->keyExists(RegRoot::CurrentUser, "Software\\Microsoft"));
    EXPECT_TRUE(reg_->keyExists(RegRoot::CurrentUser, "Software"));
    EXPECT_FALSE(reg_->deleteKey(RegRoot::CurrentUser, "Software\\Microsoft"));
    EXPECT_FALSE(reg_->deleteKey(RegRoot::CurrentUser, ""));  // the hive itself stays
    EXPECT_TRUE(reg_->valueNames(RegRoot::CurrentUser, run).empty());
}

TEST_F(RegistryTest, DamagedHiveIsKeptAsideAndReplaced) {
    fs::create_directories(fs::path(userHive_).parent_path());
    // The same reg_ serves every pass. After the first pass it has already read and written a good
    // hive, so it must notice that the file was changed behind its back instead of answering from
    // memory.
    for (const char* damage : {"<registry><key name=\"a\">", "not xml at all", ""}) {
        SCOPED_TRACE(damage);
        std::ofstream(userHive_, std::ios::trunc) << damage;
        EXPECT_FALSE(reg_->getString(RegRoot::CurrentUser, kKey, "x"));
        EXPECT_TRUE(reg_->valueNames(RegRoot::CurrentUser, kKey).empty());
        ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, kKey, "x", "1"));
        EXPECT_EQ(reg_->getString(RegRoot::CurrentUser, kKey, "x"), "1");
        // The write moves on from the damaged content but keeps its exact bytes under ".corrupt".
        // Each pass expects its own damage there, so a later copy replaces an earlier one.
        EXPECT_EQ(fax::test::readFile(userHive_ + ".corrupt"), damage);
    }
}

// A writer killed between making its temporary file and renaming it leaves that file beside
// the hive; the next writer, holding the lock, removes it. Other files there stay.
TEST_F(RegistryTest, TemporaryFilesOfAKilledWriterAreRemoved) {
    // This write also creates the hive's folder, which the files below are placed in.
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, kKey, "Name", "before"));
    const fs::path folder = fs::path(userHive_).parent_path();
    // Both names end in "tmp" and exactly six letters or digits. The names to keep miss that
    // pattern narrowly: "k1-LLe" has a hyphen, "k1LL" is two short, and another has ".x" after the
    // six.
    const std::vector<std::string> leftovers = {"registry.xml.tmpk1LLed", "registry.xml.tmpAb3xZ9"};
    // Named like a temporary file but not one: a user's own files.
    const std::vector<std::string> kept = {
        "registry.xml.corrupt",   "registry.xml.bak",     "registry.xml.backup",
        "registry.xml.broken",    "other.xml.tmpk1LLed",  "registry.xml.tmpk1LLed.x",
        "registry.xml.tmpk1-LLe", "registry.xml.tmpk1LL", "registry.xml.tmp"};
    for (const std::string& name : leftovers)
        std::ofstream(folder / name) << "<registry><key name=\"half";
    for (const std::string& name : kept)
        std::ofstream(folder / name) << "mine";

    // The clean-up is part of a write, so one more write is enough to set it off.
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, kKey, "Name", "after"));
    for (const std::string& name : leftovers)
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_EQ(open()->getString(RegRoot::CurrentUser, kKey, "Name"), "after");
}

TEST_F(RegistryTest, UnwritablePlaceFailsCleanly) {
    // A hive whose folder would have to be made below a plain file.
    std::ofstream(dir_ / "plain") << "x";
    // A folder cannot be made below a plain file whatever the user's rights, so this fails for
    // root too, where a permission bit would not stop the write.
    auto reg = makeFileRegistry((dir_ / "plain" / "registry.xml").string(), machineHive_);
    EXPECT_FALSE(reg->setString(RegRoot::CurrentUser, kKey, "x", "1"));
    EXPECT_FALSE(reg->setNumber(RegRoot::CurrentUser, kKey, "x", 1));
    EXPECT_FALSE(reg->getString(RegRoot::CurrentUser, kKey, "x"));
    EXPECT_FALSE(reg->deleteKey(RegRoot::CurrentUser, kKey));
}

TEST_F(RegistryTest, HiveFileModes) {
    ASSERT_TRUE(reg_->setString(RegRoot::CurrentUser, kKey, "x", "1"));
    ASSERT_TRUE(reg_->setString(RegRoot::LocalMachine, kKey, "x", "1"));
    // The whole mode is compared: read and write for the owner, and nothing for the group or
    // others.
    EXPECT_EQ(fs::status(userHive_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Every user's programs read the machine hive.
    EXPECT_NE(fs::status(machineHive_).permissions() & fs::perms::others_read, fs::perms::none);
}

// Writers in several processes, each doing read-modify-write of the same hive at once: every
// value written must be there afterwards.
TEST_F(RegistryTest, ConcurrentWritersInSeveralProcessesLoseNothing) {
    constexpr int kProcesses = 4;
    constexpr int kValues = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child opens its own instance after the fork, so the writers have just the files
            // to coordinate through.
            auto reg = open();
            bool ok = true;
            // The call stands before "&& ok" so that the remaining values are still written after
            // one has failed. Process 2 stores p2v7 as 2007; with fewer than 1000 values each, no
            // two processes store the same number.
            for (int i = 0; i < kValues; ++i)
                ok = reg->setNumber(RegRoot::CurrentUser, kKey,
                                    "p" + std::to_string(p) + "v" + std::to_string(i),
                                    static_cast<std::uint32_t>(p * 1000 + i)) &&
                     ok;
            // _exit ends the child without running exit handlers or flushing copied stream
            // buffers, and keeps it from returning into the test runner as a second one.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // All children must be finished before anything is read. A child that was killed by a signal
    // fails the check just as one that reports a failed write.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Four times 40 values makes 160 names. A writer that saved over another's change would leave
    // fewer.
    EXPECT_EQ(reg_->valueNames(RegRoot::CurrentUser, kKey).size(),
              static_cast<size_t>(kProcesses * kValues));
    // reg_ was opened before the fork, so these reads also show that an older instance sees what
    // other processes wrote.
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(reg_->getNumber(RegRoot::CurrentUser, kKey,
                                      "p" + std::to_string(p) + "v" + std::to_string(i)),
                      static_cast<std::uint32_t>(p * 1000 + i));
}

TEST(RegistryDefaults, HivesLiveInConfigDirAndInstallRoot) {
    // The root ends in a slash because the expected hive path is the root with "etc/registry.xml"
    // put straight after it.
    const std::string root = (fs::current_path() / "install").string() + "/";
    fax::platform::setInstallRootOverride(root);
    // XDG_CONFIG_HOME has to be set for this test, as a std::string cannot be built from the null
    // pointer getenv gives for an unset variable.
    EXPECT_EQ(fax::platform::defaultHivePath(RegRoot::CurrentUser),
              std::string(std::getenv("XDG_CONFIG_HOME")) + "/faxdesk/registry.xml");
    EXPECT_EQ(fax::platform::defaultHivePath(RegRoot::LocalMachine), root + "etc/registry.xml");

    ASSERT_TRUE(fax::platform::registry().setString(RegRoot::LocalMachine, kKey, "PATH", root));
    EXPECT_TRUE(fs::exists(root + "etc/registry.xml"));

    // A replacement takes every call until it is removed.
    auto other = makeFileRegistry((fs::current_path() / "u.xml").string(),
                                  (fs::current_path() / "m.xml").string());
    // The call receives a bare pointer while other keeps the ownership, so the replacement must be
    // removed before other goes out of scope.
    fax::platform::setRegistry(other.get());
    EXPECT_FALSE(fax::platform::registry().getString(RegRoot::LocalMachine, kKey, "PATH"));
    fax::platform::setRegistry(nullptr);
    // The earlier registry is back with its value, so the replacement hid it without changing it.
    EXPECT_EQ(fax::platform::registry().getString(RegRoot::LocalMachine, kKey, "PATH"), root);
    fax::platform::setInstallRootOverride("");
}

}  // namespace
