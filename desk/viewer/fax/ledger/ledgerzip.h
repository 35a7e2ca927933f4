#pragma once
// Read access to the entries of an archive file (a zip). Only entries with a plain relative
// name are seen: an entry named with "..", ".", an empty part, a leading "/" or a backslash is
// skipped, so no name taken from the file ever reaches a path written here. Every read is
// bounded by the caller's limit and checked against the entry's CRC, and ends early once the
// calling thread's work is asked to stop. Not shared between threads.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace fax::ledger {

class LedgerZip {
public:
    // Most entries an archive may have.
    static constexpr std::uint64_t kMaxEntries = 100000;

    // The archive at `path`, or null with the reason in the last error (unreadable file, no
    // zip, inconsistent or cut-short zip, too many entries).
    static std::unique_ptr<LedgerZip> open(const std::string& path);
    ~LedgerZip();
    LedgerZip(const LedgerZip&) = delete;
    LedgerZip& operator=(const LedgerZip&) = delete;

    // True when a file entry of that exact name is seen.
    bool has(const std::string& name) const;
    // True when some seen entry (a file or a folder entry) lies in the folder "dir/".
    bool hasFolder(const std::string& dir) const;
    // The entry's whole content, at most `limit` bytes. False with the last error set when it
    // is missing, larger, damaged or fails its CRC.
    [[nodiscard]] bool read(const std::string& name, std::uint64_t limit, std::string& out) const;
    // Writes the entry's content to `target` (a path the caller chose) through a temporary file
    // beside it; a failed extraction leaves no file. Same bounds and errors as read.
    [[nodiscard]] bool extract(const std::string& name, std::uint64_t limit,
                               const std::string& target) const;

    const std::string& path() const { return m_path; }

    // Whether an entry name is plain enough to be seen (the rule above; a trailing "/" marks a
    // folder entry and is allowed).
    static bool isPlainName(const std::string& name);

private:
    struct Zip;
    LedgerZip(std::unique_ptr<Zip> zip, std::string path);
    // Streams the entry to sink in pieces; false with the last error set.
    template <class Sink>
    bool stream(const std::string& name, std::uint64_t limit, Sink&& sink) const;

    std::unique_ptr<Zip> m_zip;
    std::string m_path;
    std::map<std::string, std::uint64_t> m_files;  // file entry -> index
    std::set<std::string> m_folders;               // first parts of the seen entries
};

}  // namespace fax::ledger
