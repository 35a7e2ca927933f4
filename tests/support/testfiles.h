#pragma once
// Whole-file reads and writes for test setup and checks.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fax::test {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes the bytes, making the missing parent directories.
inline void writeFile(const std::filesystem::path& path, const std::string& data) {
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

}  // namespace fax::test
