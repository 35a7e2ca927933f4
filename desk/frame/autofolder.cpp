/*
 * Finds files that have newly appeared in a folder by comparing listings, and holds each back
 * until two looks at its size and modification time agree. reset() takes the baseline, scan() puts
 * names absent from the previous listing into the waiting map, and takeSettled() empties that map,
 * so it has nothing to return without an earlier scan().
 */
#include "desk/frame/autofolder.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace fs = std::filesystem;

void CAutoFolderFiles::reset(const std::string& folder) {
    m_folder = folder;
    m_known = list();
    m_waiting.clear();
}

std::set<std::string> CAutoFolderFiles::list() const {
    std::set<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.insert(it->path().filename().string());
    }
    return files;
}

CAutoFolderFiles::Seen CAutoFolderFiles::look(const std::string& name) const {
    struct stat st {};
    // A file that is gone or no longer regular yields the default size of -1, which takeSettled()
    // reads as the sign to drop it.
    if (::lstat((fs::path(m_folder) / name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {static_cast<long long>(st.st_size),
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

void CAutoFolderFiles::scan() {
    std::set<std::string> now = list();
    for (const std::string& name : now)
        if (!m_known.contains(name))
            m_waiting[name] = look(name);
    // Replaced, not merged, so a name that went and comes back later counts as new.
    m_known = std::move(now);
}

std::vector<std::string> CAutoFolderFiles::takeSettled() {
    std::vector<std::string> settled;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        const Seen now = look(it->first);
        if (now.size < 0) {
            it = m_waiting.erase(it);
        } else if (now == it->second) {
            settled.push_back((fs::path(m_folder) / it->first).string());
            it = m_waiting.erase(it);
        } else {
            // Sizes seen as 100, 250 and 250 make the file settle at the third look.
            it->second = now;
            ++it;
        }
    }
    return settled;
}

std::string moveToSpoolDir(const std::string& file, const std::string& spoolDir) {
    const fs::path target = fs::path(spoolDir) / fs::path(file).filename();
    std::error_code ec;
    fs::create_directories(spoolDir, ec);
    if (fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec))
        fs::remove(file, ec);
    return target.string();
}
