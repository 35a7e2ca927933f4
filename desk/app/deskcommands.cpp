#include "desk/app/deskcommands.h"

#include <unistd.h>

#include <filesystem>

#include "resources/commandids.h"

bool deskCommandEnabled(unsigned id, const DeskCommandFacts& facts) {
    using namespace fax::cmdid;
    switch (id) {
        case SHOW_INBOX:
        case FORCE_MOVE_INBOX:
            return facts.localStore;
        case ARCHIVE_VIEWER:
            return facts.archiveViewer;
        case FAX_EDITOR:
            return facts.imageViewer;
        case WEB_ADMIN:
            return facts.accountCount == 1;
        case USER_ADMIN:
            return facts.accountCount == 1 && facts.userAdminWindow;
        case ACCOUNT_SETUP:
            return facts.accountSetupWindow;
        case OPTIONS:
            return facts.optionsWindow;
        case RULE_WIZARD:
            return facts.ruleWizardWindow;
        default:
            // The send sheet, scanning, the address books, the stamp library and the
            // TFTP settings are enabled by their window links, or have no window yet.
            return false;
    }
}

bool binProgramPresent(const std::string& binDir, const std::string& program) {
    if (binDir.empty())
        return false;
    const std::filesystem::path path = std::filesystem::path(binDir) / program;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}
