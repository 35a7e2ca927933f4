/*
 * Sorts a send record's file into page file or attachment for the send sheet. A converted document
 * always takes the page file's place, moved or not; without one, the folder of the first file
 * decides, compared as normalised text.
 */
#include "desk/frame/sendhandover.h"

#include <filesystem>

#include "platform/safefile.h"

namespace fs = std::filesystem;

namespace {

// The folder itself, also when written with a trailing separator.
fs::path folderPath(const std::string& dir) {
    fs::path p = fs::path(dir).lexically_normal();
    // "spool/" has an empty file name after normalising, so its parent "spool" is taken, which is
    // the form parent_path() gives for a file in it.
    if (!p.has_filename() && p.has_parent_path())
        p = p.parent_path();
    return p;
}

}  // namespace

std::string spoolPageFile(const std::string& file, const std::string& spoolDir) {
    const fs::path target = fs::path(spoolDir) / (fs::path(file).stem().string() + ".oif");
    std::error_code ec;
    fs::create_directories(spoolDir, ec);
    // A file that already has the target path skips the move.
    if (fs::path(file) != target && !fax::platform::moveFile(file, target.string(), true))
        return file;
    return target.string();
}

SendSheetFiles sendSheetFiles(const std::string& document, const std::string& firstFile,
                              const std::string& spoolDir) {
    if (!document.empty())
        return {spoolPageFile(document, spoolDir), {}};
    if (firstFile.empty())
        return {};
    const bool spooled =
        !spoolDir.empty() &&
        fs::path(firstFile).lexically_normal().parent_path() == folderPath(spoolDir);
    return spooled ? SendSheetFiles{firstFile, {}} : SendSheetFiles{{}, firstFile};
}
