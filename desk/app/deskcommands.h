#pragma once
// The commands of the main document and when each is enabled. A command whose window the client
// does not have yet stays disabled, so the update pass greys it out instead of opening nothing.

#include <string>

// What the commands' states depend on.
struct DeskCommandFacts {
    int accountCount = 0;
    bool localStore = false;          // the local store is part of the client
    bool archiveViewer = false;       // the archive viewer program is in the bin directory
    bool imageViewer = false;         // the image viewer program is in the bin directory
    bool userAdminWindow = false;     // the user administration window can be made
    bool accountSetupWindow = false;  // the account set-up wizard can be made
    bool optionsWindow = false;       // the preferences sheet can be made
    bool ruleWizardWindow = false;    // the rule wizard can be made
};

// Whether the document's command is enabled; false for an id that is not the document's.
bool deskCommandEnabled(unsigned id, const DeskCommandFacts& facts);

// The programs of the bin directory that commands start.
inline constexpr char kArchiveViewerProgram[] = "faxledgerview";
inline constexpr char kImageViewerProgram[] = "FaxRaster";
// Whether the bin directory holds that program, executable.
bool binProgramPresent(const std::string& binDir, const std::string& program);
