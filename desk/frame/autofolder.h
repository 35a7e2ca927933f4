#pragma once
// The auto-send folder: which files are new in it and complete, and the move of such a file
// into the spool directory.

#include <map>
#include <set>
#include <string>
#include <vector>

class CAutoFolderFiles {
public:
    // Starts over with the folder's present files as the known ones.
    void reset(const std::string& folder);
    // Looks at the folder again after a change. Files new since the last look wait until they
    // are complete. Only files directly in the folder count; a removed one is forgotten. A file
    // that came by a rename inside the folder counts as new too (it cannot be told from a new
    // file that got the inode of a removed one, and no new file may be missed).
    void scan();
    // The waiting files whose size and time have not changed since the previous look (the
    // writer is done with them), as full paths in name order; a waiting file that went is
    // dropped. Called again after a pause while files wait.
    std::vector<std::string> takeSettled();
    bool hasWaiting() const { return !m_waiting.empty(); }
    const std::string& folder() const { return m_folder; }

private:
    struct Seen {
        long long size = -1;
        long long mtimeNs = -1;
        bool operator==(const Seen&) const = default;
    };
    std::set<std::string> list() const;
    Seen look(const std::string& name) const;

    std::string m_folder;
    std::set<std::string> m_known;
    std::map<std::string, Seen> m_waiting;
};

// Moves a file into the spool directory under its own name and extension: the directory is
// made first, an older file of that name there is replaced, and the source is deleted after the
// copy. Failures are not reported; the new path is returned in any case.
std::string moveToSpoolDir(const std::string& file, const std::string& spoolDir);
