#include "dial/bookfilewrite.h"

#include "dial/faxdialphysics.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fax::dial {

namespace {

void SyncDirectoryOf(const std::string& path) {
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

}  // namespace

std::uint32_t WriteBookFile(std::size_t size, const char* target, const unsigned char* image) {
    const std::string targetPath(target);
    const std::string tempPath = targetPath + ".tmp";

    struct stat old {};
    const bool hadTarget = ::stat(target, &old) == 0 && S_ISREG(old.st_mode);

    // A new book is the user's alone; an existing one keeps its mode (below).
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return CFaxDialPhysics::BOOK_CANNOT_CREATE;

    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        const std::size_t piece = std::min(size - done, BOOK_WRITE_PIECE);
        const ssize_t written = ::write(fd, image + done, piece);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(written);
    }
    if (ok && hadTarget)
        ::fchmod(fd, old.st_mode & 07777);
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return CFaxDialPhysics::BOOK_WRITE_FAILED;
    }

    if (::rename(tempPath.c_str(), target) != 0) {
        ::unlink(tempPath.c_str());
        return CFaxDialPhysics::BOOK_CANNOT_REPLACE;
    }
    SyncDirectoryOf(targetPath);
    return CFaxDialPhysics::BOOK_SUCCESS;
}

bool CopyFileWhole(const std::string& from, const std::string& to, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string temporary = to + ".tmp";
    if (!fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec) ||
        (fs::rename(temporary, to, ec), ec)) {
        error = ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace fax::dial
