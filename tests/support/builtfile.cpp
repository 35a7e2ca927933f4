/*
 * Builds paths from the running program's own location and caches them under a lock; map entries
 * stay in place, so a returned pointer remains valid while later calls add paths.
 */
#include "tests/support/builtfile.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace fax::test {

const char* builtFile(const char* path) {
    static std::mutex lock;
    static std::map<std::string, std::string> paths;
    const std::lock_guard<std::mutex> hold(lock);
    auto [it, added] = paths.try_emplace(path);
    if (added) {
        // Two steps up turn /b/bin/t into /b, whatever the working directory is.
        const std::filesystem::path root =
            std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
        it->second = (root / path).string();
    }
    return it->second.c_str();
}

}  // namespace fax::test
