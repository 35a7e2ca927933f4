/*
 * Candidates are tested in a fixed order. The session's and the system's folders are taken only as
 * found, and a failure there is passed over silently; the folders below the home and the temporary
 * folder are made when missing. Whichever is chosen has passed isPrivateDir before it is returned.
 */
#include "platform/runtimedir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/paths.h"

namespace fax::platform {
namespace {

// "/run/user/7//" becomes "/run/user/7", while a lone "/" stays.
std::string withoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

void setReason(std::string* to, const std::string& text) {
    if (to)
        *to = text;
}

// Makes each folder that is missing (mode 0700); false with the reason at the first that
// cannot be made.
bool makeFolders(std::initializer_list<std::string> dirs, std::string* why) {
    // mkdir makes one level only, so parents must come first in the list. EEXIST counts as success
    // whatever has that name; the caller checks the folder afterwards.
    for (const std::string& dir : dirs)
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            setReason(why, dir + ": " + std::strerror(errno));
            return false;
        }
    return true;
}

}  // namespace

RuntimePlaces runtimePlaces() {
    RuntimePlaces places;
    if (const char* env = std::getenv("XDG_RUNTIME_DIR"))
        places.session = env;
    places.system = "/run/user/" + std::to_string(::geteuid());
    places.home = homeDir();
    places.temp = "/tmp";
    return places;
}

bool isPrivateDir(const std::string& dir, std::string* why) {
    struct stat st {};
    // lstat describes a link itself, so a link to a folder fails the next test.
    if (::lstat(dir.c_str(), &st) != 0) {
        setReason(why, dir + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        setReason(why, dir + ": not a folder");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        setReason(why, dir + ": owned by another user");
        return false;
    }
    // No bit for group or others may be set: 0700 passes, while 0750 leaves 050 and fails.
    if ((st.st_mode & 077) != 0) {
        setReason(why, dir + ": open to other users");
        return false;
    }
    return true;
}

std::string privateRuntimeDir(const RuntimePlaces& places, std::string* error) {
    // A relative path would mean a different folder with each working directory.
    if (!places.session.empty() && places.session[0] == '/') {
        const std::string dir = withoutTrailingSlashes(places.session);
        if (isPrivateDir(dir))
            return dir;
    }
    // Trailing slashes go first: lstat would follow a link named with one.
    if (!places.system.empty()) {
        const std::string dir = withoutTrailingSlashes(places.system);
        if (isPrivateDir(dir))
            return dir;
    }
    std::string own, why;
    if (!places.home.empty() && places.home[0] == '/') {
        own = withoutTrailingSlashes(places.home) + "/" + kRuntimeInHome;
        // For the home "/h" this makes "/h/.cache" and then "/h/.cache/faxdesk-runtime".
        if (!makeFolders({own.substr(0, own.rfind('/')), own}, &why))
            own.clear();
    }
    if (own.empty()) {
        own = withoutTrailingSlashes(places.temp) + "/faxdesk-" + std::to_string(::geteuid());
        if (places.temp.empty() || !makeFolders({own}, &why)) {
            setReason(error, places.temp.empty() ? "no private runtime folder" : why);
            return {};
        }
    }
    // There is no further fallback from here: a folder below the home that exists but is not
    // private ends in an error, not in the temporary folder.
    if (!isPrivateDir(own, &why)) {
        setReason(error, why);
        return {};
    }
    return own;
}

std::string userRuntimeDir(std::string* error) {
    return privateRuntimeDir(runtimePlaces(), error);
}

}  // namespace fax::platform
