#include "settingstestsupport.h"

#include <cstdio>
#include <stdexcept>

#include <sys/wait.h>

namespace fax::test {

namespace {
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}
}  // namespace

std::string xpath(const std::filesystem::path& file, const std::string& expression) {
    const std::string cmd = "xmllint --xpath " + shellQuote(expression) + " " +
                            shellQuote(file.string()) + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot start xmllint");
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::filesystem::path freshDir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::current_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace fax::test
