#pragma once
// The folder FaxXferd serves. Names a client asks for are resolved beneath it by the kernel
// (openat2 with RESOLVE_BENEATH): "..", absolute names and symbolic links that lead out are
// refused, whatever happens in the folder meanwhile.

#include <string>

#include "xferd/tftppacket.h"

namespace xferd {

// Why a name was refused, as a TFTP error.
struct Refusal {
    std::uint16_t code = ErrNotDefined;
    std::string message;
};

// A file being received: written under a temporary name beside its target, which takes its
// place only at commit(). Removed when it goes without a commit.
class Upload {
public:
    Upload() = default;
    ~Upload();
    Upload(Upload&& other) noexcept;
    Upload& operator=(Upload&& other) noexcept;
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;

    int fd() const { return m_fd; }
    // Flushes the file and renames it over the target. False (errno set) on failure, when the
    // temporary file is removed.
    bool commit();

private:
    friend class ServedRoot;
    void discard();

    int m_dirFd = -1;
    int m_fd = -1;
    std::string m_tempName;
    std::string m_name;
};

class ServedRoot {
public:
    // Opens the folder; valid() tells whether that worked.
    ServedRoot(const std::string& path, bool subdirs);
    ~ServedRoot();
    ServedRoot(const ServedRoot&) = delete;
    ServedRoot& operator=(const ServedRoot&) = delete;

    bool valid() const { return m_fd >= 0; }

    // The name as it is looked up: backslashes read as "/". False with the refusal for an empty
    // name, an absolute one, one with a ".." part, an empty part, or (without subfolders) a "/".
    bool checkName(const std::string& requested, std::string& name, Refusal& why) const;

    // Opens a regular file for reading; -1 with the refusal otherwise.
    int openForReading(const std::string& requested, Refusal& why) const;

    // Whether the name is an existing file (for the modes that ask only then).
    bool exists(const std::string& requested) const;

    // Starts an upload. Refused: a name that is a symbolic link or no regular file, a folder
    // outside the root or missing.
    bool startUpload(const std::string& requested, Upload& upload, Refusal& why) const;

private:
    int m_fd = -1;
    bool m_subdirs = true;
};

}  // namespace xferd
