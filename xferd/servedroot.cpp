/*
 * Resolves names sent by clients against one folder descriptor and carries an upload from a
 * temporary file to its final name. checkName turns the request into a relative path, openBeneath
 * has the kernel resolve it without leaving the root, and refusalFor turns errno into a TFTP
 * error. An upload runs from startUpload to commit, and an Upload destroyed before that deletes
 * its temporary file. It keeps its folder's descriptor open throughout, so creating, renaming and
 * deleting act on the same folder even if its path changes meanwhile.
 */
#include "xferd/servedroot.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace xferd {

namespace {

int openBeneath(int root, const std::string& name, int flags, mode_t mode = 0) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags) | O_CLOEXEC;
    // openat2 fails with EINVAL when a mode comes without O_CREAT, where openat would ignore it.
    how.mode = (flags & O_CREAT) ? mode : 0;
    // Links that stay beneath the root are still followed. One that leaves it fails with EXDEV, a
    // magic link as in /proc with ELOOP.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd;
    do
        fd = static_cast<int>(syscall(SYS_openat2, root, name.c_str(), &how, sizeof how));
    while (fd < 0 && errno == EINTR);
    return fd;
}

Refusal refusalFor(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return {ErrNotFound, "File not found"};
        case EXDEV:
        case ELOOP:
            return {ErrAccess, "Name leads out of the served folder"};
        case EACCES:
        case EPERM:
            return {ErrAccess, "Access denied"};
        case ENOSPC:
        case EDQUOT:
            return {ErrDiskFull, "Disk full"};
        default:
            return {ErrNotDefined, std::strerror(err)};
    }
}

// The folder part ("." for none) and the last part of a checked name.
void splitName(const std::string& name, std::string& folder, std::string& base) {
    // "a/b/c.tif" gives folder "a/b" and base "c.tif"; a plain "c.tif" gives "." and "c.tif".
    const auto slash = name.rfind('/');
    folder = slash == std::string::npos ? "." : name.substr(0, slash);
    base = slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

ServedRoot::ServedRoot(const std::string& path, bool subdirs) : m_subdirs(subdirs) {
    // O_PATH needs no read permission on the folder; the descriptor serves only as the starting
    // point for the lookups below.
    m_fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ServedRoot::~ServedRoot() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ServedRoot::checkName(const std::string& requested, std::string& name, Refusal& why) const {
    name = requested;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    why = {ErrAccess, "Name refused"};
    if (name.empty() || name.front() == '/')
        return false;
    if (!m_subdirs && name.find('/') != std::string::npos) {
        why.message = "Subfolders are not served";
        return false;
    }
    // The loop also runs with start equal to the size, so "a/" ends in an empty part and is
    // refused just like "a//b".
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = std::string_view(name).substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

int ServedRoot::openForReading(const std::string& requested, Refusal& why) const {
    std::string name;
    if (!checkName(requested, name, why))
        return -1;
    // Without O_NONBLOCK a FIFO would hold the transfer until a writer came.
    const int fd = openBeneath(m_fd, name, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = refusalFor(errno);
        return -1;
    }
    struct stat st {};
    // The type is read from the open descriptor, so it describes the very file that will be sent,
    // even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = {ErrAccess, "Not a file"};
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ServedRoot::exists(const std::string& requested) const {
    std::string name, folder, base;
    Refusal why;
    if (!checkName(requested, name, why))
        return false;
    splitName(name, folder, base);
    const int dir = openBeneath(m_fd, folder, O_PATH | O_DIRECTORY);
    if (dir < 0)
        return false;
    struct stat st {};
    // The entry itself counts, so a folder or a dangling link is reported as existing too.
    const bool found = ::fstatat(dir, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(dir);
    return found;
}

bool ServedRoot::startUpload(const std::string& requested, Upload& upload, Refusal& why) const {
    std::string name, folder, base;
    if (!checkName(requested, name, why))
        return false;
    splitName(name, folder, base);
    Upload fresh;
    fresh.m_dirFd = openBeneath(m_fd, folder, O_PATH | O_DIRECTORY);
    if (fresh.m_dirFd < 0) {
        why = refusalFor(errno);
        return false;
    }
    struct stat st {};
    if (::fstatat(fresh.m_dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode)) {
        why = {ErrAccess, S_ISLNK(st.st_mode) ? "Name is a symbolic link" : "Not a file"};
        return false;
    }
    // Transfers run on threads of their own; a generator per thread needs no lock.
    static thread_local std::mt19937 random(std::random_device{}());
    // Only a name already taken (EEXIST) is worth another try. Cutting the base at 200 bytes keeps
    // the temporary name within 213, below the usual limit of 255.
    for (int attempt = 0; attempt < 16 && fresh.m_fd < 0; ++attempt) {
        fresh.m_tempName =
            "." + base.substr(0, 200) + ".xferd" + std::to_string(random() % 1000000);
        fresh.m_fd = ::openat(fresh.m_dirFd, fresh.m_tempName.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fresh.m_fd < 0 && errno != EEXIST)
            break;
    }
    if (fresh.m_fd < 0) {
        why = refusalFor(errno);
        // The name last tried may belong to another upload. Left set, it would make the destructor
        // of fresh delete that file.
        fresh.m_tempName.clear();
        return false;
    }
    fresh.m_name = base;
    upload = std::move(fresh);
    return true;
}

Upload::~Upload() {
    discard();
}

Upload::Upload(Upload&& other) noexcept {
    *this = std::move(other);
}

Upload& Upload::operator=(Upload&& other) noexcept {
    if (this != &other) {
        // After discard this object holds no descriptors, so the swap leaves the other one with
        // nothing to close or unlink.
        discard();
        std::swap(m_dirFd, other.m_dirFd);
        std::swap(m_fd, other.m_fd);
        std::swap(m_tempName, other.m_tempName);
        std::swap(m_name, other.m_name);
    }
    return *this;
}

bool Upload::commit() {
    if (m_fd < 0)
        return false;
    int failed = 0;
    // The data must be on disk before the rename, or a crash could leave the target name on an
    // incomplete file.
    if (::fsync(m_fd) != 0)
        failed = errno;
    if (::close(m_fd) != 0 && !failed)
        failed = errno;
    m_fd = -1;
    // The rename replaces whatever the name is by then (a link too), never what it points to.
    if (!failed && ::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_name.c_str()) != 0)
        failed = errno;
    // With the name cleared, discard closes the folder but unlinks nothing.
    if (!failed)
        m_tempName.clear();
    discard();
    // The calls in discard may change errno, so the first failure is put back for the caller.
    errno = failed;
    return failed == 0;
}

void Upload::discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.empty() && m_dirFd >= 0)
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    m_tempName.clear();
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    m_dirFd = -1;
}

}  // namespace xferd
