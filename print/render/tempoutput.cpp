/*
 * Fills a uniquely named temporary file and then swaps it in by rename. create comes first, the
 * caller writes to path(), and commit comes last. Until commit succeeds, the destructor deletes
 * the temporary file.
 */
#include "print/render/tempoutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fax::render {

namespace {

bool syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

CTempOutput::~CTempOutput() {
    if (!temp_.empty() && !committed_)
        ::unlink(temp_.c_str());
}

bool CTempOutput::create(const std::string& target, std::string& error) {
    target_ = target;
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = target + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file 0600, so the mode is set here; the mask drops the file type bits from
    // st_mode.
    struct stat st {};
    ::fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    ::close(fd);
    temp_ = temp;
    return true;
}

bool CTempOutput::commit(std::string& error) {
    // Data is synced before the rename, so a crash cannot leave the target's name on unwritten
    // contents.
    if (!syncPath(temp_, O_RDONLY) || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = target_ + ": " + std::strerror(errno);
        return false;
    }
    committed_ = true;
    std::filesystem::path dir = std::filesystem::path(target_).parent_path();
    syncPath(dir.empty() ? "." : dir.string(), O_RDONLY | O_DIRECTORY);
    return true;
}

}  // namespace fax::render
