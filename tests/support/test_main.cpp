// Test entry point shared by every suite: the process gets its own HOME, XDG directories and
// working directory under a fresh temporary directory, removed at exit. Where CTest runs a
// program whole (scripts/test.sh), each later test finds them empty again, at the same paths,
// which the libraries may have noted.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void isolateIn(const fs::path& root) {
    for (const char* sub : {"home", "home/.config", "home/Documents", "runtime"})
        fs::create_directories(root / sub);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (root / "home/Documents").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    fs::current_path(root);
}

// Empties the directories after each test: the next one finds them as a fresh process would,
// empty but for what its suite's set-up has just put there.
class FreshDirectories : public ::testing::EmptyTestEventListener {
public:
    explicit FreshDirectories(fs::path root) : m_root(std::move(root)) {}

    void OnTestEnd(const ::testing::TestInfo&) override {
        std::error_code ec;
        fs::current_path(m_root, ec);
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(m_root, ec))
            left.push_back(entry.path());
        for (const auto& path : left)
            fs::remove_all(path, ec);
        isolateIn(m_root);
    }

private:
    fs::path m_root;
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    char tmpl[] = "/tmp/faxtest-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir)
        return 2;
    const fs::path root(dir);
    isolateIn(root);

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDirectories(root));
    const int rc = RUN_ALL_TESTS();
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(root, ec);
    return rc;
}
