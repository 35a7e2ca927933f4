// What the backup, upgrade and test wizard decides without a window: pages and modes, archive
// names, the voice page's ports and prompt rows, the result text with its log, the backup folder.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "desk/appliance/maintenance/maintenancerules.h"
#include "desk/appliance/maintenance/maintenancerun.h"
#include "tests/support/fakeconnectconfig.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using namespace faxmaint;

namespace {

TEST(MaintenanceModes, PagesAndChoicesFollowTheMode) {
    EXPECT_EQ(wizardPages(TEST), std::vector<int>{kDoingPage});
    EXPECT_EQ(wizardPages(BACKUP), (std::vector<int>{kBackupPage, kDoingPage}));
    EXPECT_EQ(wizardPages(UPGRADE), (std::vector<int>{kUpgradePage, kVoicePage, kDoingPage}));
    for (int mode : {int{BACKUP_CONFIG}, int{BACKUP_USERS}, int{UPGRADE_PACKAGE}, 9, -1})
        EXPECT_TRUE(wizardPages(mode).empty()) << mode;

    // Radio order on the page: configuration, users, logs, data.
    const struct {
        int radio, mode, kind;
    } backups[] = {
        {0, BACKUP_CONFIG, 0}, {1, BACKUP_USERS, 1}, {2, BACKUP_LOGS, 3}, {3, BACKUP_DATA, 2}};
    for (const auto& b : backups) {
        SCOPED_TRACE(b.radio);
        EXPECT_EQ(backupMode(b.radio), b.mode);
        EXPECT_EQ(backupRadio(b.mode), b.radio);
        EXPECT_EQ(backupKind(b.mode), b.kind);
    }
    EXPECT_EQ(backupRadio(BACKUP), 0);
    for (Mode mode : {TEST, BACKUP, UPGRADE, UPGRADE_PACKAGE, UPGRADE_VOICE})
        EXPECT_EQ(backupKind(mode), -1) << mode;

    EXPECT_EQ(upgradeMode(0), UPGRADE_PACKAGE);
    EXPECT_EQ(upgradeMode(1), UPGRADE_VOICE);
    EXPECT_EQ(upgradeRadio(UPGRADE), 0);
    EXPECT_EQ(upgradeRadio(UPGRADE_VOICE), 1);
    // Back from the doing page skips the voice page after a package upgrade too.
    EXPECT_TRUE(backReturnsToUpgradePage(UPGRADE_PACKAGE));
    EXPECT_TRUE(backReturnsToUpgradePage(UPGRADE_VOICE));
    EXPECT_FALSE(backReturnsToUpgradePage(BACKUP_USERS));
}

TEST(MaintenanceModes, ArchiveNamesCarryTheLocalTimeAndTheKind) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    EXPECT_EQ(backupArchiveName(0, t), "20260102030405config.zip");
    EXPECT_EQ(backupArchiveName(1, t), "20260102030405User.zip");
    EXPECT_EQ(backupArchiveName(2, t), "20260102030405data.zip");
    EXPECT_EQ(backupArchiveName(3, t), "20260102030405log.zip");
    EXPECT_EQ(backupArchiveName(4, t), "");
}

// An account whose appliance has these groups and telephone ports and answers the masks as
// the server information does: groups with 0x100, telephone ports with 1, 4 or 8.
class PortsAccount : public fax::test::FakeConnectConfig {
public:
    PortsAccount(std::vector<std::string> groups, std::vector<std::string> phones)
        : FakeConnectConfig("h", 4559, "u", "p"),
          m_groups(std::move(groups)),
          m_phones(std::move(phones)) {}
    std::vector<int> masks;
    int getLineChoices(int mask, std::vector<std::string>& names,
                       std::vector<std::string>& keys) override {
        masks.push_back(mask);
        names.clear();
        keys.clear();
        if (mask & 0x100)
            for (const std::string& g : m_groups) {
                names.push_back("group " + g);
                keys.push_back(g);
            }
        if (mask & 13)
            for (const std::string& p : m_phones) {
                names.push_back("port " + p);
                keys.push_back(p);
            }
        return static_cast<int>(m_phones.size());
    }

private:
    std::vector<std::string> m_groups, m_phones;
};

TEST(VoicePorts, OnePhonePortOffersTheGroupsOnly) {
    PortsAccount one({"any", "pbx"}, {"ttyM0"});
    VoicePorts ports = voicePorts(&one);
    EXPECT_EQ(ports.values, (std::vector<std::string>{"any", "pbx"}));
    EXPECT_EQ(ports.names, (std::vector<std::string>{"group any", "group pbx"}));
    EXPECT_TRUE(ports.simpleForm());
    EXPECT_FALSE(ports.passwordPrompt);

    PortsAccount several({"any", "pbx"}, {"ttyM0", "ttyM1"});
    several.plugins = 1;
    ports = voicePorts(&several);
    EXPECT_EQ(ports.values, (std::vector<std::string>{"any", "pbx", "ttyM0", "ttyM1"}));
    EXPECT_FALSE(ports.simpleForm());
    EXPECT_TRUE(ports.passwordPrompt);
    EXPECT_EQ(several.masks, (std::vector<int>{13, 269}));

    // Without an account or without any port: "any" alone.
    PortsAccount none({}, {});
    for (IFaxConnectConfig* account :
         {static_cast<IFaxConnectConfig*>(&none), static_cast<IFaxConnectConfig*>(nullptr)}) {
        ports = voicePorts(account);
        EXPECT_EQ(ports.values, std::vector<std::string>{"any"});
        EXPECT_EQ(ports.names, std::vector<std::string>{"any"});
        EXPECT_TRUE(ports.simpleForm());
    }
}

const std::array<std::string, kPromptKinds> kPromptNames = {"receive", "send", "record", "pass"};

std::vector<std::string> rowTexts(const CVoicePromptRows& rows) {
    std::vector<std::string> out;
    for (const VoicePromptRow& r : rows.rows())
        out.push_back(r.portValue + "/" + std::to_string(r.prompt) + "/" + r.promptName + "=" +
                      r.file);
    return out;
}

TEST(VoicePromptRows, KeepOneRowForEachPortAndPrompt) {
    CVoicePromptRows rows;
    // "any" with every field empty adds nothing.
    EXPECT_EQ(rows.add("All", "any", {}, kPromptNames), 0);
    EXPECT_TRUE(rows.rows().empty());

    EXPECT_EQ(rows.add("All", "any", {"a.wav", "", "c.wav", ""}, kPromptNames), 2);
    // The same prompt again: the newer file, as the last row.
    EXPECT_EQ(rows.add("All", "any", {"new.wav", "", "", ""}, kPromptNames), 1);
    EXPECT_EQ(rowTexts(rows),
              (std::vector<std::string>{"any/2/record=c.wav", "any/0/receive=new.wav"}));

    // A particular port lists every prompt, an empty one clearing it: the password prompt too,
    // whose field is hidden where the appliance does not offer it.
    CVoicePromptRows port;
    EXPECT_EQ(port.add("Line 1", "ttyM0", {"", "s.wav", "", ""}, kPromptNames), 4);
    EXPECT_EQ(rowTexts(port), (std::vector<std::string>{"ttyM0/0/receive=", "ttyM0/1/send=s.wav",
                                                        "ttyM0/2/record=", "ttyM0/3/pass="}));
    EXPECT_EQ(port.add("Line 1", "ttyM0", {"", "", "", "p.wav"}, kPromptNames), 4);
    EXPECT_EQ(port.rows().size(), 4u);
    EXPECT_EQ(port.rows().back().file, "p.wav");

    // Removing selected rows, in any order and twice over.
    port.remove({2, 0, 2, 9});
    EXPECT_EQ(rowTexts(port), (std::vector<std::string>{"ttyM0/1/send=", "ttyM0/3/pass=p.wav"}));

    const std::vector<IFaxHost::VOICE_FILE_DATA> files = port.voiceFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1].prompt, 3);
    EXPECT_EQ(files[1].source, "p.wav");
    EXPECT_EQ(files[1].port, "ttyM0");
}

TEST(MaintenanceText, LogLinesFollowTheHead) {
    const fs::path log = fs::current_path() / "job.log";
    fax::test::writeFile(log, "first\r\n\r\n  \nsecond\rthird\n\n");
    EXPECT_EQ(textWithLog("done", log.string()), "done\r\nfirst\r\n  \r\nsecond\r\nthird");
    // A long line comes in pieces of the reader's buffer.
    fax::test::writeFile(log, std::string(3000, 'x') + "\n");
    const std::string text = textWithLog("done", log.string());
    EXPECT_EQ(text.size(), 4u + 3000u + 2 * 2u);
    // No log: the head alone.
    EXPECT_EQ(textWithLog("done", (fs::current_path() / "missing.log").string()), "done");
}

TEST(MaintenanceText, BackupFolderIsMadeWhenMissing) {
    const fs::path person = fs::current_path() / "person";
    fs::remove_all(person);
    EXPECT_EQ(backupFolder(person.string() + "/"), (person / "backup").string() + "/");
    EXPECT_TRUE(fs::is_directory(person / "backup"));
    // Already there.
    EXPECT_EQ(backupFolder(person.string()), (person / "backup").string() + "/");
    // A file in its place cannot become the folder.
    const fs::path blocked = fs::current_path() / "blocked";
    fs::create_directories(blocked);
    fax::test::writeFile(blocked / "backup", "a file");
    EXPECT_EQ(backupFolder(blocked.string()), "");
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find((blocked / "backup").string()),
              std::string::npos)
        << FaxErrorHelper::getErrorMessage();
}

}  // namespace
