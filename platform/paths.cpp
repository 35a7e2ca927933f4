/*
 * Finds paths by trying sources in a fixed order and settling on the first usable one, with an
 * empty string for no answer. The lookups build on each other: installRoot starts from
 * programPath, configDir from homeDir, and documentsDir from both homeDir and configDir. Paths
 * from the environment count only when they begin with a slash, so a relative one is passed over
 * like an unset one.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fax::platform {
namespace {

std::string g_programOverride;
std::string g_rootOverride;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool isAbsolute(const std::string& p) {
    return !p.empty() && p.front() == '/';
}

// The size test keeps a lone "/" intact, while "/home/a//" becomes "/home/a".
std::string withoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

struct PasswdEntry {
    std::string name;
    std::string dir;
};

PasswdEntry passwdEntry() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // A user id without an entry returns 0 but leaves found null, so both are tested.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found)
        return {};
    // The pointers lead into buf, which dies on return, hence the copies into strings.
    return {found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

// The XDG_DOCUMENTS_DIR line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents" or an
// absolute path in double quotes.
std::string userDirsDocuments(const std::string& config, const std::string& home) {
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0)
            continue;
        std::string v = line.substr(key.size());
        // The first matching line decides: an unquoted value ends the search, and later lines are
        // not tried.
        if (v.size() < 2 || v.front() != '"' || v.back() != '"')
            return {};
        v = v.substr(1, v.size() - 2);
        // With home /home/a, "$HOME/Docs" loses its first five characters and becomes
        // /home/a/Docs.
        if (v.rfind("$HOME", 0) == 0)
            v = home + v.substr(5);
        return isAbsolute(v) ? withoutTrailingSlash(v) : std::string();
    }
    return {};
}

}  // namespace

std::string programPath() {
    if (!g_programOverride.empty())
        return g_programOverride;
    // Initialised once, even with several threads asking; the override is tested before it, so
    // removing the override brings this value back.
    static const std::string path = [] {
        std::error_code ec;
        auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : p.string();
    }();
    return path;
}

std::string installRoot() {
    if (!g_rootOverride.empty()) {
        std::string r = g_rootOverride;
        if (r.back() != '/')
            r += '/';
        return r;
    }
    const std::string prog = programPath();
    if (prog.empty())
        return {};
    // /opt/fax/bin/prog gives /opt/fax/, and a program directly in / gives / without a second
    // slash.
    auto root = std::filesystem::path(prog).parent_path().parent_path().string();
    if (root.empty() || root.back() != '/')
        root += '/';
    return root;
}

std::string homeDir() {
    std::string home = env("HOME");
    if (isAbsolute(home))
        return withoutTrailingSlash(home);
    home = passwdEntry().dir;
    return isAbsolute(home) ? withoutTrailingSlash(home) : std::string();
}

std::string configDir() {
    const std::string xdg = env("XDG_CONFIG_HOME");
    if (isAbsolute(xdg))
        return withoutTrailingSlash(xdg);
    const std::string home = homeDir();
    return home.empty() ? std::string() : home + "/.config";
}

std::string documentsDir() {
    const std::string xdg = env("XDG_DOCUMENTS_DIR");
    if (isAbsolute(xdg))
        return withoutTrailingSlash(xdg);
    const std::string home = homeDir();
    if (home.empty())
        return {};
    const std::string config = configDir();
    if (!config.empty()) {
        std::string fromFile = userDirsDocuments(config, home);
        if (!fromFile.empty())
            return fromFile;
    }
    return home + "/Documents";
}

std::string userName() {
    // The password database comes first here, unlike in homeDir, so USER and LOGNAME matter only
    // without a named entry.
    std::string name = passwdEntry().name;
    if (name.empty())
        name = env("USER");
    if (name.empty())
        name = env("LOGNAME");
    return name;
}

void setProgramPathOverride(const std::string& path) {
    g_programOverride = path;
}

void setInstallRootOverride(const std::string& root) {
    g_rootOverride = root;
}

}  // namespace fax::platform
