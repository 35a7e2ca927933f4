/*
 * Saves go to a temporary file beside the target, which is flushed to disk and then renamed over
 * it, so a reader finds either the old content or the whole new one. PendingFile carries that
 * sequence and remembers the failure that stopped it; saveFile and the copy routine feed it data
 * and commit. A PendingFile destroyed without a commit removes its temporary file. moveFile tries
 * a plain rename and falls back to copying between file systems.
 */
#include "platform/safefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fax::platform {
namespace {

// Marks the temporary names of saves, so that they are never taken for a user's file.
constexpr std::string_view kPendingMark = ".tmp";

// A rename is lasting only once the folder entry is on disk. Errors are ignored because the file
// is already in place by then.
void syncDirectoryOf(const std::string& path) {
    // "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
    const std::string::size_type slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames the file; without `replace` an existing `to` is never replaced (EEXIST). 0 or errno.
int renameFile(const std::string& from, const std::string& to, bool replace) {
    if (replace)
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Other errors, such as EEXIST, are the real answer; these two say that the file system or the
    // kernel lacks the exclusive rename.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the exclusive rename: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

// With keepMode, an existing regular target of mode 0640 keeps 0640 even if newMode is 0600.
mode_t modeFor(const std::string& target, SaveMode mode) {
    struct stat st {};
    if (mode.keepMode && ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return mode.newMode;
}

}  // namespace

std::string SaveResult::message(const std::string& path) const {
    if (failed == SaveStep::None)
        return {};
    return path + ": " + std::strerror(error);
}

bool isPendingName(std::string_view targetName, std::string_view name) {
    // For "a.xml" head is 5 + 4 = 9, so only names of 15 bytes qualify, such as "a.xml.tmpAb12Cd".
    // Testing the length first also keeps the substr calls within range.
    const std::size_t head = targetName.size() + kPendingMark.size();
    if (name.size() != head + 6 || name.substr(0, targetName.size()) != targetName ||
        name.substr(targetName.size(), kPendingMark.size()) != kPendingMark)
        return false;
    // mkostemp fills the six places with letters and digits.
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The temporary name extends the target's own path, which keeps both in one folder so that the
// final rename does not cross file systems.
PendingFile::PendingFile(std::string target, SaveMode mode) : m_target(std::move(target)) {
    const mode_t bits = modeFor(m_target, mode);
    std::string name = m_target + std::string(kPendingMark) + "XXXXXX";
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) {
        fail(SaveStep::Create, errno);
        // There is no file to remove or rename, so the object counts as finished and commit
        // returns this error.
        m_done = true;
        return;
    }
    m_path = std::move(name);
    if (::fchmod(m_fd, bits) != 0)
        fail(SaveStep::Write, errno);
}

// After a commit the temporary name is no longer this object's, so m_done keeps it from being
// unlinked again.
PendingFile::~PendingFile() {
    close();
    if (!m_done && !m_path.empty())
        ::unlink(m_path.c_str());
}

// The caller now owns the descriptor and must close it. write fails with EBADF from here on, but
// commit still works, since it opens the file again by name.
int PendingFile::release() {
    return std::exchange(m_fd, -1);
}

void PendingFile::close() {
    // The member is cleared before the call, so the descriptor is not closed twice. A close error
    // counts as a failed write, but does not displace an earlier failure.
    if (m_fd >= 0 && ::close(std::exchange(m_fd, -1)) != 0 && m_result)
        fail(SaveStep::Write, errno);
}

void PendingFile::fail(SaveStep step, int error) {
    m_result.failed = step;
    m_result.error = error;
}

bool PendingFile::write(std::string_view data) {
    // After a failure nothing more is written and the first error stays.
    if (!m_result || m_fd < 0) {
        if (m_result)
            fail(SaveStep::Write, EBADF);
        return false;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        // write may take only part: if 4 of 10 bytes go out, the next round sends the 6 from
        // offset 4.
        const ssize_t n = ::write(m_fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 is treated as an error, or the loop could spin without progress.
        if (n <= 0) {
            fail(SaveStep::Write, n < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

SaveResult PendingFile::commit(bool replace) {
    // A second commit renames nothing: it repeats the earlier failure, or gives EINVAL after a
    // success.
    if (m_done)
        return m_result.failed == SaveStep::None ? SaveResult{SaveStep::Write, EINVAL} : m_result;
    m_done = true;
    // The descriptor was released, so the file is opened again; fsync works on a read-only
    // descriptor.
    if (m_result && m_fd < 0) {
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            fail(SaveStep::Write, errno);
    }
    // Data must reach the disk before the rename, otherwise a crash could leave the target's name
    // on an incomplete file.
    if (m_result && ::fsync(m_fd) != 0)
        fail(SaveStep::Write, errno);
    close();
    if (m_result)
        if (const int error = renameFile(m_path, m_target, replace); error != 0)
            fail(SaveStep::Replace, error);
    if (!m_result) {
        ::unlink(m_path.c_str());
        return m_result;
    }
    syncDirectoryOf(m_target);
    return m_result;
}

SaveResult saveFile(const std::string& target, std::string_view data, SaveMode mode) {
    PendingFile file(target, mode);
    if (!file.result() || !file.write(data)) {
        SaveResult failed = file.result();
        return failed;  // the temporary file goes with `file`
    }
    return file.commit();
}

namespace {

// saveCopy; with keepTargetMode false the copy takes the source's bits even over a target.
SaveResult copyFile(const std::string& source, const std::string& target, bool keepTargetMode,
                    bool replace) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        if (in >= 0)
            ::close(in);
        return SaveResult{SaveStep::Write, error};
    }
    PendingFile file(target, SaveMode{static_cast<mode_t>(st.st_mode & 07777), keepTargetMode});
    char buffer[65536];
    // Leaves at the end of the source or when a write fails; the result checked after the loop
    // tells the two apart.
    while (file.result()) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(in);
            // Returning without a commit lets the destructor remove the partial copy.
            return SaveResult{SaveStep::Write, error};
        }
        if (n == 0 || !file.write(std::string_view(buffer, static_cast<std::size_t>(n))))
            break;
    }
    ::close(in);
    if (!file.result())
        return file.result();
    return file.commit(replace);
}

}  // namespace

// An existing regular target keeps its permission bits; a new one gets the source's.
SaveResult saveCopy(const std::string& source, const std::string& target, bool replace) {
    return copyFile(source, target, true, replace);
}

SaveResult moveFile(const std::string& from, const std::string& to, bool replace) {
    const int error = renameFile(from, to, replace);
    if (error == 0) {
        syncDirectoryOf(to);
        return {};
    }
    // Only a move between file systems is worth a copy; for any other error both names are left as
    // they were.
    if (error != EXDEV)
        return SaveResult{SaveStep::Replace, error};
    // Another file system: a whole copy with the file's own bits, as a rename keeps them; the
    // file leaves its old place only after that.
    if (const SaveResult copied = copyFile(from, to, false, replace); !copied)
        return copied;
    ::unlink(from.c_str());
    // The removal changed the old folder, so that one is flushed too; the copy's commit has
    // already flushed the new one.
    syncDirectoryOf(from);
    return {};
}

}  // namespace fax::platform
