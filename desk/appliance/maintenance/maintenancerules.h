#pragma once
// What the backup, upgrade and test wizard decides without a window: the pages a mode opens,
// the radio each choice page shows and the mode it sets, the backup kind and archive name of a
// mode, the ports the voice page offers and the voice prompts it lists.

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "ifaxhost.h"

class IFaxConnectConfig;

namespace faxmaint {

// The job the wizard runs; the shell opens it in TEST, BACKUP or UPGRADE.
enum Mode {
    TEST = 0,
    BACKUP = 1,
    BACKUP_CONFIG = 2,
    BACKUP_LOGS = 3,
    BACKUP_DATA = 4,
    BACKUP_USERS = 5,
    UPGRADE = 6,
    UPGRADE_PACKAGE = 7,
    UPGRADE_VOICE = 8,
};

// The page forms.
constexpr int kUpgradePage = 174;
constexpr int kVoicePage = 175;
constexpr int kBackupPage = 176;
constexpr int kDoingPage = 177;

// The pages of a wizard opened in that mode, in order; none for the other modes.
std::vector<int> wizardPages(int mode);

// Backup page: the radio shown for the mode (0 configuration, 1 users, 2 logs, 3 data) and the
// mode a radio chooses.
int backupRadio(int mode);
int backupMode(int radio);
// Upgrade page: radio 0 a package file, 1 the voice files.
int upgradeRadio(int mode);
int upgradeMode(int radio);
// Back from the doing page goes to the upgrade page after either upgrade.
bool backReturnsToUpgradePage(int mode);

// The backup kind of IFaxHost::BACKUP_PARAM a mode runs (0 configuration, 1 users, 2 data,
// 3 logs); -1 for a mode that backs up nothing.
int backupKind(int mode);
// The archive's file name: the local time stamp and the kind's ending ("User.zip" for users).
std::string backupArchiveName(int kind, const std::tm& localTime);

// The ports of the voice page: display names and the values sent, in the same order.
struct VoicePorts {
    std::vector<std::string> names;
    std::vector<std::string> values;
    bool passwordPrompt = false;  // the appliance has plug-in 1
    // At most two entries: no port list to edit, only the fields.
    bool simpleForm() const { return values.size() <= 2; }
};
// With one telephone port only the port groups, else the groups and the telephone ports; "any"
// alone without an account or without any.
VoicePorts voicePorts(IFaxConnectConfig* account);

// The prompt kinds, in the order of IFaxHost::VOICE_FILE_DATA.
constexpr int kPromptKinds = 4;
constexpr int kPasswordPrompt = 3;
constexpr char kAnyPort[] = "any";

struct VoicePromptRow {
    std::string portName;
    std::string promptName;
    std::string file;
    std::string portValue;
    int prompt = 0;
};

// The voice page's list: at most one row for each port and prompt.
class CVoicePromptRows {
public:
    // For each prompt in order: a file given, or a particular port (where an empty file clears
    // the appliance's prompt, the hidden password prompt's too), replaces the port's row of that
    // prompt with a new last row. The number of rows added.
    int add(const std::string& portName, const std::string& portValue,
            const std::array<std::string, kPromptKinds>& files,
            const std::array<std::string, kPromptKinds>& promptNames);
    // Removes the rows at these positions.
    void remove(std::vector<int> positions);
    void clear() { m_rows.clear(); }

    const std::vector<VoicePromptRow>& rows() const { return m_rows; }
    // The job's voice files, in row order.
    std::vector<IFaxHost::VOICE_FILE_DATA> voiceFiles() const;

private:
    std::vector<VoicePromptRow> m_rows;
};

}  // namespace faxmaint
