#pragma once
// Whole-file reads and writes for test setup and checks.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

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

// Writes the bytes to `name` in the working directory; the file's path.
inline std::string makeFile(const std::string& name, const std::string& data) {
    const std::filesystem::path path = std::filesystem::current_path() / name;
    std::ofstream(path, std::ios::binary) << data;
    return path.string();
}

// A fresh directory of its own below the working directory, removed with everything in it when
// the holder goes: files one test leaves never meet the next.
class TestDirectory {
public:
    TestDirectory() {
        std::string name = (std::filesystem::current_path() / "test-XXXXXX").string();
        if (mkdtemp(name.data()))
            m_path = name;
    }
    ~TestDirectory() {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;

    // Empty when the directory could not be made.
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

}  // namespace fax::test
