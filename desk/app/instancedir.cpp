#include "desk/app/instancedir.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/faxerrorhelper.h"
#include "resources/stringids.h"

namespace {

InstanceDirectory refuse(const std::string& path, const std::string& why) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::INSTANCE_DIR_UNSAFE,
                                 path + ": " + why);
    return {"", FaxErrorHelper::getErrorMessage()};
}

bool isDirectory(const char* path) {
    struct stat st {};
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

InstanceDirectory findInstanceDirectory(const char* runtimeDir, const std::string& tempDir) {
    if (isDirectory(runtimeDir))
        return {runtimeDir, ""};
    const std::string path = tempDir + "/OrvexDeskApp-" + std::to_string(::getuid());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse(path, std::strerror(errno));
    // Checked through a descriptor of the directory itself, so a link put in its place between
    // the check and the use is not followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return refuse(
            path, errno == ELOOP || errno == ENOTDIR ? "not a directory" : std::strerror(errno));
    struct stat st {};
    const bool read = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!read)
        return refuse(path, std::strerror(errno));
    if (st.st_uid != ::getuid())
        return refuse(path, "owned by another user");
    if ((st.st_mode & 077) != 0)
        return refuse(path, "open to other users");
    return {path, ""};
}
