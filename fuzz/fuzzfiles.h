#pragma once
// Fuzz inputs that the code under test reads from a file: each input is written to one file in
// a directory of the fuzzing process's own, removed when the process ends. The process's home
// and desktop directories point into it too, so that no user file is read or written.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

// The process's own directory, made on first use.
inline const std::filesystem::path& workDir() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "faxfuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        return std::filesystem::path(tmpl);
    }();
    // Registered once the path is made, so that it runs before the path goes away.
    static const bool removedAtExit = [] {
        std::atexit([] { std::filesystem::remove_all(workDir()); });
        return true;
    }();
    (void)removedAtExit;
    return dir;
}

inline const bool kIsolated = [] {
    const std::filesystem::path home = workDir() / "home";
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(home / "Documents");
    std::filesystem::create_directories(workDir() / "runtime");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (home / "Documents").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (workDir() / "runtime").c_str(), 1);
    return true;
}();

// Writes the bytes to name in the work directory and returns its path.
inline std::string writeInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = workDir() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

}  // namespace fuzz
