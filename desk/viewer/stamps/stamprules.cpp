/*
 * Works on stamp names and paths with no state of its own, touching the disk just to list a
 * folder, to tell a folder from a file and to test whether a name is taken. Listing sorts the
 * names, filters them through the stamp test and gives each a title, while new names and renames
 * are built as text and handed back for the caller to create or move. Folder paths keep a closing
 * slash between methods; it is stripped where a name is split or looked up.
 */
#include "desk/viewer/stamps/stamprules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "resources/stringids.h"

namespace fs = std::filesystem;

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

}  // namespace

const std::vector<StampRules::Category>& StampRules::categories() {
    static const std::vector<Category> table = {
        {1, "image", fax::strid::STAMP_SEAL_LABEL, IMAGE_SEAL},
        {2, "text", fax::strid::STAMP_TEXT_LABEL, IMAGE_TEXT},
        {3, "hand", fax::strid::STAMP_HAND_LABEL, IMAGE_HAND},
    };
    return table;
}

std::string StampRules::stampRoot(const std::string& dataDir) {
    return withSlash(dataDir) + "person/Stamp/";
}

bool StampRules::isStampName(const std::string& name) {
    // The search starts at index 1, so a file called just ".gif" is no stamp. The match need not
    // be at the end: "a.GIF.bak" counts as one.
    const auto at = lowerAscii(name).find(".gif", 1);
    return at != std::string::npos;
}

std::string StampRules::title(const std::string& name) {
    const auto dot = name.rfind('.');
    // "a.b.gif" gives "a.b", and ".gif" stays whole because its dot comes first.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::vector<StampRules::Listed> StampRules::listFolder(const std::string& folder) {
    std::vector<std::pair<std::string, bool>> names;  // name, is a folder
    std::error_code ec;
    // An error while opening or stepping ends the loop, and what was read so far is still listed.
    // The type check has its own error code, so one unreadable entry counts as a file and does not
    // stop the listing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        names.emplace_back(it->path().filename().string(), it->is_directory(typeError));
    }
    std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return lowerAscii(a.first) < lowerAscii(b.first);
    });
    std::vector<Listed> folders;
    std::vector<Listed> stamps;
    const std::string base = withSlash(folder);
    for (const auto& [name, isFolder] : names) {
        // Inserting at the front reverses the sorted order: folders a, b, c come out as c, b, a,
        // while stamps stay ascending.
        if (isFolder)
            folders.insert(folders.begin(), Listed{base + name + "/", title(name), true});
        else if (isStampName(name))
            stamps.push_back(Listed{base + name, title(name), false});
    }
    folders.insert(folders.end(), stamps.begin(), stamps.end());
    return folders;
}

std::string StampRules::selectedFolder(const std::string& entryPath, const std::string& root) {
    if (entryPath.empty())
        return withSlash(root);
    std::error_code ec;
    if (entryPath.back() == '/' || fs::is_directory(entryPath, ec))
        return withSlash(entryPath);
    const auto slash = entryPath.rfind('/');
    return slash == std::string::npos ? withSlash(root) : entryPath.substr(0, slash + 1);
}

std::string StampRules::makeFreeName(const std::string& folder, const std::string& prefix,
                                     const std::string& suffix) {
    const std::string base = withSlash(folder);
    for (int n = kFirstNumber; n <= kLastNumber; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", n);
        // With prefix "New" and suffix "/", the first try is "New0001/" below the folder. The name
        // is not reserved, so it is free just at the moment of the test.
        const std::string name = base + prefix + number + suffix;
        std::error_code ec;
        // A name of either kind is taken, so a new folder never meets a file of its name.
        if (!fs::exists(fs::symlink_status(withoutSlash(name), ec)))
            return name;
    }
    return {};
}

bool StampRules::labelAcceptable(const std::string& label) {
    if (label.empty() || label == "." || label.find("..") != std::string::npos)
        return false;
    // Bytes from 0x80 up are accepted, which lets UTF-8 labels through; without the unsigned cast
    // they could be negative and fail the control character test.
    return std::none_of(label.begin(), label.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
    });
}

std::string StampRules::renamedPath(const std::string& oldPath, const std::string& label) {
    const std::string old = withoutSlash(oldPath);
    const auto slash = old.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : old.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? old : old.substr(slash + 1);
    const auto dot = name.rfind('.');
    // Renaming "s/a.gif" to "b" gives "s/b.gif". The same split applies to folders, so "s/x.y/"
    // with label "b" becomes "s/b.y", without the closing slash.
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    return folder + label + extension;
}

std::string StampRules::withoutSlash(const std::string& path) {
    std::string result = path;
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}
