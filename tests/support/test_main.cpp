// Test entry point shared by every suite: the process gets its own HOME, XDG directories and
// working directory under a fresh temporary directory, removed at exit.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    char tmpl[] = "/tmp/faxtest-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir)
        return 2;
    const std::filesystem::path root(dir);
    for (const char* sub : {"home", "home/.config", "home/Documents", "runtime"})
        std::filesystem::create_directories(root / sub);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (root / "home/Documents").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    std::filesystem::current_path(root);

    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(root, ec);
    return rc;
}
