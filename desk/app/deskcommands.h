#pragma once
// The commands of the main document and when each is enabled. A command whose window the client
// does not have yet stays disabled, so the update pass greys it out instead of opening nothing.

#include <string>

namespace deskcmd {
inline constexpr unsigned NEW_FAX = 32824;
inline constexpr unsigned SCAN = 32825;
inline constexpr unsigned ACCOUNT_SETUP = 32860;
inline constexpr unsigned OPTIONS = 32861;
inline constexpr unsigned TFTP_SETTINGS = 32862;
inline constexpr unsigned SHOW_INBOX = 32885;
inline constexpr unsigned LOCAL_ADDRESS_BOOK = 32892;
inline constexpr unsigned NEW_CONTACT = 32896;
inline constexpr unsigned STAMP_LIBRARY = 33023;
inline constexpr unsigned RULE_WIZARD = 33062;
inline constexpr unsigned ARCHIVE_VIEWER = 33087;
inline constexpr unsigned USER_ADMIN = 33088;
inline constexpr unsigned WEB_ADMIN = 33089;
inline constexpr unsigned FORCE_MOVE_INBOX = 33096;
inline constexpr unsigned FAX_EDITOR = 33112;
}  // namespace deskcmd

// What the commands' states depend on.
struct DeskCommandFacts {
    int accountCount = 0;
    bool localStore = false;       // the local store is part of the client
    bool archiveViewer = false;    // the archive viewer program is in the bin directory
    bool imageViewer = false;      // the image viewer program is in the bin directory
    bool userAdminWindow = false;  // the user administration window can be made
};

// Whether the document's command is enabled; false for an id that is not the document's.
bool deskCommandEnabled(unsigned id, const DeskCommandFacts& facts);

// The programs of the bin directory that commands start.
inline constexpr char kArchiveViewerProgram[] = "faxledgerview";
inline constexpr char kImageViewerProgram[] = "FaxRaster";
// Whether the bin directory holds that program, executable.
bool binProgramPresent(const std::string& binDir, const std::string& program);
