/*
 * Turns a wizard mode or radio number into pages, a backup kind and an archive name by fixed
 * tables, and keeps the voice prompts as a list. backupMode yields a mode, backupKind turns that
 * into a kind, and the kind picks the format of the archive name. Radios and kinds are numbered
 * differently, so one cannot stand in for the other. Prompt rows are keyed by port value and
 * prompt number until voiceFiles copies them into the job's entries.
 */
#include "desk/appliance/maintenance/maintenancerules.h"

#include <algorithm>
#include <functional>

#include "ifaxconnectconfig.h"

namespace faxmaint {

namespace {

// getLineChoices masks: the telephone ports, the port groups.
constexpr int kPhonePorts = 1 | 4 | 8;
constexpr int kPortGroups = 0x100;

}  // namespace

std::vector<int> wizardPages(int mode) {
    switch (mode) {
        case TEST:
            return {kDoingPage};
        case BACKUP:
            return {kBackupPage, kDoingPage};
        case UPGRADE:
            return {kUpgradePage, kVoicePage, kDoingPage};
        default:
            return {};
    }
}

int backupRadio(int mode) {
    switch (mode) {
        case BACKUP_LOGS:
            return 2;
        case BACKUP_DATA:
            return 3;
        case BACKUP_USERS:
            return 1;
        default:
            return 0;
    }
}

// Indexed by radio, so the order must stay the inverse of backupRadio; a radio out of range, such
// as -1, falls back to the configuration backup.
int backupMode(int radio) {
    static constexpr int kModes[] = {BACKUP_CONFIG, BACKUP_USERS, BACKUP_LOGS, BACKUP_DATA};
    return radio >= 0 && radio < 4 ? kModes[radio] : BACKUP_CONFIG;
}

int upgradeRadio(int mode) {
    return mode == UPGRADE_VOICE ? 1 : 0;
}

int upgradeMode(int radio) {
    return radio == 1 ? UPGRADE_VOICE : UPGRADE_PACKAGE;
}

bool backReturnsToUpgradePage(int mode) {
    return mode == UPGRADE_PACKAGE || mode == UPGRADE_VOICE;
}

// Logs are radio 2 but kind 3, data is radio 3 but kind 2.
int backupKind(int mode) {
    switch (mode) {
        case BACKUP_CONFIG:
            return 0;
        case BACKUP_USERS:
            return 1;
        case BACKUP_DATA:
            return 2;
        case BACKUP_LOGS:
            return 3;
        default:
            return -1;
    }
}

std::string backupArchiveName(int kind, const std::tm& localTime) {
    // Indexed by the result of backupKind: kind 1 at 14:07:09 on 5 March 2024 gives
    // 20240305140709User.zip.
    static constexpr const char* kFormats[] = {"%Y%m%d%H%M%Sconfig.zip", "%Y%m%d%H%M%SUser.zip",
                                               "%Y%m%d%H%M%Sdata.zip", "%Y%m%d%H%M%Slog.zip"};
    if (kind < 0 || kind > 3)
        return {};
    char name[64];
    const std::size_t n = std::strftime(name, sizeof name, kFormats[kind], &localTime);
    return std::string(name, n);
}

VoicePorts voicePorts(IFaxConnectConfig* account) {
    VoicePorts ports;
    if (account) {
        std::vector<std::string> names, values;
        account->getLineChoices(kPhonePorts, names, values);
        // The first query only counts the telephone ports. One port asks for mask 0x100 alone;
        // none or several ask for 0x10D.
        const int mask = values.size() == 1 ? kPortGroups : kPortGroups | kPhonePorts;
        account->getLineChoices(mask, ports.names, ports.values);
        ports.passwordPrompt = account->hasPlugin(1);
    }
    // Names and values are paired by index, so lists of unequal length are dropped as a whole.
    if (ports.values.empty() || ports.names.size() != ports.values.size()) {
        ports.names = {kAnyPort};
        ports.values = {kAnyPort};
    }
    return ports;
}

int CVoicePromptRows::add(const std::string& portName, const std::string& portValue,
                          const std::array<std::string, kPromptKinds>& files,
                          const std::array<std::string, kPromptKinds>& promptNames) {
    int added = 0;
    for (int prompt = 0; prompt < kPromptKinds; ++prompt) {
        const std::string& file = files[static_cast<std::size_t>(prompt)];
        if (file.empty() && portValue == kAnyPort)
            continue;
        // Erasing before appending keeps one row per port and prompt; a replaced prompt therefore
        // moves to the end.
        std::erase_if(m_rows, [&](const VoicePromptRow& row) {
            return row.portValue == portValue && row.prompt == prompt;
        });
        m_rows.push_back(
            {portName, promptNames[static_cast<std::size_t>(prompt)], file, portValue, prompt});
        ++added;
    }
    return added;
}

void CVoicePromptRows::remove(std::vector<int> positions) {
    // Working from the highest position down keeps the remaining ones valid: {1, 3, 1} erases 3,
    // then 1. Without dropping duplicates, the second 1 would erase the row that moved up.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int p : positions)
        if (p >= 0 && p < static_cast<int>(m_rows.size()))
            m_rows.erase(m_rows.begin() + p);
}

std::vector<IFaxHost::VOICE_FILE_DATA> CVoicePromptRows::voiceFiles() const {
    std::vector<IFaxHost::VOICE_FILE_DATA> files;
    for (const VoicePromptRow& row : m_rows)
        files.push_back({row.prompt, row.file, row.portValue});
    return files;
}

}  // namespace faxmaint
